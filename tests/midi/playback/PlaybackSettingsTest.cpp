/*
 * Checks that the playback_settings accessors read and write an owner's internal settings, and
 * what they answer when there are none. Each test builds its own owner, so a value set in one
 * never reaches another.
 */
#include <gtest/gtest.h>

#include "edit/PropertiesOwner.h"
#include "midi/playback/PlaybackSettings.h"

namespace {

namespace ps = playback_settings;

struct TSettings : IPropertiesOwner {
    TSettings() {
        CreateInternalSettings(false);
        // The last argument is the starting value the getters read back, here true.
        AddBool(ps::kEchoOn, false, true);
        AddBool(ps::kSynchroStart, false, false);
        AddInt(ps::kPrimaryBeatPitch, false, 42);
        AddInt(ps::kLeadInMeasures, false, 2);
    }
};

TEST(PlaybackSettings, ReadAndWrittenThroughTheInternalSettings) {
    TSettings settings;
    EXPECT_TRUE(ps::GetBool(&settings, ps::kEchoOn));
    ps::SetBool(&settings, ps::kEchoOn, false);
    EXPECT_FALSE(ps::GetBool(&settings, ps::kEchoOn));
    ps::SetInt(&settings, ps::kPrimaryBeatPitch, 76);
    EXPECT_EQ(ps::GetInt(&settings, ps::kPrimaryBeatPitch), 76);
}

TEST(PlaybackSettings, LeadInMeasures) {
    TSettings settings;
    EXPECT_EQ(ps::GetLeadInMeasures(&settings, 0), 2);
    EXPECT_EQ(ps::GetLeadInMeasures(&settings, ps::kRecordingWithoutLeadIn), 0);
    // The flags stay 0 below, so synchro start alone turns the stored 2 measures into 0.
    ps::SetBool(&settings, ps::kSynchroStart, true);
    EXPECT_EQ(ps::GetLeadInMeasures(&settings, 0), 0);
}

TEST(PlaybackSettings, WithoutSettingsGettersAnswerFalseOrMinusOne) {
    struct TEmpty : IPropertiesOwner {} empty;
    // The casts give both list elements one type, which the braced list needs to be deduced.
    for (IPropertiesOwner* owner : {static_cast<IPropertiesOwner*>(nullptr), static_cast<IPropertiesOwner*>(&empty)}) {
        EXPECT_FALSE(ps::GetBool(owner, ps::kEchoOn));
        EXPECT_EQ(ps::GetInt(owner, ps::kPrimaryBeatPitch), -1);
        // -1 keeps missing settings distinct from a real lead-in of 0.
        EXPECT_EQ(ps::GetLeadInMeasures(owner, 0), -1);
        ps::SetInt(owner, ps::kPrimaryBeatPitch, 5);  // nothing happens
    }
}

}  // namespace
