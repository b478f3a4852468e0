/*
 * Checks guitar chords from name and fingering through to storage and editing. Naming, the diagram
 * clipboard and library matching all work on one chord record: root, bass, suffix texts, base
 * fret, a frame byte and a 16-bit word per string. The first hex digit of the frame is the string
 * count, so 0x45 has 4 strings. The record tests build bytes for several file versions and expect
 * the current form back. The edit tests run operations in transactions of a small score and then
 * undo them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/ops/OpGuitarChord.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/text/GuchClipboard.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/tables/GuchLibrary.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;

// A chord of the frets of its six strings at a base fret.
CGuitarChunkData Fingering(std::vector<uint16_t> frets, uint8_t baseFret = 1, uint8_t root = 1) {
    CGuitarChunkData chord;
    chord.frame = CGuitarChunkData::kDefaultFrame;
    chord.position = baseFret;
    chord.root = root;
    // Strings beyond the given frets keep their initial value, so four frets are enough for a
    // four-string chord. The index is not checked: the list must fit the strings array.
    for (size_t i = 0; i < frets.size(); ++i) chord.strings[i] = frets[i];
    return chord;
}

// The low digit of a root or bass byte is the letter, 1 to 7 for C to B; 0x40 adds a sharp and
// 0x80 a flat. So 0x41 is C#, 0x85 Gb and 0x43 E#. Bass 0 also drops the slash.
TEST(GuitarChordName, NamesFormatFromRootQualityExtensionAdditionsAndBass) {
    struct Case {
        uint8_t root;
        uint8_t bass;
        const char* quality;
        const char* extension;
        const char* additions;
        bool longNames;
        std::string name;
    };
    const Case cases[] = {
        {0x41, 0, "min", "7", nullptr, false, "C#m7"},
        {0x41, 0x85, "min", "7", nullptr, false, "C#m7/Gb"},
        {0x41, 0x85, "min", "7", nullptr, true, "C#min7/Gb"},
        {0x86, 0, "ma", "7", "b9", false, "AbM7b9"},
        {0x07, 0x43, "sus", "4", nullptr, true, "Bsus4/E#"},
        {0x00, 0, "", "", nullptr, false, ""},
        {0x08, 0, "m", "", nullptr, false, "m"},  // letter index 8 and above: no letter
    };
    for (const Case& c : cases) {
        CGuitarChordChunk chord;
        chord.SetChordName(c.root, c.bass, c.quality, c.extension, c.additions);
        EXPECT_EQ(chord.FormatNameWith(c.longNames), c.name) << c.name;
    }
}

TEST(GuitarChordName, QualitiesAreStoredInTheLongForm) {
    CGuitarChordChunk chord;
    // The result tells whether the stored chord changed. "ma" is stored as "maj", so the later "M"
    // compares equal and gives false.
    EXPECT_TRUE(chord.SetChordName(3, 0, "ma", nullptr, nullptr));
    EXPECT_EQ(chord.GetChord().GetTonality(), "maj");
    EXPECT_EQ(chord.FormatNameWith(false), "EM");
    EXPECT_EQ(chord.FormatNameWith(true), "Emaj");
    EXPECT_FALSE(chord.SetChordName(3, 0, "M", nullptr, nullptr));  // already "maj"
    for (const char* text : {"maj", "ma", "M"})
        EXPECT_EQ(CGuitarChordChunk::NormalizeSuffix(text, false), "M");
    for (const char* text : {"min", "mi", "m"})
        EXPECT_EQ(CGuitarChordChunk::NormalizeSuffix(text, true), "min");
    EXPECT_EQ(CGuitarChordChunk::NormalizeSuffix("Maj", true), "Maj");  // case counts
    // Text longer than its field is cut to the field less one.
    EXPECT_TRUE(chord.SetChordName(3, 0, "dimin", "123456789", "abcdefghijkl"));
    EXPECT_EQ(chord.GetChord().GetTonality(), "dim");
    EXPECT_EQ(chord.GetChord().GetExtension(), "12345");
    EXPECT_EQ(chord.GetChord().GetAugmentation(), "abcdefghi");
    EXPECT_TRUE(chord.SetChordName(3, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(chord.FormatNameWith(true), "E");
    EXPECT_TRUE(chord.SetRootC());
    EXPECT_FALSE(chord.SetRootC());
}

TEST(GuitarChordStrings, IndexesAreClampedAndBarresKept) {
    CGuitarChordChunk chord;  // six strings, five frets
    // The setter pulls indexes into range: string 9 becomes 5, and fret 7 becomes 4, the last of
    // five counted from 0. The getter throws instead, so its callers must pass a valid string.
    chord.SetString(9, 7, CGuitarChunkData::kMarker);
    int32_t fret = -1;
    EXPECT_EQ(chord.GetString(5, fret), CGuitarChunkData::kMarker);
    EXPECT_EQ(fret, 4);
    EXPECT_THROW(chord.GetString(6, fret), std::out_of_range);

    // The barre sits above the low seven bits of a string word: 0x80 marks it, the next digit is
    // its fret and the top digit the string where it ends. Fret 2 gives 0x0280; fret 1 ending at
    // string 5 gives 0x5180.
    chord.SetBarreFret(6, 2);  // beyond the strings: the last but one
    EXPECT_EQ(chord.GetChord().strings[4], 0x0280);
    chord.SetBarreFret(5, 3);
    EXPECT_EQ(chord.GetChord().strings[5] & 0xFF80, 0x0380);
    chord.SetBarreEnd(2, 1);  // an end below the start is none
    EXPECT_EQ(chord.GetChord().strings[2] >> 12, 0);
    chord.SetBarreFret(1, 1);
    chord.SetBarreEnd(1, 5);
    chord.SetBarreFret(3, 1);
    // Only barre bits are dropped: string 5 loses its 0x0380, as it has no end, but keeps fret 4
    // and the marker.
    chord.ClearUnfinishedBarres();
    EXPECT_EQ(chord.GetChord().strings[1], 0x5180);  // ends at string 5: kept
    EXPECT_EQ(chord.GetChord().strings[3], 0);       // no end: dropped
    EXPECT_EQ(chord.GetChord().strings[5], 0x0004 | CGuitarChunkData::kMarker);

    chord.ClearString(8);
    EXPECT_EQ(chord.GetChord().strings[4], 0);
    chord.ResetFrame();
    EXPECT_EQ(chord.GetChord().frame, 0x65);
    EXPECT_EQ(chord.GetChord().position, 1);
    chord.SetScalePercent(0);
    EXPECT_EQ(chord.GetScalePercent(), 1);
    chord.SetScalePercent(250);
    EXPECT_EQ(chord.GetScalePercent(), 100);
    chord.SetFlags(0, 0x10);
    chord.SetFlags(0x10, 0);
    EXPECT_EQ(chord.GetFlags(), 0);
}

// A paste replaces frame, base fret and string words but leaves root and quality alone. Strings
// outside the new frame are overwritten too: string 4 goes from 0x01 to 0.
TEST(GuchClipboard, ACopied4By5DiagramTurnsASixStringChordIntoAFourStringOneKeepingItsName) {
    CGuchClipboard clipboard;
    CGuitarChunkData target = Fingering({0x11, 0x02, 0x03, 0x20, 0x01, 0x01}, 3, 0x41);
    target.SetTonality("min");
    const CGuitarChunkData before = target;
    EXPECT_FALSE(clipboard.HasDiagram());
    EXPECT_FALSE(clipboard.PasteDiagram(target));  // nothing copied yet
    EXPECT_EQ(target, before);

    CGuitarChunkData source = Fingering({0x02, 0x0081 | 0x3200, 0x10, 0x20}, 5, 0x05);
    source.frame = 0x46;  // 4 strings, 5 frets and the row above the nut
    clipboard.CopyDiagram(source);
    source.strings[0] = 0x04;  // later changes of the source stay out of the clipboard
    ASSERT_TRUE(clipboard.PasteDiagram(target));
    EXPECT_EQ(target.frame, 0x46);
    EXPECT_EQ(target.GetStringCount(), 4);
    EXPECT_EQ(target.position, 5);
    EXPECT_EQ(target.strings[0], 0x02);
    EXPECT_EQ(target.strings[1], 0x3281);
    EXPECT_EQ(target.strings[4], 0);
    EXPECT_EQ(target.root, 0x41);
    EXPECT_EQ(target.GetTonality(), "min");
}

// The base fret counts: the entry's first string lies at 1 + 3 - 1 = 3. The chord 2 4 4 3 2 2 is
// the same shape one fret lower, so it matches; for 5 7 7 6 5 5 the entry would lie two frets
// below. One string out of shape or another string count also prevents a match.
TEST(GuitarChordLibrary, FingeringsMatchWhenTheEntryLiesNotBelow) {
    const CGuitarChunkData entry = Fingering({1, 3, 3, 2, 1, 1}, 3);
    EXPECT_TRUE(SameChordFingering(Fingering({2, 4, 4, 3, 2, 2}), entry));
    EXPECT_FALSE(SameChordFingering(Fingering({5, 7, 7, 6, 5, 5}), entry));
    EXPECT_FALSE(SameChordFingering(Fingering({2, 4, 4, 3, 2, 1}), entry));
    CGuitarChunkData fourStrings = Fingering({2, 4, 4, 3}, 1);
    fourStrings.frame = 0x45;
    EXPECT_FALSE(SameChordFingering(fourStrings, entry));
}

TEST(GuitarChordLibrary, AScannedFingeringTakesTheNameTheKeyPrefers) {
    const std::vector<uint16_t> frets{0x20, 3, 2, 0x10, 1, 0x10};
    const CGuitarChunkData sharp = Fingering(frets, 1, 0x41);  // C#
    const CGuitarChunkData flat = Fingering(frets, 1, 0x82);   // Db
    const CGuitarChunkData plain = Fingering(frets, 1, 1);     // C
    const CGuitarChunkData other = Fingering({3, 2, 0, 0, 0, 3}, 1, 5);
    CGuchLibrary library;
    // Three entries share the fingering and differ only in root. Without a preference the flat one
    // is found, the earliest of the three added; with sharps preferred it is passed over for 0x41.
    for (const CGuitarChunkData& entry : {other, flat, plain, sharp}) library.AddChord(entry);
    struct Case {
        bool sharps;
        bool flats;
        uint8_t root;
        bool found;
    };
    const Case cases[] = {{false, false, 0x82, true}, {false, true, 0x82, true}, {true, false, 0x41, true}};
    for (const Case& c : cases) {
        CGuitarChordChunk scanned;
        CGuitarChunkData chord = Fingering(frets);
        chord.frame = 0x64;  // the frame byte stays the scan's
        // The helper gives root 1 by default; with 0 here, the root checked below must come from
        // the library.
        chord.root = 0;
        scanned.SetChord(chord);
        EXPECT_EQ(scanned.FindFingeringInLibrary(library, c.sharps, c.flats), c.found) << c.sharps << c.flats;
        EXPECT_EQ(scanned.GetChord().root, c.root) << c.sharps << c.flats;
        EXPECT_EQ(scanned.GetChord().frame, 0x64);
    }
}

TEST(GuitarChordLibrary, ARecognizedNameChoosesAmongEqualFingerings) {
    const std::vector<uint16_t> frets{0x20, 3, 2, 0x10, 1, 0x10};
    CGuitarChunkData c = Fingering(frets, 1, 1);
    CGuitarChunkData cmaj = c;
    std::strcpy(cmaj.tonality, "maj");
    CGuchLibrary library;
    library.AddChord(c);
    library.AddChord(cmaj);
    CGuitarChordChunk scanned;
    scanned.SetChord(Fingering(frets, 1, 0));
    // Frets alone can't separate the two entries, so the text decides: "CM" is the short form of C
    // with "maj" and picks the second. A text that fits neither name gives false.
    EXPECT_TRUE(scanned.MatchNameFromLibrary(library, "CM"));
    EXPECT_EQ(scanned.GetChord().GetTonality(), "maj");
    EXPECT_FALSE(scanned.MatchNameFromLibrary(library, "x"));
}

// A guch record of a file version: measure 0, position 0x800, vertical position 0x8800C00, shown
// (from 582), root C#, bass 0, "min", "7", "" (with encoding bytes from 583), a 4-string frame of 5
// frets, display mode 3 (from 515).
Bytes ChordRecord(uint16_t version) {
    const bool encodingBytes = version >= 583;
    TBytes body;
    body.U32(0).U32(0x800).U32(0x8800C00);
    if (version >= 582) body.U8(0);
    body.U8(0x41).U8(0);
    // Each text is a 16-bit length and that many bytes. The lengths used below are the full field
    // sizes 4, 6 and 10, with the padding zeros included.
    const auto field = [&](std::vector<uint8_t> bytes) {
        if (encodingBytes) body.U8(1);
        body.U16(uint32_t(bytes.size()));
        for (uint8_t b : bytes) body.U8(b);
    };
    field({'m', 'i', 'n', 0});
    field({'7', 0, 0, 0, 0, 0});
    field({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Frame, base fret, then one word for each string of the frame: 0x45 is followed by four
    // words.
    body.U8(0x45).U8(3).U16(0x10).U16(0x0102).U16(0x5183).U16(0x20);
    if (version >= 515) body.U8(3);
    return TBytes().Record("guch", 50, body);
}

std::unique_ptr<CGuitarChordChunk> ReadChord(const Bytes& record, uint16_t version) {
    TObjectList list;
    auto reader = qvtest::ReaderOver(record, version);
    std::string error;
    // The ASSERT macros need a function returning void, so a failed load is only recorded here and
    // the caller gets null if the list is empty.
    EXPECT_TRUE(ReadObjectStream(list, *reader, &error)) << error;
    return list.GetCount() ? ClaimLoaded(dynamic_cast<CGuitarChordChunk*>(list[0])) : nullptr;
}

TEST(GuitarChordRecord, ChordsOfEveryVersionReadAndTheCurrentOneWritesBack) {
    struct Case {
        uint16_t version;
        bool displayMode;
    };
    // The versions straddle changes in the layout: 514 and 515 differ in the display mode byte,
    // 582 and 583 in the encoding bytes.
    for (const Case c :
         {Case{585, true}, Case{583, true}, Case{582, true}, Case{515, true}, Case{514, false}}) {
        std::unique_ptr<CGuitarChordChunk> chord = ReadChord(ChordRecord(c.version), c.version);
        ASSERT_NE(chord, nullptr) << c.version;
        EXPECT_EQ(chord->FormatNameWith(false), "C#m7") << c.version;
        EXPECT_EQ(chord->GetChord().GetStringCount(), 4);
        EXPECT_EQ(chord->GetChord().strings[2], 0x5183);
        EXPECT_EQ(chord->GetChord().strings[4], 0);
        EXPECT_EQ(chord->GetDisplayMode(), c.displayMode ? 3 : 0) << c.version;
        CEnfWriter writer;
        chord->WriteRecord(writer);
        // Written again, every chord has the current form; an old one carries display mode 0.
        Bytes expected = ChordRecord(enf::kVersionCurrent);
        // Display mode is the last byte of the record, so replacing the back is enough.
        if (!c.displayMode) expected.back() = 0;
        EXPECT_EQ(writer.GetBuffer(), expected) << c.version;
    }
}

TEST(GuitarChordEdit, DeletingAChordAndUndoingRestoresRecordAndPlace) {
    qvtest::TColumnScore score{1, 1};
    CMeasure* measure = score.Measure(0, 0);
    CUndoTransaction& t = score.Transaction();
    t.Begin(44000);
    const auto id = static_cast<uint32_t>(t.NextObjectId());
    ASSERT_TRUE(t.Add(std::make_unique<COpGuitarChordChunkIns>(measure, id, 0x1200)));
    auto* chord = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id));
    ASSERT_NE(chord, nullptr);
    const CGuitarChunkData record = Fingering({0x20, 3, 2, 0x10, 1, 0x10}, 1, 0x41);
    t.Add(std::make_unique<COpGuitarChordChunkChange>(chord, record, 2));
    chord->ChangeVerticalPosition(&t, 0x8801000);
    t.Commit();

    // Delete runs after the commit with no Begin around it, yet forms an undo step of its own: the
    // first Undo restores the chord with its changes.
    ASSERT_TRUE(chord->Delete(&t, 0));
    EXPECT_EQ(measure->FindChunkById(id), nullptr);
    ASSERT_TRUE(score.doc.GetHistory().Undo());
    // The chord is looked up by id again, because the pointer from before the deletion need not
    // refer to the restored object.
    chord = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id));
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetChord(), record);
    EXPECT_EQ(chord->GetDisplayMode(), 2);
    EXPECT_EQ(chord->GetVerticalPosition(), 0x8801000);
    EXPECT_EQ(chord->GetPosition(), 0x1200);
    // Insertion and changes were one transaction, so this single step removes the chord.
    ASSERT_TRUE(score.doc.GetHistory().Undo());
    EXPECT_EQ(measure->FindChunkById(id), nullptr);
}

TEST(GuitarChordEdit, APastedChordKeepsRecordModeAndHeight) {
    qvtest::TColumnScore score{1, 2};
    CUndoTransaction& t = score.Transaction();
    t.Begin(44000);
    const auto id = static_cast<uint32_t>(t.NextObjectId());
    ASSERT_TRUE(t.Add(std::make_unique<COpGuitarChordChunkIns>(score.Measure(0, 0), id, 0x7000)));
    auto* chord = dynamic_cast<CGuitarChordChunk*>(score.Measure(0, 0)->FindChunkById(id));
    ASSERT_NE(chord, nullptr);
    const CGuitarChunkData record = Fingering({0x20, 3, 2, 0x10, 1, 0x10}, 1, 0x41);
    t.Add(std::make_unique<COpGuitarChordChunkChange>(chord, record, 3));
    chord->ChangeVerticalPosition(&t, 0x8801000);
    t.Commit();

    CPasteAssociationsMap map;
    t.Begin(44000);
    // The offset is added to the source position: 0x7000 + 0x2000 = 0x9000.
    chord->PasteCopy(score.Measure(1, 0), &t, &map, 0, 0x2000);  // beyond the end: stays in the target
    t.Commit();
    auto* copy = dynamic_cast<CGuitarChordChunk*>(map.Find(id));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMeasure(), score.Measure(1, 0));
    EXPECT_EQ(copy->GetPosition(), 0x9000);
    EXPECT_EQ(copy->GetChord(), record);
    EXPECT_EQ(copy->GetDisplayMode(), 3);
    EXPECT_EQ(copy->GetVerticalPosition(), 0x8801000);
    // The id is saved first because the copy must not be used once the undo has removed it.
    const uint32_t copyId = copy->GetId();
    ASSERT_TRUE(score.doc.GetHistory().Undo());
    EXPECT_EQ(score.Measure(1, 0)->FindChunkById(copyId), nullptr);
}

}  // namespace
