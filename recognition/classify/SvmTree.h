#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recognition/classify/FeatureExtractor.h"
#include "recognition/classify/Vector.h"

// One two-class linear model over the glyph features: f = sum_j coefficient_j (x . sv_j) - rho;
// f > 0 predicts label 0, otherwise label 1. Trained models hold one folded weight vector with
// coefficient 1.
struct TSvmModel {
    int32_t label0 = 1;
    int32_t label1 = -1;
    int32_t count0 = 0;
    int32_t count1 = 0;
    std::vector<double> supportVectors;  // l x kGlyphFeatureCount, those of label 0 first
    std::vector<double> coefficients;    // l
    double rho = 0.0;
    int32_t Count() const { return int32_t(coefficients.size()); }
};

// The models of the text tree by node name ("66", "01", "a", "_A", "sd", "gs", ...).
using TSvmModelSet = std::map<std::string, TSvmModel>;

// A node of the text classifier tree. An inner node sends a glyph to one of its two children; a
// leaf confirms its class or marks it rejected. Each node owns its children and its kernel buffer,
// so one tree evaluates one glyph at a time; models are shared read-only.
class CSVM {
public:
    // Builds the whole tree below the root node "66"; null when a model is missing or malformed.
    static std::unique_ptr<CSVM> BuildTextTree(const TSvmModelSet& models);

    virtual ~CSVM() = default;

    // Walks from this node to a leaf: its label when the leaf accepts, else "*" and its label.
    void Evaluate(std::string& result, const CVector& features);
    int32_t Predict(const CVector& features);
    double Decide(const double* values);
    double Kernel(const double* values, int32_t j) const;

    const std::string& GetName() const { return m_name; }
    const CSVM* GetFirstChild() const { return m_first.get(); }
    const CSVM* GetSecondChild() const { return m_second.get(); }
    bool IsLeaf() const { return !m_first; }
    // True when f > 0 sends a glyph to the first child (at a leaf: accepts it).
    bool IsFirstWhenPositive() const { return m_model && m_firstLabel == m_model->label0; }

private:
    CSVM() = default;
    static std::unique_ptr<CSVM> Build(const std::string& name, const TSvmModelSet& models, int depth);

    std::unique_ptr<CSVM> m_first;
    std::unique_ptr<CSVM> m_second;
    std::string m_firstString;
    std::string m_secondString;
    int32_t m_firstLabel = 0;
    int32_t m_secondLabel = 0;
    const TSvmModel* m_model = nullptr;
    std::vector<double> m_kernel;
    std::array<double, kGlyphFeatureCount> m_values = {};
    std::string m_name;
};

// The tree's answer for a glyph: a two-character label beginning with g or G becomes the sharp s
// (0xDF in code page 1252).
void ClassifyFeatures(CSVM& root, std::string& result, const CVector& features);

// Per-class minimum and maximum of every feature (row 2k the minima, row 2k + 1 the maxima of
// class k) for the reject test.
constexpr int32_t kTextClassCount = 66;
struct TClassRanges {
    std::vector<int32_t> rows;  // 2 * kTextClassCount rows of kGlyphFeatureCount values
};

// The largest value each feature can take on the 64 x 64 grid.
int32_t FeatureBound(int32_t feature);
// The range class of a label given as (first, second) characters: (0, '1'..'9') digits 0-8,
// (0, 'a'..'z') 9-34, ('_', capital) 35-51, ('s', punctuation) 52-65; -1 for any other.
int32_t TextClassOf(char first, char second);
// True when the features lie too far outside the ranges of the class (first, second). A label
// starting with g is never rejected, nor one without a class.
bool RejectByProfile(const TClassRanges& ranges, const CVector& features, char first, char second);
