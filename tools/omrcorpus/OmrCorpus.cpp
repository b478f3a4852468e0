// The real-engraving corpus: MusicXML files engraved by MuseScore and LilyPond, scanned in the
// profiles of the generated pages, with their truth read from the files themselves.
//   omrcorpus check FILE.xml ...            "take NAME", "leave NAME: why" or, for a file left out
//                                           whose marks can still be scored, "marks NAME: why"
//   omrcorpus systems IN.xml LOG LAYOUT     the layout LilyPond engraved, from its log (systems.ly)
//   omrcorpus mpos IN.mpos LAYOUT           the layout MuseScore engraved, from its measure positions
//   omrcorpus truth IN.xml LAYOUT PREFIX [DRAWN ENGRAVER]
//                                           PREFIX_pN.txt for each page of the layout, with the
//                                           lines the list DRAWN gives for the engraver in place
//   omrcorpus scan IN.png OUT.tif PROFILE SEED
//                                           a page image as a 1-bit scan in a profile (clean, office,
//                                           poor, thin) or as an 8-bit grey photo (camera)
//   omrcorpus bands IN.tif PREFIX           the page's text bands (above, between and below its
//                                           staves) as PREFIX-N.png, for another reader
// scripts/omr-corpus.sh engraves, scans, recognizes and measures the corpus.
#include <QImage>
#include <QRgb>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "image/DibImage.h"
#include "image/TiffFile.h"
#include "tools/omrcorpus/MusicXmlTruth.h"
#include "tools/omrpages/PageDrawing.h"
#include "tools/omrpages/ScanProfiles.h"

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) std::fprintf(stderr, "omrcorpus: cannot write %s\n", path.c_str());
    return bool(out);
}

int Check(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& file : files) {
        omrcorpus::TXmlScore score;
        std::string error;
        if (!omrcorpus::ReadMusicXml(file, score, error)) {
            std::printf("leave %s: %s\n", BaseName(file).c_str(), error.c_str());
            status = 1;
            continue;
        }
        if (score.unusual.empty()) {
            std::printf("take %s\n", BaseName(file).c_str());
            continue;
        }
        std::string why;
        for (const std::string& reason : score.unusual) why += (why.empty() ? "" : ", ") + reason;
        std::printf("%s %s: %s\n", omrcorpus::MarksReadable(score) ? "marks" : "leave", BaseName(file).c_str(), why.c_str());
    }
    return status;
}

