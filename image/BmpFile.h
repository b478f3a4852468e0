#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "image/DibImage.h"

// File codes of the openers.
constexpr int kFileCodeBmp = 1024;
constexpr int kFileCodeCompressedBmp = 1025;

// A one-page list of an uncompressed BMP, in the library's colour conventions; null when the file
// is not an acceptable BMP. The file code is set once the file was read: 1024, or 1025 when it is
// compressed (refused).
std::unique_ptr<TDibImageList> LoadBmpFile(const std::string& path, int* fileCode);
// The same, with every page made 1-bit: 8-bit pages thresholded automatically, other depths refused.
std::unique_ptr<TDibImageList> LoadBmpFileBilevel(const std::string& path, int* fileCode);
// The reader over the bytes of a file.
std::unique_ptr<TDibImageList> LoadBmpMemory(const uint8_t* data, size_t size, int* fileCode);
// Writes page 0 of the list; 0, or -2 when there is no page or the file cannot be written.
int SaveBmpFile(const std::string& path, const TDibImageList* list);
