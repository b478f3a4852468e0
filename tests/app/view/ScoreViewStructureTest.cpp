// Structure edits from the score view on the sample score: a staff inserted above or below the
// current one and a measure column after the line, each one undo step that keeps the symbols of the
// staves it did not touch and whose undo gives back the part's record bytes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "edit/UndoHistory.h"
#include "layout/LayoutLine.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/containers/SystemManager.h"
#include "tests/app/view/ScoreViewFixture.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::ScoreViewTest;

// The symbols held by each staff's measures.
std::map<const CStaff*, size_t> SymbolsByStaff(const CPart& part) {
    std::map<const CStaff*, size_t> counts;
    const CSystemManager& manager = *part.GetSystemManager();
    for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
        const CStaff* staff = manager.GetStaff(s);
        size_t count = 0;
        for (const CMeasure* measure : staff->GetMeasures()) count += measure != nullptr ? measure->GetChunks().size() : 0;
        counts[staff] = count;
    }
    return counts;
}

class ScoreViewStructure : public ScoreViewTest {};

TEST_F(ScoreViewStructure, EachEditIsOneStepThatKeepsTheOtherStavesAndUndoesToTheBytes) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    CPart* part = editor.GetCurrentPart();
    ASSERT_NE(part, nullptr);
    ASSERT_NE(editor.GetCurrentLine(), nullptr);
    ASSERT_NE(editor.GetCurrentStaffEntry(), nullptr);
    CSystemManager& manager = *part->GetSystemManager();
    CUndoHistory& history = Document().GetHistory();
    struct TCase {
        const char* name;
        std::function<bool(CScoreEditor&)> edit;
        int staves;   // change of the staff count
        int columns;  // change of the column count
    };
    const TCase cases[] = {
        {"staff below", [](CScoreEditor& e) { return e.InsertStaff(true); }, 1, 0},
        {"staff above", [](CScoreEditor& e) { return e.InsertStaff(false); }, 1, 0},
        {"system below", [](CScoreEditor& e) { return e.InsertSystemBelow(); }, 0, 1},
        {"system above", [](CScoreEditor& e) { return e.InsertSystemAbove(); }, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qvtest::TRecordBytes before = qvtest::PartRecords(*part);
        const auto symbols = SymbolsByStaff(*part);
        const int32_t staves = manager.GetStaffCount();
        const int32_t columns = manager.GetSystemCount();
        const int32_t steps = history.CountUndoable();
        ASSERT_TRUE(c.edit(editor));
        EXPECT_EQ(history.CountUndoable(), steps + 1);
        EXPECT_EQ(manager.GetStaffCount(), staves + c.staves);
        EXPECT_EQ(manager.GetSystemCount(), columns + c.columns);
        EXPECT_TRUE(qvtest::LinksHold(*part));
        if (c.staves != 0) {
            // The staves that were there keep every symbol.
            const auto after = SymbolsByStaff(*part);
            for (const auto& [staff, count] : symbols) {
                ASSERT_EQ(after.count(staff), 1u);
                EXPECT_EQ(after.at(staff), count);
            }
            // The new staff opens in the piece's key (one sharp).
            for (const auto& [staff, count] : after) {
                if (symbols.count(staff) != 0) continue;
                const CKeySignatureChunk* key = staff->GetMeasure(0)->GetKeySignature();
                ASSERT_NE(key, nullptr);
                EXPECT_EQ(key->GetCount(), 1);
                EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kSharps);
            }
        }
        ASSERT_TRUE(history.Undo());
        EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(*part), before));
        EXPECT_EQ(manager.GetSystemCount(), columns);
        EXPECT_EQ(SymbolsByStaff(*part), symbols);
        EXPECT_TRUE(qvtest::LinksHold(*part));
        editor.EnsureSynced();
    }
}

