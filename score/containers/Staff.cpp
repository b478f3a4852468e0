/*
 * Keeps one staff of a score: its names, instrument, voices and drum maps, its spanner data, and a
 * list of measures by column in which a slot may be null. Loading runs in stages: Read stores
 * plain fields and ids, ResolveLink puts the offered objects where those ids place them, and
 * AfterLoad links the result. Position, neighbours and ossia staves are worked out from the system
 * manager's staff list. The relinking half walks the measures from left to right and carries the
 * key, clef and dynamic mark in force from one to the next. Its variants that start at a changed
 * measure trust everything before it and stop once the rest already stands. Key links also obey
 * m_keyLinkLimit, past which measures wait without the key they would inherit.
 */
#include "score/containers/Staff.h"

#include <algorithm>
#include <string>
#include <utility>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/StringTable.h"
#include "score/containers/Measure.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/stream/ObjectList.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/ops/OpStaff.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"

namespace {

constexpr unsigned kIdsOssiaTop = 63065;
constexpr unsigned kIdsOssiaBottom = 63066;
// Bits of the presence byte in a voice block: a set bit says that the byte of that value follows.
constexpr uint8_t kVolumeFollows = 0x01;
constexpr uint8_t kPanFollows = 0x02;
// Position 0 is a regular staff, 1 an ossia above its staff and 2 an ossia below it.
constexpr int32_t kMaxOssiaPosition = 2;

// GetVoiceInstrument returns this by reference for a voice out of range, so it has to live as long
// as the program.
const TVoiceInstrument kDefaultVoice{};

// The order of the reads must match WriteVoice byte for byte. A record older than the mixer fields
// ends after the program, and the voice keeps the volume, pan, mute and solo it already had.
void ReadVoice(CEnfReader& reader, TVoiceInstrument& voice) {
    const uint16_t version = reader.GetVersion();
    voice.device = reader.ReadU32();
    voice.channel = reader.ReadU8();
    voice.nativeSound = reader.ReadU8();
    voice.transposition = static_cast<int32_t>(reader.ReadU32());
    voice.program = reader.ReadU8();
    if (version < CStaff::kVersionVoiceMixer) return;
    // Records that have the mixer fields but predate the presence byte hold both volume and pan,
    // so both bits are assumed. With the byte, 0x02 means that only pan follows: volume stays
    // unset and no byte is consumed for it.
    const uint8_t present =
        version >= CStaff::kVersionVoicePresence ? reader.ReadU8() : (kVolumeFollows | kPanFollows);
    if ((present & kVolumeFollows) != 0) {
        voice.volumeSet = true;
        voice.volume = reader.ReadU8();
    }
    if ((present & kPanFollows) != 0) {
        voice.panSet = true;
        voice.pan = reader.ReadU8();
    }
    // Any non-zero byte becomes 1, so that the field holds only 0 or 1 after a load.
    voice.mute = reader.ReadU8() != 0 ? 1 : 0;
    voice.solo = reader.ReadU8() != 0 ? 1 : 0;
}

void WriteVoice(CEnfWriter& writer, const TVoiceInstrument& voice) {
    writer.WriteBigEndian(voice.device, 4);
    writer.WriteBigEndian(voice.channel, 1);
    writer.WriteBigEndian(voice.nativeSound, 1);
    writer.WriteBigEndian(static_cast<uint32_t>(voice.transposition), 4);
    writer.WriteBigEndian(voice.program, 1);
    // The presence byte must agree with the two conditional writes below, or a reader would take
    // the following bytes for the wrong fields. A voice with a volume but no pan gives 0x01, then
    // the volume byte, then mute and solo.
    writer.WriteBigEndian((voice.volumeSet ? kVolumeFollows : 0) | (voice.panSet ? kPanFollows : 0), 1);
    if (voice.volumeSet) writer.WriteBigEndian(voice.volume, 1);
    if (voice.panSet) writer.WriteBigEndian(voice.pan, 1);
    writer.WriteBigEndian(voice.mute, 1);
    writer.WriteBigEndian(voice.solo, 1);
}

// Reads a 16-bit count and that many ids; a count the data cannot hold marks the record damaged.
bool ReadBoundedIds(CEnfReader& reader, TRefIds& ids, uint32_t staffId, const char* what) {
    const uint16_t count = reader.ReadU16();
    // Tested before the list is sized, so that a damaged count allocates nothing. Each id takes 4
    // bytes: a count of 3 needs 12 bytes left. The largest count, 65535, gives 262140, which fits
    // an int.
    if (static_cast<int>(count) * 4 > reader.BytesLeft()) {
        reader.MarkFailed("staff " + std::to_string(staffId) + " lists " + std::to_string(count) + " " + what +
                          ", more than the data holds");
        return false;
    }
    ids.resize(count);
    for (uint32_t& id : ids) id = reader.ReadU32();
    return true;
}

std::string TemplateName(const CStaff& staff) {
    const CInstrumentTemplateTable* table = staff.GetInstrumentTemplateTable();
    return table != nullptr ? table->GetName(staff.GetInstrumentIndex()) : std::string();
}

std::string TemplateAbbreviation(const CStaff& staff) {
    const CInstrumentTemplateTable* table = staff.GetInstrumentTemplateTable();
    return table != nullptr ? table->GetAbbreviation(staff.GetInstrumentIndex()) : std::string();
}

// The program of the staff's template; none (follow) without one.
int TemplateProgram(const CStaff& staff) {
    const CInstrumentTemplateTable* table = staff.GetInstrumentTemplateTable();
    const TInstrumentTemplate* entry = table != nullptr ? table->GetTemplate(staff.GetInstrumentIndex()) : nullptr;
    // The value -1 lies outside a uint8_t, so ChangeVoiceInstrument never finds a program equal to
    // it when there is no template.
    return entry != nullptr ? entry->program : -1;
}

}  // namespace

