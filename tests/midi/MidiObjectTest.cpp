#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "midi/MidiTrackEvent.h"
#include "platform/core/ObjectPool.h"

namespace {

class CLargeMidiObject : public CMidiObject {
public:
    unsigned char payload[1000] = {};
};

// What the pool holds for the object while it lives; none once it has gone through its base.
template <typename T, typename... TArgs>
void ExpectPooledBytes(int64_t expected, TArgs... args) {
    const int64_t before = qv::PoolUsage().bytes;
    auto object = std::unique_ptr<CMidiObject>(new T(args...));
    if (qv::PoolUsage().handedOut > 0) EXPECT_EQ(qv::PoolUsage().bytes - before, expected) << sizeof(T);
    object.reset();
    EXPECT_EQ(qv::PoolUsage().bytes, before) << sizeof(T);
}

// The MIDI model's objects come from the object pool by their own size and go back to it through
// their base; large ones come from the heap. Under the address sanitizer every object does.
TEST(MidiObject, ObjectsGoBackToThePoolByTheirOwnSize) {
    auto rounded = [](std::size_t size) { return int64_t((size + 15) / 16 * 16); };
    ExpectPooledBytes<CMidiObject>(rounded(sizeof(CMidiObject)), 7);
    ExpectPooledBytes<CMidiTrackEvent>(rounded(sizeof(CMidiTrackEvent)), 7, 0x90);
    ExpectPooledBytes<CLargeMidiObject>(0);
}

}  // namespace
