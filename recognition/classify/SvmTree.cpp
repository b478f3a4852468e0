/*
 * Names a text glyph by walking a fixed binary tree of two-class linear models; a separate range
 * test can then reject the name. Build joins the static tables with the trained models and returns
 * null when one model is missing or unusable, so in a finished tree each inner node has both
 * children. Evaluate follows a single path, each node deciding by the sign of its own model's
 * score, until a leaf writes the result. Nodes keep pointers into the model set, so the set must
 * outlive the tree and keep its entries.
 */
#include "recognition/classify/SvmTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Children are given by name; Build looks a name up among the inner nodes first, then among the
// leaves. At the root "66" the flag is false, so f = 0.5 leads to the second child "65" and f =
// -0.5 to "64", where a positive f would lead on to "sm".
struct TInnerNode {
    const char* name;
    const char* first;
    const char* second;
    bool firstWhenPositive;  // the first child takes f > 0, else f <= 0
};

struct TLeafNode {
    const char* name;
    const char* label;
    bool acceptWhenPositive;
};

// The tree: 66 inner nodes (no node 40) and 67 leaves; the root is "66".
const TInnerNode kInnerNodes[] = {
    {"01", "1", "_I", true},
    {"02", "_H", "n", false},
    {"03", "01", "l", true},
    {"04", "17", "h", true},
    {"05", "03", "i", true},
    {"06", "02", "u", true},
    {"07", "05", "j", true},
    {"08", "07", "t", true},
    {"09", "_B", "_R", true},
    {"10", "08", "se", true},
    {"11", "sh", "sn", true},
    {"12", "10", "_J", true},
    {"13", "_M", "w", false},
    {"14", "12", "ss", true},
    {"15", "_F", "p", false},
    {"16", "14", "sr", true},
    {"17", "b", "sf", true},
    {"18", "06", "09", true},
    {"19", "15", "r", true},
    {"20", "13", "18", false},
    {"21", "19", "_E", true},
    {"22", "16", "sj", true},
    {"23", "20", "_D", true},
    {"24", "22", "sl", true},
    {"25", "2", "z", true},
    {"26", "_Y", "v", false},
    {"27", "23", "6", false},
    {"28", "7", "_T", true},
    {"29", "21", "27", false},
    {"30", "28", "29", false},
    {"31", "11", "24", false},
    {"32", "f", "y", true},
    {"33", "04", "30", false},
    {"34", "32", "67", false},
    {"35", "8", "s", true},
    {"36", "_G", "_Q", true},
    {"37", "34", "k", true},
    {"38", "35", "5", false},
    {"39", "d", "q", true},
    {"41", "31", "37", true},
    {"42", "38", "41", false},
    {"43", "42", "g", true},
    {"44", "36", "o", false},
    {"45", "43", "c", true},
    {"46", "44", "45", false},
    {"47", "46", "m", true},
    {"48", "47", "9", true},
    {"49", "_K", "x", false},
    {"50", "48", "a", true},
    {"51", "50", "e", true},
    {"52", "51", "sa", true},
    {"53", "26", "52", false},
    {"54", "53", "_N", true},
    {"55", "3", "54", false},
    {"56", "49", "55", false},
    {"57", "56", "si", true},
    {"58", "39", "_A", true},
    {"59", "57", "58", true},
    {"60", "59", "sq", true},
    {"61", "25", "60", false},
    {"62", "61", "_L", true},
    {"63", "4", "62", false},
    {"64", "sm", "st", true},
    {"65", "63", "sd", true},
    {"66", "64", "65", false},
    {"67", "33", "gs", true},
};
// The flag sets which sign of f accepts the label: "n" accepts f = 0.2, while "o" answers "*o" for
// 0.2 and accepts 0 or less.
const TLeafNode kLeafNodes[] = {
    {"1", "1", true},
    {"2", "2", true},
    {"3", "3", true},
    {"4", "4", true},
    {"5", "5", true},
    {"6", "6", true},
    {"7", "7", true},
    {"8", "8", true},
    {"9", "9", true},
    {"_A", "_A", true},
    {"_B", "_B", true},
    {"_D", "_D", true},
    {"_E", "_E", true},
    {"_F", "_F", true},
    {"_G", "_G", true},
    {"_H", "_H", true},
    {"_I", "_I", true},
    {"_J", "_J", true},
    {"_K", "_K", true},
    {"_L", "_L", true},
    {"_M", "_M", true},
    {"_N", "_N", true},
    {"_Q", "_Q", true},
    {"_R", "_R", true},
    {"_T", "_T", true},
    {"_Y", "_Y", true},
    {"a", "a", true},
    {"b", "b", true},
    {"c", "c", true},
    {"d", "d", true},
    {"e", "e", true},
    {"f", "f", true},
    {"g", "g", true},
    {"h", "h", true},
    {"i", "i", true},
    {"j", "j", true},
    {"k", "k", true},
    {"l", "l", true},
    {"m", "m", true},
    {"n", "n", true},
    {"o", "o", false},
    {"p", "p", false},
    {"q", "q", false},
    {"r", "r", false},
    {"s", "s", false},
    {"t", "t", false},
    {"u", "u", false},
    {"v", "v", false},
    {"w", "w", false},
    {"x", "x", false},
    {"y", "y", false},
    {"z", "z", false},
    {"gs", "gs", false},
    {"sa", "sa", false},
    {"sd", "sd", false},
    {"se", "se", false},
    {"sf", "sf", false},
    {"sh", "sh", false},
    {"si", "si", false},
    {"sj", "sj", false},
    {"sl", "sl", false},
    {"sm", "sm", false},
    {"sn", "sn", false},
    {"sq", "sq", false},
    {"sr", "sr", false},
    {"ss", "ss", false},
    {"st", "st", false},
};

