/*
 * Tests the player engine without a sound device: messages go in with a time in milliseconds, and
 * one Render call hands them to the effect chain and fills the left and right outputs. A stub
 * effect takes the place of a plug-in, so a test can read which events a block received and
 * predict its level. Rendering needs Open and then SetRunning(true), while messages are accepted
 * before the engine runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "midi/synth/PlayerEngine.h"

namespace {

// An effect that records the events of each block and outputs a constant level.
struct TLevelEffect : ISynthEffect {
    explicit TLevelEffect(float level, bool bypassed = false) : level(level), bypassed(bypassed) {}
    float level;
    bool bypassed;
    std::vector<TSynthEvent> events;
    bool IsBypassed() const override { return bypassed; }
    // Replaces the record on each call, so only the events of the latest block can be read.
    void ProcessEvents(const std::vector<TSynthEvent>& e) override { events = e; }
    void Process(const float*, const float*, float* l, float* r, size_t frames) override {
        for (size_t i = 0; i < frames; ++i) l[i] = r[i] = level;
    }
};

TEST(PlayerEngine, MessagesLandOnTheirFramesOfTheBlock) {
    TLevelEffect effect(0.0f);
    CPlayerEngine engine;
    ASSERT_TRUE(engine.Open({&effect}, nullptr));
    engine.SetRunning(true);
    const size_t frames = CPlayerEngine::FramesOfPeriod(20);
    EXPECT_EQ(frames, 882u);
    // Offsets count 44 frames per whole millisecond from the block start at 1000: 1003 gives 3 ×
    // 44 = 132, 1019 gives 836. Times outside the block, earlier (999) or later (1025), land on
    // its last frame, 881.
    const struct {
        uint32_t time;
        uint32_t delta;
    } cases[] = {{1003, 132}, {1000, 0}, {1019, 836}, {999, 881}, {1025, 881}};
    // Adding the time makes each message unique, so it can be found again after the engine has
    // reordered them.
    for (const auto& c : cases) ASSERT_TRUE(engine.PutMessage(0x403C90 + c.time, c.time));
    EXPECT_TRUE(engine.Render(frames, 1000));
    ASSERT_EQ(effect.events.size(), std::size(cases));
    for (const auto& c : cases) {
        bool found = false;
        for (const TSynthEvent& e : effect.events) found |= e.message == 0x403C90 + c.time && e.deltaFrames == c.delta;
        EXPECT_TRUE(found) << c.time;
    }
    // The block took what was queued; frames run in order.
    for (size_t i = 1; i < effect.events.size(); ++i) EXPECT_LE(effect.events[i - 1].deltaFrames, effect.events[i].deltaFrames);
    EXPECT_EQ(engine.QueuedMessages(), 0u);
    EXPECT_EQ(engine.GetSamplePosition(), 882u);
}

TEST(PlayerEngine, TheQueueHoldsAThousandMessages) {
    CPlayerEngine engine;
    ASSERT_TRUE(engine.Open({}, nullptr));
    // The engine is never set running, so nothing drains the queue between the calls.
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_TRUE(engine.PutMessage(0x90, i));
    EXPECT_FALSE(engine.PutMessage(0x90, 1000));
    EXPECT_EQ(engine.QueuedMessages(), 1000u);
}

TEST(PlayerEngine, ChainGainAndBypass) {
    const struct {
        int effects;
        int bypassed;
        // Four effects at 0.8 come out at 0.4; a chain with both effects bypassed is silent.
        float expected;
    } cases[] = {{1, 0, 0.8f}, {4, 0, 0.4f}, {2, 2, 0.0f}};
    for (const auto& c : cases) {
        // The chain holds bare pointers, so the owners are declared before the engine and outlive
        // it.
        std::vector<std::unique_ptr<TLevelEffect>> owned;
        std::vector<ISynthEffect*> chain;
        for (int i = 0; i < c.effects; ++i) {
            owned.push_back(std::make_unique<TLevelEffect>(0.8f, i < c.bypassed));
            chain.push_back(owned.back().get());
        }
        CPlayerEngine engine;
        ASSERT_TRUE(engine.Open(chain, nullptr));
        engine.SetRunning(true);
        engine.Render(100, 0);
        EXPECT_FLOAT_EQ(engine.GetLeftOutput()[99], c.expected) << c.effects;
        EXPECT_FLOAT_EQ(engine.GetRightOutput()[0], c.expected) << c.effects;
    }
}

TEST(PlayerEngine, NothingRendersWhileStopped) {
    TLevelEffect effect(0.5f);
    CPlayerEngine engine;
    ASSERT_TRUE(engine.Open({&effect}, nullptr));
    EXPECT_FALSE(engine.Render(882, 0));
    EXPECT_EQ(engine.GetSamplePosition(), 0u);
}

}  // namespace
