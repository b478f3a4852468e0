/*
 * Finds chord fingerings by trying every fret combination inside a sliding four-fret window and
 * turns the cheapest ones into diagram records. FindVoicings moves the window and the bass string,
 * Enumerate fills in the strings recursively, and Evaluate filters and prices each finished
 * combination. They share one TSearch, whose pointers lead to the result list and the set of
 * fingerings already kept. BuildLibrary runs this search for each root and kind, picks two
 * voicings from the sorted result and passes them to MakeDiagram, which relies on the same barre
 * test as the pricing.
 */
#include "tools/chordgen/ChordVoicing.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace chordgen {
namespace {

constexpr int kStrings = 6;
constexpr int kTuning[kStrings] = {40, 45, 50, 55, 59, 64};  // E2 A2 D3 G3 B3 E4
// A window covers the frets from position to position + 3, so fretted notes fall on diagram rows 1
// to 4. With the last position at 10, the highest fret tried is 13.
constexpr int kFretsShown = 4;
constexpr int kLastPosition = 10;
constexpr int kMaxFingers = 4;
constexpr uint8_t kFrame = 0x65;  // 6 strings, 5 rows

// Root spellings: letter (1 C .. 7 B) with sharp or flat, and the pitch class they name.
struct TRoot {
    uint8_t code;
    int pitchClass;
};
constexpr uint8_t kSharp = CGuitarChunkData::kSharp;
constexpr uint8_t kFlat = CGuitarChunkData::kFlat;
constexpr TRoot kRoots[] = {
    {1, 0},          {1 | kSharp, 1}, {2, 2},         {3 | kFlat, 3}, {3, 4},          {4, 5},
    {4 | kSharp, 6}, {5, 7},          {6 | kFlat, 8}, {6, 9},         {7 | kFlat, 10}, {7, 11},
};
// The other spelling of six roots, placed after the root they repeat.
constexpr TRoot kOtherSpellings[] = {
    {2 | kFlat, 1}, {2 | kSharp, 3}, {5 | kFlat, 6}, {5 | kSharp, 8}, {6 | kSharp, 10}, {1 | kFlat, 11},
};

// The remainder takes the sign of the dividend in C++, so the second step lifts negative values:
// -1 gives 11.
int PitchClass(int note) { return ((note % 12) + 12) % 12; }

// Stays the same through one FindVoicings call. Evaluate takes it as const but still adds results
// through the found and seen pointers, which must outlive the search.
struct TSearch {
    int root;
    const TChordKind* kind;
    std::vector<TVoicing>* found;
    std::set<std::vector<int>>* seen;
};

// Fingers needed: the lowest fret may be held by one finger across the strings from its first
// string up when none of them sounds lower or open.
int FingersNeeded(const int frets[kStrings], bool& barre) {
    // 99 lies above every fret tried. With no fretted string it stays, atLowest remains 0 and the
    // result is no fingers.
    int lowest = 99;
    for (int s = 0; s < kStrings; ++s) {
        if (frets[s] > 0) lowest = std::min(lowest, frets[s]);
    }
    int fretted = 0;
    int atLowest = 0;
    int first = -1;
    for (int s = 0; s < kStrings; ++s) {
        if (frets[s] <= 0) continue;
        ++fretted;
        if (frets[s] == lowest) {
            ++atLowest;
            if (first < 0) first = s;
        }
    }
    barre = false;
    if (atLowest >= 2) {
        bool covered = true;
        // An open (0) or silent (-1) string above the first one is below lowest and rules the
        // barre out. Frets 1 3 3 2 1 1 pass: six fretted, three at fret 1, so 1 + 6 - 3 = 4
        // fingers. In -1 0 2 2 2 0 the open top string fails the test, so three fingers are
        // counted.
        for (int s = first; s < kStrings; ++s) covered = covered && frets[s] >= lowest;
        if (covered) {
            barre = true;
            return 1 + fretted - atLowest;
        }
    }
    return fretted;
}

void Evaluate(const TSearch& search, const int frets[kStrings], int position, int bassString) {
    std::set<int> sounding;
    int played = 0;
    int mutedInside = 0;
    int open = 0;
    int lowestFret = 99;
    int highestFret = 0;
    for (int s = bassString; s < kStrings; ++s) {
        if (frets[s] < 0) {
            ++mutedInside;
            continue;
        }
        ++played;
        if (frets[s] == 0) ++open;
        if (frets[s] > 0) {
            lowestFret = std::min(lowestFret, frets[s]);
            highestFret = std::max(highestFret, frets[s]);
        }
        // Stored as semitones above the root, the form the tone lists of a kind use; octave
        // doublings collapse into one entry.
        sounding.insert(PitchClass(kTuning[s] + frets[s] - search.root));
    }
    // At least four strings must sound, including the highest, with at most one silent string
    // between bass and top.
    if (played < 4 || mutedInside > 1 || frets[kStrings - 1] < 0) return;
    for (int tone : sounding) {
        if (std::find(search.kind->tones.begin(), search.kind->tones.end(), tone) == search.kind->tones.end())
            return;
    }
    for (int tone : search.kind->required) {
        if (sounding.count(tone) == 0) return;
    }
    // Above the open position the diagram starts at the lowest fretted note.
    if (position > 1 && lowestFret != position) return;
    bool barre = false;
    const int fingers = FingersNeeded(frets, barre);
    if (fingers > kMaxFingers) return;

    std::vector<int> key(frets, frets + kStrings);
    // Windows overlap, so position 1 can already have found a shape that starts higher. 2 4 4 2 2
    // 2 is kept with position 1 and dropped when position 2 reaches it again.
    if (!search.seen->insert(key).second) return;
    TVoicing v;
    std::copy(frets, frets + kStrings, v.frets);
    v.position = position;
    // With open strings only, lowestFret is still 99 and the difference would be -99, making the
    // cost far too low.
    const int span = highestFret > 0 ? highestFret - lowestFret : 0;
    // Lower is better: high positions, inner silent strings, fingers, stretch and a barre add
    // cost, while sounding and open strings reduce it. -1 3 2 0 1 0 at position 1 costs 2 - 15 + 0
    // + 3 + 4 - 4 + 0 = -10; the barre 1 3 3 2 1 1 costs 2 - 18 + 0 + 4 + 4 - 0 + 2 = -6.
    v.cost = 2 * position - 3 * played + 6 * mutedInside + fingers + 2 * span - 2 * open + (barre ? 2 : 0);
    search.found->push_back(v);
}

// Each level overwrites its own string in the shared array, so nothing needs undoing: all strings
// from the bass up are set again before Evaluate reads them.
void Enumerate(const TSearch& search, int frets[kStrings], int string, int position, int bassString) {
    if (string == kStrings) {
        Evaluate(search, frets, position, bassString);
        return;
    }
    std::vector<int> choices;
    if (string > bassString) choices.push_back(-1);
    if (position == 1) choices.push_back(0);
    for (int f = position; f < position + kFretsShown; ++f) choices.push_back(f);
    for (int f : choices) {
        // Fixing the root in the bass here cuts the search early, since a window without the root
        // on this string ends at once. For root 0 on the string tuned to 45, only fret 3 passes at
        // position 1: 48 % 12 = 0.
        if (string == bassString && (f < 0 || PitchClass(kTuning[string] + f) != search.root)) continue;
        frets[string] = f;
        Enumerate(search, frets, string + 1, position, bassString);
    }
}

// Each pair of positions differs in its bass string or lies at least three frets apart.
bool FarEnough(const TVoicing& a, const TVoicing& b) {
    const auto bass = [](const TVoicing& v) {
        int s = 0;
        while (s < kStrings && v.frets[s] < 0) ++s;
        return s;
    };
    return bass(a) != bass(b) || std::abs(a.position - b.position) >= 3;
}

}  // namespace

