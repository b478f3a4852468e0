/*
 * Builds NIFF files byte by byte, imports them through CScore::ImportNiff and checks the score
 * that results. The helpers nest as the format does: chunks make up a staff, staves a system,
 * systems a page, and File adds the setup section. TNiffImport writes the bytes to a temporary
 * file, imports it into an empty score and keeps the messages shown, so a test reads everything
 * from one object. Chunk order carries meaning: a time slice places what follows it, and dots,
 * accidentals and ties belong to the note before them. Some tests also save and reload the score
 * or limit the import's time.
 */
#include "interchange/niff/NiffImport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/interchange/NiffBytes.h"
#include "interchange/musicxml/InterchangeImporters.h"
#include "interchange/niff/NiffChordName.h"
#include "edit/ObjectIdCounter.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Measure.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/text/TextData.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "fixtures/score/TestDocument.h"

namespace niffimporttest {

using namespace niffbytes;
using niff::ETag;

// The setup section: every chunk kind the files below use, in the short layout, 300 units an inch.
Bytes Setup(int staffLinesUnused = 0) {
    (void)staffLinesUnused;
    // Each pair is a chunk id and the byte count of its fixed fields; tags follow those fields.
    // The counts must match what the builders below write: a time slice is a type byte and four
    // more, so 5, and a tempo is four 16-bit values, so 8. The string table has no fixed size and
    // is given as -1.
    const std::vector<std::pair<const char*, int>> lengths = {
        {"part", 10}, {"pghd", 0}, {"syhd", 0}, {"sthd", 0}, {"tmsl", 5}, {"note", 6}, {"stem", 0}, {"rest", 6},
        {"clef", 3},  {"keys", 1}, {"time", 2}, {"barl", 4}, {"rept", 3}, {"beam", 2}, {"augd", 0}, {"acdl", 1},
        {"pren", 1},  {"slur", 0}, {"tie ", 0}, {"tupl", 0}, {"lyrc", 3}, {"artc", 2}, {"stbl", -1}, {"fntd", 9},
        {"dynm", 1},  {"tmpo", 8}, {"chrd", 2}, {"gtgr", 4}, {"text", 2}, {"hrpn", 1}, {"octv", 5}, {"pdlp", 1}, {"ornm", 2}};
    Bytes table;
    for (const auto& [id, length] : lengths) table = Cat({table, Id(id), Be32(length)});
    // At 300 units an inch one file unit becomes 30 score units, the factor the expected widths
    // below are written with.
    Bytes nnfo = Cat({{'6', 'a', 0, 0, 0, 0, 0, 0}, {2, 1}, Be16(300), Be16(-1)});
    // "Voice" at 0, "V." at 6, a lyric word of three syllables at 9, then the texts of the marks.
    const std::string text = std::string("Voice") + '\0' + "V." + '\0' + "la\\-la\\-lu" + '\0' + "  allegro " + '\0' +
                             "Accel." + '\0' + "F#m7b5/A" + '\0' + "032010" + '\0' + "voice" + '\0';
    // Offsets used by the tests count into these bytes, closing zeros included. The lyric word
    // starts at 9 and has ten characters, so its zero stands at 19 and the next text begins at 20.
    // A text added anywhere but at the end moves every offset after it.
    const Bytes strings(text.begin(), text.end());
    // The one part has id 1, its name at offset 0 and its abbreviation at 6. Its last byte, 0xFE,
    // is -2 as a signed byte, the transposition the first test expects.
    return List("setp", {Chunk("clt ", table), Chunk("nnfo", nnfo),
                         List("prts", {Chunk("part", Cat({Be16(1), Be16(0), Be16(6), {1, 0xFF, 0xFF, 0xFE}}))}),
                         Chunk("stbl", strings),
                         List("INFO", {Chunk("INAM", {'S', 'o', 'n', 'g', 0}), Chunk("IART", {'O', 'p', '.', ' ', '1', 0})})});
}

// Names part 1, the one part that Setup lists. A negative id leaves the id tag out, and the line
// count is written only when it is not 5, so an ordinary staff carries no such tag. The height of
// 100 units makes a staff space 25 units, or 750 score units.
Bytes StaffHeader(int x, int y, int width, int id, int lines = 5) {
    Bytes tags = Cat({Place(x, y), Short(niff::kTagWidth, width), Short(niff::kTagHeight, 100), Short(niff::kTagPartId, 1)});
    if (id >= 0) tags = Cat({tags, Short(niff::kTagId, id)});
    if (lines != 5) tags = Cat({tags, Tag(niff::kTagStaffLines, {uint8_t(lines)})});
    return Chunk("sthd", tags);
}
// The four bytes after the type are the same in all slices made here, so only the type and x tell
// one slice from another.
Bytes Slice(int type, int x) { return Chunk("tmsl", Cat({{uint8_t(type), 0, 0, 0, 1}, Place(x, 0)})); }
// The x counts from the measure start before it, not from the staff's left edge: starts of 0, 60
// and 500 stand at 0, 60 and 560.
Bytes MeasureStart(int x) { return Slice(niff::kSliceMeasureStart, x); }
// The x counts from the current measure start, so an event at 800 in a measure that starts at 1200
// stands at 2000.
Bytes Event(int x) { return Slice(niff::kSliceEvent, x); }
Bytes Stem(const Bytes& tags = {}) { return Chunk("stem", tags); }
// The duration bytes are 1/4 whatever the shape, yet the tests expect shapes 2, 3 and 4 to give
// whole, half and quarter notes: the written value follows the shape, not these bytes. Step 0 is
// the bottom line of the staff, E4 in treble clef, and the signed cast lets a step go below it.
Bytes Head(int shape, int step) { return Chunk("note", {uint8_t(shape), uint8_t(int8_t(step)), 0, 1, 0, 4}); }
// As with heads, the duration bytes stay at 1/4 and the shape decides: Rest(2) is read as a whole
// rest, Rest(4) as a quarter rest.
Bytes Rest(int shape) { return Chunk("rest", {uint8_t(shape), 0, 0, 1, 0, 4}); }
Bytes Barline(int type) { return Chunk("barl", Cat({{uint8_t(type), 2}, Be16(1)})); }
Bytes RepeatDots() { return Chunk("rept", Cat({Be16(10), {0}})); }
// Starts 150 units from the left and is 2200 wide, so the columns of a system made of such staves
// add up to 2200 x 30 score units.
Bytes Staff(int y, int id, std::initializer_list<Bytes> content, int lines = 5) {
    return List("staf", {StaffHeader(150, y, 2200, id, lines), Cat(content)});
}
Bytes System(std::initializer_list<Bytes> staves) {
    return List("syst", {Chunk("syhd", {}), Cat(staves)});
}
// 2550 by 3300 units is 8.5 by 11 inches at 300 units an inch.
Bytes Page(std::initializer_list<Bytes> systems) {
    return List("page", {Chunk("pghd", Cat({Short(niff::kTagWidth, 2550), Short(niff::kTagHeight, 3300)})), Cat(systems)});
}
Bytes File(std::initializer_list<Bytes> pages) { return Form("NIFF", Setup(), List("data", {Cat(pages)})); }

// Two measures of 3/4 on a treble staff in D, and a bass staff below.
Bytes TwoMeasures() {
    // The lower staff writes no barline of its own; the one at 1100 on the upper staff splits the
    // whole system, which makes two columns of 1100 units for both staves.
    return File({Page({System({
        Staff(300, 0,
              {MeasureStart(0), Chunk("clef", {1, 2, 0}), Chunk("keys", {2}), Chunk("time", {3, 4}),  //
               Event(200), Stem(), Head(4, 4),                                                        // B4 quarter
               Event(400), Rest(4),                                                                   // quarter rest
               Event(600), Stem(), Head(3, 2), Chunk("augd", {}),                                     // G4 dotted half? no: half + dot
               Event(1100), Barline(1),                                                               //
               MeasureStart(1100), Event(100), Stem(), Head(2, 0)}),                                  // E4 whole
        Staff(500, 1, {MeasureStart(0), Chunk("clef", {2, 6, 0}), Event(200), Rest(2)}),
    })})});
}

// One import, done in the constructor: afterwards ok holds the result of ImportNiff and messages
// what was shown, in order. The accessors look into the first part, so they need an import that
// added one; a refused file leaves the score without parts.
struct TNiffImport {
    qvtest::CTestDocument doc;
    CInterchangeImporters importers;
    std::vector<std::string> messages;
    bool ok = false;

