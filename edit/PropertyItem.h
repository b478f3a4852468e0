#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/PropertyControlDef.h"
#include "platform/core/LogFont.h"

class CEnfReader;
class CEnfWriter;
class CPropertyGroup;

// One typed setting: id, type code, value, a working copy edited by the Properties dialog, and a
// default. Stored in the "Settings" section of the settings store under the id in hexadecimal,
// and as a record in score files.
class CPropertyItem {
public:
    static constexpr uint8_t kTypeNone = 'u';
    static constexpr uint8_t kTypeBool = 'b';
    static constexpr uint8_t kTypeInt = 'i';
    static constexpr uint8_t kTypeDouble = 'd';
    static constexpr uint8_t kTypeString = 's';
    static constexpr uint8_t kTypeFilePath = 'p';
    static constexpr uint8_t kTypeFont = 'f';
    static constexpr uint8_t kTypeDword = '2';
    static constexpr uint8_t kTypeCommand = 'c';

    static constexpr const char* kSection = "Settings";

    explicit CPropertyItem(int32_t id, uint8_t typeCode = kTypeNone) : m_id(id), m_typeCode(typeCode) {}
    virtual ~CPropertyItem();
    CPropertyItem(const CPropertyItem&) = delete;
    CPropertyItem& operator=(const CPropertyItem&) = delete;

    virtual void SaveToRegistry() = 0;
    // true: the value takes the working copy; false: the working copy takes the value.
    virtual void SyncWorkingCopy(bool toValue) = 0;
    // The working copy takes the default; the value is not touched.
    virtual void ResetToDefault() = 0;
    // Reads the stored value (the default when absent) into the value or the working copy.
    virtual void LoadFromRegistry(bool intoWorkingCopy) = 0;
    virtual void ReadFromStream(CEnfReader& reader) {}
    virtual void WriteToStream(CEnfWriter& writer) const {}

    int32_t GetId() const { return m_id; }
    uint8_t GetTypeCode() const { return m_typeCode; }
    CPropertyGroup* GetGroup() const { return m_group; }
    void SetGroup(CPropertyGroup* group) { m_group = group; }
    int32_t GetBoundControlKind() const { return m_boundControlKind; }
    void SetBoundControlKind(int32_t kind) { m_boundControlKind = kind; }

    TPropertyControlDef* AddControlDef(std::unique_ptr<TPropertyControlDef> def);
    const std::vector<std::unique_ptr<TPropertyControlDef>>& GetControlDefs() const { return m_controlDefs; }

    // Value name of an id in the settings store: lower-case hexadecimal without prefix.
    static std::string RegistryValueName(int32_t id);
    // value x 100, truncated toward zero (NaN gives 0, out of range saturates). A product within a few
    // units in the last place of a whole number counts as that number, so that hundredths / 100
    // converts back to the same hundredths.
    static int32_t DoubleToHundredths(double value);

    // A fresh item of the kind with the given type code, or null for any other code.
    static std::unique_ptr<CPropertyItem> CreateOfType(uint8_t typeCode, int32_t id);

protected:
    std::string ValueName() const { return RegistryValueName(m_id); }

private:
    CPropertyGroup* m_group = nullptr;
    int32_t m_id;
    uint8_t m_typeCode;
    int32_t m_boundControlKind = 0;
    std::vector<std::unique_ptr<TPropertyControlDef>> m_controlDefs;
};

class CPropertyItem_bool : public CPropertyItem {
public:
    static constexpr uint8_t kType = kTypeBool;

    CPropertyItem_bool(int32_t id, bool defaultValue = false);

    void SaveToRegistry() override;
    void SyncWorkingCopy(bool toValue) override;
    void ResetToDefault() override;
    void LoadFromRegistry(bool intoWorkingCopy) override;
    void ReadFromStream(CEnfReader& reader) override;
    void WriteToStream(CEnfWriter& writer) const override;

    bool GetValue() const { return m_value; }
    void SetValue(bool value) { m_value = value; }
    // 0/1, or the index of a radio button.
    int32_t GetWorking() const { return m_working; }
    void SetWorking(int32_t working) { m_working = working; }
    bool GetDefault() const { return m_default; }
    void SetDefault(bool value) { m_default = value; }

private:
    bool m_value = false;
    int32_t m_working = 0;
    bool m_default = false;
};

// An item whose value, working copy and default are of one type T.
template <typename T>
class CPropertyItemValue : public CPropertyItem {
public:
    void SyncWorkingCopy(bool toValue) override {
        if (toValue)
            m_value = m_working;
        else
            m_working = m_value;
    }
    void ResetToDefault() override { m_working = m_default; }

