/*
 * Reads four kinds of trained model from text tables and writes them back in the same layout. Each
 * line is a record whose first word names its kind; CTableReader splits the lines, skips blank and
 * comment ones and builds the error messages. A Read function resets the model, takes records in a
 * loop, refuses repeated or unknown ones, and checks at the end that nothing is missing. On
 * refusal it returns false with the message set and the model possibly half filled, so the caller
 * must discard it.
 */
#include "recognition/classify/ModelReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

namespace {

// The most support vectors one node may hold; far above any trained model.
constexpr int32_t kMaxSupportVectors = 100000;

// Splits a table into records and reports where a record is wrong.
class CTableReader {
public:
    CTableReader(std::istream& in, const std::string& file, std::string& message)
        : m_in(in), m_file(file), m_message(message) {}

    // The next record's words; false at the end of the table.
    bool Next(std::vector<std::string>& words) {
        std::string line;
        while (std::getline(m_in, line)) {
            // Blank and comment lines count too, so the number in a message matches the line in
            // the file.
            ++m_line;
            std::istringstream split(line);
            words.clear();
            for (std::string word; split >> word;) words.push_back(word);
            if (!words.empty() && words[0][0] != '#') return true;
        }
        return false;
    }

    // Returns false so that a caller can report and leave in one statement. The line named is the
    // last one read, which is the faulty record while the record loop is running.
    bool Fail(const std::string& reason) {
        m_message = m_file + ":" + std::to_string(m_line) + ": " + reason;
        return false;
    }

    // Reads `count` finite numbers from words[first] on; the record must hold exactly these.
    bool Numbers(const std::vector<std::string>& words, size_t first, size_t count, std::vector<double>& values) {
        // A digit weight row with first = 2 and count = 10 must have 12 words; with 11 the message
        // says 9 were found. The guard on the subtraction keeps a record shorter than first from
        // wrapping round to a huge count.
        if (words.size() != first + count)
            return Fail("expected " + std::to_string(count) + " numbers after \"" + words[0] + "\", found " +
                        std::to_string(words.size() < first ? 0 : words.size() - first));
        values.assign(count, 0.0);
        for (size_t i = 0; i < count; ++i)
            if (!Number(words[first + i], values[i])) return false;
        return true;
    }

    bool Number(const std::string& word, double& value) {
        char* end = nullptr;
        value = std::strtod(word.c_str(), &end);
        // strtod stops at the first character it cannot use, so its end must be the end of the
        // word: "1.5x" is refused rather than read as 1.5.
        if (end == word.c_str() || *end != 0) return Fail("\"" + word + "\" is not a number");
        // strtod also accepts words such as "inf" and "nan" and turns an overflow into infinity;
        // one such value would spoil the scores computed from it.
        if (!std::isfinite(value)) return Fail("\"" + word + "\" is not a finite number");
        return true;
    }