CStaff::CStaff(uint32_t id) : CScoreObject(kTag, id) {}

// The spanner data go first, then the keys one at a time from the back. Each pass must take its
// key out of m_keySignatures or the loop would not end; when RemoveAllUsers hands nothing back,
// TakeKeySignature is asked for the key. The local pointer holds what was handed back until the
// pass is over.
CStaff::~CStaff() {
    DeleteLongChunks();
    // The measures naming its keys stand in columns, which may outlive the staff: they let go
    // before the keys go.
    while (!m_keySignatures.empty()) {
        CKeySignatureChunk* key = m_keySignatures.Items().back().get();
        std::unique_ptr<CKeySignatureChunk> gone = key->RemoveAllUsers();
        if (gone == nullptr) gone = TakeKeySignature(key);
    }
}

// The slots start out null and are filled later by SetMeasure or ResolveLink. A negative column
// count is taken as none.
void CStaff::Init(CSystemManager* manager, int32_t staffIndex, int32_t columnCount) {
    m_pManager = manager;
    m_staffIndex = staffIndex;
    m_measures.assign(static_cast<size_t>(columnCount > 0 ? columnCount : 0), nullptr);
}

void CStaff::SetSelected(bool value) {
    CScoreObject::SetSelected(value);
    for (const auto& data : m_longChunks) data->SetSelected(value);
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) {
            measure->SetSelected(value);
        }
    }
}

// The measures have committed through their columns already.
bool CStaff::CommitPreselection() {
    // The staff ends up selected exactly when one of its measures or spanner data is. Its earlier
    // selection does not count.
    bool any = false;
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr && measure->IsSelected()) {
            any = true;
        }
    }
    for (const auto& data : m_longChunks) {
        // The loop must not stop at the first hit, since each spanner data has its own
        // preselection to commit.
        if (data->CommitPreselection()) any = true;
    }
    CScoreObject::SetSelected(any);
    return any;
}

void CStaff::CollectInto(TObjectList& list) {
    for (const auto& data : m_longChunks) data->CollectInto(list);
    CScoreObject::CollectInto(list);
}

void CStaff::PrepareRefLists() {
    ClearRefLists();
    EnsureRefLists(kRefSpanners + 1);
    // The part list has one entry from the start, 0 until a part is named, so SetPartRef and Read
    // can write to index 0 without a check.
    GetRefList(kRefPart).assign(1, 0);
}

void CStaff::SetPartRef(uint32_t id) {
    if (GetRefListCount() <= kRefSpanners) PrepareRefLists();
    GetRefList(kRefPart)[0] = id;
}

void CStaff::AddMeasureRef(uint32_t id) {
    if (GetRefListCount() <= kRefSpanners) PrepareRefLists();
    // The id and its empty slot are added together: ResolveLink pairs the two lists by index, so
    // they must grow in step.
    GetRefList(kRefMeasures).push_back(id);
    m_measures.push_back(nullptr);
}

void CStaff::Read(CEnfReader& reader) {
    PrepareRefLists();
    const uint16_t version = reader.GetVersion();
    // The fields come in the order in which WriteOwnRecord puts them; a change to one needs the
    // same change in the other.
    GetRefList(kRefPart)[0] = reader.ReadU32();
    m_staffIndex = static_cast<int32_t>(reader.ReadU32());
    m_name = reader.ReadStdString(1);
    m_abbreviation = reader.ReadStdString(1);
    m_bracketing = reader.ReadU32();
    m_instrumentIndex = static_cast<int32_t>(reader.ReadU32());
    const uint8_t ossia = reader.ReadU8();
    // Checked before it is stored, so that a damaged byte never becomes the staff's position. The
    // rest of the record is then left unread.
    if (ossia > kMaxOssiaPosition) {
        reader.MarkFailed("staff " + std::to_string(GetId()) + " has the impossible ossia position " +
                          std::to_string(ossia));
        return;
    }
    m_ossiaPosition = ossia;
    if (version >= kVersionVoiceBlocks) {
        for (TVoiceInstrument& voice : m_voices) ReadVoice(reader, voice);
    }
    if (version >= TDrumKitMaps::kVersionFiveKits) m_drumKits.Read(reader);
    if (!ReadBoundedIds(reader, GetRefList(kRefMeasures), GetId(), "measures")) return;
    // One null slot for each id listed. ResolveLink later fills slot i with the measure whose id
    // stands at i.
    m_measures.assign(GetRefList(kRefMeasures).size(), nullptr);
    ReadBoundedIds(reader, GetRefList(kRefSpanners), GetId(), "spanners");
}

// Both steps apply the same selection test, so the spanner ids listed in the staff's record are
// those whose records follow it.
void CStaff::Write(CEnfWriter& writer, bool selectedOnly) const {
    WriteOwnRecord(writer, selectedOnly);
    WriteSpannerRecords(writer, selectedOnly);
}