    explicit TNiffImport(const Bytes& bytes) {
        doc.SetScore(std::make_unique<CScore>());
        // The score imports through the importers attached to it, so this has to come before
        // ImportNiff.
        doc.GetScore()->AttachImporters(&importers);
        const std::string path = testing::TempDir() + "import.nif";
        {
            // The inner block closes the stream before the import opens the path, so the whole
            // file is on disk by then.
            std::ofstream file(path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        const QvMessageBoxSink old = QvSetMessageBoxSink([&](unsigned id, const std::string& text, unsigned) {
            // A message without text is kept as its id in digits, so it still counts and can be
            // compared.
            messages.push_back(text.empty() ? std::to_string(id) : text);
            return qvmb::kIdOk;
        });
        ok = doc.GetScore()->ImportNiff(path);
        // The sink refers to this object, so the former one is put back as soon as the import is
        // over.
        QvSetMessageBoxSink(old);
        std::remove(path.c_str());
    }
    CScore* Score() const { return doc.GetScore(); }
    CSystemManager* Manager() const { return Score()->GetPart(0)->GetSystemManager(); }
    CMeasure* Measure(int column, int staff) const { return Manager()->GetSystem(column)->GetMeasure(staff); }
    // The chunks of one measure that are of type T or derived from it, in the order the measure
    // keeps them. The measure still owns them, so the pointers hold only while the import object
    // lives.
    template <class T>
    std::vector<T*> Chunks(int column, int staff) const {
        std::vector<T*> found;
        for (CMeasureChunk* chunk : Measure(column, staff)->GetChunks()) {
            if (auto* typed = dynamic_cast<T*>(chunk)) found.push_back(typed);
        }
        return found;
    }
    // Each event's first voice chunk in order: duration code, dots and first pitch (0 for a rest).
    std::vector<std::vector<int>> Rhythm(int column, int staff) const {
        std::vector<std::vector<int>> out;
        for (CVerticalEventChunk* event : Chunks<CVerticalEventChunk>(column, staff)) {
            // Every filled slot adds a row, so an event with two voices gives two rows, in slot
            // order.
            for (int v = 0; v < 4; ++v) {
                const CDurationChunk* chunk = event->GetVoiceSlot(v);
                if (chunk == nullptr) continue;
                const auto* stem = dynamic_cast<const CStemChunk*>(chunk);
                const CNoteChunk* head = stem != nullptr ? stem->GetFirstNote() : nullptr;
                // Only the low 16 bits of the pitch are compared. They hold the staff step offset
                // by kStep, so B4 on a treble staff, step 4, reads as 0x8004, and a rest's 0
                // cannot be mistaken for a note near the staff.
                out.push_back({chunk->GetDurationCode(), chunk->GetDots(), head != nullptr ? head->GetPitch() & 0xFFFF : 0});
            }
        }
        return out;
    }
};

// The pitch value of step 0; adding the step a test wrote into its head gives the value to expect.
constexpr int kStep = 0x8000;

TEST(NiffImport, AFileBecomesAPartOfStavesAndMeasuresWithItsSymbols) {
    TNiffImport import(TwoMeasures());
    ASSERT_TRUE(import.ok);
    EXPECT_TRUE(import.messages.empty());
    ASSERT_EQ(import.Score()->GetPartCount(), 1);
    EXPECT_EQ(import.Score()->GetTitle(), "Song");
    // Both staves belong to the file's one part, "Voice" ("V."), transposed an octave down.
    const CInstrumentTemplateTable& templates = import.Score()->GetInstrumentTemplates();
    const int slot = import.Manager()->GetStaff(0)->GetInstrumentIndex();
    EXPECT_EQ(templates.GetName(slot), "Voice");
    EXPECT_EQ(templates.GetAbbreviation(slot), "V.");
    EXPECT_EQ(templates.GetTemplate(slot)->transposition, -2);
    // Both staff headers name part 1, so they share one template slot instead of getting one each.
    EXPECT_EQ(import.Manager()->GetStaff(1)->GetInstrumentIndex(), slot);
    CSystemManager* manager = import.Manager();
    ASSERT_EQ(manager->GetStaffCount(), 2);
    // 300 units an inch: every unit is 30 score units; the barline splits the 2200-unit system.
    ASSERT_EQ(manager->GetSystemCount(), 2);
    EXPECT_EQ(manager->GetSystem(0)->GetNominalWidth(), 1100 * 30);
    EXPECT_EQ(manager->GetSystem(0)->GetNominalWidth() + manager->GetSystem(1)->GetNominalWidth(), 2200 * 30);
    // A quarter of the staff height: 100 units x 30 / 4 = 750, one staff space.
    EXPECT_EQ(import.Measure(0, 0)->GetParam(CMeasure::kParamStartMargin), 100 * 30 / 4);

    const std::vector<CClefChunk*> clefs = import.Chunks<CClefChunk>(0, 1);
    ASSERT_EQ(clefs.size(), 1u);
    EXPECT_EQ(clefs[0]->GetKind(), CClefChunk::kBass);
    const CKeySignatureChunk* key = import.Measure(0, 0)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetCount(), 2);
    const CTimeSignatureChunk* time = manager->GetSystem(0)->GetTimeSignature();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetNumerator(), 3);
    EXPECT_EQ(time->GetBeatValue(), 4);