constexpr const char* kRoot = "66";
// Deeper than any path of the tree; guards a malformed table against endless recursion.
constexpr int kMaxDepth = 64;

const TInnerNode* FindInner(const std::string& name) {
    for (const TInnerNode& node : kInnerNodes)
        if (name == node.name) return &node;
    return nullptr;
}

const TLeafNode* FindLeaf(const std::string& name) {
    for (const TLeafNode& node : kLeafNodes)
        if (name == node.name) return &node;
    return nullptr;
}

// Holds a model to what the arithmetic relies on. The size test keeps Kernel inside
// supportVectors, the finite tests keep NaN out of f (a NaN would compare as not above 0 and pick
// label 1), and equal labels would leave Evaluate unable to tell the two branches apart. The
// counts are added in 64 bits so that two large values cannot overflow.
bool IsUsable(const TSvmModel& model) {
    const int32_t l = model.Count();
    auto finite = [](double v) { return std::isfinite(v); };
    return l > 0 && std::isfinite(model.rho) && std::all_of(model.coefficients.begin(), model.coefficients.end(), finite) &&
           std::all_of(model.supportVectors.begin(), model.supportVectors.end(), finite) && model.count0 >= 0 && model.count1 >= 0 && int64_t(model.count0) + model.count1 == l &&
           model.supportVectors.size() == size_t(l) * kGlyphFeatureCount && model.label0 != model.label1;
}

constexpr char kCapitals[] = "ABDEFGHIJKLMNQRTY";
constexpr char kPunctuation[] = "adefhijlmnqrst";

}  // namespace

std::unique_ptr<CSVM> CSVM::BuildTextTree(const TSvmModelSet& models) { return Build(kRoot, models, 0); }

// Builds the node and, by recursion, everything below it. One null child makes its parent null
// too, so a single bad model discards the whole tree; the unique_ptrs free whatever was already
// built.
std::unique_ptr<CSVM> CSVM::Build(const std::string& name, const TSvmModelSet& models, int depth) {
    if (depth > kMaxDepth) return nullptr;
    const auto model = models.find(name);
    if (model == models.end() || !IsUsable(model->second)) return nullptr;
    const TInnerNode* inner = FindInner(name);
    const TLeafNode* leaf = inner ? nullptr : FindLeaf(name);
    if (!inner && !leaf) return nullptr;
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<CSVM> node(new CSVM());
    node->m_name = name;
    node->m_model = &model->second;
    bool firstWhenPositive = false;
    if (inner) {
        node->m_first = Build(inner->first, models, depth + 1);
        node->m_second = Build(inner->second, models, depth + 1);
        if (!node->m_first || !node->m_second) return nullptr;
        node->m_firstString = inner->first;
        node->m_secondString = inner->second;
        firstWhenPositive = inner->firstWhenPositive;
    } else {
        node->m_firstString = leaf->label;
        // The bare "*" is the leaf's answer for the declining side; Evaluate recognizes it by its
        // first character and appends the label from the other string.
        node->m_secondString = "*";
        firstWhenPositive = leaf->acceptWhenPositive;
    }
    // Turns the flag into labels, so that Evaluate only has to compare Predict's answer with
    // m_firstLabel. With labels 1 and -1 and a false flag, m_firstLabel becomes -1, the label
    // Predict returns for f <= 0.
    node->m_firstLabel = firstWhenPositive ? model->second.label0 : model->second.label1;
    node->m_secondLabel = firstWhenPositive ? model->second.label1 : model->second.label0;
    node->m_kernel.assign(size_t(model->second.Count()), 0.0);
    return node;
}

double CSVM::Kernel(const double* values, int32_t j) const {
    const double* sv = m_model->supportVectors.data() + size_t(j) * kGlyphFeatureCount;
    double sum = 0.0;
    for (int32_t i = 0; i < kGlyphFeatureCount; ++i) sum += values[i] * sv[i];
    return sum;
}

