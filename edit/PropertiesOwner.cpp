/*
 * Holds two property sets, the preferences and the internal settings, and fills them through a
 * builder that remembers the current set, category, group and last item. Declarations therefore
 * depend on call order: create a set, add a category, a group, an item, then the controls of that
 * item. A declaration that lacks the set, category or item it needs is dropped silently. The
 * accessors reach a value by its id in one of the two sets and tolerate a set that was not
 * created.
 */
#include "edit/PropertiesOwner.h"

#include "platform/core/StringTable.h"

namespace {

TPropertyRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {left, top, right, bottom};
}

// Id 0 stands for no caption and gives an empty text without asking the string table.
std::string Text(uint32_t stringId) { return stringId ? QvLoadString(stringId) : std::string(); }

}  // namespace

IPropertiesOwner::IPropertiesOwner() : m_builder(std::make_unique<CPropertyDefinitionBuilder>()) {
    m_font.height = 10;
    m_font.SetFaceName("Times New Roman");
}

IPropertiesOwner::~IPropertiesOwner() = default;

// ---- sets

void IPropertiesOwner::CreateSet(std::unique_ptr<CPropertySet>& slot, bool persist) {
    // Assigning the slot destroys the set it held before, so the builder has to be pointed at the
    // new one before anything else is declared.
    slot = std::make_unique<CPropertySet>(persist);
    m_builder->Reset(slot.get());
}

// Both sets share the one builder: declare the whole of one set before creating the other, because
// later Add calls go to the set created last.
void IPropertiesOwner::CreatePreferences(bool persist) { CreateSet(m_preferences, persist); }

void IPropertiesOwner::CreateInternalSettings(bool persist) { CreateSet(m_internal, persist); }

// Each existing set takes its defaults into the working values first and then applies them;
// without the second step the change would stop at the working values.
void IPropertiesOwner::ResetAllToDefaults() {
    for (CPropertySet* set : {m_preferences.get(), m_internal.get()}) {
        if (!set) continue;
        set->ResetWorkingToDefaults();
        set->ApplyWorkingValues(true);
    }
}

void IPropertiesOwner::LoadAllFromRegistry() {
    for (CPropertySet* set : {m_preferences.get(), m_internal.get()}) {
        if (!set) continue;
        set->LoadAllFromRegistry(true);
        set->ApplyWorkingValues(true);
    }
}

void IPropertiesOwner::SetPreferencesCaption(const std::string& caption) {
    if (m_preferences) m_preferences->SetCaption(caption);
}

// Nothing written here says which sets are present, so a reader must have the same sets created as
// the writer had.
void IPropertiesOwner::WriteToStream(CEnfWriter& writer) const {
    if (m_preferences) m_preferences->WriteToStream(writer);
    if (m_internal) m_internal->WriteToStream(writer);
}

// Reads in the order WriteToStream writes, preferences first; swapping the two would hand each set
// the other's data.
void IPropertiesOwner::ReadFromStream(CEnfReader& reader) {
    if (m_preferences) m_preferences->ReadFromStream(reader);
    if (m_internal) m_internal->ReadFromStream(reader);
}

// ---- accessors

bool IPropertiesOwner::GetPrefBool(int32_t id) const {
    // Without its set, a getter in this group answers false, 0 or an empty string, which a caller
    // cannot tell from a stored value of that kind.
    return m_preferences ? m_preferences->GetBool(id) : false;
}
int32_t IPropertiesOwner::GetPrefInt(int32_t id) const {
    return m_preferences ? m_preferences->GetInt(id) : 0;
}
double IPropertiesOwner::GetPrefDouble(int32_t id) const {
    return m_preferences ? m_preferences->GetDouble(id) : 0.0;
}
std::string IPropertiesOwner::GetPrefString(int32_t id) const {
    return m_preferences ? m_preferences->GetString(id) : std::string();
}
uint32_t IPropertiesOwner::GetPrefDword(int32_t id) const {
    return m_preferences ? m_preferences->GetDword(id) : 0;
}
bool IPropertiesOwner::GetInternalBool(int32_t id) const {
    return m_internal ? m_internal->GetBool(id) : false;
}
int32_t IPropertiesOwner::GetInternalInt(int32_t id) const { return m_internal ? m_internal->GetInt(id) : 0; }
std::string IPropertiesOwner::GetInternalString(int32_t id) const {
    return m_internal ? m_internal->GetString(id) : std::string();
}
uint32_t IPropertiesOwner::GetInternalDword(int32_t id) const {
    return m_internal ? m_internal->GetDword(id) : 0;
}

