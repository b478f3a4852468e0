/*
 * Converts drum patterns between captured ticks, a list of events and the bytes of a style file,
 * and plays them back measure by measure. Loading goes through ReadFileBytes, which checks header
 * and event count before it replaces genre, beats and measures. AddEvent widens the pattern as
 * events come in. For playback, StartMeasure picks the pattern measure and NextEvent walks its
 * events; the cursor they share lives in the style, and loading or clearing rewinds it.
 */
#include "score/tables/DrumStyle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/core/DataFiles.h"
#include "platform/core/Files.h"

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'D', 'P'};
constexpr size_t kEventSize = 9;
constexpr int32_t kThousandths = 1000;

constexpr const char* kGenres[kDrumGenreCount] = {
    "Rock",
    "Pop",
    "Rock & Roll",
    "Rhytm & Blues",
    "Blues",
    "Dance",
    "Disco",
    "Triad Jazz",
    "Contemp Jazz",
    "Latin",
    "Caribbean",
    "Country & Western",
    "World Music",
    "Ballroom Standard",
    "Ballroom Latin",
    "Classic",
    "Swing",
    "Easy Jazz",
    "Rap",
    "House",
    "Trance",
    "AfroCuban",
    "New Country",
    "Waltz",
};

// The divisor and the result are held at 1 or more, so callers can divide by the result even with
// zero beats or an empty measure.
int32_t TicksPerBeat(int32_t measureLength, int32_t beats) {
    const int32_t ticks = measureLength / std::max(beats, 1);
    return std::max(ticks, 1);
}

