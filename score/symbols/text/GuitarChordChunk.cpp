/*
 * Keeps a guitar chord symbol as one record, made of name bytes, suffix texts and a 16-bit word
 * per string, and gives it editing, naming, file, undo, paste and layout behaviour. The setters
 * change the record directly, while Delete and PasteCopy go through operations that carry a whole
 * record. A barre is built in order: SetBarreFret, SetBarreEnd, then ClearUnfinishedBarres to drop
 * starts without an end. Settings come from GetPropertiesOwner, which can be null, so its callers
 * carry fallbacks.
 */
#include "score/symbols/text/GuitarChordChunk.h"

#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/ops/OpGuitarChord.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"
#include "score/tables/GuchLibrary.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/HitRectPool.h"
#include "score/symbols/base/ChunkCodes.h"

namespace {

// Undo step name.

// Palette tool "Guitar chord".
constexpr int32_t kToolGuitarChord = 16531;

void ReadField(CEnfReader& reader, char* field, int size) {
    // The field is cleared before the read and its last byte forced to 0 after it, so strlen in
    // CopyIfChanged finds a terminator whatever the file held.
    std::memset(field, 0, size);
    reader.ReadStringToBuffer(field, size, kEncoding1252);
    field[size - 1] = 0;
}

void WriteField(CEnfWriter& writer, const char* field, int size) {
    writer.WriteEncodedBytes(field, size, kEncoding1252);
}

}  // namespace

CGuitarChordChunk::CGuitarChordChunk(uint32_t id) : CMeasureSimplePosChunk(kTag, id) {
    m_verticalPosition = kDefaultVerticalPosition;
    m_chord.frame = CGuitarChunkData::kDefaultFrame;
}

CGuitarChordChunk::CGuitarChordChunk() : CGuitarChordChunk(0) {}

CGuitarChordChunk::~CGuitarChordChunk() = default;

IPropertiesOwner* CGuitarChordChunk::GetPropertiesOwner() const {
    return m_measure != nullptr ? CMeasureSimplePosChunk::GetPropertiesOwner() : m_owner;
}

// Record editing -------------------------------------------------------------------------------

bool CGuitarChordChunk::CopyIfChanged(char* field, const char* text, int size) {
    if (text == nullptr) {
        if (field[0] == 0) return false;
        std::memset(field, 0, size);
        return true;
    }
    // At most 9 characters survive, fewer in a field smaller than 10: with size 6, "abcdefg" is
    // kept as "abcde". The comparison uses the shortened length, so storing the same overlong text
    // again reports no change.
    const size_t keep = std::min<size_t>(std::strlen(text), std::min(size, 10) - 1);
    if (std::strlen(field) == keep && std::strncmp(field, text, keep) == 0) return false;
    std::memset(field, 0, size);
    std::memcpy(field, text, keep);
    return true;
}

bool CGuitarChordChunk::SetChordName(uint8_t root, uint8_t bass, const char* quality, const char* extension,
                                     const char* additions) {
    bool changed = m_chord.root != root || m_chord.bass != bass;
    m_chord.root = root;
    m_chord.bass = bass;
    if (quality != nullptr) {
        // The long form is what gets stored, so "M", "ma" and "maj" all compare equal here; the
        // short form is made again when the name is formatted.
        const std::string normalized = NormalizeSuffix(quality, true);
        changed |= CopyIfChanged(m_chord.tonality, normalized.c_str(), CGuitarChunkData::kTonalitySize);
    } else {
        changed |= CopyIfChanged(m_chord.tonality, nullptr, CGuitarChunkData::kTonalitySize);
    }
    // The |= operator does not short-circuit, so these fields are copied even when an earlier one
    // has changed.
    changed |= CopyIfChanged(m_chord.extension, extension, CGuitarChunkData::kExtensionSize);
    changed |= CopyIfChanged(m_chord.augmentation, additions, CGuitarChunkData::kAugmentationSize);
    return changed;
}