    // Each row is duration code, dots and pitch: a quarter on B4, a quarter rest, a dotted half on
    // G4. The dot comes from the augmentation chunk after the head.
    EXPECT_EQ(import.Rhythm(0, 0), (std::vector<std::vector<int>>{{4, 0, kStep + 4}, {4, 0, 0}, {3, 1, kStep + 2}}));
    EXPECT_EQ(import.Rhythm(1, 0), (std::vector<std::vector<int>>{{2, 0, kStep + 0}}));
    EXPECT_EQ(import.Rhythm(0, 1), (std::vector<std::vector<int>>{{2, 0, 0}}));
}


// One staff of one system holding the content after a measure start.
Bytes OneStaff(std::initializer_list<Bytes> content) {
    // The staff is 2200 units wide and the content begins inside a measure started at 0. Content
    // that opens with a further MeasureStart(0) therefore stays at the same place.
    return File({Page({System({List("staf", {StaffHeader(150, 300, 2200, 0), MeasureStart(0),
                                             Chunk("clef", {1, 2, 0}), Cat(content)})})})});
}

TEST(NiffImport, FilesOutsideTheLimitsAreRefusedWithoutAPart) {
    // The first staff here has five lines and would pass by itself; one staff outside the limits
    // refuses the whole file.
    const Bytes fourLines = File({Page({System({Staff(300, 0, {MeasureStart(0)}), Staff(500, 1, {MeasureStart(0)}, 4)})})});
    const Bytes sixLines = File({Page({System({Staff(300, 0, {MeasureStart(0)}, 6)})})});
    // A staff numbered past what a system may hold would make that many part staves.
    const Bytes farStaff = File({Page({System({Staff(300, 30000, {MeasureStart(0)})})})});
    for (const Bytes& bytes : {fourLines, sixLines, farStaff}) {
        TNiffImport import(bytes);
        EXPECT_FALSE(import.ok);
        EXPECT_EQ(import.Score()->GetPartCount(), 0);
        // Exactly one message, the same for a wrong line count and for a staff id out of range.
        EXPECT_EQ(import.messages, (std::vector<std::string>{"Not supported number of pages/systems/staves/staff lines."}));
    }
}

TEST(NiffImport, ADamagedFileShowsOneMessageAndAddsNoPart) {
    Bytes bytes = TwoMeasures();
    // Half the bytes are gone while the sizes in the chunk headers stay, so the lists claim more
    // data than the file has.
    bytes.resize(bytes.size() / 2);
    TNiffImport import(bytes);
    EXPECT_FALSE(import.ok);
    EXPECT_EQ(import.Score()->GetPartCount(), 0);
    EXPECT_EQ(import.messages.size(), 1u);
}

TEST(NiffImport, ATimeSliceWithoutPlaceStopsTheConversionAndKeepsThePart) {
    // The second time slice has its five fixed bytes but no place tag. The conversion counts as
    // done and the part stays, but the note of the slice before it does not reach the measure
    // either, so the rhythm is empty.
    const Bytes bytes = OneStaff({Event(200), Stem(), Head(4, 4), Chunk("tmsl", {2, 0, 0, 0, 1}), Barline(1)});
    TNiffImport import(bytes);
    EXPECT_TRUE(import.ok);
    ASSERT_EQ(import.Score()->GetPartCount(), 1);
    ASSERT_EQ(import.messages.size(), 1u);
    EXPECT_NE(import.messages[0].find("has not enough graphical data"), std::string::npos);
    EXPECT_TRUE(import.Rhythm(0, 0).empty());
}

TEST(NiffImport, BarlineChunksOfOneTimeSliceMakeOneBarlineOfTheirKind) {
    // The chunks after one event are taken together. Two of type 1 give kind 2, and a type 2 gives
    // kind 3 with or without a type 1 beside it. With repeat dots the order decides: dots written
    // first give 5, dots written last give 4.
    const struct {
        std::vector<Bytes> chunks;
        int32_t kind;
    } cases[] = {
        {{Barline(1)}, CBarlineChunk::kSingle},
        {{Barline(1), Barline(1)}, 2},
        {{Barline(1), Barline(2)}, 3},
        {{Barline(2)}, 3},
        {{RepeatDots(), Barline(1), Barline(2)}, 5},
        {{Barline(2), Barline(1), RepeatDots()}, 4},
    };
    for (const auto& c : cases) {
        Bytes barlines;
        for (const Bytes& chunk : c.chunks) barlines = Cat({barlines, chunk});
        TNiffImport import(OneStaff({Event(1000), barlines, MeasureStart(1000)}));
        ASSERT_EQ(import.Manager()->GetSystemCount(), 2);
        // GetBarline(false) is the barline at the column's right end; true asks for the one at its
        // left.
        EXPECT_EQ(import.Manager()->GetSystem(0)->GetBarline(false)->GetKind(), c.kind);
    }
}

TEST(NiffImport, StaffIdsPlaceStavesAndAStaffAbsentFromASystemIsNotShownThere) {
    // The second system has ids 0 and 2, so the part needs three staves although no system holds
    // more than two. Places come from the ids, not from the order of the staves in a system.
    const Bytes bytes = File({Page({System({Staff(300, 0, {MeasureStart(0)}), Staff(500, 1, {MeasureStart(0)})}),
                                    System({Staff(900, 0, {MeasureStart(0)}), Staff(1100, 2, {MeasureStart(0)})})})});
    TNiffImport import(bytes);
    ASSERT_TRUE(import.ok);
    ASSERT_EQ(import.Manager()->GetStaffCount(), 3);
    ASSERT_EQ(import.Manager()->GetSystemCount(), 2);
    // Rows are systems and columns are part staves: staff 2 is hidden in the first system and
    // staff 1 in the second.
    const bool shown[2][3] = {{true, true, false}, {true, false, true}};
    for (int column = 0; column < 2; ++column) {
        for (int staff = 0; staff < 3; ++staff)
            EXPECT_EQ(import.Measure(column, staff)->IsVisible(), shown[column][staff]) << column << " " << staff;
    }
}

TEST(NiffImport, TheFirstLinesStaffGroupingsBecomeBracketsAndBraces) {
    // A grouping is a type byte and the first and last staff, counted from 0 with both ends
    // included. Type 3 becomes a bracket and type 2 a brace.
    const auto grouping = [](int type, int first, int last) {
        return Chunk("stfg", Cat({{uint8_t(type)}, Be16(first), Be16(last)}));
    };
    // A bracket over the three staves and a brace over the lower two; a grouping past the line's
    // staves, one of an unknown type and a cut one are passed over. The second line's grouping is not read.
    const Bytes first = List("syst", {Chunk("syhd", {}),
                                      List("grup", {grouping(3, 0, 2), grouping(2, 1, 2), grouping(2, 1, 7), grouping(1, 0, 0),
                                                    Chunk("stfg", {2, 0})}),
                                      Staff(300, 0, {MeasureStart(0)}), Staff(500, 1, {MeasureStart(0)}),
                                      Staff(700, 2, {MeasureStart(0)})});
    const Bytes second = List("syst", {Chunk("syhd", {}), List("grup", {grouping(2, 0, 0)}), Staff(1100, 0, {MeasureStart(0)}),
                                       Staff(1300, 1, {MeasureStart(0)}), Staff(1500, 2, {MeasureStart(0)})});
    TNiffImport import(File({List("page", {Chunk("pghd", Cat({Short(niff::kTagWidth, 2550), Short(niff::kTagHeight, 3300)})),
                                           first, second})}));
    ASSERT_TRUE(import.ok);
    ASSERT_EQ(import.Manager()->GetStaffCount(), 3);
    using E = CLayoutStaffEntry;
    // Masks out the other bits of the bracketing value, so the test depends on the group bits
    // alone.
    constexpr uint32_t kGroups = E::kBracketGroup | E::kBracketStart | E::kBracketEnd | E::kBraceGroup | E::kBraceStart | E::kBraceEnd;
    // Staff 1 is inside the bracket and starts the brace; staff 2 ends both. Had the second
    // system's brace over staff 0 been read, the first value would carry brace bits too.
    const uint32_t expected[3] = {E::kBracketGroup | E::kBracketStart, E::kBracketGroup | E::kBraceGroup | E::kBraceStart,
                                  E::kBracketGroup | E::kBracketEnd | E::kBraceGroup | E::kBraceEnd};
    for (int s = 0; s < 3; ++s) EXPECT_EQ(import.Manager()->GetStaff(s)->GetBracketing() & kGroups, expected[s]) << s;
}

TEST(NiffImport, FlagsAndBeamPartsGiveTheDurationCode) {
    const Bytes flags2 = Tag(niff::kTagNumFlags, {2});
    const Bytes flags6 = Tag(niff::kTagNumFlags, {6});
    // A filled head starts at code 4 and each flag or beam adds one: two flags give 6. For the
    // beam chunk with 1 and 3 the larger count decides, 4 + 3 = 7. Six flags would give 10, which
    // is held at 9.
    TNiffImport import(OneStaff({Event(100), Stem(flags2), Head(4, 0),                           // 16th
                                 Event(300), Stem(), Chunk("beam", {1, 3}), Head(4, 0),          // beamed 32nd
                                 Event(500), Stem(flags6), Head(4, 0)}));                        // capped
    ASSERT_TRUE(import.ok);
    const auto rhythm = import.Rhythm(0, 0);
    ASSERT_EQ(rhythm.size(), 3u);
    EXPECT_EQ(rhythm[0][0], 6);
    EXPECT_EQ(rhythm[1][0], 7);
    EXPECT_EQ(rhythm[2][0], 9);
}

TEST(NiffImport, AChordGetsOneDotAndAParenthesisedSharp) {
    // The accidental and its parenthesis come after the second head and before the third, so they
    // belong to note 1. Each head brings a dot of its own, but the dots are kept on the stem and
    // must count once, not three times.
    TNiffImport import(OneStaff({Event(100), Stem(), Head(3, 0), Chunk("augd", {}), Head(3, 2), Chunk("augd", {}),
                                 Chunk("acdl", {4}), Chunk("pren", {7}), Head(3, 4), Chunk("augd", {})}));
    ASSERT_TRUE(import.ok);
    const auto events = import.Chunks<CVerticalEventChunk>(0, 0);
    ASSERT_EQ(events.size(), 1u);
    // The test leaves open which of the first two slots the importer takes for a single voice.
    const auto* stem = dynamic_cast<const CStemChunk*>(events[0]->GetVoiceSlot(0) != nullptr ? events[0]->GetVoiceSlot(0)
                                                                                              : events[0]->GetVoiceSlot(1));
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetNoteCount(), 3);
    EXPECT_EQ(stem->GetDots(), 1);
    // The parenthesis is bit 128 added to the accidental's own code 4.
    EXPECT_EQ(stem->GetNoteAt(1)->GetAccidental(), 128 | 4);
}