class TLeReader {
public:
    explicit TLeReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    // The least significant byte comes first: 0x34, 0x12 give 0x1234. Bounds are not checked here,
    // so callers must compare Left() with what they need beforehand.
    uint32_t Read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t(m_bytes[m_at++]) << (8 * i);
        return v;
    }
    size_t Left() const { return m_bytes.size() - m_at; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

void PutLe(std::vector<uint8_t>& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool IsReadable(const std::string& path) {
    if (path.empty()) return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

// With 4096 ticks in 4 beats, a note at offset 2560 lasting 256 ticks gets beat 2, fraction 500
// (512 * 1000 / 1024) and duration 250. The divisions round down, so converting back can give
// slightly fewer ticks than were captured.
void TDrumEvent::SetTiming(int32_t offset, int32_t durationTicks, int32_t measureLength, int32_t beats) {
    const int32_t perBeat = TicksPerBeat(measureLength, beats);
    // Past what the fields hold, a note is kept at the last beat and the longest duration.
    beat = static_cast<uint8_t>(std::clamp<int32_t>(offset / perBeat, 0, 0xFF));
    fraction = static_cast<uint16_t>(std::clamp<int64_t>(int64_t(offset % perBeat) * kThousandths / perBeat, 0, 999));
    duration = static_cast<uint16_t>(std::clamp<int64_t>(int64_t(durationTicks) * kThousandths / perBeat, 0, 0xFFFF));
}

int32_t TDrumEvent::GetStartTick(int32_t measureLength, int32_t beats) const {
    const int32_t perBeat = TicksPerBeat(measureLength, beats);
    return static_cast<int32_t>(int64_t(beat) * perBeat + int64_t(fraction) * perBeat / kThousandths);
}

int32_t TDrumEvent::GetDurationTicks(int32_t measureLength, int32_t beats) const {
    const int32_t perBeat = TicksPerBeat(measureLength, beats);
    // A one-tick note at 1024 ticks per beat is stored with duration 0; the lower limit brings it
    // back to 1.
    return std::max<int32_t>(static_cast<int32_t>(int64_t(perBeat) * duration / kThousandths), 1);
}

std::string GetDrumGenreName(int index) {
    return index >= 0 && index < kDrumGenreCount ? kGenres[index] : "Unknown";
}

void CDrumStyle::SetNameFromFileName(const std::string& fileName) {
    m_name = fileName.substr(0, fileName.find('.'));
}

std::string CDrumStyle::GetFileName() const {
    std::string file = m_name;
    for (char& c : file) {
        if (c == '/' || c == '\\') c = '_';
    }
    if (file == "." || file == "..") file.assign(file.size(), '_');
    return file + kExtension;
}

std::string CDrumStyle::FormatRange() const {
    char text[64];
    if (IsOpen()) {
        std::snprintf(text, sizeof(text), "%3i - ...\t", m_begin + 1);
    } else {
        std::snprintf(text, sizeof(text), "%3i - %-3i\t", m_begin + 1,
                      static_cast<int32_t>(int64_t(m_end) + 1));
    }
    // The name is added outside the fixed buffer, so its length does not matter to snprintf.
    return text + m_name;
}

std::string CDrumStyle::GetStyleFilePath(bool userFolder, bool createFolder) const {
    const std::string relative = std::string(kFolderName) + "/" + GetFileName();
    if (userFolder) {
        const std::string folder = qv::GetUserDataPath(kFolderName);
        if (createFolder) qv::CreateFolders(folder);
        return qv::GetUserDataPath(relative);
    }
    // When no installed file is found, the result is the place it would have in the first data
    // folder, or empty without data folders. A returned path therefore does not prove that the
    // file exists.
    const std::string found = qv::FindDataFile(relative);
    if (!found.empty()) return found;
    const std::vector<std::string> folders = qv::GetDataFolders();
    return folders.empty() ? std::string() : folders.front() + relative;
}

bool CDrumStyle::StyleFileExists() const {
    return IsReadable(GetStyleFilePath(true, false)) || IsReadable(GetStyleFilePath(false, false));
}

bool CDrumStyle::LoadFile(bool withEvents) {
    if (m_name.empty()) return true;
    m_events.clear();
    m_cursor = 0;
    std::vector<uint8_t> bytes;
    // A user's file takes precedence over an installed one of the same name. If it can be read but
    // is malformed, the installed one is not tried.
    if (!qv::ReadWholeFile(GetStyleFilePath(true, false), bytes) &&
        !qv::ReadWholeFile(GetStyleFilePath(false, false), bytes)) {
        return true;
    }
    return ReadFileBytes(bytes, withEvents);
}

bool CDrumStyle::ReadFileBytes(const std::vector<uint8_t>& bytes, bool withEvents) {
    m_events.clear();
    m_cursor = 0;
    if (bytes.size() < 6 || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
    TLeReader in(bytes);
    in.Read(4);
    if (in.Read(2) > kFileVersion || in.Left() < 5) return false;
    const uint8_t genre = static_cast<uint8_t>(in.Read(1));
    const uint16_t beats = static_cast<uint16_t>(in.Read(2));
    const uint16_t measures = static_cast<uint16_t>(in.Read(2));
    // Events go to a local list first, so a failure below leaves genre, beats and measures as they
    // were.
    std::vector<TDrumEvent> events;
    if (withEvents) {
        if (in.Left() < 4) return false;
        const uint32_t count = in.Read(4);
        // Dividing the bytes left avoids the overflow that count * 9 could have in a 32-bit
        // size_t, and stops a damaged count before the resize: 20 bytes hold at most 2 events.
        if (count > in.Left() / kEventSize) return false;
        events.resize(count);
        for (TDrumEvent& e : events) {
            e.measure = static_cast<uint16_t>(in.Read(2));
            e.beat = static_cast<uint8_t>(in.Read(1));
            e.fraction = static_cast<uint16_t>(in.Read(2));
            e.key = static_cast<uint8_t>(in.Read(1));
            e.duration = static_cast<uint16_t>(in.Read(2));
            e.velocity = static_cast<uint8_t>(in.Read(1));
        }
    }
    m_genre = genre;
    // A pattern is at least one measure of one beat: playback repeats it measure by measure.
    m_beats = std::max<uint16_t>(beats, 1);
    m_measures = std::max<uint16_t>(measures, 1);
    // AddEvent corrects header counts that are too small: one measure in the header and an event
    // with measure 3 end up as 4 measures.
    for (const TDrumEvent& e : events) AddEvent(e);
    return true;
}

std::vector<uint8_t> CDrumStyle::ToFileBytes() const {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutLe(out, kFileVersion, 2);
    PutLe(out, m_genre, 1);
    PutLe(out, m_beats, 2);
    PutLe(out, m_measures, 2);
    PutLe(out, static_cast<uint32_t>(m_events.size()), 4);
    for (const TDrumEvent& e : m_events) {
        PutLe(out, e.measure, 2);
        PutLe(out, e.beat, 1);
        PutLe(out, e.fraction, 2);
        PutLe(out, e.key, 1);
        PutLe(out, e.duration, 2);
        PutLe(out, e.velocity, 1);
    }
    return out;
}

bool CDrumStyle::SaveFile() const {
    const std::vector<uint8_t> bytes = ToFileBytes();
    return qv::WriteFileAtomically(GetStyleFilePath(true, true), bytes.data(), bytes.size());
}

void CDrumStyle::ClearPattern() {
    m_name.clear();
    m_events.clear();
    m_cursor = 0;
}

void CDrumStyle::AddEvent(const TDrumEvent& event) {
    m_events.push_back(event);
    m_measures = static_cast<uint16_t>(std::max<int>(m_measures, std::min(event.measure + 1, 0xFFFF)));
    m_beats = static_cast<uint16_t>(std::max<int>(m_beats, event.beat + 1));
}

void CDrumStyle::SetMinMeasures(uint16_t n) {
    if (m_measures < n) m_measures = n;
}

// The remainder of a negative distance is negative, hence the correction. With 3 pattern measures
// and a begin of 4, score measure 9 gives 5 % 3 = 2, and score measure 2 gives -2 + 3 = 1.
void CDrumStyle::StartMeasure(int32_t scoreMeasure) {
    const int64_t measures = std::max<uint16_t>(m_measures, 1);
    int64_t m = (int64_t(scoreMeasure) - m_begin) % measures;
    if (m < 0) m += measures;
    m_cursorMeasure = static_cast<int32_t>(m);
    m_cursor = 0;
}

// Events come in the order they were added, not sorted by time. The pointer refers into m_events,
// so it must not be used after events are added, loaded or cleared.
const TDrumEvent* CDrumStyle::NextEvent() {
    while (m_cursor < m_events.size()) {
        const TDrumEvent& e = m_events[m_cursor++];
        if (m_cursorMeasure == -1 || e.measure == m_cursorMeasure) return &e;
    }
    return nullptr;
}