// The setters drop the value when their set does not exist yet, so create the sets before storing
// anything.
void IPropertiesOwner::SetPrefBool(int32_t id, bool value) {
    if (m_preferences) m_preferences->SetBool(id, value);
}
void IPropertiesOwner::SetPrefInt(int32_t id, int32_t value) {
    if (m_preferences) m_preferences->SetInt(id, value);
}
void IPropertiesOwner::SetPrefDword(int32_t id, uint32_t value) {
    if (m_preferences) m_preferences->SetDword(id, value);
}
void IPropertiesOwner::SetInternalBool(int32_t id, bool value) {
    if (m_internal) m_internal->SetBool(id, value);
}
void IPropertiesOwner::SetInternalInt(int32_t id, int32_t value) {
    if (m_internal) m_internal->SetInt(id, value);
}
void IPropertiesOwner::SetInternalString(int32_t id, const std::string& value) {
    if (m_internal) m_internal->SetString(id, value);
}
void IPropertiesOwner::SetInternalDword(int32_t id, uint32_t value) {
    if (m_internal) m_internal->SetDword(id, value);
}

// ---- layout and items

void IPropertiesOwner::AddCategory(uint32_t captionId) {
    CPropertyDefinitionBuilder& b = *m_builder;
    if (!b.set) return;
    // The index passed is the count before the increment, so DeclareControl gets the current
    // category back as categoryCount - 1. The current group is left as it is here; call AddGroup
    // before declaring items of the new category.
    b.category = b.set->AddCategory(b.categoryCount++, captionId);
}

void IPropertiesOwner::AddGroup(uint32_t captionId, int32_t left, int32_t top, int32_t right,
                                int32_t bottom) {
    CPropertyDefinitionBuilder& b = *m_builder;
    if (!b.category) return;
    // AddCategory does not restart the group count, so indices run on across categories: with the
    // count at 2, the first group of a new category gets index 2, not 0.
    b.group = b.category->AddGroup(b.groupCount++, captionId, Rect(left, top, right, bottom));
}

// The set takes ownership of the item, while the group and the builder keep plain pointers to it.
// An item may be declared without a group; without a set it is destroyed on return and the last
// item stays the earlier one.
void IPropertiesOwner::DeclareItem(std::unique_ptr<CPropertyItem> item) {
    CPropertyDefinitionBuilder& b = *m_builder;
    if (!b.set) return;
    // Must come before the move below, which leaves item null; from there on the pointer returned
    // by the set is used.
    item->SetGroup(b.group);
    CPropertyItem* added = b.set->AddItem(std::move(item));
    if (b.group) b.group->AddItem(added);
    b.lastItem = added;
}

namespace {

// A new item whose value is the default, or the stored value when asked to read it.
template <typename T, typename V>
std::unique_ptr<T> NewValueItem(int32_t id, bool readFromRegistry, const V& defaultValue) {
    // The default is given twice, to the constructor and as the current value, so that an item not
    // read from the registry still starts with a defined value.
    auto item = std::make_unique<T>(id, defaultValue);
    item->SetValue(defaultValue);
    if (readFromRegistry) item->LoadFromRegistry(false);
    return item;
}

}  // namespace

void IPropertiesOwner::AddBool(int32_t id, bool readFromRegistry, bool defaultValue) {
    DeclareItem(NewValueItem<CPropertyItem_bool>(id, readFromRegistry, defaultValue));
}

void IPropertiesOwner::AddInt(int32_t id, bool readFromRegistry, int32_t defaultValue) {
    DeclareItem(NewValueItem<CPropertyItem_int>(id, readFromRegistry, defaultValue));
}

void IPropertiesOwner::AddDouble(int32_t id, bool readFromRegistry, double defaultValue) {
    DeclareItem(NewValueItem<CPropertyItem_double>(id, readFromRegistry, defaultValue));
}

void IPropertiesOwner::AddString(int32_t id, bool readFromRegistry, const std::string& defaultValue) {
    DeclareItem(NewValueItem<CPropertyItem_string>(id, readFromRegistry, defaultValue));
}

void IPropertiesOwner::AddDword(int32_t id, bool readFromRegistry, uint32_t defaultValue) {
    DeclareItem(NewValueItem<CPropertyItem_dword>(id, readFromRegistry, defaultValue));
}

// A command item carries a command id instead of a value, so it skips NewValueItem and has no
// default or registry read here.
void IPropertiesOwner::AddCommand(int32_t id, uint32_t commandId) {
    DeclareItem(std::make_unique<CPropertyItem_command>(id, commandId));
}

// ---- controls

TPropertyControlDef* IPropertiesOwner::DeclareControl(int32_t kind, const TPropertyRect& rect,
                                                      int32_t bindMode, int32_t radioOffset) {
    // Builds a control for the item declared last and chooses its id from the bind mode. Null
    // means there was no item; the Add methods then skip filling in the definition.
    CPropertyDefinitionBuilder& b = *m_builder;
    CPropertyItem* item = b.lastItem;
    if (!item) return nullptr;
    auto def = std::make_unique<TPropertyControlDef>();
    def->kind = kind;
    def->rect = rect;
    def->radioOffset = radioOffset;
    def->categoryIndex = b.categoryCount - 1;
    if (bindMode == kPropBindEdit) {
        // Radio buttons of one item need distinct ids, so the offset is added: item 200 with
        // offset 2 gives 202, while any other kind gives 200. Ids covered by the offsets must not
        // belong to other items with edit-bound controls.
        def->controlId = item->GetId() + (kind == kPropCtlRadioButton ? radioOffset : 0);
        item->SetBoundControlKind(kind);
    } else if (bindMode == kPropBindSecondary && kind != kPropCtlRadioButton) {
        // A secondary control gets an id shifted from the item's, so it does not clash with the
        // edit-bound one. Radio buttons are excluded and fall through to the decoration id.
        def->controlId = item->GetId() + kPropSecondaryIdOffset;
    } else {
        // These ids are not unique: unbound labels share 0 and the other kinds share
        // kPropDecorationId, so such a control cannot be found by id alone.
        def->controlId = kind == kPropCtlLabel ? 0 : kPropDecorationId;
    }
    // The item owns the definition from here; the caller gets a plain pointer to complete it with
    // texts and ranges.
    return item->AddControlDef(std::move(def));
}

