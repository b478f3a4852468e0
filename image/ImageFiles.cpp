/*
 * Reads and writes page files, choosing the format on the way. Reading tries BMP first and then
 * TIFF, except that a BMP reported as compressed ends the attempt. The variants differ in what
 * they decode: pages as they are, pages made 1-bit, one page alone, or only a count. Saving a list
 * turns the save code into a TIFF compression and writes to a temporary file, which takes the
 * target's place only if every step succeeds; BMP has its own writer.
 */
#include "image/ImageFiles.h"

#include "image/BmpFile.h"
#include "platform/core/ReplaceFile.h"
#include "image/TiffFile.h"

namespace {

constexpr const char* kSoftware = "KESTO";

// The TIFF compression of a save code; 0 for codes that are not TIFF.
uint16_t TiffCompressionOf(int formatCode) {
    // Accepts the TIFF standard's own compression numbers beside the kSave codes. 0 can mean "not
    // TIFF" because no TIFF compression has that number.
    switch (formatCode) {
        case 1: case kSaveTiffNone: return kTiffNone;
        case 4: case kSaveTiffGroup4: return kTiffGroup4;
        case 5: case kSaveTiffLzw: return kTiffLzw;
        case 32773: case kSaveTiffPackBits: return kTiffPackBits;
        default: return 0;
    }
}

}  // namespace

std::unique_ptr<TDibImageList> OpenImageFile(const std::string& path, int* fileCode) {
    if (auto list = LoadBmpFile(path, fileCode)) return list;
    // Seen only through `fileCode`: a caller that passes null has a compressed BMP offered to the
    // TIFF reader as well.
    if (fileCode && *fileCode == kFileCodeCompressedBmp) return nullptr;
    auto file = OpenTiffFile(path);
    if (!file) return nullptr;
    uint16_t compression = 0;
    // Replaces the code left by the BMP attempt; if the compression cannot be read, that earlier
    // code stays.
    if (fileCode && GetTiffCompression(file.get(), &compression)) *fileCode = compression;
    return ReadTiffPages(file.get());
}

// Runs in the same order as OpenImageFile; the asker goes to the TIFF reader alone.
std::unique_ptr<TDibImageList> OpenImageFileBilevel(const std::string& path, IThresholdAsker* askThreshold,
                                                    int* fileCode) {
    if (auto list = LoadBmpFileBilevel(path, fileCode)) return list;
    if (fileCode && *fileCode == kFileCodeCompressedBmp) return nullptr;
    auto file = OpenTiffFile(path);
    if (!file) return nullptr;
    uint16_t compression = 0;
    if (fileCode && GetTiffCompression(file.get(), &compression)) *fileCode = compression;
    return ReadTiffPagesBilevel(file.get(), askThreshold);
}

// Skips the BMP attempt, so a BMP is not taken for a file that pages can be appended to.
std::unique_ptr<TDibImageList> OpenTiffFileBilevel(const std::string& path, IThresholdAsker* askThreshold) {
    auto file = OpenTiffFile(path);
    if (!file) return nullptr;
    return ReadTiffPagesBilevel(file.get(), askThreshold);
}

std::unique_ptr<TDibImage> OpenImageFilePageBilevel(const std::string& path, int page, IThresholdAsker* askThreshold,
                                                    int* fileCode, int* pageCount) {
    // Cleared first, so that a null result with count 0 means an unreadable file and one with a
    // count above 0 a missing or undecodable page. CGear::LoadImage picks its status by this.
    if (pageCount) *pageCount = 0;
    if (auto list = LoadBmpFileBilevel(path, fileCode)) {
        if (pageCount) *pageCount = GetDibImageListCount(list.get());
        if (page < 1 || page > GetDibImageListCount(list.get())) return nullptr;
        auto record = NewDibImage();
        // Copied because the list owns its pages and is gone when this block ends. Pages count
        // from 1 for callers and from 0 in the list.
        if (!record || CopyDibImage(record.get(), GetDibImageListPage(list.get(), page - 1)) != 0) return nullptr;
        return record;
    }
    if (fileCode && *fileCode == kFileCodeCompressedBmp) return nullptr;
    auto file = OpenTiffFile(path);
    if (!file) return nullptr;
    uint16_t compression = 0;
    if (fileCode && GetTiffCompression(file.get(), &compression)) *fileCode = compression;
    int pages = 0;
    if (MeasureTiffFile(file.get(), &pages, nullptr) != 0) return nullptr;
    if (pageCount) *pageCount = pages;
    // The count is stored before this test, so a caller asking for page 5 of 3 still learns the 3.
    // The page is selected after the measuring and right before it is read.
    if (page < 1 || page > pages || SetTiffPage(file.get(), page - 1) != 1) return nullptr;
    auto record = NewDibImage();
    if (!record || ReadTiffPageBilevel(file.get(), record.get(), askThreshold) != 0) return nullptr;
    return record;
}

