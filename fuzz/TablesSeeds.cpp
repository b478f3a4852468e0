// Writes the seed corpora of the table fuzz targets with the program's own writers.
//
//   fuzz_tables_seeds <corpus folder>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/EnfWriter.h"
#include "score/tables/DrumStyleList.h"
#include "score/tables/ETextStyleLib.h"
#include "score/tables/GuchLibrary.h"
#include "score/tables/GuitarChordFile.h"
#include "score/tables/InstrumentNames.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace {

namespace fs = std::filesystem;

// The bytes are written exactly as given, with no prefix; seeds that need one get it from Block
// beforehand.
void WriteSeed(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file unformatted: binary mode and stream-buffer iterators keep line ends and
// white space as they are on disk. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadBack(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A score-table block with the target's prefix: block kind and file version.
template <class TWrite>
std::vector<uint8_t> Block(uint8_t kind, TWrite write) {
    CEnfWriter writer;
    write(writer);
    // The version is stored high byte first: 0x02 * 256 + 0x49 = 512 + 73 = 585. It is fixed here,
    // after the kind byte, and does not follow the program's current version.
    std::vector<uint8_t> bytes = {kind, 0x02, 0x49};  // version 585
    const std::vector<uint8_t> body = writer.GetBuffer();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_tables_seeds <corpus folder>\n";
        return 2;
    }
    const fs::path corpus = argv[1];
    // The style library and the instrument names are saved to a path, not to memory, so they pass
    // through this folder and ReadBack turns them into seed bytes.
    const fs::path scratch = fs::temp_directory_path() / "qv_tables_seeds";
    fs::create_directories(scratch);

    CETextStyleMgr styles;
    styles.AddRecognitionStyle(10, true);
    {
        // A run that stopped early can leave its file behind, so it is removed before the library
        // is opened on that path. Removing an absent file is no error.
        fs::remove(scratch / "styles.tsl");
        CETextStyleLib library((scratch / "styles.tsl").string(), "");
        // Takes the entries 0 and 1 of the manager, which must therefore hold at least two styles
        // by now.
        for (int i = 0; i < 2; ++i) library.Add(styles[i]);
        library.Save();
    }
    WriteSeed(corpus / "fuzz_tsl", "two_styles.tsl", ReadBack(scratch / "styles.tsl"));

    // The reset comes first so that the saved names are the ones it leaves, whatever was set
    // before.
    ResetCustomInstrumentNames();
    SaveCustomInstrumentNames(0, 7, (scratch / "names.CIF").string());
    WriteSeed(corpus / "fuzz_cif", "general_midi.CIF", ReadBack(scratch / "names.CIF"));

    CDrumStyle style;
    style.SetName("Seed");
    TDrumEvent event;
    for (uint8_t beat = 0; beat < 4; ++beat) {
        event.beat = beat;
        event.key = beat % 2 == 0 ? 36 : 38;
        event.duration = 250;
        event.velocity = 100;
        style.AddEvent(event);
    }
    // The event object is reused, so this fifth event keeps beat 3, duration 250 and velocity 100
    // from the last pass of the loop; only measure, fraction and key change. The loop's own events
    // have keys 36, 38, 36, 38 on beats 0 to 3.
    event.measure = 1;
    event.fraction = 500;
    event.key = 42;
    style.AddEvent(event);
    WriteSeed(corpus / "fuzz_qvd", "two_measures.qvd", style.ToFileBytes());

    CGuchLibrary chords;
    chords.LoadBuiltIn(CGuchLibrary::kBuiltInResource);
    // Needs at least three built-in chords, as begin() + 3 must not pass the end.
    const std::vector<CGuitarChunkData> few(chords.GetChords().begin(), chords.GetChords().begin() + 3);
    WriteSeed(corpus / "fuzz_gcl", "three_chords.GCL", guch::EncodeLibraryFile(few));
    // The same chords go out in both forms because fuzz_gcl hands each input to the unpacker and
    // to the library-file decoder.
    WriteSeed(corpus / "fuzz_gcl", "three_chords.packed", guch::PackChords(few));

    // The braces matter: with parentheses the line would declare a function instead of a table.
    CInstrumentTemplateTable templates{CInstrumentTemplateTable::TEmpty()};
    const struct {
        const char* name;
        const char* abbreviation;
        int16_t program, transposition;
    } rows[] = {{"Piano", "Pno.", 0, 0}, {"Clarinet in Bb", "Cl.", 71, -2}, {"Snare Drum", "S.D.", 38, 0}};
    for (const auto& row : rows) {
        TInstrumentTemplate* t = templates.GetTemplate(templates.AddTemplate());
        t->SetName(row.name);
        t->SetAbbreviation(row.abbreviation);
        t->program = row.program;
        t->transposition = row.transposition;
    }
    const std::string text = templates.ToText();
    WriteSeed(corpus / "fuzz_instemp", "three_templates.def", std::vector<uint8_t>(text.begin(), text.end()));

    // Set only after the text seed was made, so the drum flag of the third row, "Snare Drum",
    // reaches the binary block below but not three_templates.def.
    templates.GetTemplate(2)->drum = 1;
    CDrumStyleList drums;
    drums.AddStyleRange("Rock", 0, 3);
    drums.AppendStyleFrom("Swing", 8);
    const fs::path blocks = corpus / "fuzz_score_tables";
    WriteSeed(blocks, "text_styles", Block(0, [&](CEnfWriter& w) { styles.WriteToEnf(w); }));
    WriteSeed(blocks, "instrument_templates", Block(1, [&](CEnfWriter& w) { templates.Write(w); }));
    WriteSeed(blocks, "drum_styles", Block(2, [&](CEnfWriter& w) { drums.Write(w); }));

    // Must stay behind the last ReadBack, which still needs the files in it.
    fs::remove_all(scratch);
    return 0;
}