void CStaff::WriteOwnRecord(CEnfWriter& writer, bool selectedOnly) const {
    writer.BeginRecord(GetTag(), GetId());
    const CPart* part = GetPart();
    writer.WriteBigEndian(part != nullptr ? part->GetId() : 0, 4);
    const int32_t index = GetIndex();
    // The place in the manager's list is the current one. The stored index serves only for a staff
    // that the list does not hold.
    writer.WriteBigEndian(static_cast<uint32_t>(index == kNotFound ? m_staffIndex : index), 4);
    writer.WriteStdString(m_name, 1);
    writer.WriteStdString(m_abbreviation, 1);
    writer.WriteBigEndian(m_bracketing, 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_instrumentIndex), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_ossiaPosition), 1);
    for (const TVoiceInstrument& voice : m_voices) WriteVoice(writer, voice);
    m_drumKits.Write(writer);
    std::vector<uint32_t> ids;
    ids.reserve(m_measures.size());
    // A null slot is written as id 0 instead of being skipped, so that the ids after it keep their
    // columns.
    for (const CMeasure* measure : m_measures) ids.push_back(measure != nullptr ? measure->GetId() : 0);
    writer.WriteIdList(ids);
    // In selection mode only the selected spanner data are listed and written.
    ids.clear();
    for (const auto& data : m_longChunks) {
        if (!selectedOnly || data->IsSelected()) ids.push_back(data->GetId());
    }
    writer.WriteIdList(ids);
    writer.EndRecord();
}

void CStaff::WriteSpannerRecords(CEnfWriter& writer, bool selectedOnly) const {
    for (const auto& data : m_longChunks) {
        if (!selectedOnly || data->IsSelected()) data->WriteRecord(writer);
    }
}

void CStaff::ResolveLink(CScoreObject* object) {
    // Without prepared reference lists there is nothing to match an object against, and indexing
    // them would go out of bounds.
    if (object == nullptr || GetRefListCount() <= kRefSpanners) return;
    if (auto* data = dynamic_cast<CLongChunkData*>(object)) {
        // The list takes the order in which the loader offers the spanners. They come in the order of
        // the ids, so the id after those listed is looked at before the whole list.
        const TRefIds& ids = GetRefList(kRefSpanners);
        const size_t next = m_longChunks.size();
        if ((next < ids.size() && ids[next] == data->GetId()) || RefListContains(kRefSpanners, data->GetId()))
            AdoptLongChunk(data);
        return;
    }
    if (object->GetTag() != enf::Tag("meas")) return;
    auto* measure = dynamic_cast<CMeasure*>(object);
    if (measure == nullptr) return;
    const TRefIds& ids = GetRefList(kRefMeasures);
    const size_t count = std::min(ids.size(), m_measures.size());
    // Measures are offered in the order of the ids: the slot after the last one filled comes first.
    for (size_t n = 0; n < count; ++n) {
        const size_t i = (m_measureHint + n) % count;
        if (ids[i] == measure->GetId() && m_measures[i] == nullptr) {
            m_measures[i] = measure;
            m_measureHint = i + 1;
            return;
        }
    }
}

// Runs once the listed objects have been offered to ResolveLink, because the spanner lists and the
// key chain are built from the linked pointers, not from the ids.
void CStaff::AfterLoad() {
    RebuildLongChunks();
    UpdateLongChunkLayout();
    // Clefs and accidentals are applied once the whole score is linked (RelinkKeysAndClefs). A staff
    // no part took (the load still keeps it) goes with the load: the measures it lists are not its
    // own, and their keys stay as their own staves chain them.
    if (IsClaimed()) ChainKeySignatures();
    SyncTrackNameEvent(nullptr);
}

const CInstrumentTemplateTable* CStaff::GetInstrumentTemplateTable() const {
    const CPart* part = GetPart();
    const CScore* score = part != nullptr ? part->GetScore() : nullptr;
    return score != nullptr ? &score->GetInstrumentTemplates() : nullptr;
}

const TVoiceInstrument& CStaff::GetVoiceInstrument(int32_t voice) const {
    return voice >= 0 && voice < kVoiceCount ? m_voices[voice] : kDefaultVoice;
}

void CStaff::SetVoiceInstrument(int32_t voice, const TVoiceInstrument& instrument) {
    if (voice >= 0 && voice < kVoiceCount) m_voices[voice] = instrument;
}

// An ossia takes a fixed text for its position and ignores its own name. For a regular staff an
// empty own name means that the template's name applies, so it changes along with the template.
std::string CStaff::GetName() const {
    if (m_ossiaPosition == 1) return QvLoadString(kIdsOssiaTop);
    if (m_ossiaPosition != 0) return QvLoadString(kIdsOssiaBottom);
    return !m_name.empty() ? m_name : TemplateName(*this);
}

std::string CStaff::GetAbbreviation() const {
    if (IsOssia()) return {};
    return !m_abbreviation.empty() ? m_abbreviation : TemplateAbbreviation(*this);
}

std::string CStaff::GetLabelAbbreviation() const {
    // A staff with its own name but no own abbreviation gets an empty label, since the template's
    // abbreviation would belong to a different name. With neither of its own it shows the
    // template's.
    return !m_abbreviation.empty() || m_name.empty() ? GetAbbreviation() : std::string();
}

void CStaff::ChangeNameAndAbbreviation(CUndoTransaction* transaction, const std::string& name,
                                       const std::string& abbreviation) {
    // A text equal to the template's is stored as empty, which keeps the staff following its
    // template instead of fixing today's text. SyncTrackNameEvent comes after the change so that
    // it sees the new name.
    const std::string ownName = name == TemplateName(*this) ? std::string() : name;
    const std::string ownAbbreviation = abbreviation == TemplateAbbreviation(*this) ? std::string() : abbreviation;
    RecordOrApply<COpStaffNameAbbr>(transaction, this, ownName, ownAbbreviation);
    SyncTrackNameEvent(transaction);
}