// Needs kGlyphFeatureCount values. It writes into m_kernel, which Build sized to the model's
// count, and so cannot be const. With one vector of coefficient 1, a dot product of 2.5 and rho 2,
// f is 0.5.
double CSVM::Decide(const double* values) {
    double f = 0.0;
    for (int32_t j = 0; j < m_model->Count(); ++j) {
        m_kernel[size_t(j)] = Kernel(values, j);
        f += m_model->coefficients[size_t(j)] * m_kernel[size_t(j)];
    }
    return f - m_model->rho;
}

int32_t CSVM::Predict(const CVector& features) {
    // A short feature vector is padded with zeros, since Kernel reads the full feature count
    // without a check.
    for (int32_t i = 0; i < kGlyphFeatureCount; ++i) m_values[size_t(i)] = i < features.GetSize() ? features.GetAt(i) : 0.0;
    return Decide(m_values.data()) > 0 ? m_model->label0 : m_model->label1;
}

// Each node scores the features afresh with its own model, so the cost is one Decide for each node
// on the path. Only a leaf assigns the result; inner nodes pass the string down.
void CSVM::Evaluate(std::string& result, const CVector& features) {
    const bool first = Predict(features) == m_firstLabel;
    CSVM* child = first ? m_first.get() : m_second.get();
    if (child) {
        child->Evaluate(result, features);
        return;
    }
    const std::string& chosen = first ? m_firstString : m_secondString;
    const std::string& other = first ? m_secondString : m_firstString;
    result = !chosen.empty() && chosen[0] == '*' ? "*" + other : chosen;
}

void ClassifyFeatures(CSVM& root, std::string& result, const CVector& features) {
    root.Evaluate(result, features);
    // Only an accepted "gs" is changed: a plain "g" is too short, and a declined "*gs" begins with
    // the star and stays as it is.
    if (result.size() > 1 && (result[0] == 'g' || result[0] == 'G')) result = "\xDF";
}

int32_t FeatureBound(int32_t feature) {
    if (feature == 0) return 99;
    if (feature <= 2) return 64;
    if (feature <= 4) return 91;
    // Features 5 to 68 run in groups of four, two bounded by 64 and then two by 91: 5 and 6 give
    // 64, 7 and 8 give 91, and 9 starts again with 64.
    if (feature <= 68) return (feature - 5) % 4 < 2 ? 64 : 91;
    if (feature <= 116) return 100;
    if (feature <= 118) return 2048;
    return 64;
}

int32_t TextClassOf(char first, char second) {
    if (first == 0) {
        if (second >= '1' && second <= '9') return second - '1';
        if (second >= 'a' && second <= 'z') return 9 + (second - 'a');
        return -1;
    }
    const char* set = first == '_' ? kCapitals : first == 's' ? kPunctuation : nullptr;
    // strchr also finds the terminating zero, so a zero second character has to be turned away
    // here: ('_', 0) would otherwise give 35 + 17 = 52, the class of ('s', 'a').
    if (!set || second == 0) return -1;
    const char* at = std::strchr(set, second);
    if (!at) return -1;
    return (first == '_' ? 35 : 52) + int32_t(at - set);
}

bool RejectByProfile(const TClassRanges& ranges, const CVector& features, char first, char second) {
    if (first == 'g') return false;
    const int32_t k = TextClassOf(first, second);
    // Both rows of the class must be present, 2k + 2 rows in all; a table too short for the class
    // rejects nothing.
    if (k < 0 || ranges.rows.size() < size_t(2 * k + 2) * kGlyphFeatureCount) return false;
    const int32_t* lo = ranges.rows.data() + size_t(2 * k) * kGlyphFeatureCount;
    const int32_t* hi = lo + kGlyphFeatureCount;
    double sum = 0.0;
    for (int32_t i = 0; i < kGlyphFeatureCount && i < features.GetSize(); ++i) {
        const double x = features.GetAt(i);
        // At most one of the two terms is above 0 when lo <= hi. For a range of 10 to 30, a bound
        // of 64 and x = 40, the excess is 10 and the divisor 64 - 20 = 44, which adds about 0.227.
        const double excess = std::max(0.0, x - hi[i]) + std::max(0.0, lo[i] - x);
        const double divisor = double(FeatureBound(i)) - (double(hi[i]) - lo[i]);
        // A class range as wide as the bound leaves no room to measure an excess by.
        if (excess > 0 && divisor > 0) sum += excess / divisor;
    }
    // The mean is taken over the full feature count even when fewer were compared. With 183
    // features the sum must reach about 0.183, so the 0.227 of the example above is enough on its
    // own to reject.
    return sum / kGlyphFeatureCount >= 0.001;
}
