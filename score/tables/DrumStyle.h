#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One drum note of a pattern: when it starts (measure, beat, thousandths of a beat), its key, its
// length in thousandths of a beat and its velocity.
struct TDrumEvent {
    uint16_t measure = 0;
    uint8_t beat = 0;
    uint16_t fraction = 0;
    uint8_t key = 0;
    uint16_t duration = 0;
    uint8_t velocity = 0;

    // From a captured note: offset and duration in ticks within a measure of the given length.
    void SetTiming(int32_t offset, int32_t durationTicks, int32_t measureLength, int32_t beats);
    int32_t GetStartTick(int32_t measureLength, int32_t beats) const;
    // At least 1.
    int32_t GetDurationTicks(int32_t measureLength, int32_t beats) const;

    bool operator==(const TDrumEvent& other) const = default;
};

// The name of genre 0-23; "Unknown" for any other index.
std::string GetDrumGenreName(int index);
constexpr int kDrumGenreCount = 24;

// A named drum pattern of one or more measures, and the measure range of the score it plays in.
// The pattern lives in its style file "<name>.qvd" in the folder "Style" of the user data folder
// or among the installed data. An empty name stands for silence.
//
// Style file (little-endian): "QVDP", version (2) = 1, genre (1), beats (2), measures (2), event
// count (4), then 9 bytes per event: measure (2), beat (1), fraction (2), key (1), duration (2),
// velocity (1).
class CDrumStyle {
public:
    static constexpr int32_t kOpenEnd = 0x7FFFFFFF;
    static constexpr uint16_t kFileVersion = 1;
    static constexpr const char* kFolderName = "Style";
    static constexpr const char* kExtension = ".qvd";

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // The file name up to its first ".".
    void SetNameFromFileName(const std::string& fileName);
    // The name as a file name: a name is never a path, so separators and the names "." and ".."
    // are replaced.
    std::string GetFileName() const;

    uint8_t GetGenre() const { return m_genre; }
    void SetGenre(uint8_t genre) { m_genre = genre; }
    uint16_t GetMeasures() const { return m_measures; }
    uint16_t GetBeats() const { return m_beats; }
    void SetBeats(uint16_t beats) { m_beats = beats < 1 ? 1 : beats; }
    int32_t GetBegin() const { return m_begin; }
    int32_t GetEnd() const { return m_end; }
    void SetRange(int32_t begin, int32_t end) {
        m_begin = begin;
        m_end = end;
    }
    void SetBegin(int32_t begin) { m_begin = begin; }
    void SetEnd(int32_t end) { m_end = end; }
    bool IsOpen() const { return m_end == kOpenEnd; }

    // "%3i - %-3i\t%s" of the 1-based range and the name; "%3i - ...\t%s" for an open range.
    std::string FormatRange() const;

    // The style file in the user's or the installed "Style" folder; the user's folder is created
    // when asked.
    std::string GetStyleFilePath(bool userFolder, bool createFolder) const;
    bool StyleFileExists() const;
    // An empty name loads nothing and answers true; so does a missing file (the fields stay).
    // False, with the events removed and the other fields unchanged, for a file with a wrong
    // magic, a version above 1 or fewer events than it promises.
    bool LoadFile(bool withEvents);
    // Writes the user's style file; a failure leaves no partial file.
    bool SaveFile() const;
    // The style file's bytes.
    std::vector<uint8_t> ToFileBytes() const;
    // Reads the bytes of a style file as LoadFile does.
    bool ReadFileBytes(const std::vector<uint8_t>& bytes, bool withEvents);

    bool HasEvents() const { return !m_events.empty(); }
    const std::vector<TDrumEvent>& GetEvents() const { return m_events; }
    // Empties the name and removes the events.
    void ClearPattern();
    // Appends the event; measures and beats grow to hold it.
    void AddEvent(const TDrumEvent& event);
    void SetMinMeasures(uint16_t n);

    // Positions the playback cursor at a measure of the score: the pattern repeats from the first
    // measure of the range.
    void StartMeasure(int32_t scoreMeasure);
    // The next event of the cursor's pattern measure (any measure when it is -1); null at the end.
    const TDrumEvent* NextEvent();
    int32_t GetCursorMeasure() const { return m_cursorMeasure; }

private:
    size_t m_cursor = 0;
    int32_t m_cursorMeasure = -1;
    std::vector<TDrumEvent> m_events;
    std::string m_name;
    uint8_t m_genre = 0;
    uint16_t m_measures = 1;
    uint16_t m_beats = 1;
    int32_t m_begin = 0;
    int32_t m_end = kOpenEnd;
};
