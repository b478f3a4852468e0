/*
 * Loads each glyph model when it is first asked for and keeps it for the life of the process. A
 * getter's static initialiser calls LoadInstalledModel, which finds the file and passes it to the
 * matching Load function; that opens it through ReadModelFile and lets a reader from ModelReader
 * fill a fresh model. A failure at any of these stages ends as a null pointer plus a message, kept
 * in a table guarded by a mutex.
 */
#include "recognition/classify/GlyphModels.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "platform/core/DataFiles.h"

namespace {

template <typename Model, typename Read>
std::unique_ptr<Model> ReadModelFile(const std::string& path, std::string& message, Read read) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = path + ":0: the file cannot be opened";
        return nullptr;
    }
    auto model = std::make_unique<Model>();
    // The reader may have filled part of the model before refusing it; returning null frees it, so
    // callers never see an incomplete model.
    if (!read(in, path, *model, message)) return nullptr;
    message.clear();
    return model;
}

// Must equal the number of EGlyphModel values, since those index the text array without a check.
constexpr size_t kGlyphModelCount = 5;

// The messages of the models read so far, by EGlyphModel.
struct TGlyphModelMessages {
    std::mutex mutex;
    std::array<std::string, kGlyphModelCount> text;
};

TGlyphModelMessages& GlyphModelMessages() {
    static TGlyphModelMessages messages;
    return messages;
}

// Finds and reads a model of the installed data, reporting a refusal once.
template <typename Model, typename Loader>
std::unique_ptr<Model> LoadInstalledModel(EGlyphModel which, Loader loader) {
    const std::string name = GetGlyphModelFileName(which);
    const std::string path = qv::FindDataFile(name);
    std::string message;
    std::unique_ptr<Model> model;
    if (path.empty())
        message = name + ":0: the file is not among the installed data";
    else
        model = loader(path, message);
    if (!model) {
        std::fprintf(stderr, "%s; that classifier is off\n", message.c_str());
        TGlyphModelMessages& messages = GlyphModelMessages();
        // Different models may fail on different threads at once, and GetGlyphModelMessage may be
        // reading meanwhile.
        std::lock_guard<std::mutex> lock(messages.mutex);
        messages.text[size_t(which)] = message;
    }
    return model;
}

}  // namespace

std::string GetGlyphModelFileName(EGlyphModel model) {
    switch (model) {
        case EGlyphModel::TextTree: return "models/text-tree.model";
        case EGlyphModel::Digits: return "models/digits.model";
        case EGlyphModel::Italic: return "models/italic.model";
        case EGlyphModel::GraceNotes: return "models/grace-notes.model";
        case EGlyphModel::JumpSigns: return "models/jump-signs.model";
    }
    return {};
}

std::unique_ptr<TTextTreeModel> LoadTextTreeModel(const std::string& path, std::string& message) {
    return ReadModelFile<TTextTreeModel>(path, message, ReadTextTreeModel);
}

std::unique_ptr<TDigitModel> LoadDigitModel(const std::string& path, std::string& message) {
    return ReadModelFile<TDigitModel>(path, message, ReadDigitModel);
}

std::unique_ptr<TItalicModel> LoadItalicModel(const std::string& path, std::string& message) {
    return ReadModelFile<TItalicModel>(path, message, ReadItalicModel);
}

std::unique_ptr<TSymbolModel> LoadSymbolModel(const std::string& path, std::string& message) {
    return ReadModelFile<TSymbolModel>(path, message, ReadSymbolModel);
}

const TTextTreeModel* GetTextTreeModel() {
    // The language runs this initialiser once, even when several threads arrive together. A null
    // result is kept as well, so a file installed later is not noticed until the process restarts.
    static const std::unique_ptr<TTextTreeModel> model = LoadInstalledModel<TTextTreeModel>(EGlyphModel::TextTree, LoadTextTreeModel);
    return model.get();
}

const TDigitModel* GetDigitModel() {
    static const std::unique_ptr<TDigitModel> model = LoadInstalledModel<TDigitModel>(EGlyphModel::Digits, LoadDigitModel);
    return model.get();
}

const TItalicModel* GetItalicModel() {
    static const std::unique_ptr<TItalicModel> model = LoadInstalledModel<TItalicModel>(EGlyphModel::Italic, LoadItalicModel);
    return model.get();
}

const TSymbolModel* GetSymbolModel(ESymbolModel model) {
    // Each branch has its own static, so asking for one symbol model does not load the other.
    if (model == ESymbolModel::GraceNotes) {
        static const std::unique_ptr<TSymbolModel> grace =
            LoadInstalledModel<TSymbolModel>(EGlyphModel::GraceNotes, LoadSymbolModel);
        return grace.get();
    }
    static const std::unique_ptr<TSymbolModel> jumps = LoadInstalledModel<TSymbolModel>(EGlyphModel::JumpSigns, LoadSymbolModel);
    return jumps.get();
}

std::string GetGlyphModelMessage(EGlyphModel model) {
    TGlyphModelMessages& messages = GlyphModelMessages();
    std::lock_guard<std::mutex> lock(messages.mutex);
    return messages.text[size_t(model)];
}
