#include <gtest/gtest.h>

#include "midi/events/MidiTrackEvent.h"
#include "tests/support/PooledBytes.h"

namespace {

class CLargeMidiObject : public CMidiObject {
public:
    unsigned char payload[1000] = {};
};

// The MIDI model's objects come from the object pool by their own size and go back to it through
// their base; large ones come from the heap. Under the address sanitizer every object does.
TEST(MidiObject, ObjectsGoBackToThePoolByTheirOwnSize) {
    using qvtest::ExpectPooledBytes;
    using qvtest::PoolRounded;
    ExpectPooledBytes<CMidiObject, CMidiObject>(PoolRounded(sizeof(CMidiObject)), 7);
    ExpectPooledBytes<CMidiObject, CMidiTrackEvent>(PoolRounded(sizeof(CMidiTrackEvent)), 7, 0x90);
    ExpectPooledBytes<CMidiObject, CLargeMidiObject>(0);
}

}  // namespace