// A parenthesis closes round the accidental before it: after one of no shape the program knows there
// is nothing to enclose, and the head keeps no accidental (a lone parenthesis bit is no code a
// score file holds).
TEST(NiffImport, AParenthesisWithoutAKnownAccidentalLeavesTheHeadBare) {
    // Shape 4 takes its parentheses as bit 128, shape 1 as a code of its own, 48 | 4, without that
    // bit. Shapes 0 and 9 are unknown, so the head must end with 0 and not with a bare 128.
    const struct {
        int shape;
        uint8_t accidental;
    } cases[] = {{4, 128 | 4}, {1, 48 | 4}, {0, 0}, {9, 0}};
    for (const auto& c : cases) {
        TNiffImport import(OneStaff({Event(100), Stem(), Head(3, 0), Chunk("acdl", {uint8_t(c.shape)}),
                                     Chunk("pren", {7})}));
        ASSERT_TRUE(import.ok) << c.shape;
        const auto events = import.Chunks<CVerticalEventChunk>(0, 0);
        ASSERT_EQ(events.size(), 1u) << c.shape;
        const auto* stem = dynamic_cast<const CStemChunk*>(events[0]->GetVoiceSlot(0) != nullptr ? events[0]->GetVoiceSlot(0)
                                                                                                  : events[0]->GetVoiceSlot(1));
        ASSERT_NE(stem, nullptr) << c.shape;
        EXPECT_EQ(stem->GetNoteAt(0)->GetAccidental(), c.accidental) << c.shape;
        EXPECT_TRUE(CNoteChunk::IsValidAccidental(stem->GetNoteAt(0)->GetAccidental())) << c.shape;
    }
}

// A page's size outside what a score file holds (negative, or past its longest length) is taken
// within it: the recognized page formats save into a file that loads without repairs.
TEST(NiffImport, APageSizeIsTakenWithinWhatAScoreFileHolds) {
    // One ordinary page, one with a negative height, one with a negative width and one with the
    // largest 16-bit size, which would be 32767 x 30 = 983,010 score units.
    const struct {
        int width, height;
    } cases[] = {{2550, 3300}, {2550, -771}, {-2550, 3300}, {32767, 32767}};
    for (const auto& c : cases) {
        const Bytes header = Chunk("pghd", Cat({Short(niff::kTagWidth, c.width), Short(niff::kTagHeight, c.height)}));
        TNiffImport import(File({List("page", {header, System({Staff(300, 0, {MeasureStart(0)})})})}));
        ASSERT_TRUE(import.ok) << c.width << " " << c.height;
        const auto& formats = import.Score()->GetPart(0)->GetPageTemplates().pageFormats;
        ASSERT_FALSE(formats.empty()) << c.width << " " << c.height;
        for (const CPageFormat& format : formats) {
            EXPECT_GE(format.width, 0) << c.width;
            EXPECT_LE(format.width, qvrange::kMaxLength) << c.width;
            EXPECT_GE(format.height, 0) << c.height;
            EXPECT_LE(format.height, qvrange::kMaxLength) << c.height;
        }
    }
}

TEST(NiffImport, TwoStemsAtOneTimeSliceWithoutPlacePointUpThenDown) {
    // Neither stem says which way it points, so two voices in one slice are what settles it: the
    // first goes to slot 1 with a positive length, upwards, and the second to slot 2 with a
    // negative one.
    TNiffImport import(OneStaff({Event(100), Stem(Short(niff::kTagVoiceId, 1)), Head(4, 6),
                                 Stem(Short(niff::kTagVoiceId, 2)), Head(4, 0)}));
    ASSERT_TRUE(import.ok);
    const auto events = import.Chunks<CVerticalEventChunk>(0, 0);
    ASSERT_EQ(events.size(), 1u);
    const auto* up = dynamic_cast<const CStemChunk*>(events[0]->GetVoiceSlot(1));
    const auto* down = dynamic_cast<const CStemChunk*>(events[0]->GetVoiceSlot(2));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_GT(up->GetStemLength(), 0);
    EXPECT_LT(down->GetStemLength(), 0);
}

TEST(NiffImport, ALyricWordIsSplitIntoItsSyllables) {
    // The shared id ties the three chunks together. Only the first gives a text offset, 9; the
    // others have -1 and take the next syllable of the same word.
    const Bytes id = Short(niff::kTagId, 5);
    const Bytes word = Chunk("lyrc", Cat({Be16(9), {1}, id}));
    const Bytes more = Chunk("lyrc", Cat({Be16(-1), {1}, id}));
    TNiffImport import(OneStaff({Event(100), Stem(), Head(4, 0), word,  //
                                 Event(300), Stem(), Head(4, 0), more,  //
                                 Event(500), Stem(), Head(4, 0), more}));
    ASSERT_TRUE(import.ok);
    std::vector<std::string> syllables;
    for (const CVerticalEventChunk* event : import.Chunks<CVerticalEventChunk>(0, 0)) {
        const CLyricSyllable lyric = event->GetLyric(0);
        syllables.push_back(lyric.GetText() + lyric.GetSeparator());
    }
    // The word is cut at each backslash and hyphen. The separator shows what follows a syllable: a
    // hyphen inside the word, a space after its last syllable. Verse 1 of the file is lyric 0 of
    // the event.
    EXPECT_EQ(syllables, (std::vector<std::string>{"la-", "la-", "lu "}));
}

TEST(NiffImport, ATupletSpansItsNodesAndIgnoresAFurtherContinuation) {
    const Bytes id = Short(niff::kTagId, 7);
    // Describes 3/8 in the time of 2/8 over three nodes. The starting chunk counts as the first
    // node, so two continuations with the same id complete the tuplet and the one at 400 comes too
    // late to join.
    const Bytes start = Chunk("tupl", Cat({Tag(niff::kTagTupletDes, Cat({Be16(3), Be16(8), Be16(2), Be16(8), {0, 0}})),
                                           Short(niff::kTagNumNodes, 3), id}));
    const Bytes next = Chunk("tupl", id);
    TNiffImport import(OneStaff({Event(100), start, Stem(), Head(5, 0), Event(200), next, Stem(), Head(5, 0),
                                 Event(300), next, Stem(), Head(5, 0), Event(400), next, Stem(), Head(5, 0)}));
    ASSERT_TRUE(import.ok);
    std::vector<CTupletChunkData*> tuplets;
    for (const auto& data : import.Manager()->GetStaff(0)->GetLongChunks()) {
        if (auto* tuplet = dynamic_cast<CTupletChunkData*>(data.get())) tuplets.push_back(tuplet);
    }
    ASSERT_EQ(tuplets.size(), 1u);
    EXPECT_EQ(tuplets[0]->GetText(), "3");
    EXPECT_EQ(tuplets[0]->GetMemberCount(), 3);
}

TEST(NiffImport, ASlurJoinsItsStemsAndATieItsEqualHeads) {
    const Bytes id = Short(niff::kTagId, 3);
    const Bytes nodes = Short(niff::kTagNumNodes, 2);
    // The tie has no id and finds its partner by the equal head on the next event, step 0 at 300.
    // The slur is matched by its id, so it can join heads of different steps, from 300 to 500.
    TNiffImport import(OneStaff({Event(100), Stem(), Head(4, 0), Chunk("tie ", nodes),  //
                                 Event(300), Stem(), Head(4, 0), Chunk("slur", Cat({id, nodes})),
                                 Event(500), Stem(), Head(4, 2), Chunk("slur", id)}));
    ASSERT_TRUE(import.ok);
    int slurs = 0;
    for (const auto& data : import.Manager()->GetStaff(0)->GetLongChunks()) slurs += dynamic_cast<CSlurChunkData*>(data.get()) != nullptr;
    // A tie is kept on the heads and does not show up as a slur among the staff's long chunks.
    EXPECT_EQ(slurs, 1);
    const auto events = import.Chunks<CVerticalEventChunk>(0, 0);
    ASSERT_EQ(events.size(), 3u);
    const auto* first = dynamic_cast<const CStemChunk*>(events[0]->GetVoiceSlot(0));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetFirstNote()->GetTie(1), nullptr);
}


// String offsets of the setup's texts.
constexpr int kAllegro = 20, kAccel = 31, kChordText = 38, kFrameText = 47, kLowerVoice = 54;

