/*
 * Owns property items by id and the categories that present them, and runs bulk operations over
 * the items: syncing working copies, loading, saving, resetting and streaming. Typed getters and
 * setters go through FindItemOf, so an id of the wrong kind behaves like a missing one. A stream
 * is a run of ids, each followed by its item's record, closed by a zero id. Reading changes items
 * already in the set and adds none, so the items must be declared before ReadFromStream is called.
 */
#include "edit/PropertySet.h"

#include "edit/PropertyGroup.h"

#include "platform/core/SettingsStore.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

// GetString answers this for a missing item, so a caller cannot tell it from an item whose text
// really is "error".
const char* const kMissingString = "error";

// Lists the kinds that have a record in the stream. A kind left out here would not be skipped
// under an unknown id: its type code would be taken for the first byte of the next id.
bool IsRecordTypeCode(uint8_t code) {
    switch (code) {
        case CPropertyItem::kTypeDword:
        case CPropertyItem::kTypeBool:
        case CPropertyItem::kTypeDouble:
        case CPropertyItem::kTypeFont:
        case CPropertyItem::kTypeInt:
        case CPropertyItem::kTypeFilePath:
        case CPropertyItem::kTypeString:
            return true;
        default:
            return false;
    }
}

}  // namespace

CPropertySet::~CPropertySet() {
    // Categories refer to items through their groups; drop them first.
    m_categories.clear();
    m_items.clear();
}

// An index already in use gets a new category and the old one is destroyed, which ends the life of
// pointers returned for it earlier.
CPropertyCategory* CPropertySet::AddCategory(int index, uint32_t captionId) {
    auto& slot = m_categories[index];
    slot = std::make_unique<CPropertyCategory>(this, captionId);
    return slot.get();
}

CPropertyItem* CPropertySet::AddItem(std::unique_ptr<CPropertyItem> item) {
    // For a new id this creates an empty slot, hence the null test below. The id is read here
    // because the item is moved away afterwards.
    auto& slot = m_items[item->GetId()];
    // The replaced item must not stay listed in the group it was declared in.
    if (slot && slot->GetGroup()) slot->GetGroup()->RemoveItem(slot->GetId());
    // Destroys the replaced item, so it has to come after its removal from the group.
    slot = std::move(item);
    return slot.get();
}

CPropertyItem* CPropertySet::FindItem(int32_t id) const {
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

void CPropertySet::ApplyWorkingValues(bool toValue) {
    for (auto& [id, item] : m_items) item->SyncWorkingCopy(toValue);
}

void CPropertySet::SaveAllToRegistry() {
    if (!m_persist) return;
    // Lives to the end of the function and so spans the writes of the whole loop.
    CSettingsBatch batch;
    for (auto& [id, item] : m_items) item->SaveToRegistry();
}

void CPropertySet::ResetWorkingToDefaults() {
    for (auto& [id, item] : m_items) item->ResetToDefault();
}

void CPropertySet::LoadAllFromRegistry(bool intoWorkingCopy) {
    for (auto& [id, item] : m_items) item->LoadFromRegistry(intoWorkingCopy);
}

void CPropertySet::ResetValuesOutOfRange() {
    for (auto& [id, item] : m_items) {
        // The type check is what makes the static_cast below valid.
        if (item->GetTypeCode() != CPropertyItem_int::kType) continue;
        auto* number = static_cast<CPropertyItem_int*>(item.get());
        if (!number->Accepts(number->GetValue())) number->SetValue(number->GetDefault());
    }
}

void CPropertySet::WriteToStream(CEnfWriter& writer) const {
    for (const auto& [id, item] : m_items) {
        writer.WriteBigEndian(static_cast<uint32_t>(id), 4);
        item->WriteToStream(writer);
    }
    // Zero is the end mark, so no item may have the id 0: reading would stop at it and lose the
    // items after it.
    writer.WriteBigEndian(0, 4);
}

void CPropertySet::ReadFromStream(CEnfReader& reader) {
    // A read past the end yields 0, which ends the set.
    for (int32_t id = static_cast<int32_t>(reader.ReadU32()); id != 0;
         id = static_cast<int32_t>(reader.ReadU32())) {
        // The stream is still in front of the type code here, as the item's own ReadFromStream
        // consumes that byte.
        if (CPropertyItem* item = FindItem(id)) {
            item->ReadFromStream(reader);
            continue;
        }
        // Unknown id: a record of a known kind is read into a throw-away item; anything else
        // (an id without a record, such as a command) leaves the byte to the next id.
        const int position = reader.GetPosition();
        // The byte is only looked at, then the position is put back. A known kind needs it again
        // because its ReadFromStream starts with the type code; otherwise it is the first byte of
        // the next id.
        const uint8_t code = reader.ReadU8();
        reader.SetPosition(position);
        // The temporary item serves to move the reader past the record by the right length and is
        // destroyed with the values it read.
        if (IsRecordTypeCode(code)) CPropertyItem::CreateOfType(code, id)->ReadFromStream(reader);
    }
}

bool CPropertySet::GetBool(int32_t id) const {
    const auto* item = FindItemOf<CPropertyItem_bool>(id);
    return item ? item->GetValue() : false;
}

int32_t CPropertySet::GetInt(int32_t id) const {
    const auto* item = FindItemOf<CPropertyItem_int>(id);
    return item ? item->GetValue() : -1;
}

double CPropertySet::GetDouble(int32_t id) const {
    const auto* item = FindItemOf<CPropertyItem_double>(id);
    return item ? item->GetValue() : -1.0;
}

std::string CPropertySet::GetString(int32_t id) const {
    const auto* item = FindItemOf<CPropertyItem_string>(id);
    return item ? item->GetValue() : kMissingString;
}

uint32_t CPropertySet::GetDword(int32_t id) const {
    const auto* item = FindItemOf<CPropertyItem_dword>(id);
    return item ? item->GetValue() : 0;
}

namespace {

// T selects the item kind by exact type code, so SetString on a file path item changes nothing.
// The set can be const because FindItemOf hands out a mutable item.
template <typename T, typename V>
void SetAndPersist(const CPropertySet& set, int32_t id, const V& value) {
    if (auto* item = set.FindItemOf<T>(id)) {
        item->SetValue(value);
        if (set.IsPersistent()) item->SaveToRegistry();
    }
}

}  // namespace

void CPropertySet::SetBool(int32_t id, bool value) { SetAndPersist<CPropertyItem_bool>(*this, id, value); }
void CPropertySet::SetInt(int32_t id, int32_t value) { SetAndPersist<CPropertyItem_int>(*this, id, value); }
void CPropertySet::SetString(int32_t id, const std::string& value) {
    SetAndPersist<CPropertyItem_string>(*this, id, value);
}
void CPropertySet::SetDword(int32_t id, uint32_t value) {
    SetAndPersist<CPropertyItem_dword>(*this, id, value);
}
