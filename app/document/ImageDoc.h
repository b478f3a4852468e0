#pragma once

#include "platform/qt/Document.h"

// The page-image document: page images are not read yet, so opening one says so and opens nothing.
class CImageDoc : public CDocument {
public:
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
};