int CountImageFilePages(const std::string& path, int* count) {
    if (count) *count = 0;
    // A local code, so a compressed BMP is recognised even though the caller passes none.
    int fileCode = kFileCodeBmp;
    if (auto list = LoadBmpFileBilevel(path, &fileCode)) {
        if (count) *count = GetDibImageListCount(list.get());
        return 0;
    }
    if (fileCode == kFileCodeCompressedBmp) return kCompressedBmpPages;
    // A TIFF's pages are counted from their tags, each page's form checked; none is decoded.
    auto file = OpenTiffFile(path);
    int pages = 0;
    if (!file || MeasureTiffFile(file.get(), &pages, nullptr) != 0) return -1;
    if (count) *count = pages;
    return 0;
}

int SaveDibImageList(const std::string& path, const TDibImageList* list, int formatCode) {
    SetTiffSoftware(kSoftware);
    if (formatCode == kSaveBmp) return SaveBmpFile(path, list);
    const uint16_t compression = TiffCompressionOf(formatCode);
    // Unknown codes are refused before the target is touched.
    if (compression == 0) return -4;
    // Stays -5 if the temporary file cannot be created, since the function below then returns
    // before setting it.
    int status = -5;
    const bool replaced = ReplaceFileWith(path, [&](const std::string& temporary) {
        auto file = CreateTiffFile(temporary);
        if (!file) return false;
        status = 0;
        // Pages of other kinds (-4) are left out; any other failure fails the file.
        for (int i = 0; i < GetDibImageListCount(list) && status == 0; ++i) {
            // A page that gives -4 leaves the status at 0 and the loop goes on: a list of one grey
            // and two colour pages becomes a file of one page.
            const int page = WriteTiffPage(file.get(), GetDibImageListPage(list, i), compression);
            if (page != -4) status = page;
        }
        // Closed after a failed page too, but the first failure is the one reported.
        const int closed = CloseTiffFile(file);
        if (status == 0) status = closed;
        return status == 0;
    });
    // Status 0 without a replacement means the pages were written but the target was not replaced;
    // that is reported as -5.
    return replaced || status != 0 ? status : -5;
}

// Works on copies, so the caller's records stay as they are. Nothing is written until all have
// been copied, and the first copy that fails ends the call with its status.
int SaveDibImages(const std::string& path, const TDibImage* const* records, int count, int formatCode) {
    if (path.empty() || !records) return -4;
    auto list = NewDibImageList();
    if (!list) return -1;
    for (int i = 0; i < count; ++i) {
        TDibImage copy;
        const int status = CopyDibImage(&copy, records[i]);
        if (status != 0) return status;
        if (PutInShell(list.get(), &copy) != 0) return -1;
    }
    return SaveDibImageList(path, list.get(), formatCode);
}

// Does not use TiffCompressionOf, so the codes differ here: 1 means uncompressed for a list but
// Group 4 for a single page, and kSaveBmp gives a TIFF as well.
int SaveDibImage(const std::string& path, const TDibImage* record, int formatCode) {
    SetTiffSoftware(kSoftware);
    return SaveTiffImage(path, record, formatCode == kSaveTiffNone ? kTiffNone : kTiffGroup4);
}
