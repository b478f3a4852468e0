#pragma once

#include <iosfwd>
#include <string>

#include "recognition/classify/DigitClassifier.h"
#include "recognition/classify/ItalicClassifier.h"
#include "recognition/classify/SvmTree.h"
#include "recognition/classify/SymbolClassifier.h"

// Readers and writers of the glyph models as text tables, one record a line, '#' starting a
// comment line. A reader refuses a table that is truncated, has wrong counts, non-finite numbers or
// a range beyond its feature's bound, and says why in `message` as "<file>:<line>: <reason>".
//
// Text tree: "node <name> <label0> <label1> <count0> <count1> <rho>" followed by count0 + count1
// lines "sv <coefficient> <183 values>", for each of the 133 nodes; then "range <class> min|max
// <183 values>" for each of the 66 classes.
// Digits: "scale <69>", "offset <69>", "weight <feature> <10>" for features 0 to 68, "bias <10>",
// "aspect <digit> <minimum> <maximum>" for digits 0 to 9.
// Italic: "scale <182>", "offset <182>", "weight <182>", "constant <value>".
// Music symbols: "labels <three characters>", "scale <183>", "offset <183>", "weight <feature> <3>"
// for features 0 to 182, "bias <3>".
struct TTextTreeModel {
    TSvmModelSet nodes;
    TClassRanges ranges;
};

bool ReadTextTreeModel(std::istream& in, const std::string& file, TTextTreeModel& model, std::string& message);
bool ReadDigitModel(std::istream& in, const std::string& file, TDigitModel& model, std::string& message);
bool ReadItalicModel(std::istream& in, const std::string& file, TItalicModel& model, std::string& message);
bool ReadSymbolModel(std::istream& in, const std::string& file, TSymbolModel& model, std::string& message);

void WriteTextTreeModel(std::ostream& out, const TTextTreeModel& model);
void WriteDigitModel(std::ostream& out, const TDigitModel& model);
void WriteItalicModel(std::ostream& out, const TItalicModel& model);
void WriteSymbolModel(std::ostream& out, const TSymbolModel& model);