void CStaff::ApplyTemplate(CUndoTransaction* transaction, int32_t instrumentIndex) {
    RecordOrApply<COpStaffTemplate>(transaction, this, instrumentIndex);
    SyncTrackNameEvent(transaction);
}

void CStaff::ChangeBracketing(CUndoTransaction* transaction, uint32_t flags) {
    RecordOrApply<COpStaffBracketing>(transaction, this, flags);
}

void CStaff::ChangeDrumSet(CUndoTransaction* transaction, const TDrumKitMaps& kits) {
    // Without a transaction the operation is applied directly. With one, the change is wrapped in
    // a named step of its own between Begin and Commit.
    if (transaction == nullptr) {
        COpStaffDrumSet::Execute(this, kits);
        return;
    }
    transaction->Begin(kStepChangeDrumSet);
    RecordOrApply<COpStaffDrumSet>(transaction, this, kits);
    transaction->Commit();
}

void CStaff::ChangeVoiceInstrument(CUndoTransaction* transaction, int32_t voice, uint8_t program) {
    if (voice < 0 || voice >= kVoiceCount) return;
    // Choosing the template's own program stores kStaffProgram in its place, so the voice goes on
    // following the staff instead of being pinned to that number.
    if (static_cast<int>(program) == TemplateProgram(*this)) program = kStaffProgram;
    RecordOrApply<COpStaffVoiceInstr>(transaction, this, voice, program);
}

int32_t CStaff::CountOssiaAbove() const {
    // An ossia has no ossias of its own. The answer -1 differs from 0 so that
    // GetOrCreateOssiaAbove can refuse it, while GetOssiaAbove finds any n out of range.
    if (IsOssia()) return -1;
    int32_t count = 0;
    for (const CStaff* staff = GetPreviousStaff(); staff != nullptr && staff->GetOssiaPosition() == 1;
         staff = staff->GetPreviousStaff()) {
        ++count;
    }
    return count;
}

int32_t CStaff::CountOssiaBelow() const {
    if (IsOssia()) return -1;
    int32_t count = 0;
    for (const CStaff* staff = GetNextStaff(); staff != nullptr && staff->GetOssiaPosition() == 2;
         staff = staff->GetNextStaff()) {
        ++count;
    }
    return count;
}

CStaff* CStaff::GetOssiaAbove(int32_t n) const {
    const int32_t count = CountOssiaAbove();
    if (n < 0 || n >= count) return nullptr;
    // Numbered from the top down: for a staff at index 5 with two ossias above, n = 0 is index 3
    // and n = 1 is index 4. A count above 0 implies that a manager is set, so the pointer needs no
    // test here.
    return m_pManager->GetStaff(GetIndex() - count + n);
}

CStaff* CStaff::GetOssiaBelow(int32_t n) const {
    const int32_t count = CountOssiaBelow();
    if (n < 0 || n >= count) return nullptr;
    // Numbered downwards from this staff: at index 5, n = 0 is index 6. Together with the order
    // above, a higher n is nearer to the staff above it and farther from the staff below it.
    return m_pManager->GetStaff(GetIndex() + n + 1);
}

namespace {

// A new ossia staff at the index through the transaction, with a measure in every column and the
// margins of the model's first measure.
CStaff* MakeOssia(CStaff& staff, CUndoTransaction* transaction, int32_t index, int32_t position,
                  const CStaff* model) {
    CSystemManager* manager = staff.GetSystemManager();
    CPart* part = staff.GetPart();
    if (manager == nullptr || part == nullptr) return nullptr;
    // The id is drawn before the insertion because it is how the new staff is found afterwards;
    // the operation's result is not used for that. It comes from the transaction when there is
    // one, else from the manager's counter.
    uint32_t id = 0;
    if (transaction != nullptr) {
        id = static_cast<uint32_t>(transaction->NextObjectId());
    } else if (manager->GetIdCounter() != nullptr) {
        id = static_cast<uint32_t>(manager->GetIdCounter()->Next());
    }
    RecordOrApply<COpStaffIns>(transaction, part, index, id, position);
    CStaff* ossia = manager->FindStaffById(id);
    if (ossia == nullptr) return nullptr;
    // The measures must exist before the two steps below, which copy transposition shifts and
    // margins into them column by column.
    manager->CreateMeasuresForStaff(ossia->GetIndex(), transaction, manager->GetIdCounter());
    ossia->TakeTranspositionShiftsFrom(staff, transaction);
    const CMeasure* first = model != nullptr ? model->GetMeasure(0) : nullptr;
    if (first != nullptr) {
        for (CMeasure* measure : ossia->GetMeasures()) {
            if (measure == nullptr) continue;
            measure->SetMargins(transaction, first->GetParam(CMeasure::kParamLeftPadding),
                                first->GetParam(CMeasure::kParamRightPadding),
                                first->GetParam(CMeasure::kParamStartMargin));
        }
    }
    return ossia;
}

}  // namespace

CStaff* CStaff::GetOrCreateOssiaAbove(CUndoTransaction* transaction, int32_t n, const CStaff* model) {
    const int32_t count = CountOssiaAbove();
    // An n equal to the count asks for the next ossia and creates it; a larger n would leave a gap
    // and is refused. A negative count means that this staff is itself an ossia.
    if (count < 0 || n < 0 || n > count) return nullptr;
    if (n < count) return GetOssiaAbove(n);
    // Inserting at this staff's own index puts the ossia directly above it, below those already
    // there. That is the place GetOssiaAbove gives the highest n.
    return MakeOssia(*this, transaction, GetIndex(), 1, model);
}

