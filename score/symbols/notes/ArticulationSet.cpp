/*
 * Stores the marks of one chord in a fixed byte record and edits, queries, saves and loads them.
 * The sign of a mark's byte gives its side, while tremolo, bowing and sforzato use their byte as a
 * small code instead. Read finishes with Normalize, so a loaded record obeys the ranges that
 * SetMark keeps to, and the playback methods only interpret the stored bytes.
 */
#include "score/symbols/notes/ArticulationSet.h"

#include <algorithm>

#include "edit/PropertiesOwner.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/settings/PreferenceIds.h"

namespace {

constexpr int kFirstVersionWithSforzato = 513;
constexpr int kFirstVersionWithOrnamentAccidentals = 517;

// The reader answers 0 past the end of its data and remembers the failure.
uint8_t ReadByte(CEnfReader& reader) { return reader.ReadU8(); }

// The -1 used for missing settings falls outside the range and selects the fallback. A setting of
// 128 to 255 is kept as it is and therefore has bit 7 set, which PlayedPercent reports as switched
// off.
uint8_t Percent(int32_t setting, int fallback) {
    return static_cast<uint8_t>(setting >= 0 && setting <= 255 ? setting : fallback);
}

// For example, 0x32 gives 50, while 0xB2, the same value with bit 7 set, gives -1.
int PlayedPercent(uint8_t byte) { return (byte & 0x80) ? -1 : (byte & 0x7F); }

}  // namespace

void CArticulationSet::Init(const IPropertiesOwner* programSettings) {
    m_bytes.fill(0);
    const IPropertiesOwner* s = programSettings;
    const int32_t staccato = s ? s->GetInternalInt(kSettingStaccatoPercent) : -1;
    const int32_t tenuto = s ? s->GetInternalInt(kSettingTenutoPercent) : -1;
    const int32_t accent = s ? s->GetInternalInt(kSettingAccentPercent) : -1;
    m_bytes[kStaccatoPercent] = Percent(staccato, kDefaultStaccatoPercent);
    m_bytes[kTenutoPercent] = Percent(tenuto, kDefaultTenutoPercent);
    m_bytes[kAccentPercent] = Percent(accent, kDefaultAccentPercent);
}

bool CArticulationSet::HasAboveMarks() const {
    for (int i = kStaccato; i <= kInvertedMordent; ++i) {
        if (Get(Index(i)) < 0) return true;
    }
    // Bowing and sforzato have no side of their own and count as above. Tremolo counts for neither
    // side.
    return Get(kBowing) < 0 || m_bytes[kSforzato] != 0;
}

bool CArticulationSet::HasBelowMarks() const {
    for (int i = kStaccato; i <= kInvertedMordent; ++i) {
        if (Get(Index(i)) > 0) return true;
    }
    return false;
}

void CArticulationSet::ClearAboveMarks() {
    for (int i = kStaccato; i <= kInvertedMordent; ++i) {
        if (Get(Index(i)) < 0) m_bytes[i] = 0;
    }
    // These two are cleared whatever their value, to match HasAboveMarks. Tremolo, the ornament
    // accidentals and the percentages stay.
    m_bytes[kBowing] = 0;
    m_bytes[kSforzato] = 0;
}

void CArticulationSet::ClearBelowMarks() {
    for (int i = kStaccato; i <= kInvertedMordent; ++i) {
        if (Get(Index(i)) > 0) m_bytes[i] = 0;
    }
}

bool CArticulationSet::IsEmpty() const {
    // Only bytes 0 to 9 are looked at, so a record fresh from Init is empty although its
    // percentages are not 0.
    for (int i = kStaccato; i <= kSforzato; ++i) {
        if (m_bytes[i] != 0) return false;
    }
    return true;
}

void CArticulationSet::SetMark(int kind, bool above) {
    const int v = above ? -1 : 1;
    // The three ornaments exclude each other. The accidental codes go with the ornament being
    // replaced, so none is left over for the new one.
    auto setOrnament = [this, v](Index keep) {
        m_bytes[kTurn] = m_bytes[kMordent] = m_bytes[kInvertedMordent] = 0;
        m_bytes[kOrnamentUpper] = m_bytes[kOrnamentLower] = 0;
        Set(keep, v);
    };
    switch (kind) {
        case kMarkStaccato:
            Set(kStaccato, v);
            break;
        case kMarkTenuto:
            Set(kTenuto, v);
            break;
        case kMarkAccent:
            Set(kAccent, v);
            break;
        case kMarkSoftAccent:
            Set(kSoftAccent, v);
            break;
        case kMarkTremolo1:
        case kMarkTremolo1 + 1:
        case kMarkTremolo1 + 2:
        case kMarkTremolo4:
            // Kinds 5 to 8 become 1 to 4 strokes; kind 6, for example, gives 6 - 5 + 1 = 2. The
            // side is ignored here, as it is for bowing and sforzato.
            Set(kTremolo, kind - kMarkTremolo1 + 1);
            break;
        case kMarkDownBow:
            Set(kBowing, -1);
            break;
        case kMarkUpBow:
            Set(kBowing, -2);
            break;
        case kMarkSforzando:
            Set(kSforzato, 2);
            break;
        case kMarkSforzato:
            Set(kSforzato, 1);
            break;
        case kMarkTurn:
            setOrnament(kTurn);
            break;
        case kMarkMordent:
            setOrnament(kMordent);
            break;
        case kMarkInvertedMordent:
            setOrnament(kInvertedMordent);
            break;
        default:
            break;
    }
}