const std::vector<TChordKind>& ChordKinds() {
    // The required lists drop the plain fifth (7) once a kind has further tones, which leaves room
    // for shapes on four strings; altered fifths stay required. The row order is also the order of
    // kinds within each root in the library.
    static const std::vector<TChordKind> kinds = {
        {"", "", "", {0, 4, 7}, {0, 4, 7}},
        {"m", "", "", {0, 3, 7}, {0, 3, 7}},
        {"", "6", "", {0, 4, 7, 9}, {0, 4, 9}},
        {"m", "6", "", {0, 3, 7, 9}, {0, 3, 9}},
        {"", "7", "", {0, 4, 7, 10}, {0, 4, 10}},
        {"M", "7", "", {0, 4, 7, 11}, {0, 4, 11}},
        {"m", "7", "", {0, 3, 7, 10}, {0, 3, 10}},
        {"m", "7", "(b5)", {0, 3, 6, 10}, {0, 3, 6, 10}},
        {"dim", "", "", {0, 3, 6}, {0, 3, 6}},
        {"dim", "7", "", {0, 3, 6, 9}, {0, 3, 6, 9}},
        {"aug", "", "", {0, 4, 8}, {0, 4, 8}},
        {"", "", "sus", {0, 5, 7}, {0, 5, 7}},
        {"", "7", "sus", {0, 5, 7, 10}, {0, 5, 10}},
        {"", "9", "", {0, 2, 4, 7, 10}, {0, 2, 4, 10}},
        {"", "11", "", {0, 2, 5, 7, 10}, {0, 5, 10}},
        {"", "13", "", {0, 2, 4, 7, 9, 10}, {0, 4, 9, 10}},
        {"", "7", "(b5)", {0, 4, 6, 10}, {0, 4, 6, 10}},
        {"", "7", "(#5)", {0, 4, 8, 10}, {0, 4, 8, 10}},
        {"", "7", "-9", {0, 1, 4, 7, 10}, {0, 1, 4, 10}},
    };
    return kinds;
}