CStaff* CStaff::GetOrCreateOssiaBelow(CUndoTransaction* transaction, int32_t n, const CStaff* model) {
    const int32_t count = CountOssiaBelow();
    if (count < 0 || n < 0 || n > count) return nullptr;
    if (n < count) return GetOssiaBelow(n);
    // The new staff goes below the existing ones: at index 5 with two ossias below, at 6 and 7, it
    // is inserted at 8.
    return MakeOssia(*this, transaction, GetIndex() + count + 1, 2, model);
}

void CStaff::TakeTranspositionShiftsFrom(const CStaff& source, CUndoTransaction* transaction) {
    // Columns are matched by index. One that is missing or null on either side is skipped and
    // keeps its shift.
    for (int32_t i = 0; i < int32_t(m_measures.size()); ++i) {
        const CMeasure* from = source.GetMeasure(i);
        if (m_measures[size_t(i)] != nullptr && from != nullptr)
            m_measures[size_t(i)]->ChangeTranspositionShift(transaction, from->GetTranspositionShift());
    }
}

CPart* CStaff::GetPart() { return m_pManager != nullptr ? m_pManager->GetPart() : nullptr; }

const CPart* CStaff::GetPart() const { return m_pManager != nullptr ? m_pManager->GetPart() : nullptr; }

CObjectIdCounter* CStaff::GetIdCounter() const { return m_pManager != nullptr ? m_pManager->GetIdCounter() : nullptr; }

int32_t CStaff::GetIndex() const {
    return m_pManager != nullptr ? m_pManager->IndexOfStaff(this) : kNotFound;
}

int32_t CStaff::GetRegularIndex() const {
    if (IsOssia() || m_pManager == nullptr) {
        return -1;
    }
    const int32_t index = m_pManager->GetRegularStaffIndex(this);
    return index == CSystemManager::kNotFound ? -1 : index;
}

CStaff* CStaff::GetNextStaff() const {
    const int32_t index = GetIndex();
    return index != kNotFound ? m_pManager->GetStaff(index + 1) : nullptr;
}

CStaff* CStaff::GetPreviousStaff() const {
    const int32_t index = GetIndex();
    return index != kNotFound ? m_pManager->GetStaff(index - 1) : nullptr;
}

CMeasure* CStaff::MeasureAt(int32_t column) const {
    return column >= 0 && column < GetMeasureCount() ? m_measures[column] : nullptr;
}

CMeasure* CStaff::GetMeasure(int32_t column) { return MeasureAt(column); }

const CMeasure* CStaff::GetMeasure(int32_t column) const { return MeasureAt(column); }

// A column past the end grows the list with null slots up to it: setting column 5 in a list of 3
// leaves columns 3 and 4 empty. Passing null empties the slot, and a negative column is ignored.
void CStaff::SetMeasure(int32_t column, CMeasure* measure) {
    if (column < 0) {
        return;
    }
    if (column >= GetMeasureCount()) {
        m_measures.resize(static_cast<size_t>(column) + 1, nullptr);
    }
    m_measures[column] = measure;
    if (measure != nullptr) {
        measure->SetStaff(this);
    }
}

void CStaff::InsertMeasureAt(int32_t column, CMeasure* measure) {
    if (measure != nullptr) {
        measure->SetStaff(this);
    }
    // A column out of range appends. The measures from the insertion point on move up one column,
    // unlike in SetMeasure, which replaces what the slot held.
    if (column < 0 || column > GetMeasureCount()) {
        column = GetMeasureCount();
    }
    m_measures.insert(m_measures.begin() + column, measure);
}

CMeasure* CStaff::FindMeasureById(uint32_t id) const {
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr && measure->GetId() == id) {
            return measure;
        }
    }
    return nullptr;
}

