/*
 * Covers text blocks at three levels: the plain line list with its style, the text record as read
 * and written, and the text object edited inside a measure. Record tests build the expected bytes
 * with TextRecord and load them through ReadFileText, which hands back a text that belongs to no
 * measure. Edit tests use a one-measure score and follow each change through the undo history. A
 * recurring rule is that the stored style number is kept as given, while the style used for saving
 * is checked against the table that applies at that moment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/text/TextChunk.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/symbols/text/TextData.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;
using TLines = std::vector<std::string>;

CTextData TextBlock(const TLines& lines, int32_t style = 0) {
    CTextData block;
    block.SetLines(lines);
    block.SetStyle(style);
    return block;
}

TEST(TextData, ConstructorsHoldOneLine) {
    EXPECT_EQ(CTextData().GetLines(), TLines{""});
    EXPECT_EQ(CTextData().GetStyle(), 0);
    const CTextData text("Allegro", 2);
    EXPECT_EQ(text.GetLines(), TLines{"Allegro"});
    EXPECT_EQ(text.GetStyle(), 2);
    EXPECT_EQ(text.GetLine(5), "Allegro");  // beyond the last line: the last line
    EXPECT_EQ(TextBlock({}).GetLine(0), "");
}

TEST(TextData, LinesSplitAndJoin) {
    struct Case {
        TLines lines;
        int32_t line;
        int32_t position;
        TLines split;
    };
    const Case cases[] = {
        {{"Allegro"}, 0, 3, {"All", "egro"}},
        {{"Allegro"}, 0, 0, {"", "Allegro"}},
        {{"Allegro"}, 0, 7, {"Allegro", ""}},
        {{"a", "bcd", "e"}, 1, 1, {"a", "b", "cd", "e"}},
        {{"a"}, 3, 0, {"a"}},  // no such line
    };
    for (const Case& c : cases) {
        CTextData text = TextBlock(c.lines);
        // SplitLine takes the position first and the line second, the reverse of the order in
        // Case. Splitting at 0 or at the line's length is valid and leaves an empty line on that
        // side.
        text.SplitLine(c.position, c.line);
        EXPECT_EQ(text.GetLines(), c.split) << c.lines[0] << " " << c.line << " " << c.position;
    }
    CTextData text = TextBlock({"a", "b", "c"});
    text.JoinWithNext(0);
    EXPECT_EQ(text.GetLines(), (TLines{"ab", "c"}));
    text.JoinWithNext(1);  // the last line has no next line
    EXPECT_EQ(text.GetLines(), (TLines{"ab", "c"}));
    // The block goes from "ab", "c" to "ab", "cd" and then to "b", "cd". The last two calls name
    // places that do not exist and must change nothing.
    text.InsertChar(1, 1, 'd');
    text.DeleteChar(0, 0);
    text.InsertChar(4, 0, 'x');
    text.DeleteChar(0, 9);
    EXPECT_EQ(text.GetLines(), (TLines{"b", "cd"}));
}

TEST(TextData, EmptyMeansEveryLineEmpty) {
    EXPECT_TRUE(TextBlock({}).IsEmpty());
    EXPECT_TRUE(TextBlock({"", ""}).IsEmpty());
    EXPECT_FALSE(TextBlock({"", "x"}).IsEmpty());
}

// A text record of the current version outside any measure: position 0x1000, vertical position, shown, and
// the block: style, line count, lines as UTF-8 string items.
Bytes TextRecord(uint16_t style, const std::vector<Bytes>& lines) {
    TBytes body;
    // The leading zero is the measure id, meaning none. Style and line count are 16 bits wide, and
    // the count must match the lines written below.
    body.U32(0).U32(0x1000).U32(0x8800C00).U8(0).U16(style).U16(uint32_t(lines.size()));
    for (const Bytes& line : lines) body.U8(3).U16(uint32_t(line.size())).Append(line);
    return TBytes().Record("text", 40, body);
}

// Loads one record and passes the text to the caller, taking it out of the local list that would
// otherwise end with this function. A failed load gives null and, if asked for, the message.
std::unique_ptr<CTextChunk> ReadFileText(const Bytes& record, std::string* error = nullptr) {
    TObjectList list;
    auto reader = qvtest::ReaderOver(record);
    std::string message;
    if (!ReadObjectStream(list, *reader, &message)) {
        if (error) *error = message;
        return nullptr;
    }
    return ClaimLoaded(dynamic_cast<CTextChunk*>(list[0]));
}

TEST(TextChunkRecord, TextKeepsCodePage1252InMemoryAndUtf8InTheFile) {
    // "Café" takes five bytes in the file and four in memory. The empty second line has to survive
    // both directions, since dropping it would change the block's layout.
    const Bytes record = TextRecord(3, {{'C', 'a', 'f', 0xC3, 0xA9}, {}, {'f', 'i', 'n', 'e'}});
    std::unique_ptr<CTextChunk> text = ReadFileText(record);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText().GetLines(), (TLines{"Caf\xE9", "", "fine"}));
    EXPECT_EQ(text->GetText().GetStyle(), 3);
    EXPECT_EQ(text->GetVerticalPosition(), 0x8800C00);
    CEnfWriter writer;
    text->WriteRecord(writer);
    EXPECT_EQ(writer.GetBuffer(), record);
}

TEST(TextChunkRecord, AStyleTheScoreDoesNotHoldIsSavedAsTheFirstStyle) {
    std::unique_ptr<CTextChunk> text = ReadFileText(TextRecord(9, {{'x'}}));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText().GetStyle(), 9);  // kept in memory as read
    // Style 9 is not in the table used for a text without a score, so the effective style falls
    // back to 0. Saving writes that 0 but leaves the 9 in memory.
    EXPECT_EQ(text->GetEffectiveStyle(), 0);
    CEnfWriter writer;
    text->WriteRecord(writer);
    EXPECT_EQ(writer.GetBuffer(), TextRecord(0, {{'x'}}));
    // Style 4 does exist in that table and is used as it is.
    text->SetText(TextBlock({"y"}, 4));
    EXPECT_EQ(text->GetEffectiveStyle(), 4);
}

TEST(TextChunkRecord, ALineCountBeyondTheDataEndsTheLoad) {
    TBytes body;
    // Each line needs at least three bytes, one for the encoding and two for the length, so 65535
    // lines cannot fit behind this single one. The count is refused before any text is returned.
    body.U32(20).U32(0x1000).U32(0x8800C00).U8(0).U16(0).U16(0xFFFF).U8(3).U16(1).U8('a');
    std::string error;
    EXPECT_EQ(ReadFileText(TBytes().Record("text", 40, body), &error), nullptr);
    EXPECT_NE(error.find("text 40 lists 65535 lines"), std::string::npos) << error;
}

class TextChunkEdit : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{1, 1};
    CMeasure* M() const { return m_score.Measure(0, 0); }
    CUndoTransaction& T() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
};

TEST_F(TextChunkEdit, ChangesAndDeletionUndo) {
    T().Begin(44000);
    CTextChunk* text = CTextChunk::InsertText(&T(), M(), 0x2000);
    T().Commit();
    ASSERT_NE(text, nullptr);
    const uint32_t id = text->GetId();
    EXPECT_EQ(text->GetText(), CTextData());
    EXPECT_EQ(text->GetVerticalPosition(), CTextChunk::kDefaultVerticalPosition);

    // Called with no open transaction, these two edits each become an undo step of their own. The
    // undo sequence at the end depends on that.
    ASSERT_TRUE(text->SetTextUndoable(&T(), TextBlock({"Andante", "con moto"}, 2)));
    ASSERT_TRUE(text->SetStyleUndoable(&T(), 3));
    EXPECT_EQ(text->GetText(), TextBlock({"Andante", "con moto"}, 3));
    ASSERT_TRUE(text->ResetStyleIfUsed(&T(), 2));  // not its style: unchanged
    ASSERT_TRUE(text->ResetStyleIfUsed(&T(), 3));
    EXPECT_EQ(text->GetText().GetStyle(), 0);
    // The vertical position change is enclosed in a transaction explicitly and forms one step.
    T().Begin(44000);
    text->ChangeVerticalPosition(&T(), 0x8800400);
    T().Commit();

    ASSERT_TRUE(text->Delete(&T(), 0));
    EXPECT_EQ(M()->FindChunkById(id), nullptr);
    ASSERT_TRUE(History().Undo());
    // The text is looked up again by id, because the pointer from before the deletion must not be
    // relied on.
    text = dynamic_cast<CTextChunk*>(M()->FindChunkById(id));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), TextBlock({"Andante", "con moto"}, 0));
    EXPECT_EQ(text->GetVerticalPosition(), 0x8800400);
    EXPECT_EQ(text->GetPosition(), 0x2000);
    // This undoes the vertical position. The next undo restores style 3 and the one after it style
    // 2, which also shows that ResetStyleIfUsed with the unused style 2 recorded no step.
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());  // the style reset
    EXPECT_EQ(text->GetText().GetStyle(), 3);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(text->GetText().GetStyle(), 2);
}

TEST_F(TextChunkEdit, AStyleOfTheScoresOwnTableIsKeptOnSaving) {
    T().Begin(44000);
    CTextChunk* text = CTextChunk::InsertText(&T(), M(), 0x2000);
    T().Commit();
    ASSERT_NE(text, nullptr);
    CETextStyleMgr& styles = m_score.doc.GetScore()->GetTextStyles();
    text->SetText(TextBlock({"dolce"}, 6));
    EXPECT_EQ(text->GetEffectiveStyle(), 0);  // the standard table has no style 6
    // Size 8 makes styles 0 to 7 valid. The stored 6 was never altered, so it takes effect without
    // being set again.
    styles.SetSize(8);
    EXPECT_EQ(text->GetEffectiveStyle(), 6);
    CEnfWriter writer;
    text->WriteBody(writer);
    // The block ends the body: style 6, one line "dolce".
    const Bytes block = TBytes().U16(6).U16(1).U8(3).U16(5).Append(Bytes{'d', 'o', 'l', 'c', 'e'});
    const Bytes& body = writer.GetBuffer();
    // Guards the iterator arithmetic below, which would step before the start of a shorter buffer.
    ASSERT_GE(body.size(), block.size());
    EXPECT_EQ(Bytes(body.end() - block.size(), body.end()), block);
    // Size 6 ends the table at style 5, so the same stored 6 falls back to 0 again.
    styles.SetSize(6);
    EXPECT_EQ(text->GetEffectiveStyle(), 0);
}

TEST_F(TextChunkEdit, APastedTextKeepsItsBlockAndHeightAndStaysInItsMeasure) {
    T().Begin(44000);
    CTextChunk* text = CTextChunk::InsertText(&T(), M(), 0x7000);
    // With a transaction already open, this edit joins it instead of making its own step.
    text->SetTextUndoable(&T(), TextBlock({"poco", "rit."}, 3));
    text->ChangeVerticalPosition(&T(), 0x8800400);
    T().Commit();
    CPasteAssociationsMap map;
    T().Begin(44000);
    // The paste adds the offset to the position: 0x7000 + 0x2000 = 0x9000. The copy stays in the
    // given measure, and the map records it under the id of its source.
    text->PasteCopy(M(), &T(), &map, 0, 0x2000);  // beyond the measure's end: not carried on
    T().Commit();
    auto* copy = dynamic_cast<CTextChunk*>(map.Find(text->GetId()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_EQ(copy->GetMeasure(), M());
    EXPECT_EQ(copy->GetPosition(), 0x9000);
    EXPECT_EQ(copy->GetText(), TextBlock({"poco", "rit."}, 3));
    EXPECT_EQ(copy->GetVerticalPosition(), 0x8800400);
    const uint32_t id = copy->GetId();
    // One undo removes the copy entirely, since the whole paste ran in one transaction.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(M()->FindChunkById(id), nullptr);
}

TEST_F(TextChunkEdit, MeasuringKeepsTheDrawersSize) {
    class CFixedMeasurer : public ITextBlockMeasurer {
    public:
        TTextExtent Measure(const CTextData& block, const CETextStyleMgr& styles) override {
            // Mixes line count and style into the width so that both are seen to arrive: two lines
            // in style 2 give 2 * 1000 + 2 = 2002.
            return {int32_t(block.GetLines().size()) * 1000 + block.GetStyle(), 480};
        }
    } measurer;
    T().Begin(44000);
    CTextChunk* text = CTextChunk::InsertText(&T(), M(), 0x2000);
    T().Commit();
    EXPECT_EQ(text->GetWidth(), -1);  // unmeasured
    text->SetText(TextBlock({"a", "b"}, 2));
    text->MeasureText(measurer);
    EXPECT_EQ(text->GetWidth(), 2002);
    EXPECT_EQ(text->GetHeight(), 480);
}

TEST_F(TextChunkEdit, WithoutTransactionTheBlockIsStoredDirectly) {
    auto* text = new CTextChunk(77);
    ASSERT_TRUE(M()->AdoptChunk(std::unique_ptr<CMeasureChunk>(text)));
    // A null transaction is allowed; the block is changed at once and nothing can be undone
    // afterwards.
    ASSERT_TRUE(text->SetTextUndoable(nullptr, TextBlock({"p"})));
    EXPECT_EQ(text->GetText(), TextBlock({"p"}));
    EXPECT_EQ(text->GetCheckedTool(), 16529);
    EXPECT_FALSE(History().CanUndo());
}

}  // namespace