// The root must be 0 to 11, because it is compared with a reduced pitch class; another value finds
// nothing. The result may be empty.
std::vector<TVoicing> FindVoicings(int rootPitchClass, const TChordKind& kind) {
    std::vector<TVoicing> found;
    std::set<std::vector<int>> seen;
    const TSearch search{rootPitchClass, &kind, &found, &seen};
    for (int position = 1; position <= kLastPosition; ++position) {
        // A bass above the third string would leave fewer than the four sounding strings Evaluate
        // demands.
        for (int bassString = 0; bassString <= 2; ++bassString) {
            int frets[kStrings] = {-1, -1, -1, -1, -1, -1};
            Enumerate(search, frets, bassString, position, bassString);
        }
    }
    // Equal costs keep the search order, lower position first and then lower bass string, so the
    // library comes out the same on every run.
    std::stable_sort(found.begin(), found.end(),
                     [](const TVoicing& a, const TVoicing& b) { return a.cost < b.cost; });
    return found;
}

// The voicing needs at least one sounding string, or the search for the bass string has no end;
// results of FindVoicings meet this.
CGuitarChunkData MakeDiagram(const TVoicing& v, uint8_t root, const TChordKind& kind, bool primary) {
    CGuitarChunkData chord;
    chord.root = root;
    chord.SetTonality(kind.tonality);
    chord.SetExtension(kind.extension);
    chord.SetAugmentation(kind.augmentation);
    chord.frame = kFrame;
    chord.position = static_cast<uint8_t>(v.position);
    chord.SetPrimary(primary);
    int bassString = 0;
    while (v.frets[bassString] < 0) ++bassString;
    for (int s = 0; s < kStrings; ++s) {
        const int f = v.frets[s];
        if (f < 0) {
            // Strings below the bass carry no mark; a silent string inside the chord is crossed.
            chord.strings[s] = s < bassString ? 0 : CGuitarChunkData::kMuted;
        } else {
            // The fret at the position lands on row 1 and row 0 means open: at position 5, fret 7
            // goes to row 3.
            const int row = f == 0 ? 0 : f - v.position + 1;
            chord.strings[s] = static_cast<uint16_t>(CGuitarChunkData::kMarker | row);
        }
    }
    bool barre = false;
    // Only the barre flag matters here; the finger count is ignored.
    FingersNeeded(v.frets, barre);
    if (barre) {
        int lowest = 99;
        for (int f : v.frets) {
            if (f > 0) lowest = std::min(lowest, f);
        }
        int first = -1;
        int last = -1;
        for (int s = 0; s < kStrings; ++s) {
            if (v.frets[s] == lowest) {
                if (first < 0) first = s;
                last = s;
            }
        }
        const int row = lowest - v.position + 1;
        // The barre is added to the marker already set on its first string, together with its row
        // and last string. For 1 3 3 2 1 1 these are string 0, row 1 and string 5.
        chord.strings[first] |=
            static_cast<uint16_t>(CGuitarChunkData::kBarre | row << CGuitarChunkData::kBarreRowShift |
                                  last << CGuitarChunkData::kBarreEndShift);
    }
    return chord;
}

std::vector<CGuitarChunkData> BuildLibrary() {
    std::vector<CGuitarChunkData> library;
    const auto& kinds = ChordKinds();
    for (const TRoot& root : kRoots) {
        // Keeps the cheapest voicing per kind beyond the inner loop, so the other spelling reuses
        // it without a new search.
        std::vector<TVoicing> best(kinds.size());
        for (size_t k = 0; k < kinds.size(); ++k) {
            const std::vector<TVoicing> voicings = FindVoicings(root.pitchClass, kinds[k]);
            if (voicings.empty()) return {};
            // The list is sorted by cost, so the first match is the cheapest alternative far
            // enough away. Starting at begin() + 1 depends on the empty check above.
            const auto second = std::find_if(voicings.begin() + 1, voicings.end(), [&](const TVoicing& v) {
                return FarEnough(voicings.front(), v);
            });
            if (second == voicings.end()) return {};
            library.push_back(MakeDiagram(voicings.front(), root.code, kinds[k], true));
            library.push_back(MakeDiagram(*second, root.code, kinds[k], false));
            best[k] = voicings.front();
        }
        // Runs after all kinds of the root are stored, so the other spelling forms its own block.
        // With 19 kinds the library holds 12 * 19 * 2 + 6 * 19 = 570 diagrams.
        for (const TRoot& other : kOtherSpellings) {
            if (other.pitchClass != root.pitchClass) continue;
            for (size_t k = 0; k < kinds.size(); ++k)
                library.push_back(MakeDiagram(best[k], other.code, kinds[k], true));
        }
    }
    return library;
}

}  // namespace chordgen
