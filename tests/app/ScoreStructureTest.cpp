// Edit > Score Structure on open sample scores: "Apply to New" with the structure unchanged makes a
// copy of each score, music and braces included, and leaves the sources as they were; two joined
// score parts follow one another in time; a staff without voices gets no music; Cancel makes nothing.
#include "app/document/ScoreStructure.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "dialogs/ScrStrucDlg.h"
#include "edit/UndoHistory.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/Frames.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "score/ops/SymbolEdits.h"
#include "edit/UndoTransaction.h"
#include "tests/app/AppTestSupport.h"

namespace {

using qvtest::AppTest;
using M = CScrStrucModel;
constexpr int kCmdScoreStructure = 32820;

// Per regular staff of the part: the number of symbols of each of its measures, 1000 more where a
// key signature starts.
std::vector<std::vector<size_t>> Music(const CPart& part) {
    std::vector<std::vector<size_t>> staves;
    const CSystemManager* manager = part.GetSystemManager();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        const CStaff* staff = manager->GetStaff(s);
        if (staff->IsOssia()) continue;
        std::vector<size_t>& counts = staves.emplace_back();
        for (const CMeasure* measure : staff->GetMeasures())
            counts.push_back(measure->GetChunks().size() + (measure->OwnsKeySignature() ? 1000 : 0));
    }
    return staves;
}

std::vector<uint32_t> Brackets(const CPart& part) {
    std::vector<uint32_t> words;
    const CSystemManager* manager = part.GetSystemManager();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) words.push_back(manager->GetStaff(s)->GetBracketing());
    return words;
}

class ScoreStructureTest : public AppTest {
protected:
    CQuavertine4Doc* Open(const std::string& name) {
        return dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample(name, "Sonatina.enf")));
    }
    // Runs the command; the dialog, once it runs, gets the edit and then the button.
    void RunCommand(int button, const std::function<void(CScrStrucDlg&)>& edit = {}) {
        QTimer::singleShot(50, [button, edit]() {
            auto* dialog = dynamic_cast<CScrStrucDlg*>(CDialog::GetRunningModal());
            ASSERT_NE(dialog, nullptr);
            if (edit) edit(*dialog);
            dialog->ClickDlgButton(button);
        });
        m_app->GetMainWnd()->ExecuteCommand(kCmdScoreStructure);
    }
    std::vector<CQuavertine4Doc*> Documents() {
        std::vector<CQuavertine4Doc*> documents;
        for (CDocument* document : m_app->GetOpenDocuments())
            if (auto* score = dynamic_cast<CQuavertine4Doc*>(document)) documents.push_back(score);
        return documents;
    }
};

TEST_F(ScoreStructureTest, AnUnchangedStructureCopiesEveryOpenScore) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* source = Open("first.enf");
    ASSERT_NE(source, nullptr);
    const CPart& part = *source->GetScore()->GetPart(0);
    const auto music = Music(part);
    const auto brackets = Brackets(part);
    const int32_t steps = source->GetHistory().CountUndoable();
    ASSERT_GE(music.size(), 2u);
    ASSERT_GE(music[0][0], 1000u);  // the sample starts in G major

    RunCommand(IDOK);
    const auto documents = Documents();
    ASSERT_EQ(documents.size(), 2u);
    CQuavertine4Doc* made = documents[1];
    ASSERT_EQ(made->GetScore()->GetPartCount(), source->GetScore()->GetPartCount());
    const CPart& copy = *made->GetScore()->GetPart(0);
    EXPECT_EQ(copy.GetName(), part.GetName());
    EXPECT_EQ(Music(copy), music);
    // The brace of the two staves comes along.
    EXPECT_EQ(Brackets(copy), brackets);
    EXPECT_NE(brackets[0], 0u) << std::hex << brackets[0];
    // The new score has nothing to undo; the source keeps its music and its history.
    EXPECT_EQ(made->GetHistory().CountUndoable(), 0);
    EXPECT_EQ(Music(part), music);
    EXPECT_EQ(source->GetHistory().CountUndoable(), steps);
    EXPECT_FALSE(source->IsBusy());
}

