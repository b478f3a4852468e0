#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/MonoBitmap.h"

class CEnfReader;
class CEnfWriter;

// An image file opened as pages by the image library.
class IPageImageFile {
public:
    virtual ~IPageImageFile() = default;
    virtual int32_t GetPageCount() const = 0;
    // Page n as one bit per pixel (a page of more bits converted with threshold 128, its palette
    // normalised and its pixels inverted) and the page's horizontal pixels per metre; null on failure.
    virtual std::unique_ptr<CMonoBitmap> CopyPage(int32_t index, int32_t& pixelsPerMetre) = 0;
};

// The image library as page images use it; a score reaches it through its host.
class IPageImageLibrary {
public:
    virtual ~IPageImageLibrary() = default;
    // Opens an image file as pages; null when it is no image file the library reads.
    virtual std::unique_ptr<IPageImageFile> Open(const std::string& path) = 0;
};

// One scanned page: the image file and the page in it, with the page's picture once loaded.
class CPageImage {
public:
    static constexpr double kDefaultResolution = 300.0;
    // "\n Image not found.\n\n File: %s\n page: %i"
    static constexpr unsigned kNotFoundStringId = 46035;

    CPageImage(std::string path, int32_t pageIndex) : m_path(std::move(path)), m_pageIndex(pageIndex) {}

    std::string GetPath() const { return m_path; }
    int32_t GetPageIndex() const { return m_pageIndex; }
    int32_t GetPageCount() const { return m_pageCount; }
    double GetResolution() const { return m_resolution; }
    void SetResolution(double resolution) { m_resolution = resolution; }
    bool IsLoaded() const { return m_loaded; }
    const CMonoBitmap* GetBitmap() const { return m_bitmap.get(); }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }

    // Loads the page through the library. A file missing at its path is looked for once more in the
    // folder (the score file's), and takes that path when found there. False when the page cannot be
    // loaded, always so without a library.
    bool Load(IPageImageLibrary* library, const std::string& folder);
    // Gives the entry a loaded picture (what Load does once the library has read the page).
    void SetPicture(std::unique_ptr<CMonoBitmap> bitmap, double resolution);

    // Page units (1/9144 inch) per pixel for a page of the size: 9144 / resolution, or, below 200 dpi,
    // the scale that fits the picture into the page. A resolution of 0 or less counts as 300.
    double GetScale(int32_t pageWidth, int32_t pageHeight) const;
    // Size of the bitmap Draw makes.
    void GetDrawSize(double zoom, int32_t pageWidth, int32_t pageHeight, int32_t& width, int32_t& height) const;
    // A new picture of the page at the zoom; for an entry not loaded, a framed placeholder of the
    // page's size (its text is GetNotFoundText).
    std::unique_ptr<CMonoBitmap> Draw(double zoom, int32_t pageWidth, int32_t pageHeight) const;
    std::string GetNotFoundText() const;

private:
    std::string m_path;
    int32_t m_pageIndex;
    int32_t m_pageCount = -1;
    double m_resolution = kDefaultResolution;
    std::unique_ptr<CMonoBitmap> m_bitmap;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_loaded = false;
};

// One row of a page-image listing.
struct TPageImageRow {
    std::string path;
    int32_t page = 0;  // from 1; 0 for a slot without image
    int32_t pageCount = 0;
    int32_t value = 0;
    int32_t slot = 0;
};

// The page images of a part, one optional entry per page of the part.
class CPageImageList {
public:
    CPageImageList() = default;
    CPageImageList(const CPageImageList&) = delete;
    CPageImageList& operator=(const CPageImageList&) = delete;

    int32_t GetSlotCount() const { return static_cast<int32_t>(m_entries.size()); }
    // Null outside the list and for a slot without image.
    CPageImage* GetEntry(int32_t slot) const;

    // The block of the part record: a count, then a path and a page index per slot.
    void Save(CEnfWriter& writer) const;
    // Reads the block; every slot with a path gets its entry, not loaded yet (LoadAll loads them).
    void Load(CEnfReader& reader);
    // Loads every entry not loaded through the library, with the score file's folder.
    void LoadAll(IPageImageLibrary* library, const std::string& folder);
    // Sets a slot (the list grows to it): the old entry goes; a path makes a new entry and loads it
    // through the library. True for an empty path, else whether the page loaded.
    bool SetEntry(int32_t slot, const std::string& path, int32_t pageIndex, const std::string& folder,
                  IPageImageLibrary* library);
    bool GetInfo(int32_t slot, std::string& path, int32_t& pageIndex) const;
    void ListInto(std::vector<TPageImageRow>& rows, int32_t value) const;
    bool HasEntries() const;
    bool AreAllLoaded() const;
    // Moves every slot of the other list behind this list's slots; the other's slots become empty.
    void AppendFrom(CPageImageList& other);
    // Sizes a cache of page bitmaps to the slots and empties the cached slots of pages with images.
    void ClearSlotsIn(std::vector<std::unique_ptr<CMonoBitmap>>& bitmaps) const;
    std::unique_ptr<CMonoBitmap> MakePageBitmap(int32_t slot, double zoom, int32_t pageWidth,
                                                int32_t pageHeight) const;

private:
    std::vector<std::unique_ptr<CPageImage>> m_entries;
};

// The folder of a file path: everything up to its last slash or backslash, which is kept.
std::string FolderOfPath(const std::string& path);