bool CGuitarChordChunk::SetRootC() {
    const bool changed = m_chord.root != 1 || m_chord.bass != 0;
    m_chord.root = 1;
    m_chord.bass = 0;
    return changed;
}

// Numbers inside the string count pass unchanged; larger ones become count - below, so with 6
// strings number 9 gives 5 for below 1 and 4 for below 2. The clamp handles negative numbers and
// keeps the result inside the array.
int32_t CGuitarChordChunk::StringIndex(int32_t string, int32_t below) const {
    const int32_t count = m_chord.GetStringCount();
    if (string >= count) string = count - below;
    return std::clamp(string, 0, CGuitarChunkData::kMaxStrings - 1);
}

// The limit of 15 matters because SetBarreFret stores the result in the four bits 8-11; a larger
// value would run into the barre's end string in bits 12-15.
int32_t CGuitarChordChunk::FretIndex(int32_t fret) const {
    const int32_t count = m_chord.GetRowCount();
    if (fret >= count) fret = count - 1;
    return std::clamp(fret, 0, 15);
}

void CGuitarChordChunk::SetString(int32_t string, int32_t fret, uint16_t flags) {
    uint16_t& word = m_chord.strings[StringIndex(string, 1)];
    // Only bits 0-6 are replaced, so the barre data above them survives a change of the finger
    // position.
    word = static_cast<uint16_t>((word & 0xFF80) | ((flags | FretIndex(fret)) & 0x7F));
}

uint16_t CGuitarChordChunk::GetString(int32_t string, int32_t& fret) const {
    if (string < 0 || string >= m_chord.GetStringCount())
        throw std::out_of_range("string index out of bounds");
    const uint16_t word = m_chord.strings[string];
    fret = word & CGuitarChunkData::kRowMask;
    return word & (CGuitarChunkData::kMarker | CGuitarChunkData::kMuted);
}

// Zeroing the whole word also removes a barre that starts on this string.
void CGuitarChordChunk::ClearString(int32_t string) { m_chord.strings[StringIndex(string, 2)] = 0; }

void CGuitarChordChunk::SetBarreFret(int32_t string, int32_t fret) {
    uint16_t& word = m_chord.strings[StringIndex(string, 2)];
    // Keeps the finger bits but drops an earlier end string, so SetBarreEnd has to follow. With
    // fret 3, bits 8-11 become 3 and bits 12-15 become 0.
    word = static_cast<uint16_t>((word & 0x7F) | CGuitarChunkData::kBarre | (FretIndex(fret) << 8));
}

void CGuitarChordChunk::SetBarreEnd(int32_t string, int32_t endString) {
    const int32_t index = StringIndex(string, 2);
    const int32_t end = StringIndex(endString, 1);
    uint16_t& word = m_chord.strings[index];
    // The top four bits take the end string's index. An end must lie after the start, so a valid
    // one is at least 1 and 0 is free to mean no end: start 1 with end 4 stores 4, start 1 with
    // end 1 leaves 0.
    word &= 0x0FFF;
    if (end > index) word = static_cast<uint16_t>(word | (end << 12));
}

void CGuitarChordChunk::ClearUnfinishedBarres() {
    for (uint16_t& word : m_chord.strings) {
        // A word below 0x1000 has no end string in bits 12-15. The barre is removed but the finger
        // bits stay.
        if ((word & CGuitarChunkData::kBarre) != 0 && word < 0x1000) word &= 0x7F;
    }
}

void CGuitarChordChunk::ClearFrets() {
    m_chord.frame = 0;
    m_chord.position = 0;
    m_chord.strings.fill(0);
}

void CGuitarChordChunk::ResetFrame() {
    // ClearFrets sets frame and position to 0, so the defaults have to be stored after it.
    ClearFrets();
    m_chord.frame = CGuitarChunkData::kDefaultFrame;
    m_chord.position = 1;
}

void CGuitarChordChunk::SetScalePercent(int32_t percent) { m_size = std::clamp(percent, 1, 100); }

