/*
 * Checks that score containers and their MIDI counterparts stay paired while staves, columns and
 * parts come and go, and that tempo and mixer values pass between the score record and the MIDI
 * model. The first tests link objects by hand through Link, so a partner appears only as a result
 * of the edit under test. The later ones attach a whole model with AttachMidi or the TScoreMidi
 * fixture, change one side and read the other. Removal is checked from both ends: the MIDI side
 * loses its object or binding, and no link to it remains.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/MidiPartners.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/midi/ScoreToMidiSupport.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "fixtures/support/ByteFixture.h"

namespace {

// A score part of two staves and two columns partnered with a MIDI part that has its fixed track.
struct TPartneredPart {
    // Declared before root, so root and its MIDI part are destroyed first, while the score part
    // linked to them still exists.
    qvtest::TColumnScore score{2, 2};
    CMidi root;
    CMidiPart* midiPart = nullptr;

    TPartneredPart() {
        auto part = std::make_unique<CMidiPart>(1, &root);
        // The raw pointer is taken before the move below empties part; from then on root owns the
        // object and midiPart only borrows it.
        midiPart = part.get();
        root.InsertPart(0, std::move(part));
        midiPart->InsertTrack(0, std::make_unique<CMidiTrack>(2, midiPart, true));
        // Linking brings no tracks or systems for the two staves and two columns already there, so
        // the counts in the test start from the fixed track alone.
        score.part->Link(midiPart);
    }
    CSystemManager& Manager() const { return *score.manager; }
};

TEST(MidiScorePartners, StavesAndColumnsBringTheirTracksAndSystems) {
    TPartneredPart p;
    CStaff* staff = p.Manager().InsertStaffAt(0, 0, 1);
    // The fixed track at index 0 and the new staff's track make 2, which is why the new one is
    // read at index 1.
    ASSERT_EQ(p.midiPart->GetTrackCount(), 2);
    const CMidiTrack* track = p.midiPart->GetTrack(1);
    EXPECT_EQ(track->GetId(), static_cast<int32_t>(staff->GetId()));
    EXPECT_EQ(staff->GetMidiTrack(), static_cast<const IMidiTrackPartner*>(track));
    EXPECT_EQ(track->GetScorePartner(), staff);

    // An ossia staff has no track.
    p.Manager().InsertStaffAt(0, 1, 1);
    EXPECT_EQ(p.midiPart->GetTrackCount(), 2);

    CSystem* column = p.Manager().InsertSystemRaw(1, CSystem::kDefaultWidth, 1);
    ASSERT_EQ(p.midiPart->GetSystemCount(), 1);
    EXPECT_EQ(column->GetMidiPartner(), static_cast<CMidiSyncObject*>(p.midiPart->GetSystem(0)));

    // The column comes back alive in the unique_ptr, so its partner can still be asked for: it
    // must be null once the MIDI system has left the part.
    std::unique_ptr<CSystem> removed = p.Manager().RemoveSystem(column, false, nullptr);
    EXPECT_EQ(p.midiPart->GetSystemCount(), 0);
    EXPECT_EQ(removed->GetMidiPartner(), nullptr);

    // The reset frees the returned staff at once, so staff must not be used after this line.
    p.Manager().RemoveStaff(p.Manager().FindStaffById(staff->GetId())).reset();
    EXPECT_EQ(p.midiPart->GetTrackCount(), 1);
    EXPECT_EQ(p.midiPart->GetTrack(0)->GetIndex(), 0);
}


TEST(MidiScorePartners, EachContainerAnswersOnlyAPartnerOfItsOwnKind) {
    CPart part(1);
    CStaff staff(2);
    CSystem column(3);
    CMeasure measure(4);
    // The order must match the rows of containers below, because the loop expects an answer
    // exactly where i equals j.
    CScoreObject* const scoreObjects[] = {&part, &staff, &column, &measure};
    CMidi root;
    CMidiPart midiPart(11, &root);
    CMidiTrack track(12, &midiPart, false);
    CMidiSystem system(13, &midiPart);
    CMidiMeasure midiMeasure(14);
    // Row i is the container whose own kind is scoreObjects[i].
    const struct {
        const char* name;
        CMidiSyncObject* midi;
        // A plain function pointer is enough since the lambdas capture nothing. Each one casts
        // down to its own row's type, so it must only be given that row's midi object.
        CScoreObject* (*answer)(const CMidiSyncObject&);
    } containers[] = {
        {"part", &midiPart, [](const CMidiSyncObject& m) -> CScoreObject* { return static_cast<const CMidiPart&>(m).GetScorePart(); }},
        {"track", &track, [](const CMidiSyncObject& m) -> CScoreObject* { return static_cast<const CMidiTrack&>(m).GetStaff(); }},
        {"system", &system, [](const CMidiSyncObject& m) -> CScoreObject* { return static_cast<const CMidiSystem&>(m).GetScoreSystem(); }},
        {"measure", &midiMeasure,
         [](const CMidiSyncObject& m) -> CScoreObject* { return static_cast<const CMidiMeasure&>(m).GetScoreMeasure(); }},
    };
    for (size_t i = 0; i < std::size(containers); ++i) {
        EXPECT_EQ(containers[i].answer(*containers[i].midi), nullptr) << containers[i].name << " unlinked";
        for (size_t j = 0; j < std::size(scoreObjects); ++j) {
            // With four containers and four score objects this tries 16 links. A track linked to
            // the staff answers the staff; linked to the part, column or measure it answers null.
            scoreObjects[j]->Link(containers[i].midi);
            EXPECT_EQ(containers[i].answer(*containers[i].midi), i == j ? scoreObjects[j] : nullptr)
                << containers[i].name << " linked to a " << containers[j].name;
            // Undoing the link lets the next pair start unlinked, so an answer cannot come from an
            // earlier round.
            scoreObjects[j]->Link(nullptr);
        }
    }
}

}  // namespace

namespace {

std::vector<uint8_t> FieldsOf(const CScore& score) {
    CEnfWriter writer;
    score.WriteFields(writer);
    // The bytes are copied out because the writer, which is read through a bare pointer here, ends
    // with this function.
    return std::vector<uint8_t>(writer.GetData(), writer.GetData() + writer.GetSize());
}

TEST(MidiScorePartners, TheScoreRecordsMixerAndTempoGoThroughTheModel) {
    qvtest::TFakeDocument doc;
    CScore score;
    score.AttachDocument(&doc.settings, &doc.idCounter);
    score.AttachMidi(&doc.root, true);
    ASSERT_EQ(score.GetMidi(), static_cast<IMidiScorePartner*>(&doc.root));

    // Unit 4 is a quarter and unit 3 a half in the tempo conversion tests, and unit 1 counts eight
    // quarters, so unit 2 counts four: 60 beats become 240 quarters a minute.
    score.SetDefaultTempo(2, 0, 60);
    EXPECT_EQ(doc.root.GetQuarterTempo(), score.GetQuarterTempo());
    // The equality above would also hold if neither side had moved from a common 120; this rules
    // that out.
    EXPECT_NE(doc.root.GetQuarterTempo(), 120);

    // Device volumes go from the score record to the model and are written from it.
    doc.root.SetDeviceVolume(0, 3, 0x1234);
    doc.root.SetDeviceVolume(1, 3, 0x0567);
    const std::vector<uint8_t> fields = FieldsOf(score);
    CScore copy;
    // No model is attached to copy yet, so the volumes read here have to be kept by the score
    // itself.
    copy.ReadFields(*qvtest::ReaderOver(fields));
    EXPECT_EQ(copy.GetDeviceVolume(0, 3), 0x1234);
    EXPECT_EQ(copy.GetDeviceVolume(1, 3), 0x0567);
    // A slot that was never set reads as 0xFFFF, which keeps it apart from a volume of 0.
    EXPECT_EQ(copy.GetDeviceVolume(0, 2), 0xFFFF);
    CMidi other;
    copy.AttachMidi(&other, true);
    // Hands the volumes that were read before any model existed to the one attached afterwards.
    copy.ApplyDeviceVolumesToMidi();
    EXPECT_EQ(other.GetDeviceVolume(0, 3), 0x1234);

    // Read with a model, the drum track's pan and volume become the percussion instrument's.
    score.ReadFields(*qvtest::ReaderOver(fields));
    const CMidiInstrument* percussion = doc.list.GetPercussionInstrument();
    EXPECT_EQ(percussion->GetPan(), 64);
    EXPECT_EQ(percussion->GetVolume(), 100);
    EXPECT_TRUE(percussion->IsPanSet());
}

// A staff removed from its part, or a part taken out of its score, is freed: the instruments of its
// voices let go of it first, so that sorting the instruments or playing never reaches a freed staff.
TEST(MidiScorePartners, AStaffLeavingItsScoreIsTakenOutOfItsInstruments) {
    const struct {
        const char* name;
        // Whether the first staff goes as well.
        bool both;
        // Returns void because ASSERT_TRUE leaves its function with a bare return; a failure there
        // ends only the lambda, not the test.
        std::function<void(qvtest::TScoreMidi&)> remove;
    } cases[] = {
        {"staff removed", false, [](qvtest::TScoreMidi& m) { m.score.manager->RemoveStaff(m.score.Staff(1)).reset(); }},
        {"part deleted", true, [](qvtest::TScoreMidi& m) { ASSERT_TRUE(m.Score().DeletePart(0)); }},
    };
    for (const auto& c : cases) {
        qvtest::TScoreMidi m(2, 2);
        m.AddStem(0, 0, 4, {qvtest::StepWord(0)}, 0, 0);
        m.AddStem(0, 0, 4, {qvtest::StepWord(2)}, 1, 1);
        m.Attach();
        m.Process();
        // After c.remove some of these staves are freed, so from then on the pointers serve only
        // as addresses to compare and must not be followed.
        const std::vector<CStaff*> staves{m.score.Staff(0), m.score.Staff(1)};
        for (CStaff* staff : staves) ASSERT_NE(m.midiDoc.GetVoiceInstrument(*staff, 0), nullptr) << c.name;
        const auto boundTo = [&m](const CStaff* staff) {
            int count = 0;
            // The comparison adds 1 for each instrument bound to the staff and 0 for the others.
            for (int i = 0; i < m.midiDoc.list.GetCount(); ++i) count += m.midiDoc.list.GetAt(i)->GetStaffBinding() == staff;
            return count;
        };
        // Taken before the removal, since in the first case the remaining staff must keep exactly
        // as many instruments as it had.
        const int first = boundTo(staves[0]);
        const int count = m.midiDoc.list.GetCount();
        c.remove(m);
        // The instruments stay in the list; those of a removed staff are bound to nothing.
        EXPECT_EQ(m.midiDoc.list.GetCount(), count) << c.name;
        EXPECT_EQ(boundTo(staves[1]), 0) << c.name;
        EXPECT_EQ(boundTo(staves[0]), c.both ? 0 : first) << c.name;
        // A key may still name a removed staff, but its instrument must then be null. Only the
        // first staff, and only where it stays, may keep a voice with an instrument.
        for (const auto& [key, instrument] : m.midiDoc.voices) {
            EXPECT_TRUE(instrument == nullptr || (!c.both && key.first == staves[0])) << c.name;
        }
    }
}

}  // namespace