int32_t CStaff::FindMeasureIndex(const CMeasure* measure) const {
    if (measure == nullptr) {
        return -1;
    }
    // The staff lists its measures by column: the index the measure's column stores answers at
    // once while it is current; a search otherwise.
    if (const CSystem* column = measure->GetSystem()) {
        const int32_t stored = column->GetStoredIndex();
        if (stored >= 0 && stored < GetMeasureCount() && m_measures[static_cast<size_t>(stored)] == measure) {
            return stored;
        }
    }
    for (size_t i = 0; i < m_measures.size(); ++i) {
        if (m_measures[i] == measure) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

std::vector<CMeasure*>::iterator CStaff::FindMeasure(const CMeasure* measure) {
    const int32_t index = FindMeasureIndex(measure);
    return index < 0 ? m_measures.end() : m_measures.begin() + index;
}

CMeasure* CStaff::GetNextMeasure(const CMeasure* measure) {
    return const_cast<CMeasure*>(std::as_const(*this).GetNextMeasure(measure));
}

// Null asks for the first column, so a walk can begin with it. A null answer can mean the end, an
// unknown measure or an empty slot, so it does not prove that no measures follow.
const CMeasure* CStaff::GetNextMeasure(const CMeasure* measure) const {
    if (measure == nullptr) {
        return MeasureAt(0);
    }
    const int32_t index = FindMeasureIndex(measure);
    return index >= 0 ? MeasureAt(index + 1) : nullptr;
}

CMeasure* CStaff::TakeMeasureAt(int32_t column, bool keepSlot) {
    if (column < 0 || column >= GetMeasureCount()) {
        return nullptr;
    }
    CMeasure* measure = m_measures[column];
    m_measures[column] = nullptr;
    // With keepSlot the column stays as an empty slot and the later measures keep their indices.
    // Without it the null slots are erased from the list and the later measures move up.
    if (!keepSlot) {
        std::erase(m_measures, nullptr);
    }
    return measure;
}

// Works on the flags alone. With 0x300, 0x100 and 0x500 on three adjacent staves, the first and
// last are in one group; were the middle one 0x500, the walk would stop there. A staff is in a
// group with itself only if it carries the member flag.
bool CStaff::IsInSameGroup(const CStaff* other) const {
    constexpr uint32_t kMember = 0x100;
    constexpr uint32_t kFirst = 0x200;
    constexpr uint32_t kLast = 0x400;
    if (other == nullptr || (m_bracketing & kMember) == 0 || (other->m_bracketing & kMember) == 0) return false;
    if (other == this) return true;
    const int32_t mine = GetIndex();
    const int32_t theirs = other->GetIndex();
    if (mine == kNotFound || theirs == kNotFound || other->m_pManager != m_pManager) return false;
    const CStaff* upper = mine < theirs ? this : other;
    const CStaff* lower = mine < theirs ? other : this;
    // Walk down from the upper staff: the group must neither end before the lower one nor start anew.
    for (const CStaff* staff = upper; staff != lower; staff = staff->GetNextStaff()) {
        if (staff == nullptr || (staff->m_bracketing & kLast) != 0) return false;
        const CStaff* next = staff->GetNextStaff();
        if (next == nullptr || (next->m_bracketing & kMember) == 0 || (next->m_bracketing & kFirst) != 0) return false;
    }
    return true;
}

// Tests a single border, by the same rule as each step of the walk in IsInSameGroup: both staves
// are members, the upper one does not end a group and this one does not start one. GetGroupRange
// builds on it.
bool CStaff::ContinuesGroupAbove() const {
    constexpr uint32_t kMember = 0x100;
    constexpr uint32_t kFirst = 0x200;
    constexpr uint32_t kLast = 0x400;
    if ((m_bracketing & kMember) == 0 || (m_bracketing & kFirst) != 0) return false;
    const CStaff* above = GetPreviousStaff();
    return above != nullptr && (above->m_bracketing & kMember) != 0 && (above->m_bracketing & kLast) == 0;
}

// The two outputs are written only when the answer is true. For flags 0x300, 0x100, 0x500 at
// indices 2 to 4 with no member at 5, a call on the staff at 3 gives first = 2 and last = 4.
bool CStaff::GetGroupRange(int32_t& first, int32_t& last) const {
    constexpr uint32_t kMember = 0x100;
    const int32_t index = GetIndex();
    if ((m_bracketing & kMember) == 0 || index == kNotFound) return false;
    // The walks step over the neighbours IsInSameGroup accepts: each only as far as the group reaches.
    first = last = index;
    for (const CStaff* staff = this; staff->ContinuesGroupAbove(); staff = staff->GetPreviousStaff()) --first;
    for (const CStaff* staff = GetNextStaff(); staff != nullptr && staff->ContinuesGroupAbove(); staff = staff->GetNextStaff()) ++last;
    return true;
}

void CStaff::LinkKeySignatures() {
    // A staff that no part has claimed leaves the keys alone, since its measures may belong to
    // another staff's chain.
    if (IsClaimed()) ChainKeySignatures();
    UpdateClefsAndAccidentals();
}

void CStaff::LinkKeySignaturesFrom(CMeasure* changed) {
    // FindMeasure answers end() for null as well as for a measure not listed here. Either way the
    // starting point is unknown and the whole staff is linked again.
    const auto first = FindMeasure(changed);
    if (changed == nullptr || first == m_measures.end()) {
        LinkKeySignatures();
        return;
    }
    // A held measure takes its key when the hold reaches it.
    if (size_t(first - m_measures.begin()) >= m_keyLinkLimit) return;
    RelinkKeysFrom(first, false);
}

// Say key A is written in measure 0, B in 4, and C has just been written in 2. The walk from 2
// puts C after A, collects measure 3, which still uses A, then at 4 moves it to C, puts B after C
// and stops. With throughKeys it would go on to the limit, which is needed when several of the
// measures passed may hold unchained keys.
void CStaff::RelinkKeysFrom(std::vector<CMeasure*>::iterator first, bool throughKeys) {
    // Before the measure the chain stands: the key in force there is the previous measure's.
    TRelinkState state;
    for (auto it = first; it != m_measures.begin();) {
        if (const CMeasure* previous = *--it) {
            state.key = state.lastWrittenKey = previous->GetKeySignature();
            break;
        }
    }
    // Measures that change key leave their old key together, so that a long run costs one pass.
    std::vector<CMeasure*> leaving;
    CKeySignatureChunk* leavingKey = nullptr;
    // Moves the collected measures from leavingKey to the key in force. Their links are cleared
    // and they leave the old key before they join the new one. With no key in force they are left
    // without one.
    const auto moveLeaving = [&] {
        if (leaving.empty()) return;
        for (CMeasure* measure : leaving) {
            if (measure->GetKeySignature() == leavingKey) measure->SetKeySignatureLink(nullptr);
        }
        if (leavingKey != nullptr) leavingKey->RemoveUsers(leaving);
        if (state.key != nullptr) state.key->AddUsers(leaving);
        leaving.clear();
    };
    const auto stop = m_measures.begin() + std::ptrdiff_t(std::min(m_keyLinkLimit, m_measures.size()));
    auto it = first;
    for (; it < stop; ++it) {
        CMeasure* measure = *it;
        if (measure == nullptr) continue;
        CKeySignatureChunk* key = measure->GetKeySignature();
        if (key != nullptr && key->IsFirstUser(measure)) {
            // Must run before state.key changes: the measures collected so far lie before this key
            // and belong to the one in force until now.
            moveLeaving();
            key->SetPreviousKey(state.lastWrittenKey);
            if (state.lastWrittenKey != nullptr) state.lastWrittenKey->SetNextKey(key);
            state.lastWrittenKey = key;
            state.key = key;
            // From the next key written on, the chain is as it was.
            if (it != first && !throughKeys) break;
        } else if (key != state.key) {
            // A batch holds measures of one old key only, because RemoveUsers is called on that
            // key for all of them. A different old key flushes the batch first.
            if (key != leavingKey) moveLeaving();
            leavingKey = key;
            leaving.push_back(measure);
        }
    }
    moveLeaving();
    // At the held measures the chain ends for now: the hold chains the keys written past it.
    if (it >= stop) {
        EndKeyChain(state);
        it = stop;
    } else {
        ++it;
    }
    for (auto at = first; at != it; ++at) {
        if (*at != nullptr) (*at)->UpdateClefsAndAccidentals();
    }
}

// Measures from the limit on hold no inherited key; those that write a key keep it. Coming from no
// limit, the rest is released. Raising the limit from 10 to 14 relinks columns 10 to 13. Lowering
// it goes by way of the unlimited state, so the keys are chained in full before the release.
void CStaff::HoldKeyLinksFrom(size_t limit) {
    if (limit == m_keyLinkLimit) return;
    if (m_keyLinkLimit == kAllKeyLinks) {
        m_keyLinkLimit = limit;
        ReleaseKeyLinksFrom(limit);
        return;
    }
    if (limit < m_keyLinkLimit) {
        // Back to an earlier measure: every measure is linked, then held again from there.
        HoldKeyLinksFrom(kAllKeyLinks);
        HoldKeyLinksFrom(limit);
        return;
    }
    const size_t from = m_keyLinkLimit;
    // Set before the relinking, which reads the limit to know where to stop.
    m_keyLinkLimit = limit;
    // The measures the limit passes take the key in force, and keys written among them join the chain.
    for (size_t i = from; i < std::min(limit, m_measures.size()); ++i) {
        // Only the first measure present is needed as a starting point; RelinkKeysFrom covers the
        // rest up to the new limit, so the loop returns at once.
        if (m_measures[i] != nullptr) {
            RelinkKeysFrom(m_measures.begin() + std::ptrdiff_t(i), true);
            return;
        }
    }
}

void CStaff::ReleaseKeyLinksFrom(size_t index) {
    // Runs of measures that share a key leave it together: a key's users past the limit are its
    // last, and go in one step.
    std::vector<CMeasure*> run;
    CKeySignatureChunk* runKey = nullptr;
    const auto release = [&] {
        if (run.empty()) return;
        for (CMeasure* measure : run) measure->SetKeySignatureLink(nullptr);
        runKey->RemoveUsers(run);
        run.clear();
    };
    for (size_t i = index; i < m_measures.size(); ++i) {
        CMeasure* measure = m_measures[i];
        CKeySignatureChunk* key = measure != nullptr ? measure->GetKeySignature() : nullptr;
        // A key's first user is the measure it is written in and keeps it. With a limit of 4 and B
        // written in 6, measures 4 and 5 leave A together, 6 stays with B, and 7 onwards leave B.
        if (key == nullptr || key->IsFirstUser(measure)) {
            release();
            continue;
        }
        // The pending run goes before runKey is replaced, because the release takes its measures
        // off runKey.
        if (key != runKey) release();
        runKey = key;
        run.push_back(measure);
    }
    release();
}

void CStaff::RelinkKeysAndClefs() {
    if (IsClaimed()) ChainKeySignatures();
    if (IsReady()) {
        ChainMeasures();
    } else {
        UpdateClefsAndAccidentals();
    }
}

void CStaff::ChainKeySignatures() {
    TRelinkState state;
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) ChainKeySignature(*measure, state);
    }
    EndKeyChain(state);
}

