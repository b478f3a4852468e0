// A loaded score goes through a long run of mixed edits, each its own undo step; undoing them all
// gives back the loaded score byte for byte, and redoing them all the edited one. A note or rest
// placed where no vertical event stands makes one, and its undo takes that event away again.
// Column edits leave every barline with the part's manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/TestDocument.h"

namespace {

constexpr uint32_t kQuarter = 1u << 7;
constexpr uint32_t kEighth = 1u << 6;
constexpr int32_t kPitch = 0x88000;
constexpr int kStaves = 3;
constexpr int kColumns = 8;

std::vector<uint8_t> Saved(const CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
    return writer.GetBuffer();
}

// Three staves of eight 4/4 measures, each with a note, a chord, a rest and another chord.
std::vector<uint8_t> BuiltScoreFile() {
    qvtest::CTestDocument doc;
    qvtest::MakeGridScore(doc, kStaves, kColumns, [](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
        const int32_t pitch = kPitch + (c + s) % 7;
        measure.CreateStemAt(&direct, pitch, 0.0, kQuarter, 0);
        for (int i = 0; i < 2; ++i) measure.CreateStemAt(&direct, pitch + 2 * i, 0.25, kQuarter, 0);
        measure.CreateRestAt(&direct, 0.5, kQuarter, 0);
        for (int i = 0; i < 3; ++i) measure.CreateStemAt(&direct, pitch + 2 * i, 0.75, kQuarter, 0);
    });
    return Saved(*doc.GetScore());
}

std::vector<CNoteChunk*> HeadsOf(const CMeasure& measure) {
    std::vector<CNoteChunk*> heads;
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    for (CVerticalEventChunk* event : events) {
        for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            CDurationChunk* slot = event->GetVoiceSlot(v);
            if (slot == nullptr) continue;
            for (CNoteChunk* head = slot->GetFirstNote(); head; head = slot->GetNextNote(head)) heads.push_back(head);
        }
    }
    return heads;
}

// Per column its width, the kinds of its barlines and how many chunks each of its measures holds.
std::string DescribeColumns(const CSystemManager& manager) {
    std::string text;
    for (int32_t c = 0; c < manager.GetSystemCount(); ++c) {
        const CSystem* column = manager.GetSystem(c);
        const auto kind = [column](bool start) {
            const CBarlineChunk* barline = column->GetBarline(start);
            return barline != nullptr ? std::to_string(barline->GetKind()) : std::string("none");
        };
        text += std::to_string(column->GetNominalWidth()) + " bars " + kind(true) + "|" + kind(false);
        for (const CMeasure* measure : column->GetMeasures()) {
            text += " " + std::to_string(measure->GetChunks().size());
        }
        text += "\n";
    }
    return text;
}

class UndoRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> file = BuiltScoreFile();
        CEnfReader reader;
        reader.InitFromBytes(file);
        m_doc.SetScore(std::make_unique<CScore>());
        std::string error;
        ASSERT_TRUE(m_doc.GetScore()->LoadFromStream(reader, &error)) << error;
        ASSERT_EQ(Manager()->GetSystemCount(), kColumns);
        ASSERT_EQ(Manager()->GetStaffCount(), kStaves);
    }

    CSystemManager* Manager() const { return m_doc.GetScore()->GetPart(0)->GetSystemManager(); }

    // A measure chosen by the running seed.
    CMeasure* Pick(uint32_t& seed) {
        seed = seed * 1103515245u + 12345u;
        const int column = static_cast<int>((seed >> 8) % kColumns);
        const int staff = static_cast<int>((seed >> 20) % kStaves);
        return Manager()->GetSystem(column)->GetMeasure(staff);
    }

    // One edit of each kind in turn, each in a step of its own.
    void RunEdits(int count) {
        uint32_t seed = 7;
        for (int i = 0; i < count; ++i) {
            CMeasure* measure = Pick(seed);
            CUndoTransaction& t = m_doc.GetTransaction();
            t.Begin(44000);
            switch (i % 8) {
                case 0:  // a head more in the first chord
                    measure->CreateStemAt(&t, kPitch + 9 + i % 3, 0.0, kQuarter, 0);
                    break;
                case 1:  // every head of the measure a step up
                    for (CNoteChunk* head : HeadsOf(*measure)) head->SetPitchUndoable(&t, head->GetPitch() + 1, true);
                    break;
                case 2:  // an eighth rest in a second voice
                    measure->CreateRestAt(&t, 0.0, kEighth, 1);
                    break;
                case 3: {  // the first head goes
                    const std::vector<CNoteChunk*> heads = HeadsOf(*measure);
                    if (!heads.empty()) heads.front()->Delete(&t, 0);
                    break;
                }
                case 4:  // a time signature from a column on
                    measure->GetSystem()->SetTimeSignature(&t, 3 + i % 2, 4);
                    break;
                case 5:  // louder heads
                    for (CNoteChunk* head : HeadsOf(*measure)) head->SetVelocityUndoable(&t, 40 + i);
                    break;
                case 6:  // a wider column
                    measure->GetSystem()->Resize(&t, CSystem::kDefaultWidth + 100 * i);
                    break;
                default:  // a note in a second voice at the start
                    measure->CreateStemAt(&t, kPitch + 2, 0.0, kEighth, 1);
                    break;
            }
            t.Commit();
        }
    }

    qvtest::CTestDocument m_doc;
};

