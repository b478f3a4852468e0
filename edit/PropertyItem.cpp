/*
 * Carries typed settings between memory, the settings store and score-file streams. Each item has
 * a live value, which is what gets saved and written, and a working copy that reaches the value
 * only through SyncWorkingCopy. A stream record is a type code byte followed by the value; the
 * readers here skip that byte unchecked, so the item must already be of the matching kind, which
 * CreateOfType can supply from the code.
 */
#include "edit/PropertyItem.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/SettingsStore.h"
#include "edit/PropertyItemInternal.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"

namespace {

// A 4-byte signed number, or 1 unsigned byte in files before the wide-number version.
int32_t ReadVersionedNumber(CEnfReader& reader) {
    // The one-byte form holds 0 to 255 only, so a double from such a file lies between 0 and 2.55.
    if (reader.GetVersion() >= enf::kVersionWideNumbers) return static_cast<int32_t>(reader.ReadU32());
    return reader.ReadU8();
}

}  // namespace

CPropertyItem::~CPropertyItem() = default;

// Each definition has its own heap allocation, so the returned pointer stays valid when the vector
// grows.
TPropertyControlDef* CPropertyItem::AddControlDef(std::unique_ptr<TPropertyControlDef> def) {
    m_controlDefs.push_back(std::move(def));
    return m_controlDefs.back().get();
}

std::string CPropertyItem::RegistryValueName(int32_t id) {
    char name[16];
    // Id 31 gives "1f" and a negative id its unsigned bit pattern; at most eight digits fit the
    // buffer easily.
    std::snprintf(name, sizeof name, "%x", static_cast<unsigned>(id));
    return name;
}

int32_t CPropertyItem::DoubleToHundredths(double value) {
    double scaled = value * 100.0;
    // A value read as hundredths / 100 comes back a few units in the last place off its hundredths
    // (2.55 * 100 = 254.99999999999997): such a product is the whole number it stands for.
    const double nearest = std::round(scaled);
    // For 2.55 the gap to 255 is about 3e-14 and the tolerance about 2e-13, so it becomes 255. For
    // 2.559 the product 255.9 is 0.1 away from 256 and is left to be truncated to 255. NaN and
    // infinities fail the comparison and pass on unchanged.
    if (std::fabs(scaled - nearest) <= 4 * std::numeric_limits<double>::epsilon() * std::fabs(nearest)) {
        scaled = nearest;
    }
    scaled = std::trunc(scaled);
    if (std::isnan(scaled)) return 0;
    // Limits just inside the 64-bit range, tested first because converting a double that does not
    // fit is undefined; infinities end here too.
    if (scaled >= 9.2e18) return INT32_MAX;
    if (scaled <= -9.2e18) return INT32_MIN;
    const int64_t wide = static_cast<int64_t>(scaled);
    if (wide > INT32_MAX) return INT32_MAX;
    if (wide < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(wide);
}

// The item starts with a zero, false or empty default, as only the id is passed. Command items
// carry no value and have no case here, so their code also gives null.
std::unique_ptr<CPropertyItem> CPropertyItem::CreateOfType(uint8_t typeCode, int32_t id) {
    switch (typeCode) {
        case kTypeBool:
            return std::make_unique<CPropertyItem_bool>(id);
        case kTypeInt:
            return std::make_unique<CPropertyItem_int>(id);
        case kTypeDword:
            return std::make_unique<CPropertyItem_dword>(id);
        case kTypeDouble:
            return std::make_unique<CPropertyItem_double>(id);
        case kTypeString:
            return std::make_unique<CPropertyItem_string>(id);
        case kTypeFilePath:
            return std::make_unique<CPropertyItem_filepath>(id);
        case kTypeFont:
            return std::make_unique<CPropertyItem_font>(id);
        default:
            return nullptr;
    }
}

// ---- bool

CPropertyItem_bool::CPropertyItem_bool(int32_t id, bool defaultValue)
    : CPropertyItem(id, kTypeBool), m_default(defaultValue) {}

// Saves the value, so edits in the working copy must be synced into it first.
void CPropertyItem_bool::SaveToRegistry() { PropertyStore().WriteInt(kSection, ValueName(), m_value ? 1 : 0); }

// The working copy may hold a radio index: 2 becomes true, and syncing back then gives 1, not 2.
void CPropertyItem_bool::SyncWorkingCopy(bool toValue) {
    if (toValue)
        m_value = m_working != 0;
    else
        m_working = m_value ? 1 : 0;
}

void CPropertyItem_bool::ResetToDefault() { m_working = m_default ? 1 : 0; }

void CPropertyItem_bool::LoadFromRegistry(bool intoWorkingCopy) {
    // Any stored number other than 0 counts as true.
    const bool stored = PropertyStore().GetInt(kSection, ValueName(), m_default ? 1 : 0) != 0;
    if (intoWorkingCopy)
        m_working = stored ? 1 : 0;
    else
        m_value = stored;
}

void CPropertyItem_bool::ReadFromStream(CEnfReader& reader) {
    reader.ReadU8();
    m_value = reader.ReadU8() != 0;
}

void CPropertyItem_bool::WriteToStream(CEnfWriter& writer) const {
    writer.WriteBigEndian(GetTypeCode(), 1);
    writer.WriteBigEndian(m_value ? 1 : 0, 1);
}

// ---- int

bool CPropertyItem_int::Accepts(int32_t value) const {
    // A combo box or range rejects the value at once, but one matching radio button is enough, so
    // radio results are gathered over the whole loop. With offsets 0, 1 and 2, the value 3 matches
    // none and is refused.
    bool hasRadios = false;
    bool onARadio = false;
    for (const auto& def : GetControlDefs()) {
        switch (def->kind) {
            case kPropCtlRadioButton:
                // Only buttons whose id is the item id plus their offset select a value; others
                // are passed over.
                if (def->controlId != GetId() + def->radioOffset) break;
                hasRadios = true;
                onARadio = onARadio || value == def->radioOffset;
                break;
            case kPropCtlComboBox:
                // Entries filled in later (none declared) give no bound.
                if (def->controlId != GetId() || def->texts.empty()) break;
                // The sign is tested before the cast, which would turn a negative into a huge
                // index. Three entries accept 0 to 2.
                if (value < 0 || static_cast<size_t>(value) >= def->texts.size()) return false;
                break;
            case kPropCtlEdit:
            case kPropCtlSlider:
                // Equal or reversed limits, such as 0 and 0, mean no range; otherwise both ends
                // are allowed.
                if (def->controlId != GetId() || def->minimum >= def->maximum) break;
                if (value < def->minimum || value > def->maximum) return false;
                break;
            default:
                break;
        }
    }
    return !hasRadios || onARadio;
}

void CPropertyItem_int::SaveToRegistry() { PropertyStore().WriteInt(kSection, ValueName(), m_value); }

void CPropertyItem_int::LoadFromRegistry(bool intoWorkingCopy) {
    // Accepts sees only controls declared so far, so they must be added before loading for a stale
    // stored number to be replaced by the default.
    const int32_t stored = PropertyStore().GetInt(kSection, ValueName(), m_default);
    (intoWorkingCopy ? m_working : m_value) = Accepts(stored) ? stored : m_default;
}

void CPropertyItem_int::ReadFromStream(CEnfReader& reader) {
    reader.ReadU8();
    m_value = ReadVersionedNumber(reader);
}

void CPropertyItem_int::WriteToStream(CEnfWriter& writer) const {
    writer.WriteBigEndian(GetTypeCode(), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_value), 4);
}

