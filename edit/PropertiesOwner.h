#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/PropertyControlDef.h"
#include "edit/PropertyDefinitionBuilder.h"
#include "edit/PropertySet.h"
#include "platform/core/LogFont.h"

class CEnfReader;
class CEnfWriter;

// Owner of two property sets, the preferences (edited in the Properties dialog) and the internal
// settings (never shown), with typed accessors by id and the calls that declare items and the
// dialog layout. Definition calls act on the set created last.
class IPropertiesOwner {
public:
    IPropertiesOwner();
    virtual ~IPropertiesOwner();
    IPropertiesOwner(const IPropertiesOwner&) = delete;
    IPropertiesOwner& operator=(const IPropertiesOwner&) = delete;

    void CreatePreferences(bool persist);
    void CreateInternalSettings(bool persist);
    CPropertySet* GetPreferences() const { return m_preferences.get(); }
    CPropertySet* GetInternalSettings() const { return m_internal.get(); }

    void ResetAllToDefaults();
    void LoadAllFromRegistry();
    void SetPreferencesCaption(const std::string& caption);

    // Preference set, then internal set, each only when present.
    void WriteToStream(CEnfWriter& writer) const;
    void ReadFromStream(CEnfReader& reader);

    bool GetPrefBool(int32_t id) const;
    int32_t GetPrefInt(int32_t id) const;
    double GetPrefDouble(int32_t id) const;
    std::string GetPrefString(int32_t id) const;
    uint32_t GetPrefDword(int32_t id) const;
    // Virtual so that an owner can watch which options are read.
    virtual bool GetInternalBool(int32_t id) const;
    int32_t GetInternalInt(int32_t id) const;
    std::string GetInternalString(int32_t id) const;
    uint32_t GetInternalDword(int32_t id) const;

    void SetPrefBool(int32_t id, bool value);
    void SetPrefInt(int32_t id, int32_t value);
    void SetPrefDword(int32_t id, uint32_t value);
    void SetInternalBool(int32_t id, bool value);
    void SetInternalInt(int32_t id, int32_t value);
    void SetInternalString(int32_t id, const std::string& value);
    void SetInternalDword(int32_t id, uint32_t value);

    // Layout of the dialog page being defined.
    void AddCategory(uint32_t captionId);
    void AddGroup(uint32_t captionId, int32_t left, int32_t top, int32_t right, int32_t bottom);

    // New items: the value is read from the settings store when readFromRegistry is set, else it is
    // the default.
    void AddBool(int32_t id, bool readFromRegistry, bool defaultValue);
    void AddInt(int32_t id, bool readFromRegistry, int32_t defaultValue);
    void AddDouble(int32_t id, bool readFromRegistry, double defaultValue);
    void AddString(int32_t id, bool readFromRegistry, const std::string& defaultValue);
    void AddDword(int32_t id, bool readFromRegistry, uint32_t defaultValue);
    void AddCommand(int32_t id, uint32_t commandId);

    // Controls of the item declared last (ignored before the first item of the set).
    void AddLabel(const std::string& caption, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t bindMode, int32_t swatchFlag = 0, uint32_t swatchColour = 0);
    // A string id; 0 gives an empty caption.
    void AddLabel(uint32_t captionId, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t bindMode, int32_t swatchFlag = 0, uint32_t swatchColour = 0);
    void AddButton(uint32_t captionId, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t bindMode);
    void AddCheckBox(uint32_t captionId, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int32_t bindMode);
    void AddRadioButton(uint32_t captionId, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t bindMode, int32_t offset);
    // The extra button's caption is kept only when a second rectangle is given.
    void AddEdit(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t bindMode, int32_t extra,
                 int32_t minimum, int32_t maximum, const TPropertyRect* secondRect = nullptr,
                 uint32_t extraCaptionId = 0);
    void AddComboBox(const std::vector<std::string>& entries, bool sorted, int32_t left, int32_t top,
                     int32_t right, int32_t bottom, int32_t bindMode);
    // Entries by string id; the box is not sorted.
    void AddComboBox(const std::vector<uint32_t>& entryIds, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, int32_t bindMode);
    void AddSlider(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t minimum, int32_t maximum,
                   int32_t bindMode, bool valueLabel, const TPropertyRect* labelRect = nullptr,
                   const char* valueFormat = nullptr);

    const CPropertyDefinitionBuilder& GetBuilder() const { return *m_builder; }
    const TLogFont& GetFont() const { return m_font; }

private:
    void CreateSet(std::unique_ptr<CPropertySet>& slot, bool persist);
    void DeclareItem(std::unique_ptr<CPropertyItem> item);
    // A control of the last item with its id from the bind mode; null when no item is declared yet.
    TPropertyControlDef* DeclareControl(int32_t kind, const TPropertyRect& rect, int32_t bindMode,
                                        int32_t radioOffset = 0);

    std::unique_ptr<CPropertySet> m_preferences;
    std::unique_ptr<CPropertySet> m_internal;
    std::unique_ptr<CPropertyDefinitionBuilder> m_builder;
    TLogFont m_font;
};
