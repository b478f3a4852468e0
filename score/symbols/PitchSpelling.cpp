/*
 * Splits a MIDI key into octave, diatonic step and accidental, using a registered function when
 * there is one and otherwise a table chosen by the key signature. The registered pointer is shared
 * by the whole process and read without a lock.
 */
#include "score/symbols/PitchSpelling.h"

namespace PitchSpelling {
namespace {

struct TCell {
    int32_t step;
    uint8_t accidental;
};

constexpr uint8_t kNone = 0;
constexpr uint8_t kFlat = 32;
constexpr uint8_t kSharp = 128;

// By pitch class: no key, sharp keys, flat keys.
constexpr TCell kPlain[12] = {{0, kNone},  {1, kFlat}, {1, kNone},  {2, kFlat}, {2, kNone}, {3, kNone},
                              {3, kSharp}, {4, kNone}, {4, kSharp}, {5, kNone}, {6, kFlat}, {6, kNone}};
constexpr TCell kSharps[12] = {{0, kNone},  {0, kSharp}, {1, kNone}, {1, kSharp}, {2, kNone}, {3, kNone},
                               {3, kSharp}, {4, kNone},  {5, kFlat}, {5, kNone},  {6, kFlat}, {6, kNone}};
constexpr TCell kFlats[12] = {{0, kNone}, {0, kSharp}, {1, kNone}, {2, kFlat}, {2, kNone}, {3, kNone},
                              {4, kFlat}, {4, kNone},  {5, kFlat}, {5, kNone}, {6, kFlat}, {6, kNone}};

TSpelling BuiltIn(int32_t key, int32_t keyKind, int32_t keyCount) {
    // A negative key would give a negative remainder and index before the table, so it is treated
    // as key 0.
    if (key < 0) key = 0;
    const TCell* column = kPlain;
    if (keyCount > 0 && keyKind == kSharpKey) column = kSharps;
    if (keyCount > 0 && keyKind == kFlatKey) column = kFlats;
    // Key 66 gives octave 5 and pitch class 6: step 3 with a sharp in sharp keys, step 4 with a
    // flat in flat keys.
    const TCell& cell = column[key % 12];
    return {key / 12, cell.step, cell.accidental};
}

TSpellFn& Speller() {
    static TSpellFn speller = nullptr;
    return speller;
}

}  // namespace

void SetSpeller(TSpellFn speller) { Speller() = speller; }

TSpelling Spell(int32_t key, int32_t keyKind, int32_t keyCount) {
    return Speller() != nullptr ? Speller()(key, keyKind, keyCount) : BuiltIn(key, keyKind, keyCount);
}

}  // namespace PitchSpelling
