// Structure edits from the score view on the sample score: staves and columns inserted and removed,
// ossia staves and a line split at a barline, each one undo step that keeps the symbols of the
// staves it did not touch and whose undo gives back the part's record bytes and the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "painting/ScorePainter.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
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

// Each staff's notes and spanners as their records: the chunks of its measures (not the
// signatures, which an edit may hand on, nor the spanners' drawn segments, which the layout makes
// anew), and for each spanner it owns its kind, staff, the symbols it joins and its hidden flag (the
// shape follows the layout).
struct TStaffSymbols {
    std::vector<std::vector<uint8_t>> notes;
    std::vector<std::vector<uint8_t>> spanners;
    bool operator==(const TStaffSymbols&) const = default;
};
std::map<const CStaff*, TStaffSymbols> HeldByStaff(const CPart& part) {
    std::map<const CStaff*, TStaffSymbols> held;
    const CSystemManager& manager = *part.GetSystemManager();
    for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
        const CStaff* staff = manager.GetStaff(s);
        TStaffSymbols& symbols = held[staff];
        for (const CMeasure* measure : staff->GetMeasures()) {
            if (measure == nullptr) continue;
            for (const auto& held : measure->GetChunks()) {
                CMeasureChunk* chunk = const_cast<CMeasureChunk*>(&*held);
                if (dynamic_cast<CLongChunk*>(chunk) || dynamic_cast<CClefChunk*>(chunk) ||
                    dynamic_cast<CKeySignatureChunk*>(chunk) || dynamic_cast<CTimeSignatureChunk*>(chunk))
                    continue;
                CEnfWriter writer;
                chunk->WriteRecord(writer);
                symbols.notes.push_back(writer.GetBuffer());
            }
        }
        for (const auto& data : staff->GetLongChunks()) {
            CEnfWriter writer;
            writer.WriteBigEndian(data->GetTag(), 4);
            data->CLongChunkData::WriteBody(writer);
            symbols.spanners.push_back(writer.GetBuffer());
        }
    }
    return held;
}

class ScoreViewStructure : public ScoreViewTest {
protected:
    // The score as File/Save writes it.
    std::vector<uint8_t> Saved() {
        CEnfWriter writer;
        Document().GetScore()->Save(writer, false);
        return writer.GetBuffer();
    }
};