    const T& GetValue() const { return m_value; }
    void SetValue(const T& value) { m_value = value; }
    const T& GetWorking() const { return m_working; }
    void SetWorking(const T& working) { m_working = working; }
    const T& GetDefault() const { return m_default; }
    void SetDefault(const T& value) { m_default = value; }

protected:
    CPropertyItemValue(int32_t id, uint8_t typeCode, const T& defaultValue)
        : CPropertyItem(id, typeCode), m_default(defaultValue) {}

    T m_value{};
    T m_working{};
    T m_default{};
};

class CPropertyItem_int : public CPropertyItemValue<int32_t> {
public:
    static constexpr uint8_t kType = kTypeInt;

    CPropertyItem_int(int32_t id, int32_t defaultValue = 0)
        : CPropertyItemValue(id, kTypeInt, defaultValue) {}

    // Whether the controls that edit the item can show the value: an entry of its combo box, one of
    // its radio buttons, the range of its edit field or slider. Any value without such a control.
    bool Accepts(int32_t value) const;

    void SaveToRegistry() override;
    void LoadFromRegistry(bool intoWorkingCopy) override;
    void ReadFromStream(CEnfReader& reader) override;
    void WriteToStream(CEnfWriter& writer) const override;
};

// A colour (0x00BBGGRR) or flag word. Stored as an int item, but always as 4 bytes in streams.
class CPropertyItem_dword : public CPropertyItemValue<uint32_t> {
public:
    static constexpr uint8_t kType = kTypeDword;

    CPropertyItem_dword(int32_t id, uint32_t defaultValue = 0)
        : CPropertyItemValue(id, kTypeDword, defaultValue) {}

    void SaveToRegistry() override;
    void LoadFromRegistry(bool intoWorkingCopy) override;
    void ReadFromStream(CEnfReader& reader) override;
    void WriteToStream(CEnfWriter& writer) const override;
};

// Stored as hundredths in a 32-bit integer.
class CPropertyItem_double : public CPropertyItemValue<double> {
public:
    static constexpr uint8_t kType = kTypeDouble;

    CPropertyItem_double(int32_t id, double defaultValue = 0.0)
        : CPropertyItemValue(id, kTypeDouble, defaultValue) {}

    void SaveToRegistry() override;
    void LoadFromRegistry(bool intoWorkingCopy) override;
    void ReadFromStream(CEnfReader& reader) override;
    void WriteToStream(CEnfWriter& writer) const override;
};

// Text in code page 1252.
class CPropertyItem_string : public CPropertyItemValue<std::string> {
public:
    static constexpr uint8_t kType = kTypeString;

    CPropertyItem_string(int32_t id, const std::string& defaultValue = {})
        : CPropertyItemValue(id, kTypeString, defaultValue) {}

    void SaveToRegistry() override;
    void LoadFromRegistry(bool intoWorkingCopy) override;
    void ReadFromStream(CEnfReader& reader) override;
    void WriteToStream(CEnfWriter& writer) const override;

protected:
    CPropertyItem_string(int32_t id, const std::string& defaultValue, uint8_t typeCode)
        : CPropertyItemValue(id, typeCode, defaultValue) {}
};

// A string holding a file path; the dialog offers a file browser for it.
class CPropertyItem_filepath : public CPropertyItem_string {
public:
    static constexpr uint8_t kType = kTypeFilePath;

    CPropertyItem_filepath(int32_t id, const std::string& defaultValue = {})
        : CPropertyItem_string(id, defaultValue, kTypeFilePath) {}
};

class CPropertyItem_font : public CPropertyItemValue<TLogFont> {
public:
    static constexpr uint8_t kType = kTypeFont;

    CPropertyItem_font(int32_t id, const TLogFont& defaultValue = {})
        : CPropertyItemValue(id, kTypeFont, defaultValue) {}

    void SaveToRegistry() override;
    void LoadFromRegistry(bool intoWorkingCopy) override;
    void ReadFromStream(CEnfReader& reader) override;
    void WriteToStream(CEnfWriter& writer) const override;
};

// A push button of the dialog that sends a command; it has no value anywhere.
class CPropertyItem_command : public CPropertyItem {
public:
    static constexpr uint8_t kType = kTypeCommand;

    CPropertyItem_command(int32_t id, uint32_t commandId)
        : CPropertyItem(id, kTypeCommand), m_commandId(commandId) {}

    void SaveToRegistry() override {}
    void SyncWorkingCopy(bool) override {}
    void ResetToDefault() override {}
    void LoadFromRegistry(bool) override {}
    void ReadFromStream(CEnfReader&) override {}
    void WriteToStream(CEnfWriter&) const override {}

    uint32_t GetCommandId() const { return m_commandId; }

private:
    uint32_t m_commandId;
};
