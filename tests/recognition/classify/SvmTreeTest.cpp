/*
 * Checks the glyph decision tree that CSVM::BuildTextTree makes from a set of named models, and
 * the test of a glyph's features against per-class ranges. The tree tests use models that look at
 * one feature each, so a hand-made feature vector decides the branch at every node. AllNodeNames
 * supplies the names, TSteeredTree turns them into models and a tree, and SteerTo searches for the
 * signs that bring Evaluate to a chosen leaf; the test then sets that leaf's own feature to make
 * it accept or reject. The profile tests need no tree and fill the class rows by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "recognition/classify/SvmTree.h"

namespace {

// Every node gets a model that looks at one feature of its own: f = x[feature] - 0, so a glyph is
// steered by the sign of that feature. Labels 7 and 3 keep the model labels apart from the signs.
struct TSteeredTree {
    // The models are kept after the build so that a test can alter them and call BuildTextTree
    // again. Altering them does not change root, which was built in the constructor.
    TSvmModelSet models;
    std::map<std::string, int> featureOf;
    std::unique_ptr<CSVM> root;

    explicit TSteeredTree(const std::vector<std::string>& names) {
        // Features are handed out in the order of the names, so there must be no more names than
        // kGlyphFeatureCount. The 133 names of AllNodeNames fit: "01" gets feature 0, "66" gets 64
        // because 40 is skipped, and "gs" gets 132.
        int next = 0;
        for (const std::string& name : names) {
            TSvmModel model;
            model.label0 = 7;
            model.label1 = 3;
            model.count0 = 1;
            model.supportVectors.assign(kGlyphFeatureCount, 0.0);
            // A single 1.0 in the only support vector, with coefficient 1, makes the decision
            // value equal to x[feature]. Above zero the model answers label0, 7; at zero or below
            // it answers label1, 3.
            model.supportVectors[size_t(next)] = 1.0;
            model.coefficients = {1.0};
            featureOf[name] = next++;
            models[name] = model;
        }
        root = CSVM::BuildTextTree(models);
    }
};

// The names of every node reachable from the root, as a tree with every model present would have.
std::vector<std::string> AllNodeNames() {
    std::vector<std::string> names;
    // The numbers name the 66 inner nodes, all later names the 67 leaves. The leading zero keeps
    // "01" to "09" apart from the leaves "1" to "9", which would otherwise share their keys in the
    // model set.
    for (int i = 1; i <= 67; ++i)
        if (i != 40) names.push_back((i < 10 ? "0" : "") + std::to_string(i));
    for (char c = '1'; c <= '9'; ++c) names.push_back(std::string(1, c));
    for (char c : std::string("ABDEFGHIJKLMNQRTY")) names.push_back(std::string("_") + c);
    for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string(1, c));
    for (char c : std::string("adefhijlmnqrst")) names.push_back(std::string("s") + c);
    names.push_back("gs");
    return names;
}

// Walks the tree depth first, with depth counted in edges from the starting node. Both results are
// added to, not reset, so the caller starts with an empty map and a zero count. Inner nodes must
// have both children, since neither pointer is checked.
void Collect(const CSVM* node, int depth, std::map<std::string, int>& leaves, int& inner) {
    if (node->IsLeaf()) {
        leaves[node->GetName()] = depth;
        return;
    }
    ++inner;
    Collect(node->GetFirstChild(), depth + 1, leaves, inner);
    Collect(node->GetSecondChild(), depth + 1, leaves, inner);
}

// Depth-first search that uses path as its stack: a node is pushed on entry and popped again if
// the leaf is not below it. On success path runs from the start node to the leaf, both included;
// on failure it is as it was before the call.
bool PathTo(const CSVM* node, const std::string& leaf, std::vector<const CSVM*>& path) {
    path.push_back(node);
    if (node->GetName() == leaf && node->IsLeaf()) return true;
    if (!node->IsLeaf() && (PathTo(node->GetFirstChild(), leaf, path) || PathTo(node->GetSecondChild(), leaf, path)))
        return true;
    path.pop_back();
    return false;
}

std::set<std::string> LeavesUnder(const CSVM* node) {
    std::map<std::string, int> leaves;
    int inner = 0;
    Collect(node, 0, leaves, inner);
    std::set<std::string> names;
    for (const auto& [name, depth] : leaves) names.insert(name);
    return names;
}

// Evaluate marks a rejection with a star before the leaf's name. Without the star the label tells
// which leaf was reached, whatever that leaf answered.
std::string Strip(std::string label) { return !label.empty() && label[0] == '*' ? label.substr(1) : label; }

// Features that lead the tree to the leaf, found node by node: each inner node's feature takes the
// sign that keeps the answer inside the wanted child's leaves. The leaf's own feature is left 0.
CVector SteerTo(TSteeredTree& tree, const std::string& leaf) {
    std::vector<const CSVM*> path;
    EXPECT_TRUE(PathTo(tree.root.get(), leaf, path)) << leaf;
    CVector features(kGlyphFeatureCount);
    // Works from the root down, so the nodes above path[i] already lead to it when its own sign is
    // tried. For "st" the path is 66, 64, st: +1 at node 66 leads away from 64, so -1 stays, and
    // +1 at node 64 leads to its first child, so -1 stays there too. An unfound leaf leaves path
    // empty and the loop does not run.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const std::set<std::string> wanted = LeavesUnder(path[i + 1]);
        const int feature = tree.featureOf[path[i]->GetName()];
        for (double sign : {1.0, -1.0}) {
            features.SetAt(feature, sign);
            std::string result;
            tree.root->Evaluate(result, features);
            if (wanted.count(Strip(result))) break;
        }
    }
    return features;
}

TEST(SvmTreeTest, TheTreeHas66InnerNodesAnd67LeavesAtTheirDepths) {
    TSteeredTree tree(AllNodeNames());
    ASSERT_TRUE(tree.root);
    EXPECT_EQ(tree.root->GetName(), "66");
    std::map<std::string, int> leaves;
    int inner = 0;
    Collect(tree.root.get(), 0, leaves, inner);
    // With two children at every inner node there is one leaf more than inner nodes, so 66 goes
    // with 67. The count also guards the map compared below, where a leaf occurring twice would
    // overwrite its first entry and go unseen.
    EXPECT_EQ(inner, 66);
    const std::map<std::string, int> depths = {
        {"1", 34},
        {"2", 6},
        {"3", 10},
        {"4", 3},
        {"5", 22},
        {"6", 29},
        {"7", 28},
        {"8", 23},
        {"9", 16},
        {"_A", 8},
        {"_B", 33},
        {"_D", 30},
        {"_E", 29},
        {"_F", 31},
        {"_G", 20},
        {"_H", 34},
        {"_I", 34},
        {"_J", 28},
        {"_K", 10},
        {"_L", 4},
        {"_M", 32},
        {"_N", 11},
        {"_Q", 20},
        {"_R", 33},
        {"_T", 28},
        {"_Y", 13},
        {"a", 15},
        {"b", 28},
        {"c", 19},
        {"d", 9},
        {"e", 14},
        {"f", 25},
        {"g", 20},
        {"h", 27},
        {"i", 32},
        {"j", 31},
        {"k", 23},
        {"l", 33},
        {"m", 17},
        {"n", 34},
        {"o", 19},
        {"p", 31},
        {"q", 9},
        {"r", 30},
        {"s", 23},
        {"t", 30},
        {"u", 33},
        {"v", 13},
        {"w", 32},
        {"x", 10},
        {"y", 25},
        {"z", 6},
        {"gs", 25},
        {"sa", 13},
        {"sd", 2},
        {"se", 29},
        {"sf", 28},
        {"sh", 24},
        {"si", 8},
        {"sj", 25},
        {"sl", 24},
        {"sm", 2},
        {"sn", 24},
        {"sq", 6},
        {"sr", 26},
        {"ss", 27},
        {"st", 2},
    };
    EXPECT_EQ(leaves, depths);
}

TEST(SvmTreeTest, EachLeafAcceptsOrRejectsItsLabel) {
    TSteeredTree tree(AllNodeNames());
    ASSERT_TRUE(tree.root);
    // The zero cases pin down which side the boundary belongs to: "a" accepts only above 0 and so
    // rejects 0, while "o" accepts 0 and everything below that is tried here.
    const struct {
        std::string leaf;
        double leafFeature;
        std::string result;
    } cases[] = {
        {"a", 1, "a"},      {"a", -1, "*a"},    {"a", 0, "*a"},   {"o", -1, "o"},    {"o", 1, "*o"},
        {"o", 0, "o"},      {"_A", 1, "_A"},    {"_A", 0, "*_A"}, {"sd", 0, "sd"},   {"sd", 0.5, "*sd"},
        {"1", 1, "1"},      {"_Y", 2, "_Y"},    {"gs", -3, "gs"}, {"gs", 3, "*gs"},  {"st", 0, "st"},
    };
    for (const auto& c : cases) {
        CVector features = SteerTo(tree, c.leaf);
        // Only the leaf's own feature changes, so the path found by SteerTo still holds and the
        // value decides nothing but acceptance.
        features.SetAt(tree.featureOf[c.leaf], c.leafFeature);
        std::string result;
        tree.root->Evaluate(result, features);
        EXPECT_EQ(result, c.result) << c.leaf << " " << c.leafFeature;
    }
}

// Searches the node itself first, then its first and second subtree. The null check ends the
// descent below the leaves, and a name that is nowhere in the tree gives null.
const CSVM* FindNode(const CSVM* node, const std::string& name) {
    if (!node || node->GetName() == name) return node;
    const CSVM* found = FindNode(node->GetFirstChild(), name);
    return found ? found : FindNode(node->GetSecondChild(), name);
}

TEST(SvmTreeTest, NodesTellWhichSignTakesTheirFirstChild) {
    TSteeredTree tree(AllNodeNames());
    ASSERT_TRUE(tree.root);
    // For a leaf the flag tells the accepting sign instead of a child: "a" is true and accepts at
    // 1, "o" is false and accepts at -1, as in the test of the leaves above.
    const struct {
        const char* name;
        bool firstWhenPositive;
    } cases[] = {{"66", false}, {"64", true}, {"01", true}, {"02", false}, {"a", true}, {"n", true}, {"o", false}, {"gs", false}};
    for (const auto& c : cases) {
        const CSVM* node = FindNode(tree.root.get(), c.name);
        ASSERT_TRUE(node) << c.name;
        EXPECT_EQ(node->IsFirstWhenPositive(), c.firstWhenPositive) << c.name;
    }
}

TEST(SvmTreeTest, ADecisionOfZeroAtTheRootSelectsNode64) {
    TSteeredTree tree(AllNodeNames());
    ASSERT_TRUE(tree.root);
    EXPECT_EQ(tree.root->GetFirstChild()->GetName(), "64");
    // All features 0: f = 0 everywhere, label 1 at every node: 66 -> 64 -> its second child "st",
    // which accepts when f <= 0.
    std::string result;
    tree.root->Evaluate(result, CVector(kGlyphFeatureCount));
    EXPECT_EQ(result, "st");
    // Predict gives the root model's own label, not a leaf. Zero does not count as positive, so
    // the answer is label1.
    EXPECT_EQ(tree.root->Predict(CVector(kGlyphFeatureCount)), 3);
}

TEST(SvmTreeTest, ClassifyTurnsAnAcceptedSharpSIntoItsCharacter) {
    TSteeredTree tree(AllNodeNames());
    ASSERT_TRUE(tree.root);
    CVector features = SteerTo(tree, "gs");
    std::string result;
    features.SetAt(tree.featureOf["gs"], -1);
    ClassifyFeatures(*tree.root, result, features);
    EXPECT_EQ(result, "\xDF");
    // The same steered features serve again with the other sign at the leaf. A rejected "gs" keeps
    // its starred name and is not turned into the character.
    features.SetAt(tree.featureOf["gs"], 1);
    ClassifyFeatures(*tree.root, result, features);
    EXPECT_EQ(result, "*gs");
    features = SteerTo(tree, "g");
    features.SetAt(tree.featureOf["g"], 1);
    ClassifyFeatures(*tree.root, result, features);
    EXPECT_EQ(result, "g");
}

TEST(SvmTreeTest, ManySupportVectorsAddTheirWeightedKernels) {
    TSteeredTree tree(AllNodeNames());
    TSvmModel& root = tree.models["66"];
    // f = 2 (x . e0) - 3 (x . e0) - rho = -x0 - 0.5
    root.supportVectors.assign(2 * size_t(kGlyphFeatureCount), 0.0);
    root.supportVectors[0] = 1.0;
    root.supportVectors[size_t(kGlyphFeatureCount)] = 1.0;
    // One coefficient per support vector is needed, and count0 + count1 must equal their number,
    // here 2. Both vectors pick feature 0, so the two kernels cancel to 2 - 3 = -1 times x0.
    root.coefficients = {2.0, -3.0};
    root.count0 = root.count1 = 1;
    root.rho = 0.5;
    tree.featureOf["66"] = 0;
    // tree.root still comes from the unaltered models, so the changed root model needs a tree of
    // its own.
    auto built = CSVM::BuildTextTree(tree.models);
    ASSERT_TRUE(built);
    // -0.25 gives f = 0.25 - 0.5 = -0.25 and so label 3; -1 gives f = 1 - 0.5 = 0.5 and so label
    // 7.
    const double x0[] = {-0.25, -1.0};
    const int32_t labels[] = {3, 7};
    for (int i = 0; i < 2; ++i) {
        CVector features(kGlyphFeatureCount);
        features.SetAt(0, x0[i]);
        EXPECT_EQ(built->Predict(features), labels[i]) << x0[i];
        std::vector<double> values(kGlyphFeatureCount, 0.0);
        values[0] = x0[i];
        EXPECT_DOUBLE_EQ(built->Kernel(values.data(), 1), x0[i]);
        EXPECT_DOUBLE_EQ(built->Decide(values.data()), -x0[i] - 0.5);
    }
}

TEST(SvmTreeTest, AMissingOrMalformedModelBuildsNoTree) {
    // Each entry spoils one model in one way: absent, counts that disagree with the vectors, a
    // vector cut short, a number that is not finite, two equal labels, or no coefficients. A
    // single bad model anywhere must make the whole build return null.
    const std::vector<std::function<void(TSvmModelSet&)>> damage = {
        [](TSvmModelSet& m) { m.erase("sd"); },
        [](TSvmModelSet& m) { m.erase("gs"); },
        [](TSvmModelSet& m) { m["a"].count0 = 2; },
        [](TSvmModelSet& m) { m["01"].supportVectors.pop_back(); },
        [](TSvmModelSet& m) { m["66"].rho = std::numeric_limits<double>::quiet_NaN(); },
        [](TSvmModelSet& m) { m["z"].supportVectors[5] = std::numeric_limits<double>::infinity(); },
        [](TSvmModelSet& m) { m["_A"].label1 = m["_A"].label0; },
        [](TSvmModelSet& m) { m["st"].coefficients.clear(); },
    };
    for (size_t i = 0; i < damage.size(); ++i) {
        // A new set for each case keeps one damage from hiding the effect of the next.
        TSteeredTree tree(AllNodeNames());
        damage[i](tree.models);
        EXPECT_FALSE(CSVM::BuildTextTree(tree.models)) << i;
    }
}

TEST(RejectByProfileTest, LabelsMapToTheirClassRows) {
    // Digits 1 to 9 take rows 0 to 8, a to z rows 9 to 34, the "_" capitals rows 35 to 51 and the
    // "s" pairs rows 52 to 65, in the order of AllNodeNames. A first character of 0 means no
    // prefix. Pairs that are not in those lists, such as "_C" and "sb", give -1.
    const struct {
        char first, second;
        int32_t k;
    } cases[] = {{0, '1', 0},  {0, '9', 8},   {0, 'a', 9},   {0, 'z', 34},  {'_', 'A', 35}, {'_', 'Y', 51},
                 {'s', 'a', 52}, {'s', 'd', 53}, {'s', 't', 65}, {'_', 'C', -1}, {'s', 'b', -1}, {0, '0', -1},
                 {'x', 'a', -1}, {'_', 0, -1}};
    for (const auto& c : cases) EXPECT_EQ(TextClassOf(c.first, c.second), c.k) << int(c.first) << c.second;
}

TEST(RejectByProfileTest, ExcessesOutsideTheClassRangeAddUpAgainstTheThreshold) {
    TClassRanges ranges;
    ranges.rows.assign(size_t(2 * kTextClassCount) * kGlyphFeatureCount, 0);
    // Class "sd" (53): every feature between 10 and 20, feature 117 (bound 2048) between 0 and 2048.
    int32_t* lo = ranges.rows.data() + size_t(2 * 53) * kGlyphFeatureCount;
    int32_t* hi = lo + kGlyphFeatureCount;
    for (int i = 0; i < kGlyphFeatureCount; ++i) {
        lo[i] = 10;
        hi[i] = 20;
    }
    lo[117] = 0;
    hi[117] = 2048;
    const struct {
        const char* name;
        std::vector<std::pair<int, double>> features;
        bool rejected;
    } cases[] = {
        {"on the minimum and maximum", {}, false},
        {"feature 117 far out but its range is the whole bound", {{117, 5000}}, false},
        // Feature 69 (bound 100, divisor 90): 16.5 over adds 0.1833, past the threshold of 0.183.
        {"one feature just past the threshold", {{69, 20 + 16.5}}, true},
        {"one feature just below it", {{69, 20 + 16.4}}, false},
        {"many small excesses", {{1, 0}, {2, 0}, {5, 0}, {6, 0}, {7, 30}, {8, 30}, {69, 30}, {70, 0}}, true},
    };
    for (const auto& c : cases) {
        CVector features(kGlyphFeatureCount);
        // Even features sit on their maximum and odd ones on their minimum, so the case without
        // changes shows that both ends belong to the range.
        for (int i = 0; i < kGlyphFeatureCount; ++i) features.SetAt(i, i % 2 ? 10 : 20);
        features.SetAt(117, 0);
        for (const auto& [i, v] : c.features) features.SetAt(i, v);
        EXPECT_EQ(RejectByProfile(ranges, features, 's', 'd'), c.rejected) << c.name;
        EXPECT_FALSE(RejectByProfile(ranges, features, 'g', 's')) << c.name;
    }
    // A class without ranges (all 0) rejects almost anything; g never is.
    CVector far(kGlyphFeatureCount);
    // Against ranges of 0 to 0 a value of 50 is far outside: feature 0 alone, with bound 99,
    // exceeds by about half its bound, well over the threshold of 0.183.
    for (int i = 0; i < kGlyphFeatureCount; ++i) far.SetAt(i, 50);
    EXPECT_TRUE(RejectByProfile(ranges, far, 0, 'g'));
    EXPECT_FALSE(RejectByProfile(ranges, far, 'g', 0));
    // With no rows at all there is nothing to compare with, and the glyph is kept.
    EXPECT_FALSE(RejectByProfile(TClassRanges(), far, 0, 'a'));
}

TEST(RejectByProfileTest, BoundsFollowTheFeatureGroups) {
    // From feature 1 to 68 the samples fit a cycle of four, 64, 64, 91, 91: (65 - 1) % 4 = 0 gives
    // 64 and (68 - 1) % 4 = 3 gives 91. The other samples lie at the edges of the groups that
    // follow, where an index off by one would show.
    const struct {
        int32_t feature, bound;
    } cases[] = {{0, 99},  {1, 64},   {2, 64},    {3, 91},    {4, 91},  {5, 64},  {6, 64}, {7, 91},
                 {8, 91},  {68, 91},  {65, 64},   {69, 100},  {116, 100}, {117, 2048}, {118, 2048}, {119, 64}, {182, 64}};
    for (const auto& c : cases) EXPECT_EQ(FeatureBound(c.feature), c.bound) << c.feature;
}

}  // namespace
