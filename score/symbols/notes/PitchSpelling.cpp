#include "score/symbols/notes/PitchSpelling.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <string>

namespace PitchSpelling {
namespace {

constexpr int32_t kKeys = 15;
constexpr int32_t kNoAccidentalKey = 7;
// Accidental codes by index: double flat, flat, none, sharp, double sharp.
constexpr uint8_t kAccidentals[5] = {48, 32, 0, 128, 192};

struct TCell {
    int32_t step = 0;
    int32_t accidental = 2;
};

// By pitch class, keys from seven flats to seven sharps.
constexpr const char* kRows[12] = {
    "Dbb C C C C C C C C C C B# C B# B#",
    "Db Db Db Db Db Db C# Db C# C# C# C# C# C# C#",
    "Ebb D Ebb D D D D D D D D D D Cx D",
    "Eb Eb Eb Eb Eb Eb Eb Eb D# Eb D# D# D# D# D#",
    "Fb Fb Fb E Fb E E E E E E E E E E",
    "F F F F F F F F F F E# F E# E# E#",
    "Gb Gb Gb Gb Gb F# Gb F# F# F# F# F# F# F# F#",
    "G Abb G G G G G G G G G G Fx G Fx",
    "Ab Ab Ab Ab Ab Ab Ab G# Ab G# G# G# G# G# G#",
    "Bbb Bbb A Bbb A A A A A A A A A A Gx",
    "Bb Bb Bb Bb Bb Bb Bb Bb Bb A# Bb A# A# A# A#",
    "Cb Cb Cb Cb B Cb B B B B B B B B B",
};

using TTable = std::array<std::array<TCell, kKeys>, 12>;

TCell ParseCell(const std::string& name) {
    static const std::string kLetters = "CDEFGAB";
    TCell cell;
    cell.step = static_cast<int32_t>(kLetters.find(name[0]));
    const std::string suffix = name.substr(1);
    if (suffix == "bb") cell.accidental = 0;
    if (suffix == "b") cell.accidental = 1;
    if (suffix == "#") cell.accidental = 3;
    if (suffix == "x") cell.accidental = 4;
    return cell;
}

// Built once from the rows; never changes afterwards.
const TTable& Table() {
    static const TTable table = [] {
        TTable built{};
        for (int32_t row = 0; row < 12; ++row) {
            std::istringstream names(kRows[row]);
            std::string name;
            for (int32_t key = 0; key < kKeys && names >> name; ++key) built[row][key] = ParseCell(name);
        }
        return built;
    }();
    return table;
}

int32_t KeyIndex(int32_t keyKind, int32_t keyCount) {
    const int32_t count = std::clamp(keyCount, 0, kNoAccidentalKey);
    if (keyKind == kFlatKey) return kNoAccidentalKey - count;
    if (keyKind == kSharpKey) return kNoAccidentalKey + count;
    return kNoAccidentalKey;
}

}  // namespace

TSpelling Spell(int32_t key, int32_t keyKind, int32_t keyCount) {
    static constexpr int32_t kNaturalClass[7] = {0, 2, 4, 5, 7, 9, 11};
    const int32_t sounding = std::max(key, 0);
    const int32_t pitchClass = sounding % 12;
    const TCell& cell = Table()[pitchClass][KeyIndex(keyKind, keyCount)];
    // A Cb is written in the octave above the B it sounds, a B# in the octave below the C.
    int32_t octave = sounding / 12;
    if (pitchClass - kNaturalClass[cell.step] > 6) ++octave;
    if (kNaturalClass[cell.step] - pitchClass > 6) --octave;
    return {octave, cell.step, kAccidentals[cell.accidental]};
}

}  // namespace PitchSpelling