// Per regular staff of the part: whether each of its measures is visible.
std::vector<std::vector<bool>> Visibility(const CPart& part) {
    std::vector<std::vector<bool>> staves;
    const CSystemManager* manager = part.GetSystemManager();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        const CStaff* staff = manager->GetStaff(s);
        if (staff->IsOssia()) continue;
        std::vector<bool>& shown = staves.emplace_back();
        for (const CMeasure* measure : staff->GetMeasures()) shown.push_back(measure->IsVisible());
    }
    return staves;
}

TEST_F(ScoreStructureTest, AHiddenMeasureStaysHiddenInTheNewScore) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* source = Open("first.enf");
    ASSERT_NE(source, nullptr);
    CPart& part = *source->GetScore()->GetPart(0);
    CStaff* staff = part.GetSystemManager()->GetStaff(0);
    ASSERT_GE(staff->GetMeasures().size(), 2u);
    ASSERT_TRUE(staff->GetMeasure(1)->Hide(nullptr, false));
    const auto shown = Visibility(part);
    ASSERT_FALSE(shown[0][1]);
    ASSERT_TRUE(shown[0][0]);

    RunCommand(IDOK);
    const auto documents = Documents();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(Visibility(*documents[1]->GetScore()->GetPart(0)), shown);
}

TEST_F(ScoreStructureTest, CancelMakesNoDocument) {
    ASSERT_TRUE(Start());
    ASSERT_NE(Open("first.enf"), nullptr);
    RunCommand(IDCANCEL);
    EXPECT_EQ(Documents().size(), 1u);
}

TEST_F(ScoreStructureTest, JoinedScorePartsFollowOneAnotherInTime) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* first = Open("first.enf");
    CQuavertine4Doc* second = Open("second.enf");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    const auto music = Music(*first->GetScore()->GetPart(0));
    RunCommand(IDOK, [](CScrStrucDlg& dialog) {
        M& model = dialog.GetEdited();
        model.ClearSelection(-1);
        for (TScrStrucItem& item : model.Column(M::kScoreParts).items) item.flags |= TScrStrucItem::kSelected;
        dialog.OnJoin();
        // The second document is left without a score part: it goes.
        for (size_t i = 0; i < model.Column(M::kDocuments).items.size(); ++i) {
            if (model.ChildrenOf({M::kDocuments, int(i)}).empty()) {
                model.Column(M::kDocuments).items[i].flags |= TScrStrucItem::kSelected;
                dialog.OnRemove();
                break;
            }
        }
    });
    const auto documents = Documents();
    ASSERT_EQ(documents.size(), 3u);
    const CPart& joined = *documents[2]->GetScore()->GetPart(0);
    std::vector<std::vector<size_t>> twice = music;
    for (auto& staff : twice) staff.insert(staff.end(), staff.begin(), staff.end());
    EXPECT_EQ(Music(joined), twice);
    EXPECT_EQ(joined.GetSystemManager()->GetSystemCount(), 2 * first->GetScore()->GetPart(0)->GetSystemManager()->GetSystemCount());
}

TEST_F(ScoreStructureTest, AStaffTakesOnlyTheVoicesListedUnderIt) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* source = Open("first.enf");
    ASSERT_NE(source, nullptr);
    RunCommand(IDOK, [](CScrStrucDlg& dialog) {
        // The voices of the first staff go.
        M& model = dialog.GetEdited();
        const int16_t firstStaff = model.Column(M::kParts).items.front().id;
        auto& voices = model.Column(M::kVoices).items;
        // The sample's staves use voices: each is read under its staff.
        ASSERT_GT(std::count_if(voices.begin(), voices.end(),
                                [firstStaff](const TScrStrucItem& voice) { return voice.parent == firstStaff; }),
                  0);
        std::erase_if(voices, [firstStaff](const TScrStrucItem& voice) { return voice.parent == firstStaff; });
    });
    const auto documents = Documents();
    ASSERT_EQ(documents.size(), 2u);
    const CPart& part = *documents[1]->GetScore()->GetPart(0);
    const CStaff* emptied = part.GetSystemManager()->GetStaff(0);
    for (const CMeasure* measure : emptied->GetMeasures())
        for (int v = 0; v < 4; ++v) EXPECT_FALSE(measure->IsVoiceUsed(v));
    // The other staff keeps its music.
    EXPECT_EQ(Music(part)[1], Music(*source->GetScore()->GetPart(0))[1]);
}

