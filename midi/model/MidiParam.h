#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMidi;
class CMidiParam;
class CMidiTrackEvent;
class CUndoTransaction;
class IPropertiesOwner;

// Internal settings the descriptors read: positions and durations as plain ticks (1) or
// measure:beat:tick, and velocities as values (non-zero) or percent of the range (0).
inline constexpr int32_t kSettingPositionsAsTicks = 1282;
inline constexpr int32_t kSettingVelocityAsValue = 1283;
// Colour preferences of the channel and voice lists.
inline constexpr int32_t kPrefChannelColor = 1284;
inline constexpr int32_t kPrefVoiceColor = 1554;

// ----- The in-place editors of the MIDI views, reached through an interface declared here -----

// An editor window that the views made for a descriptor.
class IMidiParamEditor {
public:
    enum EKind { kEdit, kCombo, kOther };
    virtual ~IMidiParamEditor() = default;
    virtual EKind GetKind() const = 0;
    // The edit control's text.
    virtual std::string GetText() const = 0;
    // The combo box's selected index; -1 when none.
    virtual int GetSelectedIndex() const = 0;
};

// The view window an editor is made in (its font goes to the editor).
class IMidiParamEditorParent {
public:
    virtual ~IMidiParamEditorParent() = default;
};

struct TMidiParamRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// What a descriptor asks the views to make: a bordered, auto-scrolling edit control with a text;
// a drop-down list 12 rows of the rectangle's height tall with its entries and selection; or an
// owner-drawn list of coloured entries.
struct TMidiParamEditorRequest {
    enum EControl { kEditControl, kDropDownList, kColorList };
    EControl control = kEditControl;
    TMidiParamRect rect;
    int32_t controlId = 0;
    std::string text;
    std::vector<std::string> items;
    std::vector<uint32_t> colors;
    int selection = -1;
};

// Made by the MIDI views; none installed means no editor is made.
class IMidiParamEditorFactory {
public:
    virtual ~IMidiParamEditorFactory() = default;
    virtual std::unique_ptr<IMidiParamEditor> CreateParamEditor(CMidiParam& param, const TMidiParamEditorRequest& request,
                                                                IMidiParamEditorParent* parent) = 0;
};

// Installs the factory (null removes it); answers the one installed before.
IMidiParamEditorFactory* SetMidiParamEditorFactory(IMidiParamEditorFactory* factory);
IMidiParamEditorFactory* GetMidiParamEditorFactory();

// ----- Descriptors -----

// One event parameter being edited: its value and the value last loaded from the event, display
// text both ways, the characters that may be typed, its editor, and the undoable apply through
// the event. Time base 1 reads the event's original times and values, 0 the performed ones.
class CMidiParam {
public:
    CMidiParam(CMidiTrackEvent* event, int32_t index, std::string title);
    virtual ~CMidiParam() = default;
    CMidiParam(const CMidiParam&) = delete;
    CMidiParam& operator=(const CMidiParam&) = delete;

    virtual CMidiTrackEvent* GetEvent() const { return m_event; }
    // Empty: any character.
    virtual std::string GetAllowedChars() const { return {}; }
    virtual std::string FormatValue() const { return {}; }
    virtual bool IsValidText(const std::string& text) const = 0;
    virtual bool ParseText(const std::string& text) = 0;
    virtual bool IsModified() const { return true; }
    virtual std::unique_ptr<IMidiParamEditor> CreateEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                           int32_t controlId) {
        return nullptr;
    }
    virtual bool ReadEditor(const IMidiParamEditor& editor) { return true; }
    // The event applies the value under its own undo name when it changed; then reloads. False
    // without event or change.
    virtual bool Apply(CUndoTransaction& transaction);
    virtual void Reload() = 0;

    int32_t GetIndex() const { return m_index; }
    const std::string& GetTitle() const { return m_title; }
    int32_t GetTimeBase() const { return m_timeBase; }
    void SetTimeBase(int32_t timeBase) { m_timeBase = timeBase; }

protected:
    // The root of the event's document; null for an event outside one.
    CMidi* GetRoot() const;
    // The document's settings; null without one.
    IPropertiesOwner* GetSettings() const;
    // The internal setting, -1 when there is none.
    int32_t GetInternalSetting(int32_t id) const;
    std::unique_ptr<IMidiParamEditor> MakeEditor(const TMidiParamEditorRequest& request, IMidiParamEditorParent* parent);