TEST_F(UndoRoundTrip, UndoingEveryEditGivesBackTheLoadedScore) {
    const std::vector<uint8_t> loaded = Saved(*m_doc.GetScore());
    RunEdits(120);
    const std::vector<uint8_t> edited = Saved(*m_doc.GetScore());
    ASSERT_NE(edited, loaded);
    CUndoHistory& history = m_doc.GetHistory();
    ASSERT_GE(history.CountUndoable(), 90);

    while (history.CanUndo()) ASSERT_TRUE(history.Undo());
    EXPECT_EQ(Saved(*m_doc.GetScore()), loaded);

    while (history.CanRedo()) ASSERT_TRUE(history.Redo());
    EXPECT_EQ(Saved(*m_doc.GetScore()), edited);

    while (history.CanUndo()) ASSERT_TRUE(history.Undo());
    EXPECT_EQ(Saved(*m_doc.GetScore()), loaded);
}

// A note or rest at a time where the measure has no vertical event yet: the step makes the event,
// and undo gives back the score byte for byte, without an empty event left behind.
TEST_F(UndoRoundTrip, PlacingWhereNoEventStandsUndoesTheNewEvent) {
    struct TCase {
        const char* what;
        bool rest;
        double fraction;
        uint32_t bits;
        int32_t voice;
    };
    const TCase cases[] = {
        {"an eighth between the second and third beat", false, 0.375, kEighth, 0},
        {"an eighth rest after the first beat, second voice", true, 0.125, kEighth, 1},
        {"an eighth before the end, second voice", false, 0.875, kEighth, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMeasure* measure = Manager()->GetSystem(kColumns / 2)->GetMeasure(1);
        const size_t chunks = measure->GetChunks().size();
        const std::vector<uint8_t> loaded = Saved(*m_doc.GetScore());
        CUndoTransaction& t = m_doc.GetTransaction();
        t.Begin(44000);
        const bool made = c.rest ? measure->CreateRestAt(&t, c.fraction, c.bits, c.voice) != nullptr
                                 : measure->CreateStemAt(&t, kPitch + 4, c.fraction, c.bits, c.voice) != nullptr;
        ASSERT_TRUE(made);
        ASSERT_TRUE(t.Commit());
        ASSERT_EQ(measure->GetChunks().size(), chunks + 1);
        const std::vector<uint8_t> edited = Saved(*m_doc.GetScore());
        ASSERT_NE(edited, loaded);

        CUndoHistory& history = m_doc.GetHistory();
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(measure->GetChunks().size(), chunks);
        EXPECT_EQ(Saved(*m_doc.GetScore()), loaded);
        ASSERT_TRUE(history.Redo());
        EXPECT_EQ(Saved(*m_doc.GetScore()), edited);
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(Saved(*m_doc.GetScore()), loaded);
        history.Clear();
    }
}

// Columns made, deleted, split and joined: every barline stays with the part's manager, one for
// each boundary, over the edits, undo, redo and a save and reload; none is freed while a column
// still names it.
TEST_F(UndoRoundTrip, ColumnEditsLeaveEveryBarlineWithTheManager) {
    // False when a column names no barline: the steps after it would read through it.
    const auto barlinesHeld = [this](const char* step) {
        const CSystemManager& manager = *Manager();
        EXPECT_EQ(m_doc.GetScore()->FindBrokenInvariant(), "") << step;
        std::set<const CBarlineChunk*> named;
        for (int32_t c = 0; c < manager.GetSystemCount(); ++c) {
            for (const bool start : {true, false}) {
                const CBarlineChunk* barline = manager.GetSystem(c)->GetBarline(start);
                if (barline == nullptr) {
                    ADD_FAILURE() << step << ", column " << c << " names no barline";
                    return false;
                }
                EXPECT_EQ(barline->GetHolder(), &manager) << step << ", column " << c;
                named.insert(barline);
            }
        }
        EXPECT_EQ(named.size(), static_cast<size_t>(manager.GetSystemCount()) + 1) << step;
        EXPECT_EQ(manager.GetBarlines().size(), named.size()) << step;
        return true;
    };
    ASSERT_TRUE(barlinesHeld("loaded"));
    const std::vector<uint8_t> loaded = Saved(*m_doc.GetScore());
    const std::vector<std::pair<const char*, std::function<void(CUndoTransaction&)>>> edits = {
        {"a column made before the third, new barline at its start",
         [this](CUndoTransaction& t) { Manager()->CreateSystem(&t, 2, true); }},
        {"a column made before the fifth, new barline at its end",
         [this](CUndoTransaction& t) { Manager()->CreateSystem(&t, 4, false); }},
        {"the first column deleted", [this](CUndoTransaction& t) { Manager()->GetSystem(0)->Delete(&t); }},
        {"the last column deleted",
         [this](CUndoTransaction& t) { Manager()->GetLastSystem()->Delete(&t); }},
        {"a repeat barline removed, joining its columns",
         [this](CUndoTransaction& t) {
             CBarlineChunk* barline = Manager()->GetSystem(3)->GetBarline(false);
             barline->SetParams(&t, CBarlineChunk::kParamKind, CBarlineChunk::kEndRepeat);
             barline->RemoveBarline(&t, false);
         }},
        {"a column split in the middle",
         [this](CUndoTransaction& t) {
             CSystem* column = Manager()->GetSystem(1);
             ASSERT_NE(column->SplitAt(column->GetLaidOutWidth() / 2, &t), nullptr);
         }},
    };
    CUndoHistory& history = m_doc.GetHistory();
    for (const auto& [name, edit] : edits) {
        CUndoTransaction& t = m_doc.GetTransaction();
        t.Begin(44000);
        edit(t);
        t.Commit();
        ASSERT_TRUE(barlinesHeld(name));
    }
    const std::vector<uint8_t> edited = Saved(*m_doc.GetScore());
    const std::string editedColumns = DescribeColumns(*Manager());
    ASSERT_NE(edited, loaded);
    while (history.CanUndo()) {
        ASSERT_TRUE(history.Undo());
        ASSERT_TRUE(barlinesHeld("undone"));
    }
    EXPECT_EQ(Saved(*m_doc.GetScore()), loaded);
    while (history.CanRedo()) {
        ASSERT_TRUE(history.Redo());
        ASSERT_TRUE(barlinesHeld("redone"));
    }
    EXPECT_EQ(Saved(*m_doc.GetScore()), edited);

    CEnfReader reader;
    reader.InitFromBytes(edited);
    m_doc.SetScore(std::make_unique<CScore>());
    std::string error;
    ASSERT_TRUE(m_doc.GetScore()->LoadFromStream(reader, &error)) << error;
    ASSERT_TRUE(barlinesHeld("reloaded"));
    EXPECT_EQ(DescribeColumns(*Manager()), editedColumns);
}

}  // namespace