// Every structure edit is one undo step that changes the staff and column counts by its own, leaves
// the staves it does not touch holding the same notes and spanners, and whose undo gives back the
// part's records and the saved bytes of the whole score.
TEST_F(ScoreViewStructure, EachEditIsOneStepThatKeepsTheOtherStavesAndUndoesToTheFile) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    CPart* part = editor.GetCurrentPart();
    ASSERT_NE(part, nullptr);
    ASSERT_NE(editor.GetCurrentLine(), nullptr);
    ASSERT_NE(editor.GetCurrentStaffEntry(), nullptr);
    CSystemManager& manager = *part->GetSystemManager();
    CUndoHistory& history = Document().GetHistory();
    // The sample has spanners, so that keeping them is shown.
    size_t spanners = 0;
    for (const auto& [staff, symbols] : HeldByStaff(*part)) spanners += symbols.spanners.size();
    ASSERT_GT(HeldByStaff(*part).size(), 1u);
    ASSERT_GT(spanners, 0u);
    const auto current = [&editor]() { return editor.GetCurrentStaffEntry()->GetStaff(); };
    const auto ossia = [&editor](bool above) {
        // Over the current staff's first measure on the line, without moving the current staff.
        const CLayoutStaffEntry& entry = *editor.GetCurrentStaffEntry();
        int32_t x = 0;
        EXPECT_TRUE(entry.FindMeasureX(entry.GetFirstMeasure(), x));
        CScorePainter& painter = editor.GetPainter();
        const TViewPoint point = TViewPoint::FromPixels(painter.Scale(entry.GetXOrigin() + x + 300), 0, painter.GetZoom());
        return editor.InsertOssia(point, above, false);
    };
    const auto split = [this, &editor, part]() {
        const CLayoutLine* line = editor.GetCurrentLine();
        if (line->GetColumnCount() < 2) return false;
        const CBarlineChunk* inside = line->GetFirstColumnSystem()->GetBarline(false);
        CUndoTransaction& transaction = Document().GetTransaction();
        transaction.Begin(44000);
        const bool done = inside != nullptr && line->SplitSystemAt(&transaction, *inside);
        transaction.Commit();
        part->UpdateLayout();
        return done;
    };
    // Staff Remove hands the current staff's music to the next regular staff (the one before for the
    // last): those two are the staves it touches.
    const auto takers = [&current, &manager]() {
        const int32_t at = current()->GetIndex();
        const CStaff* taker = nullptr;
        for (int32_t s = at + 1; s < manager.GetStaffCount() && taker == nullptr; ++s)
            if (manager.GetStaff(s)->GetOssiaPosition() == 0) taker = manager.GetStaff(s);
        for (int32_t s = at - 1; s >= 0 && taker == nullptr; --s)
            if (manager.GetStaff(s)->GetOssiaPosition() == 0) taker = manager.GetStaff(s);
        return std::vector<const CStaff*>{current(), taker};
    };
    const auto none = [] { return std::vector<const CStaff*>{}; };
    struct TCase {
        const char* name;
        std::function<bool()> setup;  // a step of its own before the edit, or none
        std::function<bool()> edit;
        std::function<std::vector<const CStaff*>()> touched;
        int staves;    // change of the staff count
        int columns;   // change of the column count
        bool inserted; // a staff inserted: the others keep their signatures too, the new one opens in the piece's key (one sharp)
    };
    const auto extraStaff = [&editor] { return editor.InsertStaff(true); };
    const TCase cases[] = {
        {"staff below", nullptr, [&editor] { return editor.InsertStaff(true); }, none, 1, 0, true},
        {"staff above", nullptr, [&editor] { return editor.InsertStaff(false); }, none, 1, 0, true},
        {"system below", nullptr, [&editor] { return editor.InsertSystemBelow(); }, none, 0, 1, false},
        {"system above", nullptr, [&editor] { return editor.InsertSystemAbove(); }, none, 0, 1, false},
        // The staff leaves its line; the part keeps it for the other lines.
        {"staff remove of three", extraStaff, [&editor] { return editor.RemoveStaff(); }, takers, 0, 0, false},
        {"ossia above", nullptr, [&ossia] { return ossia(true); }, none, 1, 0, false},
        {"ossia below", nullptr, [&ossia] { return ossia(false); }, none, 1, 0, false},
        {"split at a barline", nullptr, split, none, 0, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        editor.EnsureSynced();
        const int32_t start = history.CountUndoable();
        if (c.setup) {
            ASSERT_TRUE(c.setup());
            editor.EnsureSynced();
        }
        ASSERT_NE(editor.GetCurrentStaffEntry(), nullptr);
        const std::vector<const CStaff*> touched = c.touched();
        const qvtest::TRecordBytes records = qvtest::PartRecords(*part);
        const std::vector<uint8_t> saved = Saved();
        const auto held = HeldByStaff(*part);
        const auto counts = SymbolsByStaff(*part);
        const int32_t staves = manager.GetStaffCount();
        const int32_t columns = manager.GetSystemCount();
        const int32_t steps = history.CountUndoable();
        ASSERT_TRUE(c.edit());
        EXPECT_EQ(history.CountUndoable(), steps + 1);
        EXPECT_EQ(manager.GetStaffCount(), staves + c.staves);
        EXPECT_EQ(manager.GetSystemCount(), columns + c.columns);
        EXPECT_TRUE(qvtest::LinksHold(*part));
        editor.EnsureSynced();
        const auto after = HeldByStaff(*part);
        const auto afterCounts = SymbolsByStaff(*part);
        size_t compared = 0;
        for (const auto& [staff, symbols] : held) {
            if (std::find(touched.begin(), touched.end(), staff) != touched.end()) continue;
            ++compared;
            ASSERT_EQ(after.count(staff), 1u) << "staff " << staff->GetIndex() << " is gone";
            EXPECT_EQ(after.at(staff).notes.size(), symbols.notes.size()) << "staff " << staff->GetIndex();
            EXPECT_TRUE(after.at(staff).notes == symbols.notes) << "staff " << staff->GetIndex();
            EXPECT_EQ(after.at(staff).spanners.size(), symbols.spanners.size()) << "staff " << staff->GetIndex();
            EXPECT_TRUE(after.at(staff).spanners == symbols.spanners) << "staff " << staff->GetIndex();
            if (c.inserted) EXPECT_EQ(afterCounts.at(staff), counts.at(staff)) << "staff " << staff->GetIndex();
        }
        EXPECT_GT(compared, 0u) << "no staff left untouched";
        for (const auto& [staff, count] : afterCounts) {
            if (!c.inserted || counts.count(staff) != 0) continue;
            const CKeySignatureChunk* key = staff->GetMeasure(0)->GetKeySignature();
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->GetCount(), 1);
            EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kSharps);
        }
        ASSERT_TRUE(history.Undo());
        EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(*part), records));
        editor.EnsureSynced();
        EXPECT_TRUE(HeldByStaff(*part) == held);
        EXPECT_TRUE(qvtest::SameRecords(Saved(), saved)) << "saved file";
        EXPECT_TRUE(qvtest::LinksHold(*part));
        while (history.CountUndoable() > start) ASSERT_TRUE(history.Undo());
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