TEST(NiffImport, DynamicCodesGiveTheirMarks) {
    // Codes 5, 1 and 10 become dynamics marks, 16 and 19 become crescendo words of kinds 1 and 2,
    // and 12 and 25 leave nothing behind. No code here gives both a mark and a word.
    const struct {
        int code;
        int level;     // of a dynamics mark, 0 for none
        int crescendo; // kind of a crescendo word, 0 for none
    } cases[] = {{5, 6, 0}, {1, 13, 0}, {10, 14, 0}, {12, 0, 0}, {16, 0, 1}, {19, 0, 2}, {25, 0, 0}};
    for (const auto& c : cases) {
        TNiffImport import(OneStaff({Event(300), Chunk("dynm", {uint8_t(c.code)})}));
        ASSERT_TRUE(import.ok);
        const auto marks = import.Chunks<CDynaSymbolChunk>(0, 0);
        EXPECT_EQ(marks.size(), c.level != 0 ? 1u : 0u) << c.code;
        if (!marks.empty()) EXPECT_EQ(marks[0]->GetKind(), c.level) << c.code;
        std::vector<CLongChunkData*> words;
        for (const auto& data : import.Manager()->GetStaff(0)->GetLongChunks()) {
            if (data->GetTag() == CCrescendoChunkData::kTag) words.push_back(data.get());
        }
        ASSERT_EQ(words.size(), c.crescendo != 0 ? 1u : 0u) << c.code;
        if (!words.empty()) {
            EXPECT_EQ(words[0]->GetKind(), c.crescendo);
            // Measure positions run up to 0x8000, so the word lasts to the end of its measure.
            EXPECT_EQ(words[0]->GetEndAnchor()->GetPosition(), 0x8000);
        }
    }
}

TEST(NiffImport, RepeatSignsGiveJumpsOnTheNearerBarlineAndTheRepeatMark) {
    // The only measure is 2200 wide, so a sign at 100 goes to its left barline and the same sign
    // at 2000 to its right one.
    const Bytes segnoEarly = Chunk("rept", Cat({Be16(1), {0}}));
    TNiffImport early(OneStaff({Event(100), segnoEarly}));
    TNiffImport late(OneStaff({Event(2000), segnoEarly}));
    TNiffImport repeat(OneStaff({Event(300), Chunk("rept", Cat({Be16(7), {0}}))}));
    ASSERT_TRUE(early.ok && late.ok && repeat.ok);
    const CSystem* column = early.Manager()->GetSystem(0);
    EXPECT_TRUE(column->GetBarline(true)->HasJumpOfKind(6));
    EXPECT_FALSE(column->GetBarline(false)->HasJumpOfKind(6));
    EXPECT_TRUE(late.Manager()->GetSystem(0)->GetBarline(false)->HasJumpOfKind(6));
    // Repeat code 7 sets a property of the measure instead of adding a jump to a barline.
    EXPECT_TRUE(repeat.Measure(0, 0)->IsRepeatLast());
}

TEST(NiffImport, TempoChunksGiveMarksWordsAndChanges) {
    // The fields are a text offset, the beat as a fraction and the beats a minute. An offset of -1
    // means no text, and a text alone leaves the other three at 0.
    const auto tempo = [](int text, int numerator, int denominator, int bpm) {
        return Chunk("tmpo", Cat({Be16(text), Be16(numerator), Be16(denominator), Be16(bpm)}));
    };
    // 250 quarters a minute is past what the importer accepts, so no mark is made.
    TNiffImport fast(OneStaff({Event(300), tempo(-1, 1, 4, 250)}));
    TNiffImport dotted(OneStaff({Event(300), tempo(-1, 3, 8, 60)}));
    TNiffImport word(OneStaff({Event(300), tempo(kAllegro, 0, 0, 0)}));
    TNiffImport change(OneStaff({Event(300), tempo(kAccel, 0, 0, 0)}));
    EXPECT_TRUE(fast.Chunks<CTempoMarkChunk>(0, 0).empty());
    const auto marks = dotted.Chunks<CTempoMarkChunk>(0, 0);
    ASSERT_EQ(marks.size(), 1u);
    // A beat of 3/8 is a dotted quarter: unit 4 with one dot.
    EXPECT_EQ(marks[0]->GetBeatUnit(), 4);
    EXPECT_EQ(marks[0]->GetDots(), 1);
    EXPECT_EQ(marks[0]->GetBeatsPerMinute(), 60);
    const auto words = word.Chunks<CTempoSymbolChunk>(0, 0);
    ASSERT_EQ(words.size(), 1u);
    // The text in the string table has spaces around it and a small first letter, and is still
    // recognized as a tempo word.
    EXPECT_EQ(words[0]->GetKind(), 5);
    int changes = 0;
    for (const auto& data : change.Manager()->GetStaff(0)->GetLongChunks()) {
        if (data->GetTag() != CAccelerandoChunkData::kTag) continue;
        ++changes;
        // "Accel." is taken as a gradual change, so it becomes a long chunk on the staff and not a
        // symbol in the measure.
        EXPECT_EQ(data->GetKind(), 3);
    }
    EXPECT_EQ(changes, 1);
}

TEST(NiffImport, ChordSymbolTextsAreReadIntoTheirParts) {
    // Letters count from C = 1 to B = 7, with 0x40 added for a sharp and 0x80 for a flat: F sharp
    // is 4 + 0x40. A bass of 0 means none. What follows quality and extension stays in rest, and a
    // text without a root, such as "N.C.", goes there whole.
    const struct {
        const char* text;
        int root, bass;
        const char *quality, *extension, *rest;
    } cases[] = {
        {"F#m7b5/A", 4 + 0x40, 6, "m", "7", "b5"},
        {" E@maj7 ", 3 + 0x80, 0, "maj", "7", ""},
        {"Csus4", 1, 0, "", "sus", "4"},
        {"CM7", 1, 0, "M", "7", ""},
        {"Bdim7", 7, 0, "dim", "7", ""},
        {"N.C.", 0, 0, "", "", "N.C."},
    };
    for (const auto& c : cases) {
        const CNiffChordName name(c.text);
        EXPECT_EQ(name.root, c.root) << c.text;
        EXPECT_EQ(name.bass, c.bass) << c.text;
        EXPECT_EQ(name.quality, c.quality) << c.text;
        EXPECT_EQ(name.extension, c.extension) << c.text;
        EXPECT_EQ(name.rest, c.rest) << c.text;
    }
}

TEST(NiffImport, AFrameTakesItsStringsAndTheChordSymbolAnchoredToIt) {
    const Bytes frame = Chunk("gtgr", Cat({{5, 6}, Be16(kFrameText)}));
    // The anchor tag names the frame's chunk type, which makes the symbol part of the frame before
    // it instead of a chord of its own; hence one chunk below.
    const Bytes chord = Chunk("chrd", Cat({Be16(kChordText), Tag(niff::kTagAnchorOvr, Id("gtgr"))}));
    TNiffImport import(OneStaff({Event(300), frame, chord}));
    ASSERT_TRUE(import.ok);
    const auto chords = import.Chunks<CGuitarChordChunk>(0, 0);
    ASSERT_EQ(chords.size(), 1u);
    const CGuitarChunkData& data = chords[0]->GetChord();
    // The two counts share one byte, the second of them in the upper half: 6 x 16 + 5 = 101.
    EXPECT_EQ(data.frame, 6 * 16 + 5);
    // Each digit of "032010" is one string. An open string stays 0 and a fret is stored with 16
    // added, so 3, 2 and 1 become 19, 18 and 17.
    EXPECT_EQ(std::vector<int>(data.strings.begin(), data.strings.begin() + 6), (std::vector<int>{0, 19, 18, 0, 17, 0}));
    EXPECT_EQ(data.root, 4 + 0x40);
    EXPECT_EQ(data.bass, 6);
}

TEST(NiffImport, AStaffNameSelectsItsTemplateOrNamesTheStaff) {
    // A text chunk with the staff-name tag names the staff and is not placed in the measure as
    // text.
    const auto name = [](int text) { return Chunk("text", Cat({Be16(text), Tag(niff::kTagStaffName, {})})); };
    TNiffImport exact(OneStaff({name(0)}));
    TNiffImport other(OneStaff({name(kLowerVoice)}));
    ASSERT_TRUE(exact.ok && other.ok);
    const CStaff* staff = exact.Manager()->GetStaff(0);
    EXPECT_EQ(exact.Score()->GetInstrumentTemplates().GetName(staff->GetInstrumentIndex()), "Voice");
    // "voice" differs from the template name "Voice" in its first letter only. That is enough for
    // no match, so the staff takes the text itself, both as name and as abbreviation.
    EXPECT_EQ(other.Manager()->GetStaff(0)->GetRawName(), "voice");
    EXPECT_EQ(other.Manager()->GetStaff(0)->GetRawAbbreviation(), "voice");
}