int CArticulationSet::StaccatoLengthPercent() const { return PlayedPercent(m_bytes[kStaccatoPercent]); }

int CArticulationSet::TenutoLengthPercent() const { return PlayedPercent(m_bytes[kTenutoPercent]); }

int CArticulationSet::AccentVelocityPercent() const { return PlayedPercent(m_bytes[kAccentPercent]); }

std::vector<CArticulationSet::MidiGroup> CArticulationSet::GetMidiGroups() const {
    std::vector<MidiGroup> groups;
    // Tests for nonzero accept a mark on either side. Bowing produces no group.
    if (m_bytes[kAccent]) groups.push_back(MidiGroup::kAccent);
    if (m_bytes[kSoftAccent]) groups.push_back(MidiGroup::kSoftAccent);
    if (m_bytes[kSforzato] == 1) groups.push_back(MidiGroup::kSforzato);
    if (m_bytes[kSforzato] > 1) groups.push_back(MidiGroup::kSforzando);
    if (m_bytes[kStaccato]) groups.push_back(MidiGroup::kStaccato);
    if (m_bytes[kTenuto]) groups.push_back(MidiGroup::kTenuto);
    if (m_bytes[kMordent]) groups.push_back(MidiGroup::kMordent);
    if (m_bytes[kInvertedMordent]) groups.push_back(MidiGroup::kInvertedMordent);
    if (m_bytes[kTremolo]) groups.push_back(MidiGroup::kTremolo);
    if (m_bytes[kTurn]) groups.push_back(MidiGroup::kTurn);
    return groups;
}

void CArticulationSet::Read(CEnfReader& reader) {
    const unsigned version = reader.GetVersion();
    // The order of the reads is the file layout and must match Write. Fields that an older version
    // lacks are not read, so they keep the values the record already had.
    for (int i = kStaccato; i <= kBowing; ++i) m_bytes[i] = ReadByte(reader);
    if (version >= kFirstVersionWithSforzato) m_bytes[kSforzato] = ReadByte(reader);
    m_bytes[kAccentPercent] = ReadByte(reader);
    m_bytes[kStaccatoPercent] = ReadByte(reader);
    m_bytes[kTenutoPercent] = ReadByte(reader);
    if (version >= kFirstVersionWithOrnamentAccidentals) {
        m_bytes[kOrnamentUpper] = ReadByte(reader);
        m_bytes[kOrnamentLower] = ReadByte(reader);
    }
    Normalize();
}

void CArticulationSet::Normalize() {
    // The byte is taken as signed first: 200 is -56 and becomes -1, while 5 becomes 1.
    for (int i = kStaccato; i <= kInvertedMordent; ++i) Set(Index(i), std::clamp<int>(Get(Index(i)), -1, 1));
    // This compares the unsigned byte, so 0xFF becomes 4 strokes.
    if (m_bytes[kTremolo] > kTremoloMax) m_bytes[kTremolo] = kTremoloMax;
    // A bowing code out of range is dropped, not clamped, since the nearest code would be a real
    // bow direction: -3 becomes 0, not up bow.
    if (Get(kBowing) < -2 || Get(kBowing) > 0) m_bytes[kBowing] = 0;
    if (m_bytes[kSforzato] > 2) m_bytes[kSforzato] = 2;
}

void CArticulationSet::Write(CEnfWriter& writer) const {
    // All 15 bytes are written unconditionally, in the layout Read expects from version 517 on.
    // The accent percentage comes before the other two, unlike its place in the record.
    for (int i = kStaccato; i <= kSforzato; ++i) writer.WriteBigEndian(m_bytes[i], 1);
    writer.WriteBigEndian(m_bytes[kAccentPercent], 1);
    writer.WriteBigEndian(m_bytes[kStaccatoPercent], 1);
    writer.WriteBigEndian(m_bytes[kTenutoPercent], 1);
    writer.WriteBigEndian(m_bytes[kOrnamentUpper], 1);
    writer.WriteBigEndian(m_bytes[kOrnamentLower], 1);
}
