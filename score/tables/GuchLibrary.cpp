/*
 * Keeps guitar chords in one vector and searches it from front to back, so the order of the
 * entries decides which match is found. ReadLibraryFile and LoadBuiltIn decode into a local vector
 * and move it into place on success, so a failed decode leaves the current chords alone.
 * LoadDefault and LoadInstalled build on ReadLibraryFile and take a negative result as failure.
 */
#include "score/tables/GuchLibrary.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/DataFiles.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "score/tables/GuitarChordFile.h"

namespace {

constexpr unsigned kIdsCannotLoadResource = 160;
constexpr unsigned kIdsNotChordLibrary = 161;

bool IndexInRange(int i, size_t size) { return i >= 0 && static_cast<size_t>(i) < size; }

}  // namespace

CGuchLibrary::CGuchLibrary() = default;

int CGuchLibrary::GetChord(int i, CGuitarChunkData& chord) const {
    if (!IndexInRange(i, m_chords.size())) return -1;
    chord = m_chords[static_cast<size_t>(i)];
    return i;
}

int CGuchLibrary::SetChordAt(int i, const CGuitarChunkData& chord) {
    if (!IndexInRange(i, m_chords.size())) return -1;
    m_chords[static_cast<size_t>(i)] = chord;
    return i;
}

int CGuchLibrary::AddChord(const CGuitarChunkData& chord) {
    m_chords.push_back(chord);
    return GetCount() - 1;
}

void CGuchLibrary::RemoveChords(int index, int count) {
    // Subtracting count from the size avoids the overflow that index + count could have. With 10
    // entries, index 8 and count 3 throw because 8 > 7, while index 10 and count 0 pass and remove
    // nothing.
    if (index < 0 || count < 0 || index > GetCount() - count) {
        throw std::invalid_argument("chord range outside the library");
    }
    m_chords.erase(m_chords.begin() + index, m_chords.begin() + index + count);
}

int CGuchLibrary::FindChord(const CGuitarChunkData& chord, int start) const {
    for (int i = std::max(start, 0); i < GetCount(); ++i) {
        if (CompareChordLabel(m_chords[static_cast<size_t>(i)], chord) == 0) return i;
    }
    return -1;
}

int CGuchLibrary::FindExact(const CGuitarChunkData& chord) const {
    for (int i = 0; i < GetCount(); ++i) {
        const CGuitarChunkData& entry = m_chords[static_cast<size_t>(i)];
        if (CompareChordLabel(entry, chord) == 0 && CompareChordFingering(entry, chord) == 0) return i;
    }
    return -1;
}

// Each search restarts one past the last hit. For a label at 2, 5 and 9 with i = 5, count becomes
// 3, atOrBefore 2 and ordinal 1, a rank counted from zero.
int CGuchLibrary::CountSameLabel(int i, int& ordinal) const {
    ordinal = -1;
    if (!IndexInRange(i, m_chords.size())) return 0;
    const CGuitarChunkData& label = m_chords[static_cast<size_t>(i)];
    int count = 0;
    int atOrBefore = 0;
    for (int k = FindChord(label, 0); k >= 0; k = FindChord(label, k + 1)) {
        ++count;
        if (k <= i) ++atOrBefore;
    }
    ordinal = atOrBefore - 1;
    return count;
}

int CGuchLibrary::SetPrimary(int i) {
    if (!IndexInRange(i, m_chords.size())) return 0;
    // A copy, because the loop changes the entry this label comes from while it still serves as
    // the search key.
    const CGuitarChunkData label = m_chords[static_cast<size_t>(i)];
    int count = 0;
    for (int k = FindChord(label, 0); k >= 0; k = FindChord(label, k + 1)) {
        // Marks i and clears the label's other entries in one pass, so one primary remains.
        // Positions do not change until SortChords runs.
        m_chords[static_cast<size_t>(k)].SetPrimary(k == i);
        ++count;
    }
    return count;
}

int CGuchLibrary::SortChords() {
    // A stable sort keeps chords that compare equal in their previous order, on which the first
    // match of a search depends.
    std::stable_sort(
        m_chords.begin(), m_chords.end(),
        [](const CGuitarChunkData& a, const CGuitarChunkData& b) { return CompareChordsForSort(a, b) < 0; });
    return GetCount();
}

int CGuchLibrary::ReadLibraryFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!qv::ReadWholeFile(path, bytes)) return -1;
    std::vector<CGuitarChunkData> chords;
    int count = -1;
    switch (guch::DecodeLibraryFile(bytes.data(), bytes.size(), chords, count)) {
        case guch::EReadResult::kShortHeader:
            return -1;
        case guch::EReadResult::kNotLibrary:
            QvMessageBox(kIdsNotChordLibrary, {}, qvmb::kIconWarning);
            // The result stays -1 even when the built-in chords are now in place, so LoadDefault
            // still goes on to the installed file.
            LoadBuiltIn(kBuiltInResource);
            return -1;
        case guch::EReadResult::kRead:
            break;
    }
    m_chords = std::move(chords);
    return count;
}

int CGuchLibrary::WriteLibraryFile(const std::string& path) const {
    const std::vector<uint8_t> bytes = guch::EncodeLibraryFile(m_chords);
    if (!qv::WriteFileAtomically(path, bytes.data(), bytes.size())) {
        QvMessageBox(0, "An error occurred while writing " + path + ".", qvmb::kIconError);
    }
    return 0;
}

int CGuchLibrary::LoadBuiltIn(int resourceId) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    std::vector<CGuitarChunkData> chords;
    if (!FindChordResource(resourceId, data, size) || !guch::UnpackChords(data, size, chords)) return 0;
    m_chords = std::move(chords);
    return GetCount();
}

int CGuchLibrary::LoadDefault() {
    std::string path;
    // A count of 0 is a success: an empty user library is kept, and only a negative result leads
    // to the installed one.
    int result = GetUserLibraryPath(path) > 0 ? ReadLibraryFile(path) : -1;
    if (result < 0) {
        result = GetInstalledLibraryPath(path) > 0 ? ReadLibraryFile(path) : -1;
        if (result < 0) QvMessageBox(kIdsCannotLoadResource, {}, qvmb::kIconWarning);
    }
    return result;
}

int CGuchLibrary::LoadInstalled() {
    std::string path;
    const int result = GetInstalledLibraryPath(path) > 0 ? ReadLibraryFile(path) : -1;
    if (result < 0) QvMessageBox(kIdsCannotLoadResource, {}, qvmb::kIconWarning);
    return result;
}

int GetUserLibraryPath(std::string& path) {
    path = qv::GetUserDataPath(CGuchLibrary::kUserFileName);
    return static_cast<int>(path.size());
}

int GetInstalledLibraryPath(std::string& path) {
    path = qv::FindDataFile(CGuchLibrary::kInstalledFileName);
    return static_cast<int>(path.size());
}