// Bits of value outside mask are set as well, so value should stay within mask. Flags 5 with mask
// 3 and value 2 become 6.
void CGuitarChordChunk::SetFlags(int32_t mask, int32_t value) { m_flags = value | (m_flags & ~mask); }

// Names ----------------------------------------------------------------------------------------

std::string CGuitarChordChunk::NormalizeSuffix(const std::string& text, bool longNames) {
    // Whole texts are compared, case included: "M" is major, "m" is minor, and "maj7" passes
    // through unchanged.
    if (text == "maj" || text == "ma" || text == "M") return longNames ? "maj" : "M";
    if (text == "min" || text == "mi" || text == "m") return longNames ? "min" : "m";
    return text;
}

std::string CGuitarChordChunk::FormatName() const {
    const IPropertiesOwner* owner = GetPropertiesOwner();
    return FormatNameWith(owner != nullptr && owner->GetPrefBool(kPrefChordLongNames));
}

std::string CGuitarChordChunk::FormatNameWith(bool longNames) const { return FormatChordName(m_chord, longNames); }

bool CGuitarChordChunk::FindFingeringInLibrary(const CGuchLibrary& library, bool keySharps,
                                               bool keyFlats) {
    bool accepted = false;
    for (const CGuitarChunkData& entry : library.GetChords()) {
        if (!SameChordFingering(m_chord, entry)) continue;
        const bool flat = (entry.root & CGuitarChunkData::kFlat) != 0;
        const bool sharp = (entry.root & CGuitarChunkData::kSharp) != 0;
        // The first match is taken at once, but a flat spelling stays provisional, so later
        // matches may replace it until one without a flat is found. After that only the key's own
        // accidental replaces the name: in a flat key C# is taken first, then a later Db overrides
        // it and ends the search.
        if (!accepted || (keyFlats && flat) || (keySharps && sharp)) CopyChordAllButFrame(m_chord, entry);
        if (!flat) accepted = true;
        if ((!keySharps && !keyFlats) || (keyFlats && flat) || (keySharps && sharp)) return true;
    }
    return false;
}

bool CGuitarChordChunk::MatchNameFromLibrary(const CGuchLibrary& library,
                                             const std::string& text) {
    const CGuitarChunkData* best = nullptr;
    size_t bestLength = 0;
    for (const CGuitarChunkData& entry : library.GetChords()) {
        if (!SameChordFingering(m_chord, entry)) continue;
        for (const bool longNames : {false, true}) {
            const std::string name = FormatChordName(entry, longNames);
            if (name.size() <= bestLength) continue;
            size_t shared = 0;
            while (shared < name.size() && shared < text.size() && name[shared] == text[shared]) ++shared;
            // For the text "Cmaj7" the short name "CM7" shares 1 character and the long name
            // "Cmaj7" shares 5. The earlier entry wins a tie, and a name that shares nothing is
            // not chosen, so the record can stay untouched.
            if (shared > bestLength) {
                bestLength = shared;
                best = &entry;
            }
        }
    }
    if (best == nullptr) return false;
    // Copied after the loop, so that the comparisons above all used the chord's own fingering.
    CopyChordAllButFrame(m_chord, *best);
    return true;
}

// File form ------------------------------------------------------------------------------------

void CGuitarChordChunk::Read(CEnfReader& reader) {
    CMeasureSimplePosChunk::Read(reader);
    m_chord.root = reader.ReadU8();
    m_chord.bass = reader.ReadU8();
    ReadField(reader, m_chord.tonality, CGuitarChunkData::kTonalitySize);
    ReadField(reader, m_chord.extension, CGuitarChunkData::kExtensionSize);
    ReadField(reader, m_chord.augmentation, CGuitarChunkData::kAugmentationSize);
    m_chord.frame = reader.ReadU8();
    m_chord.position = reader.ReadU8();
    // Words past the string count are not in the file, so old ones must not linger.
    m_chord.strings.fill(0);
    for (int32_t i = 0; i < m_chord.GetStringCount(); ++i) m_chord.strings[i] = reader.ReadU16();
    m_displayMode = reader.GetVersion() >= kVersionDisplayMode ? reader.ReadU8() : 0;
}