// A staff of a part the file does not list takes no template: it is labelled with none, not with
// the first template's name.
TEST(NiffImport, AStaffOfNoListedPartIsLabelledWithNone) {
    // Built by hand because StaffHeader writes part id 1; here it is 2, which Setup does not list.
    const Bytes header = Chunk("sthd", Cat({Place(150, 300), Short(niff::kTagWidth, 2200), Short(niff::kTagHeight, 100),
                                            Short(niff::kTagPartId, 2), Short(niff::kTagId, 0)}));
    TNiffImport import(File({Page({System({List("staf", {header, MeasureStart(0)})})})}));
    ASSERT_TRUE(import.ok);
    const CStaff* staff = import.Manager()->GetStaff(0);
    EXPECT_EQ(staff->GetInstrumentIndex(), -1);
    EXPECT_EQ(staff->GetName(), "");
    EXPECT_EQ(staff->GetAbbreviation(), "");
}

TEST(NiffImport, OrnamentsMarkTheirStemAndATrillSpansItsWidth) {
    const Bytes mordent = Chunk("ornm", Cat({Be16(2), Tag(niff::kTagLogPlace, {0, 1, 0})}));
    // Anchored to the ornament, this accidental alters the ornament and not the head. That is why
    // the head's accidental is expected to be 0 and the stem's lower ornament sign 32.
    const Bytes flat = Chunk("acdl", Cat({{2}, Tag(niff::kTagAnchorOvr, Id("ornm"))}));
    const Bytes trill = Chunk("ornm", Cat({Be16(7), Short(niff::kTagNumNodes, 2), Short(niff::kTagWidth, 300)}));
    TNiffImport import(OneStaff({Event(100), Stem(), Head(4, 0), mordent, flat, Event(300), Stem(), Head(4, 0), trill}));
    ASSERT_TRUE(import.ok);
    const auto events = import.Chunks<CVerticalEventChunk>(0, 0);
    ASSERT_EQ(events.size(), 2u);
    const auto* stem = dynamic_cast<const CStemChunk*>(events[0]->GetVoiceSlot(0));
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetArticulations().Get(CArticulationSet::Index(6)), -1);
    EXPECT_EQ(stem->GetArticulations().Get(CArticulationSet::kOrnamentLower), 32);
    EXPECT_EQ(stem->GetNoteAt(0)->GetAccidental(), 0);
    std::vector<CTrillChunkData*> trills;
    for (const auto& data : import.Manager()->GetStaff(0)->GetLongChunks()) {
        if (auto* found = dynamic_cast<CTrillChunkData*>(data.get())) trills.push_back(found);
    }
    ASSERT_EQ(trills.size(), 1u);
    const int32_t start = trills[0]->GetStartAnchor()->GetPosition(), end = trills[0]->GetEndAnchor()->GetPosition();
    // 300 file units are 9000 score units; positions count the width after the start clef's three
    // staff spaces (3 x 750).
    const double span = 2200 * 30 - 3 * 750;
    // The span is 66,000 - 2,250 = 63,750 score units for 32,768 positions, so one position is
    // about 1.95 units. The tolerance of 2 leaves room for rounding by a single position.
    EXPECT_NEAR(double(end - start) * span / 32768.0, 9000.0, 2.0);
}


TEST(NiffImport, BarlinesAfterEarlyEventsGoHalfwayBetweenTheLastNoteAndTheNextMeasure) {
    // An event at its measure's very start: the first barline moves from 1000 to (400 + 1200) / 2;
    // the last barline keeps its place.
    const Bytes bytes = OneStaff({Event(0), Stem(), Head(4, 0), Event(400), Stem(), Head(4, 0), Event(1000), Barline(1),
                                  MeasureStart(1200), Event(100), Rest(4), Event(800), Barline(1)});
    TNiffImport import(bytes);
    ASSERT_TRUE(import.ok);
    ASSERT_EQ(import.Manager()->GetSystemCount(), 3);
    // The barline written at 1000 ends up at (400 + 1200) / 2 = 800 file units.
    EXPECT_EQ(import.Manager()->GetSystem(0)->GetNominalWidth(), 800 * 30);
    // The second barline stands at 1200 + 800 = 2000. The 200 units left of the line make the
    // third column.
    EXPECT_EQ(import.Manager()->GetSystem(1)->GetNominalWidth(), (2000 - 800) * 30);
}

// A triplet whose first note stands within the line's start clef's room keeps all three notes.
TEST(NiffImport, ATupletFromTheMeasuresStartKeepsItsFirstNote) {
    const Bytes id = Short(niff::kTagId, 1);
    const Bytes start = Chunk("tupl", Cat({Tag(niff::kTagTupletDes, Cat({Be16(3), Be16(8), Be16(2), Be16(8), {0, 0}})),
                                           Short(niff::kTagNumNodes, 3), id}));
    // The first note at 40 is 1,200 score units from the line's start, inside the 2,250 that the
    // start clef takes; the second at 80 is 2,400, just past it. The first note must still be
    // found as a member after the places are adjusted.
    TNiffImport import(OneStaff({Event(40), start, Stem(), Head(5, 0), Event(80), Chunk("tupl", id), Stem(), Head(5, 0),
                                 Event(120), Chunk("tupl", id), Stem(), Head(5, 0), Event(400), Barline(1)}));
    ASSERT_TRUE(import.ok);
    std::vector<int> members;
    for (const auto& data : import.Manager()->GetStaff(0)->GetLongChunks()) {
        if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(data.get())) members.push_back(tuplet->GetMemberCount());
    }
    EXPECT_EQ(members, std::vector<int>{3});
}

// A clef before the first note of its measure is the measure's start clef, however narrow the
// measure: a line's repeated start clef goes, a change starts its measure; a clef after a note is a
// change inside the measure.
TEST(NiffImport, AClefBeforeTheFirstNoteStartsItsMeasureHoweverNarrow) {
    // This clef has a place tag of its own, so its x is known apart from the event before it. The
    // tests above write clefs without one.
    const auto clef = [](uint8_t shape, uint8_t step, int x) { return Chunk("clef", Cat({{shape, step, 0}, Place(x, 0)})); };
    const Bytes bytes = OneStaff({Event(100), Stem(), Head(4, 0), Event(300), Barline(1),                          //
                                  MeasureStart(300), clef(1, 2, 50), Event(100), Stem(), Head(4, 0), Event(150), Barline(1),  // treble again
                                  MeasureStart(450), clef(2, 6, 50), Event(100), Stem(), Head(4, 0), Event(150), Barline(1),  // to bass
                                  MeasureStart(600), Event(40), Stem(), Head(4, 0), clef(1, 2, 30), Event(110), Stem(), Head(4, 0),
                                  Event(150), Barline(1)});
    TNiffImport import(bytes);
    ASSERT_TRUE(import.ok);
    ASSERT_EQ(import.Manager()->GetSystemCount(), 5);  // the line's rest after the last barline
    // Measure 1 repeats the treble clef already in force, so nothing is stored, although the clef
    // stands at 50 of only 150 units.
    EXPECT_TRUE(import.Chunks<CClefChunk>(1, 0).empty());
    const std::vector<CClefChunk*> change = import.Chunks<CClefChunk>(2, 0);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0]->GetKind(), CClefChunk::kBass);
    // A clef that starts its measure is put at position 0, whatever its x in the file.
    EXPECT_EQ(change[0]->GetPosition(), 0);
    const std::vector<CClefChunk*> inside = import.Chunks<CClefChunk>(3, 0);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0]->GetKind(), CClefChunk::kTreble);
    EXPECT_GT(inside[0]->GetPosition(), 0);
}