private:
    int32_t m_index;
    std::string m_title;
    CMidiTrackEvent* m_event;
    int32_t m_timeBase = 1;
};

class CMidiNumericParam : public CMidiParam {
public:
    CMidiNumericParam(int32_t value, CMidiTrackEvent* event, int32_t index, std::string title, int32_t numberBase = 10);

    std::string GetAllowedChars() const override;
    std::string FormatValue() const override;
    // strtol rules: a number that is not zero, or a text read to its end.
    bool IsValidText(const std::string& text) const override;
    bool ParseText(const std::string& text) override;
    bool IsModified() const override { return m_value != m_loaded; }
    std::unique_ptr<IMidiParamEditor> CreateEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                   int32_t controlId) override;
    bool ReadEditor(const IMidiParamEditor& editor) override;
    // From the event's text of the parameter.
    void Reload() override;

    virtual int32_t GetValue() const { return m_value; }
    virtual bool IsInRange(int32_t value) const { return true; }
    virtual void SetValue(int32_t value) { m_value = value; }
    int32_t GetLoadedValue() const { return m_loaded; }
    int32_t GetNumberBase() const { return m_numberBase; }

protected:
    // strtol in the number base; false (nothing stored) for a zero that stopped on a character
    // that is neither the end nor white space.
    bool ParseNumber(const std::string& text, int32_t& value) const;
    void SetLoaded(int32_t value) { m_value = m_loaded = value; }
    void RestoreLoaded() { m_value = m_loaded; }
    void StoreValue(int32_t value) { m_value = value; }

private:
    int32_t m_value;
    int32_t m_loaded;
    int32_t m_numberBase;
};

// An absolute tick, shown as measure:beat:tick or plain ticks (setting 1282).
class CMidiTimeParam : public CMidiNumericParam {
public:
    CMidiTimeParam(CMidiTrackEvent* event, int32_t index, std::string title);

    std::string GetAllowedChars() const override;
    std::string FormatValue() const override;
    bool IsValidText(const std::string& text) const override;
    bool ParseText(const std::string& text) override;
    void SetValue(int32_t value) override { StoreValue(value < 0 ? 0 : value); }
    void Reload() override;

protected:
    bool ShowsTicks() const { return GetInternalSetting(kSettingPositionsAsTicks) == 1; }
    // Sets the value from a plain tick count; false when the text is not a number.
    bool ParseTicks(const std::string& text);
};

// A note's tied duration, shown as measures:beats:ticks counts of its column or plain ticks.
class CMidiDurationParam : public CMidiTimeParam {
public:
    CMidiDurationParam(CMidiTrackEvent* event, int32_t index, std::string title);

    std::string FormatValue() const override;
    bool IsValidText(const std::string& text) const override;
    bool ParseText(const std::string& text) override;
    void SetValue(int32_t value) override { StoreValue(value); }
    void Reload() override;
};

// A value within bounds, clamped; with a display setting whose value is 0, shown and typed as
// percent of the range.
class CMidiNumericBoundParam : public CMidiNumericParam {
public:
    CMidiNumericBoundParam(int32_t value, int32_t minimum, int32_t maximum, CMidiTrackEvent* event, int32_t index,
                           std::string title, int32_t numberBase = 10, int32_t displaySetting = 0);

    std::string FormatValue() const override;
    bool ParseText(const std::string& text) override;
    bool ReadEditor(const IMidiParamEditor& editor) override;
    bool IsInRange(int32_t value) const override { return value >= m_minimum && value <= m_maximum; }
    void SetValue(int32_t value) override;

    int32_t GetMinimum() const { return m_minimum; }
    int32_t GetMaximum() const { return m_maximum; }
    bool IsPercentMode() const;

protected:
    void SetMaximum(int32_t maximum) { m_maximum = maximum; }
    // A drop-down list of the entries with the selection.
    std::unique_ptr<IMidiParamEditor> CreateListEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                       int32_t controlId, std::vector<std::string> items, int selection);

private:
    int32_t m_minimum;
    int32_t m_maximum;
    int32_t m_displaySetting;
};

// 0..127, listed as note names from 127 down.
class CMidiPitchParam : public CMidiNumericBoundParam {
public:
    CMidiPitchParam(int32_t value, CMidiTrackEvent* event, int32_t index, std::string title);
    std::unique_ptr<IMidiParamEditor> CreateEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                   int32_t controlId) override;
    bool ReadEditor(const IMidiParamEditor& editor) override;
    void Reload() override;
};

