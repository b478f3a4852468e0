#include <gtest/gtest.h>

#include <chrono>

#include "platform/audio/AlsaSequencer.h"

namespace {

// Without a sequencer (no sound hardware, no ALSA kernel module) both lists are empty and come
// back at once; with one, every listed port is named and none is listed twice.
TEST(AlsaSequencer, PortListsNeverFailOrHang) {
    for (bool outputs : {true, false}) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<TSequencerPort> ports = ListSequencerPorts(outputs);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        if (!HasSequencer()) {
            EXPECT_TRUE(ports.empty());
            continue;
        }
        for (size_t i = 0; i < ports.size(); ++i) {
            EXPECT_FALSE(ports[i].name.empty());
            EXPECT_NE(ports[i].client, 0);
            if (i > 0) {
                EXPECT_TRUE(ports[i - 1].client < ports[i].client ||
                            (ports[i - 1].client == ports[i].client && ports[i - 1].port < ports[i].port));
            }
        }
    }
}

}  // namespace