// The lower staff dragged in the diagram onto the upper staff's row: the new score has the two
// staves the other way round, each with its own music and its clef, and the source is unchanged.
TEST_F(ScoreStructureTest, AStaffDraggedAboveAnotherComesFirstInTheNewScore) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* source = Open("first.enf");
    ASSERT_NE(source, nullptr);
    const CPart& part = *source->GetScore()->GetPart(0);
    const auto music = Music(part);
    ASSERT_EQ(music.size(), 2u);
    ASSERT_NE(music[0], music[1]);
    const auto clefOf = [](const CPart& of, int32_t staff) {
        const CClefChunk* clef = of.GetSystemManager()->GetStaff(staff)->GetMeasure(0)->GetStartClef();
        return clef != nullptr ? clef->GetKind() : -1;
    };
    const int32_t upperClef = clefOf(part, 0);
    const int32_t lowerClef = clefOf(part, 1);
    ASSERT_NE(upperClef, lowerClef);
    RunCommand(IDOK, [](CScrStrucDlg& dialog) {
        M& model = dialog.GetEdited();
        const auto& staves = model.Column(M::kParts).items;
        ASSERT_EQ(staves.size(), 2u);
        const int upperRow = staves[0].row;
        const int lowerRow = staves[1].row;
        ASSERT_LT(upperRow, lowerRow);
        // Press on the lower staff's box, move to the upper staff's row, release.
        const CScrStrucCtrl& diagram = dialog.GetDiagram();
        const int x = M::kParts * diagram.GetColumnWidth() + 5;
        const auto y = [&diagram](int row) { return row * diagram.GetRowHeight() + 5 - diagram.GetScrollOffset(); };
        dialog.OnLButtonDown(x, y(lowerRow), 0);
        dialog.OnMouseMove(x, y(upperRow));
        dialog.OnLButtonUp(x, y(upperRow), 0);
        ASSERT_EQ(staves[1].row, upperRow);
        ASSERT_EQ(staves[0].row, lowerRow);
    });
    const auto documents = Documents();
    ASSERT_EQ(documents.size(), 2u);
    const CPart& copy = *documents[1]->GetScore()->GetPart(0);
    EXPECT_EQ(Music(copy), (std::vector<std::vector<size_t>>{music[1], music[0]}));
    EXPECT_EQ(clefOf(copy, 0), lowerClef);
    EXPECT_EQ(clefOf(copy, 1), upperClef);
    // The brace still opens on the first staff and closes on the second.
    EXPECT_EQ(Brackets(copy), Brackets(part));
    EXPECT_EQ(Music(part), music);
}

// Per regular staff, in score order: the accidental code and accidental column of every head that
// has an accidental.
std::vector<std::pair<int, int32_t>> Accidentals(const CPart& part) {
    std::vector<std::pair<int, int32_t>> found;
    const CSystemManager* manager = part.GetSystemManager();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        for (const CMeasure* measure : manager->GetStaff(s)->GetMeasures()) {
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                for (int v = 0; event != nullptr && v < CVerticalEventChunk::kVoices; ++v) {
                    const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceSlot(v));
                    for (int32_t i = 0; stem != nullptr && i < stem->GetNoteCount(); ++i) {
                        const CNoteChunk* head = stem->GetNoteAt(i);
                        if (head->GetAccidental() != CNoteChunk::kNoAccidental)
                            found.emplace_back(head->GetAccidental(), head->GetAccidentalColumn());
                    }
                }
            }
        }
    }
    return found;
}