// A short first measure (a pickup) keeps the barlines after it: every barline splits the line,
// and only one within the first measure's start offset (3 x 750 x 9 / 8 score units, 28 file
// units) of an existing barline reuses it.
TEST(NiffImport, ABarlineSplitsTheLineWhereverTheFirstMeasureEnds) {
    // The start is the distance from the measure start before, so each call passes the width of
    // the measure that comes before its own.
    const auto measure = [](int start, int width) {
        return Cat({MeasureStart(start), Event(width / 2), Stem(), Head(4, 0), Event(width), Barline(1)});
    };
    const struct {
        // In the first case the barlines stand at 60, 560 and 860, and the rest of the 2200 units
        // is 1340. In the last they stand at 600, 620 and 920: the one at 620 falls on the barline
        // at 600, so the next column is 920 - 600 = 320 wide.
        int first, second;
        std::vector<int> widths;
    } cases[] = {
        {60, 500, {60, 500, 300, 1340}},    // a narrow pickup before full measures
        {100, 250, {100, 250, 300, 1550}},  // narrower than 307 units, what the tolerance grew to
        {600, 20, {600, 320, 1280}},        // a barline 20 units after another is the same barline
    };
    for (const auto& c : cases) {
        const Bytes bytes = OneStaff({measure(0, c.first), measure(c.first, c.second), measure(c.second, 300)});
        TNiffImport import(bytes);
        ASSERT_TRUE(import.ok) << c.first;
        std::vector<int> widths;
        for (int i = 0; i < import.Manager()->GetSystemCount(); ++i)
            widths.push_back(import.Manager()->GetSystem(i)->GetNominalWidth() / 30);
        // The widths always add up to 2200: a barline that is reused hands its room to the next
        // column and loses none.
        EXPECT_EQ(widths, c.widths) << c.first << " " << c.second;
    }
}

// A multi-measure rest is its column's count of measures, with no rest symbol; a count under two
// (or none) is a whole rest.
TEST(NiffImport, AMultiMeasureRestGivesItsColumnTheCount) {
    const struct {
        Bytes countTag;
        int count;
        std::vector<std::vector<int>> rhythm;
    } cases[] = {
        {Short(35, 4), 4, {}},
        {Short(35, 0x1FF), 511, {}},  // the whole 16-bit count
        {Short(35, 20000), 9999, {}},  // at most a column's largest count
        {Short(35, 1), 0, {{2, 0, 0}}},
        {{}, 0, {{2, 0, 0}}},
    };
    for (const auto& c : cases) {
        // Rest shape 12 is the multi-measure rest; tag 35 after the fixed fields holds its count
        // as a 16-bit number.
        const Bytes rest = Chunk("rest", Cat({{12, 0, 0, 1, 0, 4}, c.countTag}));
        TNiffImport import(OneStaff({Event(300), rest, Event(1000), Barline(1), MeasureStart(1000), Event(100), Rest(2)}));
        ASSERT_TRUE(import.ok);
        ASSERT_EQ(import.Manager()->GetSystemCount(), 2);
        EXPECT_EQ(import.Manager()->GetSystem(0)->GetMultiRestCount(), c.count) << c.count;
        // With a count the measure stays empty, because a rest symbol would stand beside the
        // column's own count.
        EXPECT_EQ(import.Rhythm(0, 0), c.rhythm) << c.count;
        // The measure after the rest is numbered past the measures it stands for.
        EXPECT_EQ(import.Manager()->GetSystem(1)->GetMeasureNumber(), 1 + std::max(c.count, 1)) << c.count;
    }
}

// A file of many fonts: each is looked up once (a file of tens of thousands took minutes), the same
// font twice is one style, and the styles stop at the 65,536 a text's 16 bits can name.
TEST(NiffImport, ManyFontsBecomeStylesATextCanName) {
    // Eight fonts more than 65,536, so even with one duplicate there are too many for the styles.
    // Faces repeat every 4,096 fonts, and the size sets the repeats apart.
    constexpr int kFonts = 0x10000 + 8, kNames = 4096;
    std::string strings = std::string("Text") + '\0';
    std::vector<int> nameAt;
    for (int n = 0; n < kNames; ++n) {
        // All names together take about 23,500 bytes, so each offset fits the 16 bits of a font
        // chunk in the short layout.
        nameAt.push_back(int(strings.size()));
        strings += "F" + std::to_string(n) + '\0';
    }
    Bytes fonts;
    for (int i = 0; i < kFonts; ++i) {
        // Font i is face i % 4096 at a size of its own for every 4096 fonts; font 0 is font 1.
        const int k = std::max(i, 1);
        const Bytes font = Chunk("fntd", Cat({Be16(nameAt[size_t(k % kNames)]), Be16(200 + 20 * (k / kNames)), {0, 0, 0, 0, 0}}));
        // Appends in place; joining with Cat would copy everything gathered so far for each of the
        // 65,544 fonts.
        fonts.insert(fonts.end(), font.begin(), font.end());
    }
    const std::vector<std::pair<const char*, int>> lengths = {{"part", 10}, {"pghd", 0}, {"syhd", 0}, {"sthd", 0},
                                                              {"tmsl", 5},  {"text", 2}, {"stbl", -1}, {"fntd", 9}};
    Bytes table;
    for (const auto& [id, length] : lengths) table = Cat({table, Id(id), Be32(length)});
    const Bytes setup = List("setp", {Chunk("clt ", table), Chunk("nnfo", Cat({{'6', 'a', 0, 0, 0, 0, 0, 0}, {2, 1}, Be16(300), Be16(-1)})),
                                      List("prts", {Chunk("part", Cat({Be16(1), Be16(0), Be16(0), {1, 0xFF, 0xFF, 0xFE}}))}),
                                      Chunk("stbl", Bytes(strings.begin(), strings.end())), Chunk("LIST", Cat({Id("fnts"), fonts}))});
    // The font id is the font's place in the list, counted from 0, and the three texts below use
    // 0, 1 and 2.
    const auto text = [](int font, int x) { return Chunk("text", Cat({Be16(0), Place(x, 0), Short(niff::kTagFontId, font)})); };
    const Bytes staff = List("staf", {StaffHeader(150, 300, 2200, 0), MeasureStart(0), Event(100), text(0, 0), text(1, 100),
                                      text(2, 200)});
    const auto start = std::chrono::steady_clock::now();
    TNiffImport import(Form("NIFF", setup, List("data", {Page({System({staff})})})));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_TRUE(import.ok);
    const CETextStyleMgr& styles = import.Score()->GetTextStyles();
    // The table is exactly full; the fonts that found no room are dropped without failing the
    // import.
    EXPECT_EQ(styles.GetSize(), 0x10000);
    std::vector<int> named;
    for (CTextChunk* chunk : import.Chunks<CTextChunk>(0, 0)) named.push_back(chunk->GetText().GetStyle());
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(styles.GetAt(named[0]).font.GetFaceName(), "F1");
    // Fonts 0 and 1 have the same face and size and therefore share a style. This also shows that
    // ids are led to styles through a lookup, as font 2 is not the third separate font.
    EXPECT_EQ(named[1], named[0]);
    EXPECT_EQ(styles.GetAt(named[2]).font.GetFaceName(), "F2");
}

