/*
 * Turns scanned pages into bitmaps scaled for a score page and keeps them in a list with one slot
 * per page. A slot is filled from saved data, where just a path and a page index are read, or by
 * SetEntry, which loads at once; LoadAll later fetches the pictures still lacking. Loading ends in
 * SetPicture, whose bitmap, pixel size and resolution serve GetScale, GetDrawSize and Draw. An
 * entry whose loading fails stays in its slot, draws as a framed placeholder and is saved with its
 * path.
 */
#include "score/containers/PageImageList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/StringTable.h"

namespace {

constexpr double kUnitsPerInch = 9144.0;
// Below this resolution a picture is fitted to the page.
constexpr double kFitBelowResolution = 200.0;
// A slot in the file: an empty name and a page index.
constexpr int kMinSlotBytes = 2 + 2;

bool CanOpenForReading(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream file(path, std::ios::binary);
    return file.good();
}

// The part of a path after its last slash or backslash.
std::string FileNameOf(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string ReplaceFirst(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
    // scans/p1.tif gives scans/, while p1.tif gives an empty string, which CPageImage::Load takes
    // as having no folder to search.
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// ----- CPageImage -----

bool CPageImage::Load(IPageImageLibrary* library, const std::string& folder) {
    // Cleared first so that every early return leaves the entry unloaded. The page count stays at
    // -1 until the library has opened the file.
    m_loaded = false;
    m_pageCount = -1;
    if (m_path.empty()) return false;
    if (!CanOpenForReading(m_path)) {
        if (folder.empty()) return false;
        // The folder is joined as it stands, so it must end in a slash, as FolderOfPath leaves it.
        const std::string beside = folder + FileNameOf(m_path);
        if (!CanOpenForReading(beside)) return false;
        m_path = beside;
    }
    if (library == nullptr) return false;
    std::unique_ptr<IPageImageFile> file = library->Open(m_path);
    if (file == nullptr) return false;
    m_pageCount = file->GetPageCount();
    // A page number of 0 from the caller arrives as index -1: there is no such page.
    if (m_pageIndex < 0 || m_pageIndex >= m_pageCount) return false;
    int32_t pixelsPerMetre = 0;
    std::unique_ptr<CMonoBitmap> page = file->CopyPage(m_pageIndex, pixelsPerMetre);
    if (page == nullptr) return false;
    SetPicture(std::move(page), pixelsPerMetre * 0.0254);
    return true;
}

void CPageImage::SetPicture(std::unique_ptr<CMonoBitmap> bitmap, double resolution) {
    m_loaded = bitmap != nullptr;
    // The size is read before the bitmap is moved into m_bitmap, since the parameter is null
    // afterwards. A null bitmap leaves the entry unloaded with size 0, so m_loaded set to true
    // here means that m_bitmap can be dereferenced.
    m_width = m_loaded ? bitmap->GetWidth() : 0;
    m_height = m_loaded ? bitmap->GetHeight() : 0;
    m_bitmap = std::move(bitmap);
    m_resolution = resolution;
}

double CPageImage::GetScale(int32_t pageWidth, int32_t pageHeight) const {
    const double resolution = m_resolution > 0.0 ? m_resolution : kDefaultResolution;
    double scale = kUnitsPerInch / resolution;
    if (resolution < kFitBelowResolution && m_width > 0 && m_height > 0) {
        // Both ratios compare inches of page with inches of picture, and the smaller one keeps the
        // whole picture on the page. A 425 x 550 picture at 100 dpi measures 4.25 x 5.5 inches; on
        // a page of 77724 x 100584 units both ratios are 2, so the scale goes from 91.44 to
        // 182.88.
        const double byHeight = (pageHeight / kUnitsPerInch) / (m_height / resolution);
        const double byWidth = (pageWidth / kUnitsPerInch) / (m_width / resolution);
        scale *= std::min(byHeight, byWidth);
    }
    return scale;
}

void CPageImage::GetDrawSize(double zoom, int32_t pageWidth, int32_t pageHeight, int32_t& width,
                             int32_t& height) const {
    if (!m_loaded) {
        width = static_cast<int32_t>(pageWidth * zoom / 100.0);
        height = static_cast<int32_t>(pageHeight * zoom / 100.0);
        return;
    }
    const double scale = GetScale(pageWidth, pageHeight);
    width = static_cast<int32_t>(scale * m_width * zoom / 100.0);
    height = static_cast<int32_t>(scale * m_height * zoom / 100.0);
}

std::unique_ptr<CMonoBitmap> CPageImage::Draw(double zoom, int32_t pageWidth, int32_t pageHeight) const {
    int32_t width = 0;
    int32_t height = 0;
    GetDrawSize(zoom, pageWidth, pageHeight, width, height);
    auto bitmap = std::make_unique<CMonoBitmap>(width, height);
    if (m_loaded)
        bitmap->StretchFrom(*m_bitmap);
    else
        bitmap->FrameRect();
    return bitmap;
}

std::string CPageImage::GetNotFoundText() const {
    const std::string text = ReplaceFirst(QvLoadString(kNotFoundStringId), "%s", m_path);
    return ReplaceFirst(text, "%i", std::to_string(m_pageIndex + 1));
}

// ----- CPageImageList -----

CPageImage* CPageImageList::GetEntry(int32_t slot) const {
    if (slot < 0 || slot >= GetSlotCount()) return nullptr;
    return m_entries[static_cast<size_t>(slot)].get();
}

void CPageImageList::Save(CEnfWriter& writer) const {
    writer.WriteBigEndian(static_cast<uint32_t>(m_entries.size()), 2);
    for (const std::unique_ptr<CPageImage>& entry : m_entries) {
        // An empty slot is written as an empty path with page 0, so the slots after it keep their
        // positions when Load reads them back.
        writer.WriteStdString(entry != nullptr ? entry->GetPath() : std::string(), kEncoding1252);
        writer.WriteBigEndian(entry != nullptr ? static_cast<uint32_t>(entry->GetPageIndex()) : 0u, 2);
    }
}

void CPageImageList::Load(CEnfReader& reader) {
    m_entries.clear();
    const int32_t count = reader.ReadU16();
    // Checked before the resize, so a bad count cannot ask for memory the data does not back: with
    // 10 bytes left at most 2 slots are accepted. A refused count leaves the list empty.
    if (count > reader.BytesLeft() / kMinSlotBytes) {
        reader.MarkFailed("the page images list " + std::to_string(count) + " slots, more than the data holds");
        return;
    }
    m_entries.resize(static_cast<size_t>(count));
    for (int32_t slot = 0; slot < count && !reader.HasFailed(); ++slot) {
        const std::string path = reader.ReadStdString(kEncoding1252);
        // Read for an empty path too, because the slot's two bytes are there in any case and the
        // next path starts after them.
        const int32_t page = reader.ReadU16();
        if (!path.empty()) m_entries[static_cast<size_t>(slot)] = std::make_unique<CPageImage>(path, page);
    }
}

void CPageImageList::LoadAll(IPageImageLibrary* library, const std::string& folder) {
    for (const std::unique_ptr<CPageImage>& entry : m_entries) {
        if (entry != nullptr && !entry->IsLoaded()) entry->Load(library, folder);
    }
}

bool CPageImageList::SetEntry(int32_t slot, const std::string& path, int32_t pageIndex,
                              const std::string& folder, IPageImageLibrary* library) {
    if (slot < 0) return false;
    if (slot >= GetSlotCount()) m_entries.resize(static_cast<size_t>(slot) + 1);
    // Taken after the resize, which may move the slots and would leave an earlier reference
    // dangling.
    std::unique_ptr<CPageImage>& entry = m_entries[static_cast<size_t>(slot)];
    entry.reset();
    if (path.empty()) return true;
    entry = std::make_unique<CPageImage>(path, pageIndex);
    return entry->Load(library, folder);
}

bool CPageImageList::GetInfo(int32_t slot, std::string& path, int32_t& pageIndex) const {
    const CPageImage* entry = GetEntry(slot);
    if (entry == nullptr) return false;
    path = entry->GetPath();
    pageIndex = entry->GetPageIndex();
    return true;
}

void CPageImageList::ListInto(std::vector<TPageImageRow>& rows, int32_t value) const {
    // Rows come in slot order, with page index 0 listed as page 1. An entry whose file has not
    // been opened shows page count -1, unlike the 0 of an empty slot.
    for (int32_t slot = 0; slot < GetSlotCount(); ++slot) {
        const CPageImage* entry = GetEntry(slot);
        if (entry != nullptr)
            rows.push_back({entry->GetPath(), entry->GetPageIndex() + 1, entry->GetPageCount(), value, slot});
        else
            rows.push_back({std::string(), 0, 0, value, slot});
    }
}

bool CPageImageList::HasEntries() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto& entry) { return entry != nullptr; });
}

bool CPageImageList::AreAllLoaded() const {
    return std::all_of(m_entries.begin(), m_entries.end(),
                       [](const auto& entry) { return entry == nullptr || entry->IsLoaded(); });
}

void CPageImageList::AppendFrom(CPageImageList& other) {
    // Appending to the vector being walked would invalidate the loop's iterators.
    if (&other == this) return;
    for (std::unique_ptr<CPageImage>& entry : other.m_entries) m_entries.push_back(std::move(entry));
}

void CPageImageList::ClearSlotsIn(std::vector<std::unique_ptr<CMonoBitmap>>& bitmaps) const {
    bitmaps.resize(m_entries.size());
    for (size_t slot = 0; slot < m_entries.size(); ++slot) {
        if (m_entries[slot] != nullptr) bitmaps[slot].reset();
    }
}

std::unique_ptr<CMonoBitmap> CPageImageList::MakePageBitmap(int32_t slot, double zoom, int32_t pageWidth,
                                                            int32_t pageHeight) const {
    const CPageImage* entry = GetEntry(slot);
    // Null tells the caller that the slot has no image; an entry that failed to load still gives a
    // bitmap.
    return entry != nullptr ? entry->Draw(zoom, pageWidth, pageHeight) : nullptr;
}