    bool Integer(const std::string& word, int64_t lo, int64_t hi, int32_t& value) {
        double v = 0.0;
        if (!Number(word, v)) return false;
        // A double holds every 32-bit integer exactly, so nothing is lost on the way, and "12.0"
        // or "1e2" pass as whole numbers. The limits lo and hi must lie within the int32_t range
        // for the cast below to be defined.
        if (v != std::trunc(v) || v < double(lo) || v > double(hi))
            return Fail("\"" + word + "\" is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        value = int32_t(v);
        return true;
    }

    // For something missing rather than wrong: the line is the last one read, and the text names
    // what was still expected there.
    bool AtEnd(const std::string& what) {
        m_message = m_file + ":" + std::to_string(m_line) + ": the table ends before " + what;
        return false;
    }

private:
    // The stream and both strings belong to the caller and are held by reference, so they must
    // outlive the reader; m_message is written only on failure.
    std::istream& m_in;
    const std::string& m_file;
    std::string& m_message;
    int64_t m_line = 0;
};

void WriteRow(std::ostream& out, const char* head, const double* values, size_t count) {
    out << head;
    for (size_t i = 0; i < count; ++i) out << ' ' << values[i];
    out << '\n';
}

}  // namespace

// Node and range records may come in any order, but the sv lines of a node must follow it at once,
// exactly as many as its two counts add up to; only blank and comment lines may come between.
bool ReadTextTreeModel(std::istream& in, const std::string& file, TTextTreeModel& model, std::string& message) {
    CTableReader reader(in, file, message);
    model = TTextTreeModel();
    // Two rows per class, its minimums and then its maximums, each of 183 values: the maximums of
    // class 3 are row 7 and start at 7 * 183 = 1281.
    model.ranges.rows.assign(size_t(2 * kTextClassCount) * kGlyphFeatureCount, 0);
    std::vector<bool> seen(size_t(2 * kTextClassCount), false);
    std::vector<std::string> words;
    std::vector<double> values;
    while (reader.Next(words)) {
        if (words[0] == "node") {
            if (words.size() != 7) return reader.Fail("a node needs a name, two labels, two counts and rho");
            // A copy, because reading the support vectors below overwrites words.
            const std::string name = words[1];
            TSvmModel node;
            if (!reader.Integer(words[2], INT32_MIN, INT32_MAX, node.label0) ||
                !reader.Integer(words[3], INT32_MIN, INT32_MAX, node.label1) ||
                !reader.Integer(words[4], 0, kMaxSupportVectors, node.count0) ||
                !reader.Integer(words[5], 0, kMaxSupportVectors, node.count1) || !reader.Number(words[6], node.rho))
                return false;
            const int64_t l = int64_t(node.count0) + node.count1;
            if (l == 0 || l > kMaxSupportVectors) return reader.Fail("node " + name + " has no usable support-vector count");
            if (node.label0 == node.label1) return reader.Fail("node " + name + " has two equal labels");
            if (model.nodes.count(name)) return reader.Fail("node " + name + " appears twice");
            for (int64_t j = 0; j < l; ++j) {
                if (!reader.Next(words)) return reader.AtEnd("the support vectors of node " + name);
                if (words[0] != "sv") return reader.Fail("expected a support vector of the node before");
                if (!reader.Numbers(words, 1, 1 + kGlyphFeatureCount, values)) return false;
                // The first number is the coefficient and the other 183 are the vector. The
                // vectors lie end to end, so vector j starts at j * 183.
                node.coefficients.push_back(values[0]);
                node.supportVectors.insert(node.supportVectors.end(), values.begin() + 1, values.end());
            }
            // Stored only once all its vectors are in, so a failure among them leaves no partial
            // node in the map.
            model.nodes[name] = std::move(node);
        } else if (words[0] == "range") {
            int32_t k = 0;
            if (words.size() != 3 + size_t(kGlyphFeatureCount)) return reader.Fail("a range needs a class, min or max and 183 values");
            if (!reader.Integer(words[1], 0, kTextClassCount - 1, k)) return false;
            if (words[2] != "min" && words[2] != "max") return reader.Fail("a range row is \"min\" or \"max\"");
            const size_t row = size_t(2 * k + (words[2] == "max" ? 1 : 0));
            if (seen[row]) return reader.Fail("this range row appears twice");
            seen[row] = true;
            for (int32_t i = 0; i < kGlyphFeatureCount; ++i) {
                int32_t v = 0;
                if (!reader.Integer(words[3 + size_t(i)], 0, FeatureBound(i), v)) return false;
                model.ranges.rows[row * kGlyphFeatureCount + size_t(i)] = v;
            }
        } else {
            return reader.Fail("unknown record \"" + words[0] + "\"");
        }
    }
    for (size_t row = 0; row < seen.size(); ++row)
        if (!seen[row]) return reader.AtEnd("range " + std::to_string(row / 2) + (row % 2 ? " max" : " min"));
    // Has to wait until the whole table is read, since a class's max row may come before its min
    // row. The line in this message is therefore the end of the table, not the faulty row.
    for (int32_t k = 0; k < kTextClassCount; ++k)
        for (int32_t i = 0; i < kGlyphFeatureCount; ++i)
            if (model.ranges.rows[size_t(2 * k) * kGlyphFeatureCount + size_t(i)] >
                model.ranges.rows[size_t(2 * k + 1) * kGlyphFeatureCount + size_t(i)])
                return reader.Fail("class " + std::to_string(k) + " has a minimum above its maximum at feature " +
                                   std::to_string(i));
    // Runs last, on the complete set of nodes, and lets BuildTextTree decide whether the tree can
    // be made from them.
    if (!CSVM::BuildTextTree(model.nodes)) return reader.AtEnd("every node of the tree has a model");
    return true;
}

// Takes records in any order; the flags note which have arrived, so that a repeat is refused at
// once and a gap is named at the end.
bool ReadDigitModel(std::istream& in, const std::string& file, TDigitModel& model, std::string& message) {
    CTableReader reader(in, file, message);
    model = TDigitModel();
    bool scale = false, offset = false, bias = false;
    std::vector<bool> weight(kDigitFeatureCount, false), aspect(kDigitCount, false);
    std::vector<std::string> words;
    std::vector<double> values;
    while (reader.Next(words)) {
        const std::string& head = words[0];
        if (head == "scale" || head == "offset") {
            bool& done = head == "scale" ? scale : offset;
            if (done) return reader.Fail("\"" + head + "\" appears twice");
            if (!reader.Numbers(words, 1, kDigitFeatureCount, values)) return false;
            auto& target = head == "scale" ? model.scale : model.offset;
            std::copy(values.begin(), values.end(), target.begin());
            done = true;
        } else if (head == "weight") {
            int32_t j = 0;
            // This message replaces the one Integer has just written, so a missing and an invalid
            // feature number are reported alike.
            if (words.size() < 2 || !reader.Integer(words[1], 0, kDigitFeatureCount - 1, j)) return reader.Fail("a weight row needs its feature 0 to 68");
            if (weight[size_t(j)]) return reader.Fail("this weight row appears twice");
            if (!reader.Numbers(words, 2, kDigitCount, values)) return false;
            std::copy(values.begin(), values.end(), model.weights[size_t(j)].begin());
            weight[size_t(j)] = true;
        } else if (head == "bias") {
            if (bias) return reader.Fail("\"bias\" appears twice");
            if (!reader.Numbers(words, 1, kDigitCount, values)) return false;
            std::copy(values.begin(), values.end(), model.bias.begin());
            bias = true;
        } else if (head == "aspect") {
            int32_t d = 0, lo = 0, hi = 0;
            if (words.size() != 4) return reader.Fail("an aspect needs a digit, a minimum and a maximum");
            if (!reader.Integer(words[1], 0, kDigitCount - 1, d) || !reader.Integer(words[2], 0, FeatureBound(0), lo) ||
                !reader.Integer(words[3], 0, FeatureBound(0), hi))
                return false;
            // Equal limits are allowed and admit a single proportion value. With lo above hi,
            // CheckAspect could accept no whole number for this digit.
            if (lo > hi) return reader.Fail("the minimum lies above the maximum");
            if (aspect[size_t(d)]) return reader.Fail("this aspect appears twice");
            model.minimum0[size_t(d)] = lo;
            model.maximum0[size_t(d)] = hi;
            aspect[size_t(d)] = true;
        } else {
            return reader.Fail("unknown record \"" + head + "\"");
        }
    }
    if (!scale) return reader.AtEnd("\"scale\"");
    if (!offset) return reader.AtEnd("\"offset\"");
    if (!bias) return reader.AtEnd("\"bias\"");
    for (int32_t j = 0; j < kDigitFeatureCount; ++j)
        if (!weight[size_t(j)]) return reader.AtEnd("weight " + std::to_string(j));
    for (int32_t d = 0; d < kDigitCount; ++d)
        if (!aspect[size_t(d)]) return reader.AtEnd("aspect " + std::to_string(d));
    return true;
}

// The weights are one row of 182 numbers, one per input rather than per feature, because feature
// 146 is not an input. Scale and offset are numbered the same way, so position 146 in each row,
// counted from 0, belongs to feature 147.
bool ReadItalicModel(std::istream& in, const std::string& file, TItalicModel& model, std::string& message) {
    CTableReader reader(in, file, message);
    model = TItalicModel();
    bool scale = false, offset = false, weight = false, constant = false;
    std::vector<std::string> words;
    std::vector<double> values;
    while (reader.Next(words)) {
        const std::string& head = words[0];
        if (head == "scale" || head == "offset" || head == "weight") {
            bool& done = head == "scale" ? scale : head == "offset" ? offset : weight;
            if (done) return reader.Fail("\"" + head + "\" appears twice");
            if (!reader.Numbers(words, 1, kItalicInputCount, values)) return false;
            auto& target = head == "scale" ? model.scale : head == "offset" ? model.offset : model.weights;
            std::copy(values.begin(), values.end(), target.begin());
            done = true;
        } else if (head == "constant") {
            if (constant) return reader.Fail("\"constant\" appears twice");
            if (!reader.Numbers(words, 1, 1, values)) return false;
            model.constant = values[0];
            constant = true;
        } else {
            return reader.Fail("unknown record \"" + head + "\"");
        }
    }
    if (!scale) return reader.AtEnd("\"scale\"");
    if (!offset) return reader.AtEnd("\"offset\"");
    if (!weight) return reader.AtEnd("\"weight\"");
    if (!constant) return reader.AtEnd("\"constant\"");
    return true;
}

bool ReadSymbolModel(std::istream& in, const std::string& file, TSymbolModel& model, std::string& message) {
    CTableReader reader(in, file, message);
    model = TSymbolModel();
    bool labels = false, scale = false, offset = false, bias = false;
    std::vector<bool> weight(kGlyphFeatureCount, false);
    std::vector<std::string> words;
    std::vector<double> values;
    while (reader.Next(words)) {
        const std::string& head = words[0];
        if (head == "labels") {
            if (labels) return reader.Fail("\"labels\" appears twice");
            // The position of each character is the class number, so "abc" would label class 0 as
            // a, 1 as b and 2 as c.
            if (words.size() != 2 || words[1].size() != size_t(kSymbolClassCount))
                return reader.Fail("\"labels\" needs one word of three characters");
            const std::string& text = words[1];
            for (size_t j = 0; j < text.size(); ++j) {
                // Bytes from 0x80 up are refused whether char is signed or not: they are negative
                // in one case and above 0x7E in the other.
                if (text[j] < 0x21 || text[j] > 0x7E) return reader.Fail("a label is not a visible character");
                // The search gives the first place of the character, so in "aba" the last a is
                // found at 0 instead of 2 and is refused.
                if (text.find(text[j]) != j) return reader.Fail("two classes have the same label");
                model.labels[j] = text[j];
            }
            labels = true;
        } else if (head == "scale" || head == "offset") {
            bool& done = head == "scale" ? scale : offset;
            if (done) return reader.Fail("\"" + head + "\" appears twice");
            if (!reader.Numbers(words, 1, kGlyphFeatureCount, values)) return false;
            auto& target = head == "scale" ? model.scale : model.offset;
            std::copy(values.begin(), values.end(), target.begin());
            done = true;
        } else if (head == "weight") {
            int32_t i = 0;
            if (words.size() < 2) return reader.Fail("a weight row needs its feature 0 to 182");
            if (!reader.Integer(words[1], 0, kGlyphFeatureCount - 1, i)) return false;
            if (weight[size_t(i)]) return reader.Fail("this weight row appears twice");
            if (!reader.Numbers(words, 2, kSymbolClassCount, values)) return false;
            std::copy(values.begin(), values.end(), model.weights[size_t(i)].begin());
            weight[size_t(i)] = true;
        } else if (head == "bias") {
            if (bias) return reader.Fail("\"bias\" appears twice");
            if (!reader.Numbers(words, 1, kSymbolClassCount, values)) return false;
            std::copy(values.begin(), values.end(), model.bias.begin());
            bias = true;
        } else {
            return reader.Fail("unknown record \"" + head + "\"");
        }
    }
    if (!labels) return reader.AtEnd("\"labels\"");
    if (!scale) return reader.AtEnd("\"scale\"");
    if (!offset) return reader.AtEnd("\"offset\"");
    for (int32_t i = 0; i < kGlyphFeatureCount; ++i)
        if (!weight[size_t(i)]) return reader.AtEnd("weight " + std::to_string(i));
    if (!bias) return reader.AtEnd("\"bias\"");
    return true;
}

// Seventeen significant digits are enough for a double to come back unchanged from text; the
// precision stays set on the stream afterwards. Each node is followed directly by its sv lines, as
// ReadTextTreeModel demands.
void WriteTextTreeModel(std::ostream& out, const TTextTreeModel& model) {
    out.precision(17);
    for (const auto& [name, node] : model.nodes) {
        out << "node " << name << ' ' << node.label0 << ' ' << node.label1 << ' ' << node.count0 << ' ' << node.count1
            << ' ' << node.rho << '\n';
        for (int32_t j = 0; j < node.Count(); ++j) {
            out << "sv " << node.coefficients[size_t(j)];
            for (int32_t i = 0; i < kGlyphFeatureCount; ++i)
                out << ' ' << node.supportVectors[size_t(j) * kGlyphFeatureCount + size_t(i)];
            out << '\n';
        }
    }
    for (size_t row = 0; row * kGlyphFeatureCount < model.ranges.rows.size(); ++row) {
        out << "range " << row / 2 << (row % 2 ? " max" : " min");
        for (int32_t i = 0; i < kGlyphFeatureCount; ++i) out << ' ' << model.ranges.rows[row * kGlyphFeatureCount + size_t(i)];
        out << '\n';
    }
}

void WriteDigitModel(std::ostream& out, const TDigitModel& model) {
    out.precision(17);
    WriteRow(out, "scale", model.scale.data(), model.scale.size());
    WriteRow(out, "offset", model.offset.data(), model.offset.size());
    // The temporary string lives until the call returns, which keeps the pointer from c_str()
    // valid throughout WriteRow.
    for (int32_t j = 0; j < kDigitFeatureCount; ++j)
        WriteRow(out, ("weight " + std::to_string(j)).c_str(), model.weights[size_t(j)].data(), kDigitCount);
    WriteRow(out, "bias", model.bias.data(), model.bias.size());
    for (int32_t d = 0; d < kDigitCount; ++d)
        out << "aspect " << d << ' ' << model.minimum0[size_t(d)] << ' ' << model.maximum0[size_t(d)] << '\n';
}

void WriteItalicModel(std::ostream& out, const TItalicModel& model) {
    out.precision(17);
    WriteRow(out, "scale", model.scale.data(), model.scale.size());
    WriteRow(out, "offset", model.offset.data(), model.offset.size());
    // A single record, without the feature number that the digit and symbol tables put after the
    // word "weight".
    WriteRow(out, "weight", model.weights.data(), model.weights.size());
    out << "constant " << model.constant << '\n';
}

void WriteSymbolModel(std::ostream& out, const TSymbolModel& model) {
    out.precision(17);
    // Written as one word without separators, since the reader splits at white space and expects
    // the three characters together.
    out << "labels " << std::string(model.labels.begin(), model.labels.end()) << '\n';
    WriteRow(out, "scale", model.scale.data(), model.scale.size());
    WriteRow(out, "offset", model.offset.data(), model.offset.size());
    for (int32_t i = 0; i < kGlyphFeatureCount; ++i)
        WriteRow(out, ("weight " + std::to_string(i)).c_str(), model.weights[size_t(i)].data(), kSymbolClassCount);
    WriteRow(out, "bias", model.bias.data(), model.bias.size());
}
