#pragma once

#include <memory>
#include <string>

#include "recognition/classify/ModelReader.h"

// The trained glyph models, each read from its file among the installed data ("models/<name>") on
// first use, once per process, and shared read-only afterwards. A model whose file is missing or
// refused is off: its getter answers null, and the reason ("<file>:<line>: <reason>") is written
// to the standard error stream once and kept for GetGlyphModelMessage.
enum class EGlyphModel { TextTree, Digits, Italic, GraceNotes, JumpSigns };

// The data file name of a model ("models/grace-notes.model", ...).
std::string GetGlyphModelFileName(EGlyphModel model);

const TTextTreeModel* GetTextTreeModel();
const TDigitModel* GetDigitModel();
const TItalicModel* GetItalicModel();
const TSymbolModel* GetSymbolModel(ESymbolModel model);
// Empty while the model is unread or was read.
std::string GetGlyphModelMessage(EGlyphModel model);

// Reads one model file; null, with the reason in `message`, when it cannot be opened or is refused.
std::unique_ptr<TTextTreeModel> LoadTextTreeModel(const std::string& path, std::string& message);
std::unique_ptr<TDigitModel> LoadDigitModel(const std::string& path, std::string& message);
std::unique_ptr<TItalicModel> LoadItalicModel(const std::string& path, std::string& message);
std::unique_ptr<TSymbolModel> LoadSymbolModel(const std::string& path, std::string& message);