// Eight pages of ten lines of ten measures, each a triplet of eighths: every tuplet is built on its
// own (rebuilding every spanner of the staff at each one took a minute and a half for these 800).
TEST(NiffImport, APartOfManyTupletsOpensInLinearTime) {
    constexpr int kPages = 8, kLines = 10, kMeasures = 10;
    Bytes pages;
    for (int p = 0; p < kPages; ++p) {
        Bytes lines;
        for (int l = 0; l < kLines; ++l) {
            Bytes content = Cat({MeasureStart(0), Chunk("clef", {1, 2, 0})});
            for (int m = 0; m < kMeasures; ++m) {
                // The ids run from 1 to 10 and start again on every line, so an id used earlier
                // must begin a new tuplet and not continue the finished one.
                const Bytes id = Short(niff::kTagId, m + 1);
                const Bytes start = Chunk("tupl", Cat({Tag(niff::kTagTupletDes, Cat({Be16(3), Be16(8), Be16(2), Be16(8), {0, 0}})),
                                                       Short(niff::kTagNumNodes, 3), id}));
                // Measure starts are relative, so 200 each time moves one measure on. Ten of them
                // fill the 2000 units of the staff exactly and leave no extra column at the line's
                // end.
                content = Cat({content, MeasureStart(m == 0 ? 0 : 200)});
                for (int k = 0; k < 3; ++k) content = Cat({content, Event(40 + 40 * k), k == 0 ? start : Chunk("tupl", id), Stem(), Head(5, 0)});
                content = Cat({content, Event(200), Barline(1)});
            }
            lines = Cat({lines, List("syst", {Chunk("syhd", {}), List("staf", {StaffHeader(150, 300 + 300 * l, 2000, 0), content})})});
        }
        pages = Cat({pages, List("page", {Chunk("pghd", Cat({Short(niff::kTagWidth, 2550), Short(niff::kTagHeight, 3300)})), lines})});
    }
    const auto start = std::chrono::steady_clock::now();
    // The qualified name is needed in a test body: googletest's Test class declares a private
    // member named Setup to catch a misspelled SetUp, and the plain name would find that one.
    TNiffImport import(Form("NIFF", niffimporttest::Setup(), List("data", {pages})));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_TRUE(import.ok);
    ASSERT_EQ(import.Manager()->GetSystemCount(), kPages * kLines * kMeasures);
    std::vector<int> members;
    for (const auto& data : import.Manager()->GetStaff(0)->GetLongChunks()) {
        if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(data.get())) members.push_back(tuplet->GetMemberCount());
    }
    // Each of the 800 tuplets must have its three notes; one built from the notes of a
    // neighbouring measure would show another count here.
    EXPECT_EQ(members, std::vector<int>(size_t(kPages * kLines * kMeasures), 3));
}

// Saves the score and opens the file again; the failure of the save, or the repairs of the load,
// or empty.
std::string SaveAndReopen(CScore& score) {
    // Saves to memory and loads into a new score with an id counter of its own, so nothing of the
    // first score can help the second. A load that succeeds but had to repair something returns
    // its warning, and comparing with an empty text catches that as well.
    CEnfWriter writer;
    score.Save(writer, false);
    if (writer.HasFailed()) return "save: " + writer.GetFailure();
    CEnfReader reader;
    reader.InitFromBytes(writer.GetBuffer());
    CObjectIdCounter counter;
    CScore reopened;
    reopened.AttachDocument(nullptr, &counter);
    std::string error, warning;
    if (!reopened.LoadFromStream(reader, &error, nullptr, &warning)) return "load: " + error;
    return warning;
}

// Texts longer than a score file holds are cut to what their records hold, with a note: the title,
// a text, a staff name and the verses of one note, some of euro signs (three bytes each in the
// file). The score saves and opens again.
TEST(NiffImport, LongTextsAreCutToWhatTheScoreFileHolds) {
    const std::string letters(70000, 'x'), euros(30000, '\x80');
    const std::string strings = std::string("V") + '\0' + letters + '\0' + euros + '\0';
    // The euro text starts at 2 + 70,000 + 1 = 70,003, past what a 16-bit offset can reach. That
    // is why this file uses the long layout.
    const int atLetters = 2, atEuros = 2 + int(letters.size()) + 1;
    // The offsets take four bytes here, so the fixed sizes grow: two offsets make the part chunk
    // 14 instead of 10, text goes from 2 to 4 and lyric from 3 to 5. Tags are looked for after
    // these sizes, so they have to agree with the chunks written below.
    const std::vector<std::pair<const char*, int>> lengths = {{"part", 14}, {"pghd", 0}, {"syhd", 0}, {"sthd", 0},
                                                              {"tmsl", 5},  {"note", 6},  {"stem", 0}, {"text", 4},
                                                              {"lyrc", 5},  {"clef", 3},  {"stbl", -1}};
    Bytes table;
    for (const auto& [id, length] : lengths) table = Cat({table, Id(id), Be32(length)});
    // Long string offsets: the part chunk of 14 bytes.
    const Bytes part = Chunk("part", Cat({Be16(1), Be32(0), Be32(0), {1, 0xFF, 0xFF, 0xFE}}));
    // The title has no closing zero; it ends where its chunk ends.
    Bytes title = Chunk("INAM", Bytes(letters.begin(), letters.end()));
    const Bytes setup = List("setp", {Chunk("clt ", table), Chunk("nnfo", Cat({{'6', 'a', 0, 0, 0, 0, 0, 0}, {2, 1}, Be16(300), Be16(-1)})),
                                      List("prts", {part}), Chunk("stbl", Bytes(strings.begin(), strings.end())),
                                      List("INFO", {title})});
    const auto text = [](int at, const Bytes& tags) { return Chunk("text", Cat({Be32(at), tags})); };
    const auto lyric = [](int at, int verse) { return Chunk("lyrc", Cat({Be32(at), {uint8_t(verse)}})); };
    // The three long verses hang on one note, so the limit is tried on their sum as well as on
    // each text.
    const Bytes staff = List("staf", {StaffHeader(150, 300, 2200, 0), MeasureStart(0), Chunk("clef", {1, 2, 0}), Event(100),
                                      text(atLetters, Place(0, 0)), text(atEuros, Tag(niff::kTagStaffName, {})),
                                      Stem(), Head(4, 0), lyric(atEuros, 1), lyric(atLetters, 2), lyric(atEuros, 3)});
    TNiffImport import(Form("NIFF", setup, List("data", {Page({System({staff})})})));
    ASSERT_TRUE(import.ok);
    // Title, text, staff name and verses are all cut, yet the change is reported once.
    EXPECT_EQ(import.messages,
              std::vector<std::string>{"The file was read with these changes:\nTexts longer than a score can store were shortened."});
    // What is kept is each text's start.
    const std::string& kept = import.Score()->GetTitle();
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(kept, letters.substr(0, kept.size()));
    ASSERT_EQ(import.Chunks<CTextChunk>(0, 0).size(), 1u);
    // The lower bound keeps the cut from passing by throwing away far more than needed.
    EXPECT_GT(import.Chunks<CTextChunk>(0, 0)[0]->GetText().GetLine(0).size(), 30000u);
    EXPECT_EQ(SaveAndReopen(*import.Score()), "");
}

// A staff far off its page (far right of it, or far above it on a tall page) gives its line's indent
// and its measure's room no more than a score file holds: the score saves into a file that loads
// without repairs.
TEST(NiffImport, AStaffFarOffThePageGivesIndentsAndRoomWithinWhatAScoreFileHolds) {
    // The first case is an ordinary staff for comparison. The second starts and extends 32,767
    // units to the right, and the third lies 32,768 units above the top of a page that is itself
    // 32,767 high.
    const struct {
        int pageHeight, x, y, width;
    } cases[] = {{3300, 150, 300, 2200}, {3300, 32767, 300, 32767}, {32767, 150, -32768, 2200}};
    for (const auto& c : cases) {
        const Bytes header = Chunk("pghd", Cat({Short(niff::kTagWidth, 2550), Short(niff::kTagHeight, c.pageHeight)}));
        const Bytes staff = List("staf", {StaffHeader(c.x, c.y, c.width, 0), MeasureStart(0), Chunk("clef", {1, 2, 0}),
                                          Event(100), Stem(), Head(4, 0)});
        TNiffImport import(File({List("page", {header, System({staff})})}));
        ASSERT_TRUE(import.ok) << c.x << " " << c.y;
        EXPECT_EQ(SaveAndReopen(*import.Score()), "") << c.x << " " << c.y;
    }
}

TEST(NiffImport, PageMarginsStayOnThePage) {
    // A system 2200 wide from x 150 on a square page 2000 wide (the reader corrects only its
    // height): it reaches 350 past the page's edge.
    const Bytes staff = Staff(300, 0, {MeasureStart(0), Chunk("clef", {1, 2, 0}), Event(100), Stem(), Head(4, 0)});
    const Bytes header = Chunk("pghd", Cat({Short(niff::kTagWidth, 2000), Short(niff::kTagHeight, 2000)}));
    TNiffImport import(File({List("page", {header, System({staff})})}));
    ASSERT_TRUE(import.ok);
    const std::vector<CPageFormat>& formats = import.Score()->GetPart(0)->GetPageTemplates().pageFormats;
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].leftMargin, 0);
    // The system ends at 150 + 2200 = 2350 on a page 2000 wide, which would make the right margin
    // -350 units; it is kept at 0 instead.
    EXPECT_EQ(formats[0].rightMargin, 0);
}

}  // namespace niffimporttest

