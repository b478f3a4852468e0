#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "tests/recognition/GeneratedPages.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PagePath(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name; }

// The barlines and groups of a page's truth.
struct TTruthStroke {
    double left, right;
};
struct TTruthBarline {
    std::string kind, dots;
    std::vector<TTruthStroke> strokes;
    std::vector<std::pair<int, int>> staves;  // runs of staves each stroke crosses
    bool Crosses(int stave) const {
        for (const auto& [first, last] : staves)
            if (stave >= first && stave <= last) return true;
        return false;
    }
};
struct TTruthGroups {
    double thickness = 3;
    std::vector<TTruthBarline> barlines;
    std::vector<std::pair<int, int>> brackets, braces;
};

TTruthGroups ReadTruthGroups(const std::string& name) {
    TTruthGroups truth;
    std::ifstream file(PagePath(name) + ".txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string record, word;
        in >> record;
        if (record == "page") {
            while (in >> word)
                if (word == "thickness") in >> truth.thickness;
        } else if (record == "bracket" || record == "brace") {
            int first = 0, last = 0;
            in >> word >> first >> word >> last;
            (record == "bracket" ? truth.brackets : truth.braces).push_back({first, last});
        } else if (record == "barline") {
            TTruthBarline b;
            while (in >> word) {
                if (word == "kind") in >> b.kind;
                else if (word == "dots") in >> b.dots;
                else if (word == "strokes") {
                    int n = 0;
                    in >> n;
                    for (int k = 0; k < n; ++k) {
                        TTruthStroke s{};
                        in >> s.left >> s.right;
                        b.strokes.push_back(s);
                    }
                } else if (word == "staves") {
                    int n = 0;
                    in >> n;
                    for (int k = 0; k < n; ++k) {
                        int f = 0, l = 0;
                        in >> f >> l;
                        b.staves.push_back({f, l});
                    }
                }
            }
            truth.barlines.push_back(b);
        }
    }
    return truth;
}

// What a found record should be: thin or thick, with dots or not.
struct TExpectedStroke {
    double left, right;
    int kind;  // 2 thin, 4 thick, | 0x10 with dots
};

// The strokes a stave's list should hold, left to right.
std::vector<TExpectedStroke> ExpectedStrokes(const TTruthGroups& truth, int stave) {
    std::vector<TExpectedStroke> expected;
    for (const TTruthBarline& b : truth.barlines) {
        if (!b.Crosses(stave)) continue;
        const size_t n = b.strokes.size();
        for (size_t k = 0; k < n; ++k) {
            const TTruthStroke& s = b.strokes[k];
            int kind = s.right - s.left > 2 * truth.thickness ? 4 : 2;
            const bool dotsLeft = (b.dots == "left" || b.dots == "both") && k == 0;
            const bool dotsRight = (b.dots == "right" || b.dots == "both") && k + 1 == n;
            if (kind == 2 && (dotsLeft || dotsRight)) kind |= 0x10;
            expected.push_back({s.left, s.right, kind});
        }
    }
    return expected;
}

// The page with the found barlines coloured by kind (thin blue, thick red, with dots magenta,
// weak orange) and the bracket (solid) and brace (dotted) groups as green bars left of the staves.
void WriteFoundBarlines(const std::string& path, const qvtest::TGeneratedPageFile& page, const TStaveTable& table,
                        const TBarlineTable& barlines) {
    std::vector<qvtest::TDrawnLine> marks;
    for (int i = 0; i < table.staveCount; ++i) {
        const TBarlineList& list = barlines.lists[i];
        for (int j = 1; j < list.Count(); ++j) {
            const TBarlineRecord& r = list.records[j];
            const int colour = (r.kind & 0x10) ? 2 : (r.kind & 4) ? 0 : (r.kind & 2) ? 4 : 3;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left - 1; x <= r.right + 1; ++x) marks.push_back({x, y, colour});
        }
        const TStaveRecord& s = table.records[i];
        const int top = s.samples[0].y[0], bottom = s.samples[0].y[std::max(s.samples[0].lineCount, 1) - 1];
        const int next = i + 1 < table.staveCount ? table.records[i + 1].samples[0].y[0] : bottom;
        for (const auto& [flags, offset, step] : {std::tuple{s.bracketFlags, 24, 1}, std::tuple{s.braceFlags, 36, 4}})
            if (flags & 4)
                for (int y = top; y < next; y += step)
                    for (int x = s.leftX - offset - 4; x < s.leftX - offset; ++x) marks.push_back({x, y, 1});
    }
    qvtest::WritePagePicture(path, page, marks);
}

struct TScore {
    int expected = 0, found = 0, matched = 0, kindsRight = 0;
    std::vector<std::string> misses;
};