void CGuitarChordChunk::WriteBody(CEnfWriter& writer) {
    // Field order and widths must match Read. The display mode is written without a version check,
    // and Read takes it back only from a file marked 515 or later.
    CMeasureSimplePosChunk::WriteBody(writer);
    writer.WriteBigEndian(m_chord.root, 1);
    writer.WriteBigEndian(m_chord.bass, 1);
    WriteField(writer, m_chord.tonality, CGuitarChunkData::kTonalitySize);
    WriteField(writer, m_chord.extension, CGuitarChunkData::kExtensionSize);
    WriteField(writer, m_chord.augmentation, CGuitarChunkData::kAugmentationSize);
    writer.WriteBigEndian(m_chord.frame, 1);
    writer.WriteBigEndian(m_chord.position, 1);
    for (int32_t i = 0; i < m_chord.GetStringCount(); ++i) writer.WriteBigEndian(m_chord.strings[i], 2);
    writer.WriteBigEndian(m_displayMode, 1);
}

// Editing --------------------------------------------------------------------------------------

TDeletion CGuitarChordChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (m_measure == nullptr) return true;
    if (transaction == nullptr || !transaction->IsRecording()) return DeleteWithoutUndo();
    transaction->Begin(kStepDeleteGuitarChord);
    // The empty record has the same default frame as a newly constructed chord, and the 0 passed
    // with it is that chord's display mode.
    CGuitarChunkData empty;
    empty.frame = CGuitarChunkData::kDefaultFrame;
    transaction->Add(std::make_unique<COpGuitarChordChunkChange>(this, empty, 0));
    ChangeVerticalPosition(transaction, 0);
    TDeletion deleted = AddDeletion(transaction, std::make_unique<COpGuitarChordChunkDel>(this)).Happened();
    transaction->Commit();
    return deleted;
}

void CGuitarChordChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                                  CPasteAssociationsMap* pasteMap, uint32_t filter, int32_t offset) {
    if (target == nullptr || transaction == nullptr) return;
    // Unlike a column, a chord past the end of the target stays in that measure.
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    // The id is reserved beforehand so that the copy can be found by it once the insertion has
    // run.
    if (!RecordOrApply<COpGuitarChordChunkIns>(transaction, target, id, m_position + offset)) return;
    auto* copy = dynamic_cast<CGuitarChordChunk*>(target->FindChunkById(id));
    if (copy == nullptr) return;
    RecordOrApply<COpGuitarChordChunkChange>(transaction, copy, m_chord, m_displayMode);
    copy->ChangeVerticalPosition(transaction, m_verticalPosition);
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
}

// The painter draws the name and the diagram; the layout builds the box.
void CGuitarChordChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                             int32_t extra) const {
    drawer.DrawGuitarChord(*this, rect, flags);
}

void CGuitarChordChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                                      std::vector<int32_t>& rects, uint32_t flags) {
    if (pool == nullptr) return;
    const IPropertiesOwner* owner = GetPropertiesOwner();
    const auto pref = [owner](int32_t id, int32_t fallback) { return owner != nullptr ? owner->GetPrefInt(id) : fallback; };
    // Lengths of the diagram in layout units: a string spacing is 18 hundredths of a centimetre.
    constexpr double kUnitsPerCentimetre = 28.346456692913385;
    const int32_t scale = pref(kPrefChordScale, 100);
    const double unitsPerStep = scale * kUnitsPerCentimetre / 100;
    const int32_t strings = m_chord.GetStringCount();
    const int32_t frets = m_chord.GetRowCount();
    // Six strings at scale 100 give a width of 3061, six spacings, and a grid of 2551, the five
    // spacings between the outer strings. An x0 of -1275 then centres the grid on the chord's x.
    int32_t width = static_cast<int32_t>(strings * 18 * unitsPerStep);
    const int32_t grid = static_cast<int32_t>((strings - 1) * 18 * unitsPerStep);
    const int32_t x0 = -grid / 2;
    // A stored mode is one higher than the setting's, since 0 follows the score: 3 becomes 2, name
    // only. Mode 0 makes room for name and diagram, 1 for the diagram alone.
    const int32_t mode = m_displayMode != 0 ? m_displayMode - 1 : pref(kPrefChordAppearance, 0);
    // The name font's height, whole units.
    const int32_t font = std::abs((mode == 2 ? -14 : -10) * pref(kPrefChordNameSize, 100) / 100);
    const int32_t nameLength = static_cast<int32_t>(FormatName().size());
    // Half a staff space is one staff step; the minimum of 1 avoids dividing by zero.
    const int32_t halfStep = std::max(staffSpace / 2, 1);
    int32_t left = 0;
    int32_t right = 0;
    int32_t height = 0;
    if (mode == 0 || mode == 1) {
        // A position above 1 widens the box by 40 and a two-digit one by 60 in all, on the right
        // side only.
        if (m_chord.GetPositionFret() > 1) width += 40;
        if (m_chord.GetPositionFret() > 9) width += 20;
        left = static_cast<int32_t>(18 * unitsPerStep);
        const int32_t name = mode == 0 ? nameLength * static_cast<int32_t>(font * 1.9) : 0;
        // A name wide enough pushes out both sides. In mode 1 with 6 strings, scale 100 and
        // position 1 the sides are 510 and 3061, so the box runs from x - 1785 to x + 1786.
        left = std::max(left, name / 2 - grid / 2);
        right = std::max(width, name / 2 + width / 2);
        const int32_t gridSteps = static_cast<int32_t>(unitsPerStep * frets * 20) / halfStep + 1;
        height = mode == 0 ? static_cast<int32_t>(font * 3.7) / halfStep + gridSteps : gridSteps;
    } else if (mode == 2) {
        const int32_t letter = static_cast<int32_t>(font * 1.9 * kUnitsPerCentimetre);
        // This is half the estimated name width. Subtracting half the grid on the left cancels x0,
        // so the box starts 20 units before the name.
        const int32_t name = nameLength * letter / 2;
        left = name - grid / 2 + 20;
        right = name + width / 2;
        height = static_cast<int32_t>(font * 2.7) / halfStep;
    }
    const int32_t x = GetX() + xOrigin;
    // Vertical positions count 256 to a staff step, hence the factor.
    pool->Add(this, x + x0 - left, m_verticalPosition - GetBoxStepsBelow() * 256, x + x0 + right,
              m_verticalPosition + (GetBoxStepsAbove() + height) * 256, x, flags, rects);
}

void CGuitarChordChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                            TChunkHitRect* rect) {
    if (pool == nullptr || rect == nullptr) return;
    // The base call has to come first: the code below takes the last entry of records as this
    // symbol's record.
    CMeasureSimplePosChunk::CreateLayoutRecords(pool, records, rect);
    const IPropertiesOwner* owner = GetPropertiesOwner();
    const int32_t scale = owner != nullptr ? owner->GetPrefInt(kPrefChordScale) : 100;
    // The handle's extent: the diagram's width.
    if (TLayoutRecord* record = pool->Get(records.back())) record->extra = m_chord.GetStringCount() * 18 * scale / 100;
}

int32_t CGuitarChordChunk::GetCheckedTool() { return kToolGuitarChord; }

bool CGuitarChordChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    // Bit 0 of force overrides the context. kContextSelect or kContextHeads allows any tool, while
    // inserting wants the chord tool, or tool 0 only when kContextEmpty is also set.
    if ((force & 1) != 0) return true;
    if ((contextFlags & kContextQuery) != 0 && (tool == kToolGuitarChord || tool == 0)) return true;
    if ((contextFlags & (kContextSelect | kContextHeads)) != 0) return true;
    if ((contextFlags & kContextInsert) != 0) {
        return tool == kToolGuitarChord || ((contextFlags & kContextEmpty) != 0 && tool == 0);
    }
    return false;
}
