#include "midi/PitchSpellingTable.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <sstream>
#include <string>

#include "score/symbols/BeamGroupTable.h"
#include "score/symbols/PitchSpelling.h"

namespace {

constexpr int32_t kKeys = 15;
constexpr int32_t kNoAccidentalKey = 7;
// Alteration values by accidental code: double flat, flat, none, sharp, double sharp.
constexpr int32_t kAlterations[5] = {48, 32, 0, 128, 192};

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
    if (keyKind == PitchSpelling::kFlatKey) return kNoAccidentalKey - count;
    if (keyKind == PitchSpelling::kSharpKey) return kNoAccidentalKey + count;
    return kNoAccidentalKey;
}

PitchSpelling::TSpelling SpellForScore(int32_t key, int32_t keyKind, int32_t keyCount) {
    PitchSpelling::TSpelling spelled;
    int32_t alteration = 0;
    SpellMidiPitch(key, keyKind, keyCount, spelled.octave, spelled.step, alteration);
    spelled.accidental = static_cast<uint8_t>(alteration);
    return spelled;
}

void FillBeamGroups() {
    CBeamGroupTable& table = CBeamGroupTable::Instance();
    table.SetDefault(2, 1);
    table.SetDefault(4, 2);
    table.SetDefault(8, 3);
    for (const auto& [numerator, count] : {std::pair{2, 1}, {3, 1}, {4, 1}, {6, 3}}) {
        table.SetCount(numerator, 4, count);
    }
    for (const auto& [numerator, count] : {std::pair{3, 3}, {4, 2}, {6, 3}, {8, 2}, {9, 3}, {12, 3}}) {
        table.SetCount(numerator, 8, count);
    }
}

}  // namespace

void InitPitchSpellingTable() {
    static std::once_flag filled;
    std::call_once(filled, [] {
        Table();
        FillBeamGroups();
        PitchSpelling::SetSpeller(&SpellForScore);
    });
}

void SpellMidiPitch(int32_t pitch, int32_t keyKind, int32_t keyCount, int32_t& octave, int32_t& step,
                    int32_t& alteration) {
    const int32_t sounding = std::max(pitch, 0);
    const TCell& cell = Table()[sounding % 12][KeyIndex(keyKind, keyCount)];
    octave = sounding / 12;
    step = cell.step;
    alteration = kAlterations[cell.accidental];
}