// The copied chords are stacked as the source's are: each accidental stands in its column left of
// its head, not against it.
TEST_F(ScoreStructureTest, CopiedAccidentalsStandClearOfTheirHeads) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* source = Open("first.enf");
    ASSERT_NE(source, nullptr);
    const auto accidentals = Accidentals(*source->GetScore()->GetPart(0));
    ASSERT_GE(accidentals.size(), 3u);
    for (const auto& [code, column] : accidentals) EXPECT_LT(column, 0) << code;
    RunCommand(IDOK);
    const auto documents = Documents();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(Accidentals(*documents[1]->GetScore()->GetPart(0)), accidentals);
}

// A staff with an ossia staff above it, a note in the ossia's first measure: the new part has an
// ossia staff above its main staff, holding that note, and the regular staves keep their music.
TEST_F(ScoreStructureTest, AnOssiaStaffAboveComesAlongFilledFromItsSource) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* source = Open("first.enf");
    ASSERT_NE(source, nullptr);
    CPart& part = *source->GetScore()->GetPart(0);
    CSystemManager& manager = *part.GetSystemManager();
    CUndoTransaction& t = source->GetTransaction();
    t.Begin(1);
    CStaff* ossia = manager.CreateStaff(&t, 1, 0);
    ASSERT_NE(ossia, nullptr);
    CMeasure* measure = ossia->GetMeasure(0);
    ASSERT_NE(measure, nullptr);
    COssiaChunkData::CreateOssia(&t, measure, COssiaChunkData::kWholeStart, measure, COssiaChunkData::kWholeEnd);
    if (!measure->IsVisible()) measure->Hide(&t, true);
    SymbolEdits::TNoteValues half;
    half.duration = 3;
    ASSERT_NE(SymbolEdits::InsertNote(t, *measure, 0x0800, half, {}), nullptr);
    t.Commit();
    ASSERT_EQ(manager.GetStaff(1)->CountOssiaAbove(), 1);
    const auto music = Music(part);
    // The music the ossia holds: its columns of events.
    const auto events = [](const CMeasure& of) {
        return std::count_if(of.GetChunks().begin(), of.GetChunks().end(),
                             [](const CMeasureChunk* chunk) { return chunk->GetTag() == CVerticalEventChunk::kTag; });
    };
    ASSERT_EQ(events(*measure), 1);

    RunCommand(IDOK);
    const auto documents = Documents();
    ASSERT_EQ(documents.size(), 2u);
    const CPart& copy = *documents[1]->GetScore()->GetPart(0);
    const CSystemManager& made = *copy.GetSystemManager();
    ASSERT_EQ(made.GetStaffCount(), 3);
    EXPECT_EQ(made.GetStaff(0)->GetOssiaPosition(), 1);
    EXPECT_EQ(made.GetStaff(1)->CountOssiaAbove(), 1);
    EXPECT_EQ(events(*made.GetStaff(0)->GetMeasure(0)), 1);
    EXPECT_TRUE(made.GetStaff(0)->GetMeasure(0)->IsVisible());
    EXPECT_FALSE(made.GetStaff(0)->GetMeasure(1)->IsVisible());
    EXPECT_EQ(Music(copy), music);
}

// A structure whose only document was removed is valid and makes no document.
TEST_F(ScoreStructureTest, AStructureWithoutDocumentsMakesNone) {
    ASSERT_TRUE(Start());
    ASSERT_NE(Open("first.enf"), nullptr);
    RunCommand(IDOK, [](CScrStrucDlg& dialog) {
        M& model = dialog.GetEdited();
        model.ClearSelection(-1);
        model.Column(M::kDocuments).items.front().flags |= TScrStrucItem::kSelected;
        dialog.OnRemove();
        ASSERT_TRUE(model.Column(M::kScoreParts).items.empty());
    });
    EXPECT_EQ(Documents().size(), 1u);
}

}  // namespace