// Handles one measure and must be called from left to right with the same state. A measure that
// writes a key is joined to the last written one in both directions; another one is moved to the
// key in force, if there is one. EndKeyChain has to follow the last call.
void CStaff::ChainKeySignature(CMeasure& measure, TRelinkState& state) {
    CKeySignatureChunk* key = measure.GetKeySignature();
    // While the load runs, a key whose first user is on another staff (one no part may take) is
    // this staff's own until the load settles who holds it (CSystemManager::ClaimLoadedKeys).
    const bool loadedElsewhere = key != nullptr && key->GetHolder() == nullptr && !key->GetUsers().empty() &&
                                 key->GetUsers().front()->GetStaff() != measure.GetStaff();
    if (key != nullptr && (key->IsFirstUser(&measure) || loadedElsewhere)) {
        key->SetPreviousKey(state.lastWrittenKey);
        if (state.lastWrittenKey != nullptr) state.lastWrittenKey->SetNextKey(key);
        state.lastWrittenKey = key;
        state.key = key;
    } else if (key != state.key) {
        if (key != nullptr) (void)key->RemoveUser(&measure, false, nullptr);
        if (state.key != nullptr) state.key->AddUser(&measure);
    }
}

void CStaff::EndKeyChain(TRelinkState& state) {
    // Clears a link that an earlier, longer chain may have left on the last key. A staff without
    // written keys has nothing to end.
    if (state.lastWrittenKey != nullptr) state.lastWrittenKey->SetNextKey(nullptr);
}

void CStaff::UpdateClefsAndAccidentals() {
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) measure->UpdateClefsAndAccidentals();
    }
}

void CStaff::RelinkDynamics() {
    TRelinkState state;
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) RelinkDynamicsOf(*measure, state);
    }
}

