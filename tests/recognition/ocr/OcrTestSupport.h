#pragma once

#include <memory>
#include <string>

#include "recognition/classify/GlyphModels.h"
#include "recognition/ocr/OcrEngine.h"
#include "tests/support/TestPaths.h"

namespace qvtest {

// The committed text models, read once for the test process from the source tree.
struct TOcrModels {
    std::unique_ptr<TTextTreeModel> tree;
    std::unique_ptr<TItalicModel> italic;
    std::unique_ptr<TDigitModel> digits;
};

inline const TOcrModels& CommittedOcrModels() {
    static const TOcrModels models = [] {
        TOcrModels m;
        const std::string folder = std::string(kSourceDir) + "/resources/models/";
        std::string message;
        m.tree = LoadTextTreeModel(folder + "text-tree.model", message);
        m.italic = LoadItalicModel(folder + "italic.model", message);
        m.digits = LoadDigitModel(folder + "digits.model", message);
        return m;
    }();
    return models;
}

inline std::unique_ptr<COcrEngine> MakeOcrEngine() {
    const TOcrModels& m = CommittedOcrModels();
    return std::make_unique<COcrEngine>(m.tree.get(), m.italic.get(), m.digits.get());
}

}  // namespace qvtest