int Systems(const std::string& in, const std::string& log, const std::string& layoutPath) {
    omrcorpus::TXmlScore score;
    std::string error;
    std::ifstream file(log, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    omrcorpus::TLayout layout;
    if (!file || !omrcorpus::ReadMusicXml(in, score, error) ||
        !omrcorpus::LayoutOfSystemLines(text.str(), score.Measures(), layout, error)) {
        std::fprintf(stderr, "omrcorpus: %s\n", error.empty() ? ("cannot read " + log).c_str() : error.c_str());
        return 1;
    }
    return WriteText(layoutPath, omrcorpus::LayoutText(layout)) ? 0 : 1;
}

int Positions(const std::string& in, const std::string& layoutPath) {
    omrcorpus::TLayout layout;
    std::string error;
    if (!omrcorpus::LayoutOfMeasurePositions(in, layout, error)) {
        std::fprintf(stderr, "omrcorpus: %s\n", error.c_str());
        return 1;
    }
    return WriteText(layoutPath, omrcorpus::LayoutText(layout)) ? 0 : 1;
}

int Truth(const std::string& in, const std::string& layoutPath, const std::string& prefix,
          const std::string& drawnPath = {}, const std::string& engraver = {}) {
    omrcorpus::TXmlScore score;
    omrcorpus::TLayout layout;
    std::map<int, std::vector<std::string>> drawn;
    std::string error;
    const std::string file = BaseName(in);
    if (!omrcorpus::ReadMusicXml(in, score, error) || !omrcorpus::ReadLayout(layoutPath, layout, error) ||
        (!drawnPath.empty() && !omrcorpus::ReadDrawnOtherwise(drawnPath, engraver, file, drawn, error))) {
        std::fprintf(stderr, "omrcorpus: %s\n", error.c_str());
        return 1;
    }
    int measures = 0;
    for (const auto& page : layout)
        for (int count : page) measures += count;
    if (measures != score.Measures()) {
        std::fprintf(stderr, "omrcorpus: %s: the engraving holds %d measures of %d\n", in.c_str(), measures,
                     score.Measures());
        return 1;
    }
    const std::string name = BaseName(prefix);
    for (size_t p = 0; p < layout.size(); ++p) {
        std::string truth = omrcorpus::PageTruth(score, layout, int(p), name + "_p" + std::to_string(p + 1));
        if (const auto page = drawn.find(int(p) + 1); page != drawn.end() && !truth.empty())
            truth = omrcorpus::DrawnTruth(truth, page->second);
        if (!WriteText(prefix + "_p" + std::to_string(p + 1) + ".txt", truth)) return 1;
    }
    std::printf("%zu\n", layout.size());
    return 0;
}

int Scan(const std::string& in, const std::string& out, const std::string& profileName, unsigned seed) {
    omrpages::TProfile profile;
    if (!omrpages::ProfileOf(profileName, profile)) {
        std::fprintf(stderr, "omrcorpus: no profile %s\n", profileName.c_str());
        return 2;
    }
    QImage image;
    if (!image.load(QString::fromStdString(in))) {
        std::fprintf(stderr, "omrcorpus: cannot read %s\n", in.c_str());
        return 1;
    }
    // Transparent pixels are paper.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    omrpages::TGeneratedPage page;
    page.dpi = 300;
    page.width = argb.width();
    page.height = argb.height();
    page.ink.assign(size_t(page.width) * page.height, 0);
    for (int y = 0; y < page.height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < page.width; ++x) {
            const int alpha = qAlpha(row[x]);
            const int grey = (qGray(row[x]) * alpha + 255 * (255 - alpha)) / 255;
            page.ink[size_t(y) * page.width + x] = grey < 128 ? 1 : 0;
        }
    }
    page.degrees = profile.degrees;
    omrpages::FinishPage(page, seed);
    omrpages::SpoilPage(page, profile, seed);
    // A photo stays grey, for the recognizer to threshold; a scan is 1 bit.
    const bool photo = !page.grey.empty();
    std::unique_ptr<TDibImage> dib = photo ? NewDibImage() : CreateBlankDibImage(page.height, page.width);
    if (!dib || (photo && InitDibImage(dib.get(), page.height, page.width, kDibGrey) != 0)) return 1;
    for (int y = 0; y < page.height; ++y) {
        uint8_t* row = GetDibRow(dib.get(), y);
        if (photo) std::copy_n(&page.grey[size_t(y) * page.width], page.width, row);
        else
            for (int x = 0; x < page.width; ++x)
                if (page.ink[size_t(y) * page.width + x]) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    SetDibXDpi(dib.get(), page.dpi);
    SetDibYDpi(dib.get(), page.dpi);
    auto file = CreateTiffFile(out);
    bool ok = file != nullptr && WriteTiffPage(file.get(), dib.get(), photo ? kTiffLzw : kTiffGroup4) == 0;
    if (file) ok = CloseTiffFile(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "omrcorpus: cannot write %s\n", out.c_str());
    return ok ? 0 : 1;
}

// Rows of staff lines: rows whose longest ink run (gaps of 2 pixels bridged) is half an inch long; a
// turned scan's line still runs that far in one row. Rows next to each other make a line.
int Bands(const std::string& in, const std::string& prefix) {
    auto file = OpenTiffFile(in);
    if (!file) {
        std::fprintf(stderr, "omrcorpus: cannot read %s\n", in.c_str());
        return 1;
    }
    std::unique_ptr<TDibImageList> pages = ReadTiffPagesBilevel(file.get(), nullptr);
    CloseTiffFile(file);
    const TDibImage* dib = pages && GetDibImageListCount(pages.get()) > 0 ? GetDibImageListPage(pages.get(), 0) : nullptr;
    if (dib == nullptr) return 1;
    const int width = GetDibWidth(dib), height = GetDibHeight(dib);
    const auto ink = [&](int x, int y) { return (GetDibRow(dib, y)[x >> 3] >> (7 - (x & 7))) & 1; };
    std::vector<std::pair<int, int>> lines;  // first and last row
    for (int y = 0; y < height; ++y) {
        int longest = 0, run = 0, gap = 0;
        for (int x = 0; x < width; ++x) {
            if (ink(x, y)) run += gap + 1, gap = 0;
            else if (run > 0 && ++gap > 2) run = gap = 0;
            longest = std::max(longest, run);
        }
        if (longest < 150) continue;
        if (!lines.empty() && y - lines.back().second <= 2) lines.back().second = y;
        else lines.emplace_back(y, y);
    }
    // Five lines in a row, evenly spaced, make a stave (a lyric's extender line makes none).
    std::vector<std::pair<int, int>> staves;
    const auto centre = [&](size_t i) { return (lines[i].first + lines[i].second) / 2; };
    for (size_t i = 0; i + 4 < lines.size();) {
        int low = 1 << 30, high = 0;
        for (size_t k = i; k < i + 4; ++k) {
            const int gap = centre(k + 1) - centre(k);
            low = std::min(low, gap);
            high = std::max(high, gap);
        }
        if (low >= 10 && high <= 60 && high - low <= 3) {
            staves.emplace_back(lines[i].first, lines[i + 4].second);
            i += 5;
        } else {
            ++i;
        }
    }
    std::vector<std::pair<int, int>> bands;
    int top = 0;
    for (const auto& [first, last] : staves) {
        bands.emplace_back(top, first - 2);
        top = last + 3;
    }
    bands.emplace_back(top, height);
    int written = 0;
    for (auto [from, to] : bands) {
        // Each band cut to its ink with a margin, so that the reader spends no time on paper.
        int left = width, right = -1, top = to, bottom = -1;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < width; ++x)
                if (ink(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = y;
        if (right < 0 || bottom - top < 8) continue;
        constexpr int kMargin = 10;
        from = std::max(from, top - kMargin);
        to = std::min(to, bottom + 1 + kMargin);
        left = std::max(0, left - kMargin);
        right = std::min(width, right + 1 + kMargin);
        QImage band(right - left, to - from, QImage::Format_Grayscale8);
        band.fill(255);
        for (int y = from; y < to; ++y) {
            uchar* out = band.scanLine(y - from);
            for (int x = left; x < right; ++x)
                if (ink(x, y)) out[x - left] = 0;
        }
        band.setDotsPerMeterX(11811);
        band.setDotsPerMeterY(11811);
        if (!band.save(QString::fromStdString(prefix + "-" + std::to_string(++written) + ".png"))) return 1;
    }
    std::printf("%d\n", written);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string command = args.empty() ? "" : args[0];
    if (command == "check" && args.size() >= 2) return Check({args.begin() + 1, args.end()});
    if (command == "systems" && args.size() == 4) return Systems(args[1], args[2], args[3]);
    if (command == "mpos" && args.size() == 3) return Positions(args[1], args[2]);
    if (command == "truth" && args.size() == 4) return Truth(args[1], args[2], args[3]);
    if (command == "truth" && args.size() == 6) return Truth(args[1], args[2], args[3], args[4], args[5]);
    if (command == "bands" && args.size() == 3) return Bands(args[1], args[2]);
    if (command == "scan" && args.size() == 5) return Scan(args[1], args[2], args[3], unsigned(std::strtoul(args[4].c_str(), nullptr, 10)));
    std::fprintf(stderr,
                 "usage: omrcorpus check FILE.xml ... | systems IN.xml LOG LAYOUT | mpos IN.mpos LAYOUT |\n"
                 "       truth IN.xml LAYOUT PREFIX [DRAWN ENGRAVER] | scan IN.png OUT.tif PROFILE SEED | bands IN.tif PREFIX\n");
    return 2;
}