void CStaff::RelinkDynamicsFrom(CMeasure* changed) {
    const auto first = FindMeasure(changed);
    if (changed == nullptr || first == m_measures.end()) {
        RelinkDynamics();
        return;
    }
    // The walk back finds the nearest measure present before the changed one and starts from its
    // end mark. With none there, no mark is in force.
    TRelinkState state;
    for (auto it = first; it != m_measures.begin();) {
        if (const CMeasure* previous = *--it) {
            state.dynamics = previous->GetEndDynamics();
            break;
        }
    }
    // With a new mark in measure 3 and the next mark in 7, measures 4 to 7 still start with the
    // old one and are redone. Measure 8 starts with the mark of 7, which has not changed, so the
    // walk stops there.
    for (auto it = first; it != m_measures.end(); ++it) {
        CMeasure* measure = *it;
        if (measure == nullptr) continue;
        // A later measure that starts with the mark carried to it, and every one after it, stands.
        if (it != first && measure->GetStartDynamics() == state.dynamics) break;
        RelinkDynamicsOf(*measure, state);
    }
}

void CStaff::RelinkDynamicsOf(CMeasure& measure, TRelinkState& state) {
    measure.SetStartDynamics(state.dynamics);
    // The order of the chunks decides which mark an event gets: events before a mark keep the one
    // carried in, those after it take the new one. The mark is noted before the event test, so a
    // chunk that is both is given itself.
    for (CMeasureChunk* chunk : measure.GetChunks()) {
        if (chunk->GetTag() == CDynaSymbolChunk::kTag) state.dynamics = static_cast<CDynaSymbolChunk*>(chunk);
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) event->SetDynamics(state.dynamics);
    }
    measure.SetEndDynamics(state.dynamics);
}

void CStaff::UpdatePedalProxies() {
    // The whole staff is collected before anything is updated. Proxies are chunks too, so updating
    // during the walk could change the lists being walked.
    TRelinkState state;
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) CollectPedals(*measure, state);
    }
    UpdatePedals(state);
}

void CStaff::CollectPedals(CMeasure& measure, TRelinkState& state) {
    for (CMeasureChunk* chunk : measure.GetChunks()) {
        if (chunk->GetTag() == CPedalChunk::kTag)
            state.pedalMarks.push_back(static_cast<CPedalChunk*>(chunk));
        if (chunk->GetTag() == CLongPedalStepChunk::kTag)
            state.pedalSteps.push_back(static_cast<CLongPedalStepChunk*>(chunk));
    }
}

// A mark's proxies and a step's visitors are chunks of other tags: the marks' update leaves the
// steps collected with them as they are.
void CStaff::UpdatePedals(const TRelinkState& state) {
    for (CPedalChunk* mark : state.pedalMarks) mark->UpdateProxies();
    for (CLongPedalStepChunk* step : state.pedalSteps) step->RefreshVisitors();
}

// Does for one measure what the separate passes do for the staff, so that a caller can go through
// the score measure by measure. It needs one state per staff, passed along from the first measure
// to the last, and then FinishRelink.
void CStaff::RelinkMeasure(CMeasure& measure, TRelinkState& state) {
    ChainKeySignature(measure, state);
    if (IsReady()) {
        // The clef in force at the measure's end becomes the one carried into the next. A staff
        // that is not ready only updates the measure and carries no clef.
        state.clef = measure.RelinkClefs(state.clef);
    } else {
        measure.UpdateClefsAndAccidentals();
    }
    RelinkDynamicsOf(measure, state);
    CollectPedals(measure, state);
}

// Belongs after the last measure: only then is the last key known and the list of pedal marks and
// steps complete.
void CStaff::FinishRelink(TRelinkState& state) {
    EndKeyChain(state);
    UpdatePedals(state);
}

void CStaff::RefreshIfReady() {
    if (IsReady()) ChainMeasures();
}

void CStaff::RefreshClefsFrom(CMeasure* changed, const CClefChunk* clef) {
    if (!IsReady()) return;
    const auto first = FindMeasure(changed);
    if (changed == nullptr || first == m_measures.end()) {
        ChainMeasures();
        return;
    }
    // The clef carried in is the end clef of the nearest measure present before the changed one,
    // or null when there is none.
    CClefChunk* carried = nullptr;
    for (auto it = first; it != m_measures.begin();) {
        if (const CMeasure* previous = *--it) {
            carried = previous->GetEndClef();
            break;
        }
    }
    for (auto it = first; it != m_measures.end(); ++it) {
        CMeasure* measure = *it;
        if (measure == nullptr) continue;
        // The changed measure itself is always relinked. For a later one, the same start clef is
        // no reason to stop if it is the clef passed in: the pointer is equal, but that clef is
        // the one that changed, so the measures under it have to be redone.
        if (it != first) {
            // The start clef the measure takes: its own last one at position 0, else the one carried.
            CClefChunk* start = carried;
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                if (chunk->GetTag() == CClefChunk::kTag && chunk->GetPosition() == 0)
                    start = static_cast<CClefChunk*>(chunk);
            }
            // A measure that keeps an unchanged start clef, and every measure after it, stands.
            if (start == measure->GetStartClef() && start != clef) break;
        }
        carried = measure->RelinkClefs(carried);
    }
}

int32_t CStaff::LayOutDrumLines(const uint8_t used[256]) {
    // The drum maps take flags, so any non-zero entry counts as a used key, and the layout is done
    // by them.
    bool keys[256] = {};
    for (int key = 0; key < 256; ++key) keys[key] = used[key] != 0;
    return m_drumKits.LayoutForKeys(keys);
}