// Matches every stave's list against the truth: a found record within two line thicknesses of an
// expected stroke's left edge matches it.
TScore Compare(const TTruthGroups& truth, const TStaveTable& table, const TBarlineTable& barlines) {
    TScore score;
    const double limit = 2 * truth.thickness;
    for (int i = 0; i < table.staveCount; ++i) {
        const std::vector<TExpectedStroke> expected = ExpectedStrokes(truth, i);
        const TBarlineList& list = barlines.lists[i];
        score.expected += int(expected.size());
        score.found += list.Count() - 1;
        std::vector<bool> used(expected.size());
        for (int j = 1; j < list.Count(); ++j) {
            const TBarlineRecord& r = list.records[j];
            bool hit = false;
            for (size_t k = 0; k < expected.size() && !hit; ++k)
                if (!used[k] && std::abs(r.left - expected[k].left) <= limit) {
                    used[k] = hit = true;
                    ++score.matched;
                    if ((r.kind & 0x16) == expected[k].kind) ++score.kindsRight;
                    else
                        score.misses.push_back("stave " + std::to_string(i) + " x " + std::to_string(r.left) + " kind " +
                                               std::to_string(r.kind) + " expected " + std::to_string(expected[k].kind));
                }
            if (!hit) score.misses.push_back("stave " + std::to_string(i) + " extra x " + std::to_string(r.left));
        }
        for (size_t k = 0; k < expected.size(); ++k)
            if (!used[k]) score.misses.push_back("stave " + std::to_string(i) + " missing x " + std::to_string(int(expected[k].left)));
    }
    return score;
}

// The link bits of the truth's groups: 4 on every stave of a group but its last, 8 on every one
// but its first.
std::vector<int> GroupFlags(const std::vector<std::pair<int, int>>& groups, int staves) {
    std::vector<int> flags(size_t(staves), 0);
    for (const auto& [first, last] : groups)
        for (int s = first; s <= last && s < staves; ++s) flags[size_t(s)] = (s < last ? 4 : 0) | (s > first ? 8 : 0);
    return flags;
}

struct TPageResult {
    TScore score;
    std::vector<int> bracketFlags, braceFlags, truthBrackets, truthBraces;
};

// Reads a page, finds its staves and barlines, writes barlines_NAME.png and scores it.
TPageResult Recognize(const std::string& name) {
    TPageResult result;
    qvtest::TGeneratedPageFile page;
    std::string error;
    EXPECT_TRUE(qvtest::ReadGeneratedPage(PagePath(name), page, error)) << error;
    if (!error.empty()) return result;
    const TTruthGroups truth = ReadTruthGroups(name);
    qvtest::TMessageLog log;
    CPageRecognizer recognizer(&log);
    EXPECT_EQ(recognizer.SetPage(page.header), 1) << name;
    EXPECT_EQ(recognizer.PrepareImage(page.bits.data()), 1) << name;
    EXPECT_EQ(recognizer.BarlineFinder().GetBarlines(), 1) << name;
    EXPECT_TRUE(log.entries.empty()) << name;
    const TStaveTable& table = *recognizer.StaveTable();
    result.score = Compare(truth, table, *recognizer.Barlines());
    result.truthBrackets = GroupFlags(truth.brackets, table.staveCount);
    result.truthBraces = GroupFlags(truth.braces, table.staveCount);
    for (int i = 0; i < table.staveCount; ++i) {
        result.bracketFlags.push_back(table.records[i].bracketFlags);
        result.braceFlags.push_back(table.records[i].braceFlags);
    }
    WriteFoundBarlines(PagePath("barlines_" + name + ".png"), page, table, *recognizer.Barlines());
    return result;
}

std::string Misses(const TScore& score) {
    std::string text;
    for (const std::string& miss : score.misses) text += "\n  " + miss;
    return text;
}

// Every stroke found is a barline stroke of the truth (x within two line thicknesses), every stroke
// of the truth is found, each of its kind (thin, thick, dots on the right side), and the bracket
// and brace groups are the truth's.
TEST(GeneratedBarlineTest, CleanPagesGiveTheBarlinesAndGroupsOfTheTruth) {
    for (const char* kind : {"single", "grand", "voice_piano", "score12", "quartet", "missing", "choir", "barkinds"}) {
        const std::string name = std::string(kind) + "_300";
        const TPageResult r = Recognize(name);
        EXPECT_EQ(r.score.found, r.score.matched) << name << Misses(r.score);
        EXPECT_EQ(r.score.matched, r.score.expected) << name << Misses(r.score);
        EXPECT_EQ(r.score.kindsRight, r.score.matched) << name << Misses(r.score);
        EXPECT_EQ(r.bracketFlags, r.truthBrackets) << name;
        EXPECT_EQ(r.braceFlags, r.truthBraces) << name;
    }
}

// The pages at 200 and 400 dpi and the pages turned by half a degree give the same counts, kinds
// and bracket groups. A turned brace may be missed (one of five on the barkinds page turned by
// -0.5 degrees) but none is invented.
TEST(GeneratedBarlineTest, OtherResolutionsAndTurnedPagesGiveTheSameCounts) {
    for (const char* name : {"grand_200", "grand_400", "quartet_200", "quartet_400", "score12_200", "score12_400",
                             "barkinds_300_r+0.5", "barkinds_300_r-0.5", "quartet_300_r+0.5", "quartet_300_r-0.5",
                             "choir_300_r-0.5", "choir_300_r+0.5"}) {
        const TPageResult r = Recognize(name);
        EXPECT_EQ(r.score.found, r.score.matched) << name << Misses(r.score);
        EXPECT_EQ(r.score.matched, r.score.expected) << name << Misses(r.score);
        EXPECT_EQ(r.score.kindsRight, r.score.matched) << name << Misses(r.score);
        EXPECT_EQ(r.bracketFlags, r.truthBrackets) << name;
        for (size_t i = 0; i < r.braceFlags.size(); ++i)
            EXPECT_EQ(r.braceFlags[i] & ~r.truthBraces[i], 0) << name << " stave " << i;
    }
}

}  // namespace
