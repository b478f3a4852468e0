#pragma once

#include <memory>
#include <string>

#include "score/containers/PageImageList.h"

// The page images of a score read from their BMP and TIFF files: every page made one bit deep with
// the ink set, whichever way round the file stores it.
class CImageFilePageLibrary : public IPageImageLibrary {
public:
    std::unique_ptr<IPageImageFile> Open(const std::string& path) override;
};
