/*
 * Feeds the model readers small text tables and checks both the values they load and the exact
 * message with which they refuse a damaged table. Builder functions produce a valid table for each
 * of the four models; a damage function then alters one spot, and Refusal returns the reader's
 * "file:line: reason" text. The expected line numbers follow from the layout of the builders, so
 * adding or moving a line in one of them shifts the expectations. A last test writes models and
 * reads them back, comparing the numbers for exact equality.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "recognition/classify/ModelReader.h"

namespace {

// Builds one record line: the head, then count copies of the value, each after a space, so
// Row("bias", 2, "0") gives "bias 0 0" and a newline.
std::string Row(const std::string& head, int count, const std::string& value) {
    std::string row = head;
    for (int i = 0; i < count; ++i) row += " " + value;
    return row + "\n";
}

// Built by hand: every scale 0.5, offset 0.25, weight 2, constant -1.5.
std::string ItalicTable() {
    return "# italic vote\n" + Row("scale", 182, "0.5") + Row("offset", 182, "0.25") + "\n" + Row("weight", 182, "2") +
           "constant -1.5\n";
}

std::string DigitTable() {
    std::string text = Row("scale", 69, "1") + Row("offset", 69, "0");
    for (int j = 0; j < 69; ++j) text += Row("weight " + std::to_string(j), 10, j == 3 ? "0.5" : "0");
    text += Row("bias", 10, "0.125");
    for (int d = 0; d < 10; ++d) text += "aspect " + std::to_string(d) + " " + std::to_string(d) + " " + std::to_string(20 + d) + "\n";
    return text;
}

// Lists the node names the text tree needs, parted by spaces: 66 two-digit numbers (01 to 67
// without 40), 9 digits, 17 with an underscore, 26 small letters, 14 with a leading s, and gs, 133
// in all.
std::string Names() {
    std::string names;
    for (int i = 1; i <= 67; ++i)
        if (i != 40) names += std::string(i < 10 ? "0" : "") + std::to_string(i) + " ";
    for (char c = '1'; c <= '9'; ++c) names += std::string(1, c) + " ";
    for (char c : std::string("ABDEFGHIJKLMNQRTY")) names += std::string("_") + c + " ";
    for (char c = 'a'; c <= 'z'; ++c) names += std::string(1, c) + " ";
    for (char c : std::string("adefhijlmnqrst")) names += std::string("s") + c + " ";
    return names + "gs";
}

std::string TreeTable() {
    std::string text;
    std::istringstream names(Names());
    for (std::string name; names >> name;) text += "node " + name + " 1 -1 1 0 0.5\n" + Row("sv 1", 183, "0");
    for (int k = 0; k < 66; ++k) {
        text += Row("range " + std::to_string(k) + " min", 183, "0");
        text += Row("range " + std::to_string(k) + " max", 183, "64");
    }
    return text;
}

// Built by hand: labels "CS0", every scale 0.5, offset -0.25, weights (1, -1, 0.5).
std::string SymbolTable() {
    std::string text = "labels CS0\n" + Row("scale", 183, "0.5") + Row("offset", 183, "-0.25");
    for (int i = 0; i < 183; ++i) text += "weight " + std::to_string(i) + " 1 -1 0.5\n";
    return text + "bias 0.55 0.75 -2.25\n";
}

// Runs a reader on text that it must refuse and returns its message; a reader that accepts the
// text fails the test here. Model has to be named by the caller because it cannot be deduced from
// the arguments.
template <typename Model, typename Read>
std::string Refusal(Read read, const std::string& text, const std::string& file) {
    Model model;
    std::string message;
    std::istringstream in(text);
    EXPECT_FALSE(read(in, file, model, message));
    return message;
}

// Changes only the first match, so the pattern must be long enough to hit the intended line. A
// pattern that is not found fails the test, since the table would otherwise go undamaged into the
// reader.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ModelReaderTest, ReadsHandWrittenTables) {
    std::string message;
    TItalicModel italic;
    std::istringstream italicIn(ItalicTable());
    ASSERT_TRUE(ReadItalicModel(italicIn, "italic.model", italic, message)) << message;
    EXPECT_EQ(italic.scale[181], 0.5);
    EXPECT_EQ(italic.offset[0], 0.25);
    EXPECT_EQ(italic.weights[100], 2.0);
    EXPECT_EQ(italic.constant, -1.5);

    TDigitModel digits;
    std::istringstream digitIn(DigitTable());
    ASSERT_TRUE(ReadDigitModel(digitIn, "digits.model", digits, message)) << message;
    EXPECT_EQ(digits.weights[3][9], 0.5);
    EXPECT_EQ(digits.weights[4][9], 0.0);
    EXPECT_EQ(digits.bias[0], 0.125);
    EXPECT_EQ(digits.minimum0[7], 7);
    EXPECT_EQ(digits.maximum0[7], 27);

    TTextTreeModel tree;
    std::istringstream treeIn(TreeTable());
    ASSERT_TRUE(ReadTextTreeModel(treeIn, "text.model", tree, message)) << message;
    // The count comes before the lookups by name, because operator[] on a standard map would add
    // an absent node and hide the loss.
    EXPECT_EQ(tree.nodes.size(), 133u);
    EXPECT_EQ(tree.nodes["sd"].rho, 0.5);
    EXPECT_EQ(tree.nodes["sd"].coefficients, std::vector<double>{1.0});
    // The ranges lie in one flat array, minimum row then maximum row for each class, 183 values to
    // a row. The maximum of class 65 is row 2 * 65 + 1 = 131, so its last value is at 131 * 183 +
    // 182 = 24155, the end of the array.
    EXPECT_EQ(tree.ranges.rows[size_t(2 * 65 + 1) * 183 + 182], 64);
    EXPECT_TRUE(CSVM::BuildTextTree(tree.nodes));
}

TEST(ModelReaderTest, DamagedItalicAndDigitTablesAreRefusedWithFileAndLine) {
    using ReadItalic = bool (*)(std::istream&, const std::string&, TItalicModel&, std::string&);
    using ReadDigit = bool (*)(std::istream&, const std::string&, TDigitModel&, std::string&);
    const struct {
        const char* name;
        bool digits;
        std::function<std::string(std::string)> damage;
        std::string message;
    } cases[] = {
        {"empty", false, [](std::string) { return std::string(); }, "italic.model:0: the table ends before \"scale\""},
        {"truncated", false, [](std::string t) { return t.substr(0, t.find("constant")); },
         "italic.model:5: the table ends before \"constant\""},
        {"short row", false, [](std::string t) { return Replace(t, "scale 0.5 ", "scale "); },
         "italic.model:2: expected 182 numbers after \"scale\", found 181"},
        {"not a number", false, [](std::string t) { return Replace(t, "constant -1.5", "constant x1"); },
         "italic.model:6: \"x1\" is not a number"},
        {"nan", false, [](std::string t) { return Replace(t, "offset 0.25", "offset nan"); },
         "italic.model:3: \"nan\" is not a finite number"},
        {"overflow", false, [](std::string t) { return Replace(t, "weight 2", "weight 1e999"); },
         "italic.model:5: \"1e999\" is not a finite number"},
        {"twice", false, [](std::string t) { return t + "constant 2\n"; }, "italic.model:7: \"constant\" appears twice"},
        {"unknown", false, [](std::string t) { return "bias 1\n" + t; }, "italic.model:1: unknown record \"bias\""},
        {"aspect beyond bound", true, [](std::string t) { return Replace(t, "aspect 9 9 29", "aspect 9 9 100"); },
         "digits.model:82: \"100\" is not a whole number from 0 to 99"},
        {"aspect reversed", true, [](std::string t) { return Replace(t, "aspect 2 2 22", "aspect 2 23 22"); },
         "digits.model:75: the minimum lies above the maximum"},
        {"missing weight", true, [](std::string t) { return Replace(t, "weight 68 ", "weight 67 "); },
         "digits.model:71: this weight row appears twice"},
        {"digit beyond 9", true, [](std::string t) { return t + "aspect 10 1 2\n"; },
         "digits.model:83: \"10\" is not a whole number from 0 to 9"},
        {"missing aspect", true, [](std::string t) { return t.substr(0, t.find("aspect 9")); },
         "digits.model:81: the table ends before aspect 9"},
    };
    for (const auto& c : cases) {
        const std::string message =
            c.digits ? Refusal<TDigitModel>(ReadDigit(ReadDigitModel), c.damage(DigitTable()), "digits.model")
                     : Refusal<TItalicModel>(ReadItalic(ReadItalicModel), c.damage(ItalicTable()), "italic.model");
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(ModelReaderTest, DamagedTreeTablesAreRefusedWithFileAndLine) {
    using ReadTree = bool (*)(std::istream&, const std::string&, TTextTreeModel&, std::string&);
    const struct {
        const char* name;
        std::function<std::string(std::string)> damage;
        std::string message;
    } cases[] = {
        {"range beyond its bound", [](std::string t) { return Replace(t, "range 3 max 64 64 64 64 64", "range 3 max 64 64 64 64 92"); },
         "text.model:274: \"92\" is not a whole number from 0 to 91"},
        {"missing node", [](std::string t) { return Replace(t, "node gs ", "node sx "); },
         "text.model:398: the table ends before every node of the tree has a model"},
        {"count beyond its vectors", [](std::string t) { return Replace(t, "node 66 1 -1 1 0", "node 66 1 -1 1 1"); },
         "text.model:131: expected a support vector of the node before"},
        {"nan rho", [](std::string t) { return Replace(t, "node 01 1 -1 1 0 0.5", "node 01 1 -1 1 0 nan"); },
         "text.model:1: \"nan\" is not a finite number"},
        {"negative count", [](std::string t) { return Replace(t, "node 02 1 -1 1 0", "node 02 1 -1 -1 2"); },
         "text.model:3: \"-1\" is not a whole number from 0 to 100000"},
        {"duplicate node", [](std::string t) { return Replace(t, "node 02 ", "node 01 "); },
         "text.model:3: node 01 appears twice"},
        {"missing range", [](std::string t) { return t.substr(0, t.rfind("range")); },
         "text.model:397: the table ends before range 65 max"},
        {"reversed range", [](std::string t) { return Replace(t, "range 0 min 0", "range 0 min 65"); },
         "text.model:398: class 0 has a minimum above its maximum at feature 0"},
        {"truncated", [](std::string t) { return t.substr(0, t.find("node 66") + 20); },
         "text.model:129: the table ends before the support vectors of node 66"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refusal<TTextTreeModel>(ReadTree(ReadTextTreeModel), c.damage(TreeTable()), "text.model"), c.message)
            << c.name;
}

TEST(ModelReaderTest, ReadsAHandWrittenSymbolTable) {
    TSymbolModel model;
    std::string message;
    std::istringstream in(SymbolTable());
    ASSERT_TRUE(ReadSymbolModel(in, "symbols.model", model, message)) << message;
    EXPECT_EQ(std::string(model.labels.begin(), model.labels.end()), "CS0");
    EXPECT_EQ(model.scale[182], 0.5);
    EXPECT_EQ(model.offset[0], -0.25);
    // Weights are indexed by feature first and by class second, in the order of the labels: column
    // 1 belongs to S.
    EXPECT_EQ(model.weights[182][1], -1.0);
    EXPECT_EQ(model.weights[0][2], 0.5);
    EXPECT_EQ(model.bias[0], 0.55);
    EXPECT_EQ(model.bias[2], -2.25);
}

TEST(ModelReaderTest, DamagedSymbolTablesAreRefusedWithFileAndLine) {
    using ReadSymbols = bool (*)(std::istream&, const std::string&, TSymbolModel&, std::string&);
    // The labels must be one word of three different characters, so both CS and CSC are refused.
    // Cutting before weight 100 leaves 103 lines: three heads and the rows 0 to 99. An extra row
    // 183 is refused for its index, as the features run from 0 to 182.
    const struct {
        const char* name;
        std::function<std::string(std::string)> damage;
        std::string message;
    } cases[] = {
        {"empty", [](std::string) { return std::string(); }, "symbols.model:0: the table ends before \"labels\""},
        {"truncated in the weights", [](std::string t) { return t.substr(0, t.find("weight 100 ")); },
         "symbols.model:103: the table ends before weight 100"},
        {"truncated before the biases", [](std::string t) { return t.substr(0, t.find("bias")); },
         "symbols.model:186: the table ends before \"bias\""},
        {"short scale row", [](std::string t) { return Replace(t, "scale 0.5 ", "scale "); },
         "symbols.model:2: expected 183 numbers after \"scale\", found 182"},
        {"short weight row", [](std::string t) { return Replace(t, "weight 5 1 -1 0.5", "weight 5 1 -1"); },
         "symbols.model:9: expected 3 numbers after \"weight\", found 2"},
        {"infinite bias", [](std::string t) { return Replace(t, "bias 0.55", "bias inf"); },
         "symbols.model:187: \"inf\" is not a finite number"},
        {"nan offset", [](std::string t) { return Replace(t, "offset -0.25", "offset nan"); },
         "symbols.model:3: \"nan\" is not a finite number"},
        {"feature beyond 182", [](std::string t) { return t + "weight 183 1 1 1\n"; },
         "symbols.model:188: \"183\" is not a whole number from 0 to 182"},
        {"weight row twice", [](std::string t) { return Replace(t, "weight 7 ", "weight 6 "); },
         "symbols.model:11: this weight row appears twice"},
        {"two labels alike", [](std::string t) { return Replace(t, "labels CS0", "labels CSC"); },
         "symbols.model:1: two classes have the same label"},
        {"two labels only", [](std::string t) { return Replace(t, "labels CS0", "labels CS"); },
         "symbols.model:1: \"labels\" needs one word of three characters"},
        {"labels twice", [](std::string t) { return t + "labels 012\n"; }, "symbols.model:188: \"labels\" appears twice"},
        {"unknown record", [](std::string t) { return Replace(t, "bias", "biases"); },
         "symbols.model:187: unknown record \"biases\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refusal<TSymbolModel>(ReadSymbols(ReadSymbolModel), c.damage(SymbolTable()), "symbols.model"), c.message)
            << c.name;
}

TEST(ModelReaderTest, WrittenModelsReadBackUnchanged) {
    TItalicModel italic;
    // Fractions such as 1/3 have no finite binary or decimal form, so exact equality after reading
    // holds only if the writer prints enough digits. The constant 1e-14 would turn into 0 if it
    // were printed with a few fixed decimals.
    for (int i = 0; i < kItalicInputCount; ++i) italic.weights[size_t(i)] = 1.0 / (i + 3);
    italic.constant = 1e-14;
    std::stringstream italicText;
    WriteItalicModel(italicText, italic);
    TItalicModel italicBack;
    std::string message;
    ASSERT_TRUE(ReadItalicModel(italicText, "x", italicBack, message)) << message;
    EXPECT_EQ(italicBack.weights, italic.weights);
    EXPECT_EQ(italicBack.constant, italic.constant);

    TDigitModel digits;
    digits.weights[68][9] = -0.1;
    // 99 is the largest aspect bound the reader accepts, so the written table stays readable at
    // the limit.
    digits.maximum0.fill(99);
    std::stringstream digitText;
    WriteDigitModel(digitText, digits);
    TDigitModel digitsBack;
    ASSERT_TRUE(ReadDigitModel(digitText, "x", digitsBack, message)) << message;
    EXPECT_EQ(digitsBack.weights, digits.weights);
    EXPECT_EQ(digitsBack.maximum0, digits.maximum0);

    TTextTreeModel tree;
    // The tree starts from a complete table because the reader refuses one that lacks a node or a
    // range.
    std::istringstream treeIn(TreeTable());
    ASSERT_TRUE(ReadTextTreeModel(treeIn, "text.model", tree, message)) << message;
    tree.nodes["a"].supportVectors[7] = 0.3;
    std::stringstream treeText;
    WriteTextTreeModel(treeText, tree);
    TTextTreeModel treeBack;
    ASSERT_TRUE(ReadTextTreeModel(treeText, "x", treeBack, message)) << message;
    EXPECT_EQ(treeBack.nodes["a"].supportVectors, tree.nodes["a"].supportVectors);
    EXPECT_EQ(treeBack.ranges.rows, tree.ranges.rows);

    TSymbolModel symbols;
    // Three different labels have to be set before writing, or the reader would refuse the text.
    // The weights near 1e14 next to a scale of 0.043478 test the number format at both large and
    // small sizes.
    symbols.labels = {'C', 'S', '0'};
    symbols.scale[0] = 0.043478;
    symbols.offset[0] = -0.47826;
    symbols.weights[123] = {-5.4e13, -6.6e13, 1.2e14};
    symbols.bias = {-3.152806887, 0.507366622, 1.64544026};
    std::stringstream symbolText;
    WriteSymbolModel(symbolText, symbols);
    TSymbolModel symbolsBack;
    ASSERT_TRUE(ReadSymbolModel(symbolText, "x", symbolsBack, message)) << message;
    EXPECT_EQ(symbolsBack.labels, symbols.labels);
    EXPECT_EQ(symbolsBack.scale, symbols.scale);
    EXPECT_EQ(symbolsBack.offset, symbols.offset);
    EXPECT_EQ(symbolsBack.weights, symbols.weights);
    EXPECT_EQ(symbolsBack.bias, symbols.bias);
}

}  // namespace