// ---- dword

void CPropertyItem_dword::SaveToRegistry() {
    // The cast keeps all 32 bits: 0xFFFFFFFF is stored as -1 and loading casts it back.
    PropertyStore().WriteInt(kSection, ValueName(), static_cast<int32_t>(m_value));
}

void CPropertyItem_dword::LoadFromRegistry(bool intoWorkingCopy) {
    (intoWorkingCopy ? m_working : m_value) =
        static_cast<uint32_t>(PropertyStore().GetInt(kSection, ValueName(), static_cast<int32_t>(m_default)));
}

void CPropertyItem_dword::ReadFromStream(CEnfReader& reader) {
    reader.ReadU8();
    m_value = reader.ReadU32();
}

void CPropertyItem_dword::WriteToStream(CEnfWriter& writer) const {
    writer.WriteBigEndian(GetTypeCode(), 1);
    writer.WriteBigEndian(m_value, 4);
}

// ---- double

void CPropertyItem_double::SaveToRegistry() {
    // Decimals beyond the second are lost: 1.239 is stored as 123 and loads as 1.23.
    PropertyStore().WriteInt(kSection, ValueName(), DoubleToHundredths(m_value));
}

void CPropertyItem_double::LoadFromRegistry(bool intoWorkingCopy) {
    // The default passes through hundredths as well, so an absent entry yields it cut to two
    // decimals.
    const int32_t stored = PropertyStore().GetInt(kSection, ValueName(), DoubleToHundredths(m_default));
    (intoWorkingCopy ? m_working : m_value) = stored / 100.0;
}

void CPropertyItem_double::ReadFromStream(CEnfReader& reader) {
    reader.ReadU8();
    m_value = ReadVersionedNumber(reader) / 100.0;
}

void CPropertyItem_double::WriteToStream(CEnfWriter& writer) const {
    writer.WriteBigEndian(GetTypeCode(), 1);
    // A negative value travels as its two's complement bits, -1.5 as those of -150, and the
    // reader's signed cast restores it.
    writer.WriteBigEndian(static_cast<uint32_t>(DoubleToHundredths(m_value)), 4);
}
