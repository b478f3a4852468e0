#pragma once

#include <array>
#include <cstdint>
#include <vector>

class CEnfReader;
class CEnfWriter;
class IPropertiesOwner;

// The marks of a chord and the three percentages that say how they are played: a plain
// 15-byte record held by value in every stem. Negative marks stand above the chord,
// positive ones below it.
class CArticulationSet {
public:
    enum Index {
        kStaccato = 0,
        kAccent = 1,
        kSoftAccent = 2,
        kTurn = 3,
        kTenuto = 4,
        kMordent = 5,
        kInvertedMordent = 6,
        kTremolo = 7,           // single-note tremolo strokes, 0..4
        kBowing = 8,            // 0 none, -1 down bow, -2 up bow
        kSforzato = 9,          // 0 none, 1 sforzato, 2 sforzando
        kStaccatoPercent = 10,  // bit 7: staccato not played
        kTenutoPercent = 11,    // bit 7: tenuto not played
        kAccentPercent = 12,    // bit 7: accents not played
        kOrnamentUpper = 13,    // accidental code drawn with a mordent or turn
        kOrnamentLower = 14,    // accidental code drawn with an inverted mordent or turn
        kSize = 15
    };

    // Mark kinds of the articulation commands (SetMark).
    enum MarkKind {
        kMarkStaccato = 1,
        kMarkTenuto = 2,
        kMarkAccent = 3,
        kMarkSoftAccent = 4,
        kMarkTremolo1 = 5,
        kMarkTremolo4 = 8,
        kMarkDownBow = 9,
        kMarkUpBow = 10,
        kMarkSforzando = 11,
        kMarkSforzato = 12,
        kMarkTurn = 13,
        kMarkMordent = 14,
        kMarkInvertedMordent = 15
    };

    // MIDI articulation groups that realise the marks, in creation order.
    enum class MidiGroup {
        kAccent,
        kSoftAccent,
        kSforzato,
        kSforzando,
        kStaccato,
        kTenuto,
        kMordent,
        kInvertedMordent,
        kTremolo,
        kTurn
    };

    static constexpr int kTremoloMax = 4;
    // Defaults of the percentages of a new record (kSettingStaccatoPercent and so on).
    static constexpr int kDefaultStaccatoPercent = 50;
    static constexpr int kDefaultTenutoPercent = 30;
    static constexpr int kDefaultAccentPercent = 25;

    // All bytes 0; call Init for the defaults of a new stem.
    CArticulationSet() = default;

    // Clears every mark and takes the three percentages from the program's internal settings;
    // without settings, or for a setting that is missing or out of 0..255, the defaults.
    void Init(const IPropertiesOwner* programSettings = nullptr);

    int8_t Get(Index i) const { return static_cast<int8_t>(m_bytes[i]); }
    uint8_t GetByte(Index i) const { return m_bytes[i]; }
    void Set(Index i, int value) { m_bytes[i] = static_cast<uint8_t>(value); }

    bool HasAboveMarks() const;
    bool HasBelowMarks() const;
    void ClearAboveMarks();
    void ClearBelowMarks();
    bool IsEmpty() const;

    // Changes the record as the articulation command of the kind does; v = -1 above, +1 below.
    // Unknown kinds change nothing.
    void SetMark(int kind, bool above);

    // Playback values; -1 when the mark is switched off by bit 7 of its byte.
    int StaccatoLengthPercent() const;
    int TenutoLengthPercent() const;
    int AccentVelocityPercent() const;

    // The groups a stem creates for its marks, in order.
    std::vector<MidiGroup> GetMidiGroups() const;

    // Stem body form: bytes 0-8, 9 (read from version 513), 12, 10, 11, 13 and 14 (read
    // from version 517). Out-of-range marks are clamped on reading.
    // Reads the bytes, then Normalize.
    void Read(CEnfReader& reader);
    // Damaged values back into the ranges the drawing and playback code expect (what the reader
    // does; the converter of old files does the same).
    void Normalize();
    void Write(CEnfWriter& writer) const;

    bool operator==(const CArticulationSet&) const = default;

private:
    std::array<uint8_t, kSize> m_bytes{};
};

static_assert(sizeof(CArticulationSet) == 15);