void IPropertiesOwner::AddLabel(const std::string& caption, int32_t left, int32_t top, int32_t right,
                                int32_t bottom, int32_t bindMode, int32_t swatchFlag, uint32_t swatchColour) {
    if (auto* def = DeclareControl(kPropCtlLabel, Rect(left, top, right, bottom), bindMode)) {
        def->texts.push_back(caption);
        def->swatchFlag = swatchFlag;
        def->swatchColour = swatchColour;
    }
}

// The caption is loaded now and stored as text, so a string table changed later does not alter it.
void IPropertiesOwner::AddLabel(uint32_t captionId, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                int32_t bindMode, int32_t swatchFlag, uint32_t swatchColour) {
    AddLabel(Text(captionId), left, top, right, bottom, bindMode, swatchFlag, swatchColour);
}

void IPropertiesOwner::AddButton(uint32_t captionId, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t bindMode) {
    if (auto* def = DeclareControl(kPropCtlButton, Rect(left, top, right, bottom), bindMode))
        def->texts.push_back(Text(captionId));
}

void IPropertiesOwner::AddCheckBox(uint32_t captionId, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom, int32_t bindMode) {
    if (auto* def = DeclareControl(kPropCtlCheckBox, Rect(left, top, right, bottom), bindMode))
        def->texts.push_back(Text(captionId));
}

// Call once per choice after declaring a single item, with offsets such as 0, 1 and 2; declaring
// another item in between would attach the remaining buttons to that one.
void IPropertiesOwner::AddRadioButton(uint32_t captionId, int32_t left, int32_t top, int32_t right,
                                      int32_t bottom, int32_t bindMode, int32_t offset) {
    if (auto* def = DeclareControl(kPropCtlRadioButton, Rect(left, top, right, bottom), bindMode, offset))
        def->texts.push_back(Text(captionId));
}

void IPropertiesOwner::AddEdit(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t bindMode,
                               int32_t extra, int32_t minimum, int32_t maximum,
                               const TPropertyRect* secondRect, uint32_t extraCaptionId) {
    if (auto* def = DeclareControl(kPropCtlEdit, Rect(left, top, right, bottom), bindMode)) {
        def->extra = extra;
        def->minimum = minimum;
        def->maximum = maximum;
        // The extra caption counts only together with a second rectangle. With one, a text is
        // added even for caption id 0, and it is then empty; without one, texts gets nothing.
        if (secondRect) {
            def->secondRect = *secondRect;
            def->texts.push_back(Text(extraCaptionId));
        }
    }
}

void IPropertiesOwner::AddComboBox(const std::vector<std::string>& entries, bool sorted, int32_t left,
                                   int32_t top, int32_t right, int32_t bottom, int32_t bindMode) {
    if (auto* def = DeclareControl(kPropCtlComboBox, Rect(left, top, right, bottom), bindMode)) {
        def->sorted = sorted;
        def->texts = entries;
    }
}

// Entries keep the order of the ids. They are loaded directly, not through Text, so id 0 gets no
// special treatment here, and the sorted flag is left at the definition's default.
void IPropertiesOwner::AddComboBox(const std::vector<uint32_t>& entryIds, int32_t left, int32_t top,
                                   int32_t right, int32_t bottom, int32_t bindMode) {
    if (auto* def = DeclareControl(kPropCtlComboBox, Rect(left, top, right, bottom), bindMode))
        for (uint32_t id : entryIds) def->texts.push_back(QvLoadString(id));
}

void IPropertiesOwner::AddSlider(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t minimum,
                                 int32_t maximum, int32_t bindMode, bool valueLabel,
                                 const TPropertyRect* labelRect, const char* valueFormat) {
    if (auto* def = DeclareControl(kPropCtlSlider, Rect(left, top, right, bottom), bindMode)) {
        def->minimum = minimum;
        def->maximum = maximum;
        // The flag alone selects the value label; the label rectangle and the format below are
        // stored whenever given, whatever the flag says.
        def->extra = valueLabel ? kPropExtraSliderLabel : kPropExtraNone;
        if (labelRect) def->secondRect = *labelRect;
        // A null format leaves texts empty, so code that reads the format has to check before
        // taking the first entry.
        if (valueFormat) def->texts.push_back(valueFormat);
    }
}
