/*
 * Checks lyric syllables on their way between record bytes and a column's verse list, and then the
 * verse list under editing. The record tests assemble streams by hand, load them through the
 * object list or a bare reader, and compare the text in memory and, for the full column, the bytes
 * written back. The other tests work mostly on one column adopted by a measure, so that the
 * measure's verse count, the score's style table and the undo history take part. Ids inside the
 * hand-made records must agree with each other: measure 20 lists column 30, and column 30 lists
 * rest 31.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/text/TextData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/symbols/StreamLoad.h"

namespace {

using qvtest::Bytes;
using qvtest::MeasureBody;
using qvtest::TBytes;

// A full syllable of the current version: marker, verse, separator, UTF-8 string item.
TBytes& Syllable(TBytes& b, uint8_t marker, uint8_t verse, char separator, const Bytes& utf8) {
    // The length counts encoded bytes, not characters: "Glück" is written with length 6 although
    // it has five letters. The 3 before it is the encoding byte that older files do not have.
    b.U8(marker).U8(verse).U8(uint8_t(separator)).U8(3).U16(uint32_t(utf8.size()));
    return b.Append(utf8);
}

// A quarter rest of column 30 in voice 0.
Bytes RestBody() {
    return TBytes().U32(30).U8(0).U8(0xFF).U16(4).U8(0).U8(1).U8(0).U8(0x32).U8(0).U16(0xFFFF).U32(
        0x00088004);
}

// Column 30 with a rest and three verses: "Glück-" (the u umlaut is two bytes in the file), none,
// and a melisma continuation in verse 2.
Bytes ColumnWithVerses() {
    TBytes body;
    // The 31 has to match the id of the rest record appended below, because a column without any
    // voice does not survive loading. The last byte is the verse count and must equal the number
    // of syllables that follow.
    body.U32(20).U32(0x2000).U8(0).U32(31).U32(0).U32(0).U32(0).U32(0).U8(3);
    Syllable(body, 0, 0, '-', {'G', 'l', 0xC3, 0xBC, 'c', 'k'});
    // An empty verse is the marker alone; no verse number, separator or text comes after it.
    body.U8(1);
    Syllable(body, 0, 2, ' ', {'_'});
    return TBytes().Record("vert", 30, body).Record("rest", 31, RestBody());
}

using qvtest::TStreamLoad;

TEST(LyricSyllableRecord, VersesSurviveTheStreamByteForByte) {
    TBytes stream;
    // Objects are listed in record order, so the measure is at index 0 and the column at index 1.
    stream.Record("meas", 20, MeasureBody({30}));
    stream.Append(ColumnWithVerses());
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read()) << load.Error();
    auto* event = dynamic_cast<CVerticalEventChunk*>(load.At(1));
    ASSERT_NE(event, nullptr);

    // The empty middle verse counts too, because a verse is found by its index and verse 2 would
    // otherwise move to 1.
    ASSERT_EQ(event->GetVerseCount(), 3);
    // In memory the text is code page 1252.
    EXPECT_EQ(event->GetLyric(0), CLyricSyllable("Gl\xFC"
                                                 "ck",
                                                 '-', 0));
    EXPECT_TRUE(event->GetLyric(1).IsEmpty());
    EXPECT_EQ(event->GetLyric(2), CLyricSyllable("_", ' ', 2));
    // Asking for a verse past the end gives an empty syllable instead of failing.
    EXPECT_TRUE(event->GetLyric(7).IsEmpty());
    EXPECT_EQ(event->CountNonEmptyLyrics(), 2);

    // Writing the column also writes its rest, so the buffer is compared with both records. The
    // one-byte 0xFC in memory has to become the two bytes 0xC3 0xBC again.
    CEnfWriter writer;
    event->WriteRecord(writer);
    EXPECT_EQ(writer.GetBuffer(), ColumnWithVerses());
}

TEST(LyricSyllableRecord, OnlyAMarkerOfOneMeansEmpty) {
    struct Case {
        uint8_t marker;
        bool empty;
    };
    // Markers 2 and 0xFF are followed by a full syllable just like 0. Treating every nonzero
    // marker as empty would leave the reader in the middle of the data.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{0xFF, false}}) {
        TBytes bytes;
        if (c.empty) {
            bytes.U8(c.marker);
        } else {
            Syllable(bytes, c.marker, 4, '_', {'l', 'a'});
        }
        // Reading this byte back afterwards shows that Read consumed exactly the syllable, no more
        // and no less.
        bytes.U8(0xAB);  // what follows the syllable
        auto reader = qvtest::ReaderOver(bytes);
        // The target starts out filled so that Read must replace old content, also when the record
        // holds an empty syllable.
        CLyricSyllable syllable("old", '-', 9);
        syllable.Read(*reader);
        EXPECT_EQ(syllable.IsEmpty(), c.empty) << int(c.marker);
        if (!c.empty) {
            EXPECT_EQ(syllable, CLyricSyllable("la", '_', 4)) << int(c.marker);
        }
        EXPECT_EQ(reader->ReadU8(), 0xAB) << int(c.marker);
        EXPECT_FALSE(reader->HasFailed());
    }
}

TEST(LyricSyllableRecord, FilesBeforeTheEncodingByteHoldCodePage1252) {
    TBytes bytes;
    // Here the length follows the separator directly, with no encoding byte between them. The
    // single byte 0xE9 would not be valid UTF-8 before an 'e', so the text must be taken over
    // unconverted.
    bytes.U8(0).U8(0).U8(' ').U16(3).Raw({'f', 0xE9, 'e'});
    // The second argument is the file version, which makes the reader expect the older layout.
    auto reader = qvtest::ReaderOver(bytes, 582);
    CLyricSyllable syllable;
    syllable.Read(*reader);
    EXPECT_EQ(syllable.GetText(),
              "f\xE9"
              "e");
    EXPECT_TRUE(reader->AtEnd());
}

TEST(LyricSyllableRecord, AColumnWithoutVoicesIsDroppedAfterLoading) {
    TBytes stream;
    stream.Record("meas", 20, MeasureBody({30}));
    TBytes column;
    // All voice ids are zero, so the one syllable is the column's sole content, and that is not
    // enough to keep it.
    column.U32(20).U32(0x2000).U8(1).U32(0).U32(0).U32(0).U32(0).U32(0).U8(1);
    Syllable(column, 0, 0, ' ', {'a'});
    stream.Record("vert", 30, column);
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read()) << load.Error();
    auto* measure = dynamic_cast<CMeasure*>(load.At(0));
    ASSERT_NE(measure, nullptr);
    // The load itself succeeds. The column's place in the list becomes null, and the measure must
    // not keep an entry for it either.
    EXPECT_EQ(load.At(1), nullptr);
    EXPECT_TRUE(measure->GetChunks().empty());
}

TEST(LyricSyllableRecord, AVerseCountBeyondTheDataEndsTheLoad) {
    TBytes stream;
    stream.Record("meas", 20, MeasureBody({30}));
    // Even an empty verse takes one byte, so 200 verses cannot fit into the short rest record that
    // remains. The count is refused with a message naming the column and the number.
    stream.Record("vert", 30, TBytes().U32(20).U32(0x2000).U8(0).U32(31).U32(0).U32(0).U32(0).U32(0).U8(200));
    stream.Record("rest", 31, RestBody());
    TStreamLoad load(stream);
    EXPECT_FALSE(load.Read());
    EXPECT_NE(load.Error().find("vertical event 30 holds 200 verses"), std::string::npos) << load.Error();
}

TEST(LyricSyllableRecord, ATextRunningPastTheDataEndsTheLoad) {
    TBytes column;
    column.U32(20).U32(0x2000).U8(0).U32(31).U32(0).U32(0).U32(0).U32(0).U8(1);
    // The text claims 0x4000 bytes, but two are present.
    column.U8(0).U8(0).U8(' ').U8(3).U16(0x4000).Raw({'a', 'b'});
    TStreamLoad load(TBytes().Record("vert", 30, column));
    EXPECT_FALSE(load.Read());
    EXPECT_NE(load.Error().find("Damaged score data"), std::string::npos) << load.Error();
}

// Append reports whether there was anything to join. With two filled syllables the texts are
// concatenated, the separator comes from the second and the verse from the first: "la-" in verse 1
// and "di " in verse 2 give "ladi " in verse 1. An empty first syllable takes over the other
// whole, including its verse number.
TEST(LyricSyllable, AppendJoinsAFollowingSyllable) {
    const CLyricSyllable empty;
    const CLyricSyllable la("la", '-', 1);
    const CLyricSyllable di("di", ' ', 2);
    struct Case {
        CLyricSyllable first;
        CLyricSyllable other;
        bool result;
        CLyricSyllable joined;
    };
    const Case cases[] = {
        {empty, empty, false, empty},
        {la, empty, true, la},
        {empty, di, true, di},
        {la, di, true, CLyricSyllable("ladi", ' ', 1)},
    };
    for (const Case& c : cases) {
        CLyricSyllable s = c.first;
        EXPECT_EQ(s.Append(c.other), c.result) << c.first.GetText() << "+" << c.other.GetText();
        EXPECT_EQ(s, c.joined) << c.first.GetText() << "+" << c.other.GetText();
    }
}

// One column in a measure of a one-staff score.
class ColumnLyrics : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{1, 1};
    // Owned by the measure once SetUp has handed it over; this pointer just gives the tests
    // access.
    CVerticalEventChunk* m_event = nullptr;

    void SetUp() override {
        m_event = new CVerticalEventChunk(m_score.doc.GetIdCounter().Next());
        ASSERT_TRUE(m_score.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(m_event)));
    }
    // Gives one entry per verse, with "." for an empty one, so that gaps show up in comparisons.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const CLyricSyllable& s : m_event->GetLyrics()) texts.push_back(s.IsEmpty() ? "." : s.GetText());
        return texts;
    }
};

using TTexts = std::vector<std::string>;

// Measures 100 units per character of the first line and notes the styles it was asked for.
class CCountingMeasurer : public ITextBlockMeasurer {
public:
    std::vector<int32_t> styles;
    int32_t styleCount = 0;
    TTextExtent Measure(const CTextData& block, const CETextStyleMgr& table) override {
        styles.push_back(block.GetStyle());
        styleCount = table.GetSize();
        return {static_cast<int32_t>(block.GetLine(0).size()) * 100, 250};
    }
};

TEST_F(ColumnLyrics, SyllablesAreMeasuredInTheLyricStyleAndLinesMeasureNothing) {
    m_event->SetLyric(CLyricSyllable("Glo", '-', 0), 0);
    m_event->SetLyric(CLyricSyllable("_", ' ', 1), 1);
    m_event->SetLyric(CLyricSyllable("-", ' ', 2), 2);
    m_event->SetLyric(CLyricSyllable("ria", ' ', 3), 3);
    // A size set just for this test, so that the measurer can tell the score's own table from
    // another one.
    m_score.doc.GetScore()->GetTextStyles().SetSize(7);
    CCountingMeasurer measurer;
    m_event->MeasureLyrics(measurer);
    EXPECT_EQ(m_event->GetLyricWidth(0), 300);
    EXPECT_EQ(m_event->GetLyricWidth(1), 0);
    EXPECT_EQ(m_event->GetLyricWidth(2), 0);
    EXPECT_EQ(m_event->GetLyricWidth(3), 300);
    EXPECT_EQ(m_event->GetLyricWidth(4), 0);  // no such verse
    // Two calls for four verses: the extender "_" and the lone "-" get width 0 without reaching
    // the measurer.
    EXPECT_EQ(measurer.styles, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(measurer.styleCount, 7);  // the score's own table
}


TEST_F(ColumnLyrics, SettingAnEmptySyllableNeverLeavesATrailingEmptyVerse) {
    m_event->SetLyric(CLyricSyllable("a", ' ', 0), 0);
    m_event->SetLyric(CLyricSyllable("b", ' ', 1), 1);
    m_event->SetLyric(CLyricSyllable(), 5);  // beyond the last verse: nothing grows
    EXPECT_EQ(Texts(), (TTexts{"a", "b"}));
    // Verse 2 does not exist yet and is filled with an empty syllable, which is allowed because a
    // filled verse follows it.
    m_event->SetLyric(CLyricSyllable("d", ' ', 3), 3);
    EXPECT_EQ(Texts(), (TTexts{"a", "b", ".", "d"}));
    EXPECT_EQ(m_score.Measure(0, 0)->GetVerseCount(), 4);
    m_event->SetLyric(CLyricSyllable(), 3);  // the last verse and the empty one before it go
    EXPECT_EQ(Texts(), (TTexts{"a", "b"}));
    EXPECT_EQ(m_score.Measure(0, 0)->GetVerseCount(), 2);
    // Clearing from the back shrinks the list each time, until neither the column nor the measure
    // reports a verse.
    m_event->SetLyric(CLyricSyllable(), 1);
    m_event->SetLyric(CLyricSyllable(), 0);
    EXPECT_EQ(m_event->GetVerseCount(), 0);
    EXPECT_EQ(m_score.Measure(0, 0)->GetVerseCount(), 0);
}

TEST_F(ColumnLyrics, VersesAreRemovedAndInsertedAsOneUndoStep) {
    CUndoTransaction& t = m_score.Transaction();
    t.Begin(44000);
    // Three edits inside one transaction make a single undo step, giving "a", "b" and "c" in
    // verses 0 to 2.
    for (int verse = 0; verse < 3; ++verse) {
        m_event->SetLyricTextUndoable(&t, verse, std::string(1, char('a' + verse)), ' ');
    }
    t.Commit();

    t.Begin(44000);
    m_event->RemoveVerseUndoable(&t, 0);
    t.Commit();
    EXPECT_EQ(Texts(), (TTexts{"b", "c"}));
    // Each syllable stores its own verse number, so removing verse 0 must renumber the rest: "c"
    // moves from 2 to 1.
    EXPECT_EQ(m_event->GetLyric(1).GetVerse(), 1);

    t.Begin(44000);
    m_event->InsertVerseUndoable(&t, 1);
    t.Commit();
    EXPECT_EQ(Texts(), (TTexts{"b", ".", "c"}));
    EXPECT_EQ(m_event->GetLyric(2).GetVerse(), 2);

    // The first undo takes back the insertion, the second the removal. The stored verse numbers
    // must return along with the texts, and the redo then repeats the removal alone.
    ASSERT_TRUE(m_score.doc.GetHistory().Undo());
    EXPECT_EQ(Texts(), (TTexts{"b", "c"}));
    ASSERT_TRUE(m_score.doc.GetHistory().Undo());
    EXPECT_EQ(Texts(), (TTexts{"a", "b", "c"}));
    EXPECT_EQ(m_event->GetLyric(0).GetVerse(), 0);
    ASSERT_TRUE(m_score.doc.GetHistory().Redo());
    EXPECT_EQ(Texts(), (TTexts{"b", "c"}));
}

}  // namespace
