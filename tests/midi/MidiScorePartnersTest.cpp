/*
 * Checks that a MIDI part linked to a score part follows edits of the score: a new staff brings a
 * track, a new column brings a system, and removing them takes both away again. The fixture builds
 * the two sides and links them, then the test makes its edits through the score's system manager
 * and reads the MIDI part after each.
 */
#include <gtest/gtest.h>

#include <memory>

#include "midi/Midi.h"
#include "midi/MidiPart.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrack.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "tests/score/MeasureTestSupport.h"

namespace {

// A score part of two staves and two columns partnered with a MIDI part that has its fixed track.
struct TPartneredPart {
    qvtest::TColumnScore score{2, 2};
    CMidi root;
    CMidiPart* midiPart = nullptr;

    TPartneredPart() {
        auto part = std::make_unique<CMidiPart>(1, &root);
        midiPart = part.get();
        root.InsertPart(0, std::move(part));
        midiPart->InsertTrack(0, std::make_unique<CMidiTrack>(2, midiPart, true));
        // Linking adds nothing for the two staves and two columns already there: the test counts
        // two tracks after one new staff, and one system after one new column.
        score.part->Link(midiPart);
    }
    CSystemManager& Manager() const { return *score.manager; }
};

TEST(MidiScorePartners, StavesAndColumnsBringTheirTracksAndSystems) {
    TPartneredPart p;
    CStaff* staff = p.Manager().InsertStaffAt(0, 0, 1);
    ASSERT_EQ(p.midiPart->GetTrackCount(), 2);
    const CMidiTrack* track = p.midiPart->GetTrack(1);
    EXPECT_EQ(track->GetId(), static_cast<int32_t>(staff->GetId()));
    EXPECT_EQ(staff->GetMidiTrack(), static_cast<const IMidiTrackPartner*>(track));
    EXPECT_EQ(track->GetScorePartner(), staff);

    // An ossia staff has no track.
    p.Manager().InsertStaffAt(0, 1, 1);
    EXPECT_EQ(p.midiPart->GetTrackCount(), 2);

    // The new column is at index 1 of the score, yet its MIDI system is at index 0, as the older
    // columns have none.
    CSystem* column = p.Manager().InsertSystemRaw(1, CSystem::kDefaultWidth, 1);
    ASSERT_EQ(p.midiPart->GetSystemCount(), 1);
    EXPECT_EQ(column->GetMidiPartner(), static_cast<CMidiSyncObject*>(p.midiPart->GetSystem(0)));

    // Removal hands the column over to the caller, so it is still alive when its cleared partner
    // is checked.
    std::unique_ptr<CSystem> removed = p.Manager().RemoveSystem(column, false, nullptr);
    EXPECT_EQ(p.midiPart->GetSystemCount(), 0);
    EXPECT_EQ(removed->GetMidiPartner(), nullptr);

    p.Manager().RemoveStaff(p.Manager().FindStaffById(staff->GetId()));
    EXPECT_EQ(p.midiPart->GetTrackCount(), 1);
    // What is left is the fixed track made by the fixture.
    EXPECT_EQ(p.midiPart->GetTrack(0)->GetIndex(), 0);
}

}  // namespace
