#pragma once

#include <memory>
#include <string>

#include "image/DibImage.h"

class IThresholdAsker;

// Save format codes besides the TIFF compressions themselves.
constexpr int kSaveTiffNone = 40;
constexpr int kSaveTiffGroup4 = 0x40028;
constexpr int kSaveTiffLzw = 0x80028;
constexpr int kSaveTiffPackBits = 0x10028;
constexpr int kSaveBmp = 1024;
constexpr int kCompressedBmpPages = -2040;

// The pages of a BMP or TIFF file as they are; the file code is 1024 for a BMP, 1025 for a
// compressed BMP, else the Compression of the TIFF's first directory.
std::unique_ptr<TDibImageList> OpenImageFile(const std::string& path, int* fileCode);
// The same with every page made 1-bit; grey and colour TIFF pages go to the asker when given.
std::unique_ptr<TDibImageList> OpenImageFileBilevel(const std::string& path, IThresholdAsker* askThreshold,
                                                    int* fileCode);
std::unique_ptr<TDibImageList> OpenTiffFileBilevel(const std::string& path, IThresholdAsker* askThreshold);
// Page `page` (from 1) alone, made 1-bit: no other page is decoded. Null when the file is no image
// the readers accept (page count 0), or it has no such page (the page count says how many).
std::unique_ptr<TDibImage> OpenImageFilePageBilevel(const std::string& path, int page, IThresholdAsker* askThreshold,
                                                    int* fileCode, int* pageCount);
// 0 with the page count, -2040 for a compressed BMP, -1 when the file cannot be read. A TIFF's
// pages are counted from their tags alone, as the readers check them before decoding.
int CountImageFilePages(const std::string& path, int* count);

// Writes the list in the format of the code: TIFF (every page that is 1-bit or 8-bit grey, the
// others skipped) or BMP (page 0); -4 for an unknown code.
int SaveDibImageList(const std::string& path, const TDibImageList* list, int formatCode);
int SaveDibImages(const std::string& path, const TDibImage* const* records, int count, int formatCode);
// One page as TIFF: uncompressed for code 40, Group 4 for every other code.
int SaveDibImage(const std::string& path, const TDibImage* record, int formatCode);
