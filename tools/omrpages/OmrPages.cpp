// Writes generated score pages with their truth for the recognition tests:
//   omrpages FOLDER            every page of every kind (see WriteKind)
//   omrpages FOLDER KIND       every page of one kind
//   omrpages FOLDER KIND DPI [DEGREES]
// Each page is FOLDER/NAME.tif (1 bit, Group 4; a camera photo 8-bit grey) beside FOLDER/NAME.txt. A score of several pages
// is also written whole: NAME.tif with every page, NAME.txt with their truths in order, and each
// page as NAME_pN.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/DibImage.h"
#include "image/TiffFile.h"
#include "tools/omrpages/BeamPages.h"
#include "tools/omrpages/NotePages.h"
#include "tools/omrpages/RestPages.h"
#include "tools/omrpages/PageDrawing.h"
#include "tools/omrpages/SignaturePages.h"
#include "tools/omrpages/ScorePages.h"
#include "tools/omrpages/TextPages.h"

namespace {

// An upright page is "grand_300", a turned one "grand_300_r-1.5". Angles equal after rounding to
// one decimal share a name, and the later page replaces the earlier one.
std::string PageName(const std::string& kind, int dpi, double degrees) {
    std::string name = kind + "_" + std::to_string(dpi);
    if (degrees != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "_r%+.1f", degrees);
        name += text;
    }
    return name;
}