// A column put before the first line opens the part: it takes over the time signature, each staff's
// key and clef, and the measures after it keep reading their notes in the same clef and key.
TEST_F(ScoreViewStructure, AColumnAboveTheFirstLineTakesItsOpeningSignaturesAndClefs) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    CPart* part = editor.GetCurrentPart();
    ASSERT_NE(part, nullptr);
    ASSERT_NE(editor.GetCurrentLine(), nullptr);
    CSystemManager& manager = *part->GetSystemManager();
    CSystem* opening = manager.GetSystem(0);
    ASSERT_EQ(editor.GetCurrentLine()->GetFirstColumnSystem(), opening);
    ASSERT_TRUE(opening->StartsTimeSignature());
    struct TStart {
        int clef;
        int keyCount;
        int keyKind;
    };
    std::vector<TStart> starts;
    for (CMeasure* measure : opening->GetMeasures()) {
        ASSERT_NE(measure->GetStartClef(), nullptr);
        ASSERT_NE(measure->GetKeySignature(), nullptr);
        starts.push_back({measure->GetStartClef()->GetKind(), measure->GetKeySignature()->GetCount(),
                          measure->GetKeySignature()->GetKind()});
    }
    const qvtest::TRecordBytes before = qvtest::PartRecords(*part);
    ASSERT_TRUE(editor.InsertSystemAbove());
    CSystem* added = manager.GetSystem(0);
    ASSERT_NE(added, opening);
    EXPECT_EQ(manager.GetSystem(1), opening);
    EXPECT_TRUE(added->StartsTimeSignature());
    EXPECT_FALSE(opening->StartsTimeSignature());
    EXPECT_TRUE(qvtest::LinksHold(*part));
    for (size_t s = 0; s < starts.size(); ++s) {
        SCOPED_TRACE(s);
        CMeasure* first = added->GetMeasure(static_cast<int32_t>(s));
        CMeasure* old = opening->GetMeasure(static_cast<int32_t>(s));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->FindClefAtStart(), nullptr);
        EXPECT_EQ(first->FindClefAtStart()->GetKind(), starts[s].clef);
        EXPECT_EQ(old->FindClefAtStart(), nullptr);
        ASSERT_NE(old->GetStartClef(), nullptr);
        EXPECT_EQ(old->GetStartClef()->GetKind(), starts[s].clef);
        ASSERT_NE(old->GetKeySignature(), nullptr);
        EXPECT_EQ(old->GetKeySignature()->GetCount(), starts[s].keyCount);
        EXPECT_EQ(old->GetKeySignature()->GetKind(), starts[s].keyKind);
    }
    ASSERT_TRUE(Document().GetHistory().Undo());
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(*part), before));
    EXPECT_EQ(manager.GetSystem(0), opening);
}

// System Remove deletes the current line's columns as one step; their clef, key and time signature
// go on to the column after them, and undo gives back the part's bytes and, laid out again, every
// symbol of each staff (the spanners' drawn segments are made anew by the layout). Repeated, it
// leaves the part one column at last, which it keeps.
TEST_F(ScoreViewStructure, SystemRemoveIsOneStepWhoseUndoGivesBackEverySymbol) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    CPart* part = editor.GetCurrentPart();
    ASSERT_NE(part, nullptr);
    ASSERT_NE(editor.GetCurrentLine(), nullptr);
    CSystemManager& manager = *part->GetSystemManager();
    CUndoHistory& history = Document().GetHistory();
    const qvtest::TRecordBytes before = qvtest::PartRecords(*part);
    const auto symbols = SymbolsByStaff(*part);
    const int32_t columns = manager.GetSystemCount();
    const int32_t lineColumns = editor.GetCurrentLine()->GetColumnCount();
    ASSERT_GT(columns, lineColumns);
    const int32_t steps = history.CountUndoable();
    ASSERT_TRUE(editor.RemoveSystem());
    EXPECT_EQ(history.CountUndoable(), steps + 1);
    EXPECT_EQ(manager.GetSystemCount(), columns - lineColumns);
    EXPECT_TRUE(qvtest::LinksHold(*part));
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(*part), before));
    EXPECT_TRUE(qvtest::LinksHold(*part));
    editor.EnsureSynced();
    EXPECT_EQ(SymbolsByStaff(*part), symbols);

    // Line after line until one column is left, which keeps its place.
    for (int guard = 0; manager.GetSystemCount() > 1 && guard < columns; ++guard) {
        ASSERT_NE(editor.GetCurrentLine(), nullptr);
        ASSERT_TRUE(editor.RemoveSystem());
        EXPECT_TRUE(qvtest::LinksHold(*part));
    }
    ASSERT_EQ(manager.GetSystemCount(), 1);
    CSystem* only = manager.GetSystem(0);
    editor.RemoveSystem();
    EXPECT_EQ(manager.GetSystemCount(), 1);
    EXPECT_EQ(manager.GetSystem(0), only);
    while (history.CountUndoable() > steps) ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(*part), before));
    editor.EnsureSynced();
    EXPECT_EQ(SymbolsByStaff(*part), symbols);
}

}  // namespace