// A channel 0..15, or a voice 0..3 for an event of a track linked to a staff.
class CMidiChannelParam : public CMidiNumericBoundParam {
public:
    CMidiChannelParam(int32_t value, CMidiTrackEvent* event, int32_t index, std::string title);
    std::unique_ptr<IMidiParamEditor> CreateEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                   int32_t controlId) override;
    void Reload() override;
    bool IsVoiceMode() const { return m_voiceMode; }

private:
    bool m_voiceMode = false;
};

// A program 0..127, listed by the instrument names of the document's name set.
class CMidiInstrumentParam : public CMidiNumericBoundParam {
public:
    CMidiInstrumentParam(int32_t value, CMidiTrackEvent* event, int32_t index, std::string title);
    std::unique_ptr<IMidiParamEditor> CreateEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                   int32_t controlId) override;
    void Reload() override;
};

// A key -7..7 (flats negative).
class CMidiKeySignatureParam : public CMidiNumericBoundParam {
public:
    CMidiKeySignatureParam(CMidiTrackEvent* event, int32_t index, std::string title);
    std::string FormatValue() const override;
    std::unique_ptr<IMidiParamEditor> CreateEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                   int32_t controlId) override;
    bool ReadEditor(const IMidiParamEditor& editor) override;
    void Reload() override;
    static std::string FormatKey(int32_t key);
};

// 0 major, 1 minor.
class CMidiTonalityParam : public CMidiNumericBoundParam {
public:
    CMidiTonalityParam(CMidiTrackEvent* event, int32_t index, std::string title);
    std::string FormatValue() const override;
    std::unique_ptr<IMidiParamEditor> CreateEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                   int32_t controlId) override;
    void Reload() override;
};

// A time signature's numerator 1..32.
class CMidiMetrumNumerator : public CMidiNumericBoundParam {
public:
    CMidiMetrumNumerator(CMidiTrackEvent* event, int32_t index, std::string title);
    std::unique_ptr<IMidiParamEditor> CreateEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                   int32_t controlId) override;
    void Reload() override;
};

// A time signature's denominator 1..64, listed as the powers of two.
class CMidiMetrumDenominator : public CMidiNumericBoundParam {
public:
    CMidiMetrumDenominator(CMidiTrackEvent* event, int32_t index, std::string title);
    std::unique_ptr<IMidiParamEditor> CreateEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                   int32_t controlId) override;
    bool ReadEditor(const IMidiParamEditor& editor) override;
    void Reload() override;
};

// A text, cut to the maximum length when that is not negative.
class CMidiStringParam : public CMidiParam {
public:
    CMidiStringParam(std::string text, CMidiTrackEvent* event, int32_t index, std::string title, int32_t maxLength = -1);

    std::string FormatValue() const override { return m_text; }
    bool IsValidText(const std::string&) const override { return true; }
    bool ParseText(const std::string& text) override;
    bool IsModified() const override { return m_text != m_loaded; }
    std::unique_ptr<IMidiParamEditor> CreateEditor(const TMidiParamRect& rect, IMidiParamEditorParent* parent,
                                                   int32_t controlId) override;
    bool ReadEditor(const IMidiParamEditor& editor) override;
    void Reload() override;

    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
    std::string m_loaded;
    int32_t m_maxLength;
};

// Bytes as upper-case hexadecimal pairs, each followed by a space.
class CMidiHexDataParam : public CMidiParam {
public:
    CMidiHexDataParam(std::vector<uint8_t> bytes, CMidiTrackEvent* event, int32_t index, std::string title,
                      int32_t lengthLimit = -1);

    std::string GetAllowedChars() const override { return "0123456789ABCDEF "; }
    std::string FormatValue() const override;
    bool IsValidText(const std::string& text) const override;
    // Tokens between white space, each a hexadecimal number whose low eight bits make a byte.
    bool ParseText(const std::string& text) override;
    bool IsModified() const override { return m_bytes != m_loaded; }
    bool ReadEditor(const IMidiParamEditor& editor) override;
    void Reload() override;

    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
    int32_t GetLengthLimit() const { return m_lengthLimit; }
    static std::string Format(const std::vector<uint8_t>& bytes);

private:
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_loaded;
    int32_t m_lengthLimit;
};