// Grey pixels, when the page has them, win over the ink. Null means that no image could be made,
// which WritePages counts as a failure.
std::unique_ptr<TDibImage> ImageOf(const omrpages::TGeneratedPage& page) {
    if (!page.grey.empty()) {
        auto image = NewDibImage();
        if (!image || InitDibImage(image.get(), page.height, page.width, kDibGrey) != 0) return nullptr;
        // Copied row by row because the image's rows may be padded beyond the page's width.
        for (int y = 0; y < page.height; ++y)
            std::copy_n(&page.grey[size_t(y) * page.width], page.width, GetDibRow(image.get(), y));
        SetDibXDpi(image.get(), page.dpi);
        SetDibYDpi(image.get(), page.dpi);
        return image;
    }
    auto image = CreateBlankDibImage(page.height, page.width);
    if (!image) return nullptr;
    for (int y = 0; y < page.height; ++y) {
        uint8_t* row = GetDibRow(image.get(), y);
        // Eight pixels go to a byte, the leftmost in the highest bit: x = 10 sets 0x20 in byte 1.
        // Only ink is written, so the image must start out blank.
        for (int x = 0; x < page.width; ++x)
            if (page.ink[size_t(y) * page.width + x]) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    SetDibXDpi(image.get(), page.dpi);
    SetDibYDpi(image.get(), page.dpi);
    return image;
}

bool WriteTruth(const std::string& path, const std::string& text) {
    // Binary mode keeps the line ends a bare "\n" on every platform.
    std::ofstream truth(path, std::ios::binary);
    truth << text;
    return bool(truth);
}

// Writes the pages into one TIFF and their truths, in the same order, into one text file. The text
// is written only when the TIFF succeeded, so a failed run leaves no new truth beside a broken
// image.
bool WritePages(const std::string& name, const std::vector<omrpages::TGeneratedPage>& pages) {
    auto file = CreateTiffFile(name + ".tif");
    bool ok = file != nullptr;
    std::string truth;
    for (const omrpages::TGeneratedPage& page : pages) {
        auto image = ImageOf(page);
        // After the first failure no more pages are written, and a file that was never created is
        // not touched. Group 4 codes only black and white, so grey pages take LZW.
        ok = ok && image && WriteTiffPage(file.get(), image.get(), page.grey.empty() ? kTiffGroup4 : kTiffLzw) == 0;
        truth += omrpages::TruthText(page);
    }
    // The close stands before `ok` so that the file is closed after a failure as well.
    if (file) ok = CloseTiffFile(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "omrpages: cannot write %s.tif\n", name.c_str());
    return ok && WriteTruth(name + ".txt", truth);
}

// Finds the drawing function by looking the kind up in each family's list; a kind in more than one
// list goes to the family tested first.
bool WritePage(const std::string& folder, const std::string& kind, int dpi, double degrees) {
    const std::vector<std::string>& scores = omrpages::ScoreKinds();
    const bool score = std::find(scores.begin(), scores.end(), kind) != scores.end();
    std::vector<omrpages::TGeneratedPage> pages;
    const std::vector<std::string>& notes = omrpages::NoteKinds();
    const std::vector<std::string>& signatures = omrpages::SignatureKinds();
    if (std::find(notes.begin(), notes.end(), kind) != notes.end()) {
        pages = omrpages::DrawNotePages(kind, dpi, degrees);
    } else if (kind == "rests") {
        pages = omrpages::DrawRestPages(kind, dpi, degrees);
    } else if (std::find(signatures.begin(), signatures.end(), kind) != signatures.end()) {
        pages = omrpages::DrawSignaturePages(kind, dpi, degrees);
    } else if (std::find(omrpages::TextKinds().begin(), omrpages::TextKinds().end(), kind) != omrpages::TextKinds().end()) {
        pages = omrpages::DrawTextPages(kind, dpi, degrees);
    } else if (omrpages::IsBeamKind(kind)) {
        // A beam kind can carry a seed and a profile in its name, so it is tested by a function
        // and not looked up in a list.
        pages = omrpages::DrawBeamPages(kind, dpi, degrees);
    } else if (score) {
        pages = omrpages::DrawScorePages(kind, dpi, degrees);
    } else {
        omrpages::TGeneratedPage page = omrpages::DrawPage(kind, dpi, degrees);
        // DrawPage answers an unknown kind with an empty page, which a width of 0 reveals.
        if (page.width != 0) pages.push_back(std::move(page));
    }
    if (pages.empty()) {
        std::fprintf(stderr, score ? "omrpages: cannot draw %s\n" : "omrpages: unknown page kind %s\n", kind.c_str());
        return false;
    }
    const std::string name = folder + "/" + PageName(kind, dpi, degrees);
    bool ok = WritePages(name, pages);
    // Each page is written again on its own, as NAME_p1 and so on. The write stands before `ok` so
    // that one failure does not stop the rest.
    if (pages.size() > 1)
        for (size_t p = 0; p < pages.size(); ++p)
            ok = WritePages(name + "_p" + std::to_string(p + 1), {pages[p]}) && ok;
    return ok;
}

// The kinds written at 200 and 400 dpi as well as at 300.
bool AtEveryResolution(const std::string& kind) {
    for (const char* k : {"single", "grand", "voice_piano", "score12", "quartet", "percussion", "tab", "columns", "coda"})
        if (kind == k) return true;
    return false;
}

// Every page of a kind: at 300 dpi, the kinds of the staff tests at 200 and 400 dpi too, the grand
// staff page turned by -1.5, -0.5, 0.5 and 1.5 degrees and the barline pages by -0.5 and 0.5.
bool WriteKind(const std::string& folder, const std::string& kind) {
    // Throughout, the write comes before `&& ok`: the other way round, the first failure would
    // skip every later page.
    bool ok = true;
    for (int dpi : {200, 300, 400})
        if (AtEveryResolution(kind) || dpi == 300) ok = WritePage(folder, kind, dpi, 0) && ok;
    // With the three resolutions above, this makes seven pages for "grand".
    if (kind == "grand")
        for (double degrees : {-1.5, -0.5, 0.5, 1.5}) ok = WritePage(folder, kind, 300, degrees) && ok;
    if (kind == "notes" || kind == "notes_grand" || kind == "rests") ok = WritePage(folder, kind, 300, 0.5) && ok;
    const std::vector<std::string>& signatures = omrpages::SignatureKinds();
    if (std::find(signatures.begin(), signatures.end(), kind) != signatures.end())
        ok = WritePage(folder, kind, 300, 0.5) && ok;
    if (kind == "clefs") ok = WritePage(folder, kind, 300, 0.5) && ok;
    if (kind == "barkinds" || kind == "choir" || kind == "quartet")
        for (double degrees : {-0.5, 0.5}) ok = WritePage(folder, kind, 300, degrees) && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for wrong usage, 1 when some page could not be drawn or written, 0 otherwise.
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: omrpages FOLDER [KIND [DPI [DEGREES]]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The folder is made when it does not exist yet, as the README's example expects.
    std::error_code made;
    // The error is not looked at here; a folder that could not be made shows up when the first
    // file in it cannot be written.
    std::filesystem::create_directories(folder, made);
    // With a resolution given, exactly this one page is drawn, without the extra resolutions and
    // turns of WriteKind.
    if (argc >= 4) return WritePage(folder, argv[2], std::atoi(argv[3]), argc == 5 ? std::atof(argv[4]) : 0) ? 0 : 1;
    if (argc == 3) return WriteKind(folder, argv[2]) ? 0 : 1;
    std::vector<std::string> kinds = omrpages::ScoreKinds();
    kinds.insert(kinds.end(), omrpages::PageKinds().begin(), omrpages::PageKinds().end());
    kinds.insert(kinds.end(), omrpages::NoteKinds().begin(), omrpages::NoteKinds().end());
    kinds.insert(kinds.end(), omrpages::RestKinds().begin(), omrpages::RestKinds().end());
    kinds.insert(kinds.end(), omrpages::SignatureKinds().begin(), omrpages::SignatureKinds().end());
    kinds.insert(kinds.end(), omrpages::TextKinds().begin(), omrpages::TextKinds().end());
    bool ok = true;
    // Goes on after a failure, so one bad kind does not cost the pages of the others.
    for (const std::string& kind : kinds) ok = WriteKind(folder, kind) && ok;
    return ok ? 0 : 1;
}
