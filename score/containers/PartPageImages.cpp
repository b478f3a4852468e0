/*
 * Passes a part's page image entries on to its image table, supplying the score's library, if
 * there is one, and the part's index.
 */
#include "score/containers/Part.h"
#include "score/containers/Score.h"

bool CPart::SetPageImage(int32_t index, const std::string& path, int32_t pageNumber, const std::string& folder) {
    IPageImageLibrary* library = m_pScore != nullptr ? m_pScore->GetPageImageLibrary() : nullptr;
    // Page 3 goes in as 2.
    return m_pageImages.SetEntry(index, path, pageNumber - 1, folder, library);
}

bool CPart::GetPageImageInfo(int32_t index, std::string& path, int32_t& pageIndex) const {
    return m_pageImages.GetInfo(index, path, pageIndex);
}

void CPart::ListPageImages(std::vector<TPageImageRow>& rows) const { m_pageImages.ListInto(rows, m_partIndex); }
