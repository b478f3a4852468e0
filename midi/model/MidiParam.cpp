/*
 * Turns single values of MIDI events into editable parameters. A parameter keeps a working value
 * beside the one last loaded: ParseText and ReadEditor change the working value, Apply hands the
 * parameter to its event, and Reload brings both values back in line. Editor controls come from a
 * factory set from outside, through requests built in CreateEditor. For lists, CreateEditor and
 * ReadEditor must agree on how an index maps to a value, so change them together. The numeric
 * classes build on one another, from plain number parsing to limits, percent display and lists.
 */
#include "midi/model/MidiParam.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "edit/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/events/MidiPitchName.h"
#include "midi/model/MidiStepNames.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/StringTable.h"
#include "score/tables/InstrumentNames.h"

namespace {

// The static lives inside the function, so it is ready on first use whatever order static objects
// of other files are built in. Returning a reference lets the setter write through it.
IMidiParamEditorFactory*& Factory() {
    static IMidiParamEditorFactory* factory = nullptr;
    return factory;
}

// The width of long differs between platforms. Where it has 64 bits, a large strtol result would
// otherwise be cut to unrelated low bits.
int32_t ClampToInt32(long value) {
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// "%d:%d:%d" with the missing fields left at their defaults.
void ScanPosition(const std::string& text, int& first, int& second, int& third) {
    // Scanning stops at the first mismatch: "3:2" sets first and second and leaves third alone,
    // and letters set nothing.
    std::sscanf(text.c_str(), "%d:%d:%d", &first, &second, &third);
}

std::string FormatInt(int64_t value) { return std::to_string(value); }

}  // namespace

// Returns the previous factory so that the caller can put it back. No factory is deleted here, so
// ownership stays outside.
IMidiParamEditorFactory* SetMidiParamEditorFactory(IMidiParamEditorFactory* factory) {
    IMidiParamEditorFactory* previous = Factory();
    Factory() = factory;
    return previous;
}

IMidiParamEditorFactory* GetMidiParamEditorFactory() { return Factory(); }

// ----- CMidiParam -----

CMidiParam::CMidiParam(CMidiTrackEvent* event, int32_t index, std::string title)
    : m_index(index), m_title(std::move(title)), m_event(event) {}

// Answers false without touching the event when there is none or nothing was modified; otherwise
// the answer is the event's own.
bool CMidiParam::Apply(CUndoTransaction& transaction) {
    CMidiTrackEvent* event = GetEvent();
    if (event == nullptr || !IsModified()) return false;
    // The change may delete or remake the event (an end event handed along a tie chain): it is
    // found again by id in its track before reloading.
    const CMidiTrack* track = event->GetMeasure() != nullptr ? event->GetMeasure()->GetTrack() : nullptr;
    // Must be read before ApplyParam, since the event may no longer exist afterwards.
    const int32_t id = event->GetId();
    const bool applied = event->ApplyParam(transaction, *this);
    if (track != nullptr) {
        // Cleared before the search: if no measure holds the id any more, the parameter is left
        // without an event instead of with a stale pointer.
        m_event = nullptr;
        for (int m = 0; m < track->GetMeasureCount() && m_event == nullptr; ++m) {
            m_event = track->GetMeasure(m)->FindEventById(id);
        }
    }
    // Runs even when the change was refused, so the parameter shows what the event holds now.
    Reload();
    return applied;
}

// Climbs from event to measure, track and root; a missing link gives null, which callers must
// expect.
CMidi* CMidiParam::GetRoot() const {
    const CMidiMeasure* measure = m_event != nullptr ? m_event->GetMeasure() : nullptr;
    const CMidiTrack* track = measure != nullptr ? measure->GetTrack() : nullptr;
    return track != nullptr ? track->GetRoot() : nullptr;
}

IPropertiesOwner* CMidiParam::GetSettings() const {
    const CMidi* root = GetRoot();
    IMidiInstrumentHost* document = root != nullptr ? root->GetDocument() : nullptr;
    return document != nullptr ? document->GetApplicationSettings() : nullptr;
}

// Without settings the answer is -1, which differs from the 0 that IsPercentMode looks for, so
// values then show as plain numbers.
int32_t CMidiParam::GetInternalSetting(int32_t id) const {
    const IPropertiesOwner* settings = GetSettings();
    return settings != nullptr && settings->GetInternalSettings() != nullptr ? settings->GetInternalInt(id) : -1;
}

// Gives null when no factory is set, and the CreateEditor methods pass that null on.
std::unique_ptr<IMidiParamEditor> CMidiParam::MakeEditor(const TMidiParamEditorRequest& request,
                                                         IMidiParamEditorParent* parent) {
    IMidiParamEditorFactory* factory = GetMidiParamEditorFactory();
    return factory != nullptr ? factory->CreateParamEditor(*this, request, parent) : nullptr;
}

// ----- CMidiNumericParam -----

CMidiNumericParam::CMidiNumericParam(int32_t value, CMidiTrackEvent* event, int32_t index, std::string title,
                                     int32_t numberBase)
    : CMidiParam(event, index, std::move(title)), m_value(value), m_loaded(value), m_numberBase(numberBase) {}

// Bases above 10 add letters in both cases: base 16 allows a to f and A to F. The loop stops at
// base 36, the highest strtol knows.
std::string CMidiNumericParam::GetAllowedChars() const {
    std::string chars = "+-0123456789";
    for (int32_t digit = 10; digit < m_numberBase && digit < 36; ++digit) {
        chars += static_cast<char>('a' + digit - 10);
        chars += static_cast<char>('A' + digit - 10);
    }
    return chars;
}

std::string CMidiNumericParam::FormatValue() const { return FormatInt(GetValue()); }

// A non-zero number at the start is enough: "12x" passes, while "x" reads as 0 with text left over
// and fails.
bool CMidiNumericParam::IsValidText(const std::string& text) const {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, m_numberBase);
    return number != 0 || *end == '\0';
}

// Leaves value untouched on failure. A zero counts only if the text ends there or white space
// follows, since strtol also answers 0 when it finds no number.
bool CMidiNumericParam::ParseNumber(const std::string& text, int32_t& value) const {
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, m_numberBase);
    // isspace needs the cast, as a negative char would be outside its range.
    if (number == 0 && *end != '\0' && std::isspace(static_cast<unsigned char>(*end)) == 0) return false;
    value = ClampToInt32(number);
    return true;
}

bool CMidiNumericParam::ParseText(const std::string& text) {
    int32_t value = 0;
    if (!ParseNumber(text, value)) return false;
    // Stores the number without limits; CMidiNumericBoundParam applies its own afterwards.
    m_value = value;
    return true;
}

std::unique_ptr<IMidiParamEditor> CMidiNumericParam::CreateEditor(const TMidiParamRect& rect,
                                                                  IMidiParamEditorParent* parent, int32_t controlId) {
    TMidiParamEditorRequest request;
    request.control = TMidiParamEditorRequest::kEditControl;
    request.rect = rect;
    request.controlId = controlId;
    request.text = FormatValue();
    return MakeEditor(request, parent);
}

// Takes a combo's index as the value itself. Classes whose lists start elsewhere or run in another
// order override this.
bool CMidiNumericParam::ReadEditor(const IMidiParamEditor& editor) {
    switch (editor.GetKind()) {
        case IMidiParamEditor::kCombo:
            SetValue(editor.GetSelectedIndex());
            return true;
        case IMidiParamEditor::kEdit:
            return ParseText(editor.GetText());
        default:
            return false;
    }
}

void CMidiNumericParam::Reload() {
    const CMidiTrackEvent* event = GetEvent();
    if (event == nullptr) {
        RestoreLoaded();
        return;
    }
    // Goes through the virtual ParseText, so a subclass reads the event's text in its own format.
    // If parsing fails, the loaded value is kept.
    if (ParseText(event->GetParamText(GetIndex(), GetTimeBase()))) m_loaded = m_value;
}

// ----- CMidiTimeParam -----

CMidiTimeParam::CMidiTimeParam(CMidiTrackEvent* event, int32_t index, std::string title)
    : CMidiNumericParam(0, event, index, std::move(title)) {
    // Without an event the value stays at the 0 given to the base class.
    if (event != nullptr) SetLoaded(event->GetOriginalAbsoluteTime());
}

// Leaves out the signs that the base class allows; the colon separates measure, beat and tick.
std::string CMidiTimeParam::GetAllowedChars() const { return ShowsTicks() ? "0123456789" : "0123456789:"; }

// Only the root can turn a tick into a position, so the text is empty without one.
std::string CMidiTimeParam::FormatValue() const {
    const CMidi* root = GetRoot();
    return root != nullptr ? root->FormatPosition(GetValue()) : std::string();
}

bool CMidiTimeParam::IsValidText(const std::string& text) const {
    if (ShowsTicks()) return CMidiNumericParam::IsValidText(text);
    // These defaults stand for missing fields: "5" means measure 5, beat 1, tick 0. ParseText has
    // to use the same ones.
    int measure = 1, beat = 1, tick = 0;
    ScanPosition(text, measure, beat, tick);
    return measure >= 1 && beat >= 1 && tick >= 0;
}

// Shared with CMidiDurationParam for the display in ticks; on failure the value stays as it was.
bool CMidiTimeParam::ParseTicks(const std::string& text) {
    int32_t value = 0;
    if (!ParseNumber(text, value)) return false;
    SetValue(value);
    return true;
}

bool CMidiTimeParam::ParseText(const std::string& text) {
    const CMidi* root = GetRoot();
    if (root == nullptr) return false;
    if (ShowsTicks()) return ParseTicks(text);
    if (!IsValidText(text)) return false;
    int measure = 1, beat = 1, tick = 0;
    ScanPosition(text, measure, beat, tick);
    // Measures and beats are shown from 1 but passed on from 0: "3:2:10" becomes PositionToTick(2,
    // 1, 10).
    SetValue(root->PositionToTick(measure - 1, beat - 1, tick));
    return true;
}

void CMidiTimeParam::Reload() {
    const CMidiTrackEvent* event = GetEvent();
    if (event == nullptr) {
        RestoreLoaded();
        return;
    }
    // Time base 1 selects the original time, any other the current one.
    SetLoaded(GetTimeBase() == 1 ? event->GetOriginalAbsoluteTime() : event->GetAbsoluteTime());
}

// ----- CMidiDurationParam -----

namespace {

// Accepts null, and gives null for an event that is in no measure.
const CMidiSystem* SystemOf(const CMidiTrackEvent* event) {
    const CMidiMeasure* measure = event != nullptr ? event->GetMeasure() : nullptr;
    return measure != nullptr ? measure->GetSystem() : nullptr;
}

}  // namespace

CMidiDurationParam::CMidiDurationParam(CMidiTrackEvent* event, int32_t index, std::string title)
    : CMidiTimeParam(event, index, std::move(title)) {
    auto* note = dynamic_cast<CMidiNote*>(event);
    // The base constructor has already loaded the event's time, so the tied duration must replace
    // it here. Events that are not notes get 0.
    SetLoaded(note != nullptr ? note->GetTiedDuration(1) : 0);
}

// Splitting needs the system, so without one the text is empty, even when ticks are shown.
std::string CMidiDurationParam::FormatValue() const {
    const CMidiSystem* system = SystemOf(GetEvent());
    if (system == nullptr) return {};
    if (ShowsTicks()) return FormatInt(GetValue());
    int32_t units = 0, beats = 0, ticks = 0;
    system->SplitDuration(GetValue(), units, beats, ticks);
    // Three 32-bit numbers of up to 11 characters, two colons and the final null need 36
    // characters at most, so the text fits.
    char text[48];
    std::snprintf(text, sizeof text, "%d:%d:%04d", units, beats, ticks);
    return text;
}

bool CMidiDurationParam::IsValidText(const std::string& text) const {
    if (ShowsTicks()) return CMidiNumericParam::IsValidText(text);
    int units = 1, beats = 1, ticks = 0;
    ScanPosition(text, units, beats, ticks);
    // A duration counts from 0, unlike a position, so zero units or beats are valid here.
    return units >= 0 && beats >= 0 && ticks >= 0;
}

bool CMidiDurationParam::ParseText(const std::string& text) {
    const CMidiSystem* system = SystemOf(GetEvent());
    if (system == nullptr) return false;
    if (ShowsTicks()) return ParseTicks(text);
    if (!IsValidText(text)) return false;
    int units = 1, beats = 1, ticks = 0;
    ScanPosition(text, units, beats, ticks);
    // The reverse of SplitDuration in FormatValue; both go through the event's system, so the text
    // is read the way it was written.
    SetValue(system->JoinDuration(units, beats, ticks));
    return true;
}

void CMidiDurationParam::Reload() {
    auto* note = dynamic_cast<CMidiNote*>(GetEvent());
    if (note == nullptr) {
        RestoreLoaded();
        return;
    }
    // Asks for the duration of the tied notes in the current time base, where the constructor asks
    // for base 1.
    SetLoaded(note->GetTiedDuration(GetTimeBase()));
}

// ----- CMidiNumericBoundParam -----

CMidiNumericBoundParam::CMidiNumericBoundParam(int32_t value, int32_t minimum, int32_t maximum, CMidiTrackEvent* event,
                                               int32_t index, std::string title, int32_t numberBase,
                                               int32_t displaySetting)
    : CMidiNumericParam(value, event, index, std::move(title), numberBase),
      m_minimum(minimum),
      m_maximum(maximum),
      m_displaySetting(displaySetting) {}

// Percent display needs a setting id other than 0 and a stored setting of 0. Missing settings
// answer -1 and so keep plain numbers.
bool CMidiNumericBoundParam::IsPercentMode() const {
    return m_displaySetting != 0 && GetInternalSetting(m_displaySetting) == 0;
}

// Keeps values set after construction within the limits. The constructor stores its value as
// given, so a caller unsure of the range must clamp first, as CMidiPitchParam does. The minimum
// must not exceed the maximum, or std::clamp is undefined.
void CMidiNumericBoundParam::SetValue(int32_t value) { StoreValue(std::clamp(value, m_minimum, m_maximum)); }

std::string CMidiNumericBoundParam::FormatValue() const {
    // Equal limits would divide by zero below, so the plain number is shown.
    if (!IsPercentMode() || m_maximum == m_minimum) return FormatInt(GetValue());
    // Adding 0.5 before the cast rounds to the nearest percent: 64 in 0 to 127 is 50.39, becomes
    // 50.89 and shows as 50 %.
    const double percent = (double(GetValue()) - m_minimum) * 100.0 / (double(m_maximum) - m_minimum) + 0.5;
    return FormatInt(static_cast<int64_t>(percent)) + " %";
}

bool CMidiNumericBoundParam::ParseText(const std::string& text) {
    if (IsPercentMode()) {
        // strtol stops at the space, so the " %" that FormatValue adds does no harm. Text without
        // a number counts as 0 percent, the minimum.
        const int64_t percent = ClampToInt32(std::strtol(text.c_str(), nullptr, 10));
        // Whole-number division drops the fraction: 50 percent of 0 to 127 gives 63.
        const int64_t value = m_minimum + (int64_t{m_maximum} - m_minimum) * percent / 100;
        SetValue(static_cast<int32_t>(std::clamp<int64_t>(value, m_minimum, m_maximum)));
        return true;
    }
    if (!CMidiNumericParam::ParseText(text)) return false;
    // The base class stored the number unchecked; setting it again applies the limits.
    SetValue(GetValue());
    return true;
}

bool CMidiNumericBoundParam::ReadEditor(const IMidiParamEditor& editor) {
    if (editor.GetKind() == IMidiParamEditor::kCombo) {
        // List items start at the minimum: with a minimum of 1, index 3 means 4. The sum is made
        // in 64 bits and SetValue then applies the limits, so an index of -1 ends at the minimum.
        SetValue(static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_minimum} + editor.GetSelectedIndex(), INT32_MIN,
                                                          INT32_MAX)));
        return true;
    }
    return CMidiNumericParam::ReadEditor(editor);
}

// Common part of the list editors. The index in `selection` must follow the same order as the
// items.
std::unique_ptr<IMidiParamEditor> CMidiNumericBoundParam::CreateListEditor(const TMidiParamRect& rect,
                                                                           IMidiParamEditorParent* parent,
                                                                           int32_t controlId,
                                                                           std::vector<std::string> items,
                                                                           int selection) {
    TMidiParamEditorRequest request;
    request.control = TMidiParamEditorRequest::kDropDownList;
    request.rect = rect;
    // Makes the rectangle twelve times as high to leave room for the opened list: top 100 and
    // bottom 120 give a bottom of 340.
    request.rect.bottom = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{rect.top} + 12 * (int64_t{rect.bottom} - rect.top), INT32_MIN, INT32_MAX));
    request.controlId = controlId;
    request.items = std::move(items);
    request.selection = selection;
    return MakeEditor(request, parent);
}

// ----- Pitch -----

CMidiPitchParam::CMidiPitchParam(int32_t value, CMidiTrackEvent* event, int32_t index, std::string title)
    : CMidiNumericBoundParam(ClampMidiValue(value), 0, 127, event, index, std::move(title)) {}

// Lists the pitches from high to low, so the index is 127 minus the pitch: pitch 60 is item 67.
std::unique_ptr<IMidiParamEditor> CMidiPitchParam::CreateEditor(const TMidiParamRect& rect,
                                                                IMidiParamEditorParent* parent, int32_t controlId) {
    std::vector<std::string> names;
    for (int pitch = 127; pitch >= 0; --pitch) names.push_back(FormatMidiPitchName(pitch));
    return CreateListEditor(rect, parent, controlId, std::move(names), 127 - GetValue());
}

bool CMidiPitchParam::ReadEditor(const IMidiParamEditor& editor) {
    if (editor.GetKind() == IMidiParamEditor::kCombo) {
        // Undoes the reversed order of the list; the inherited mapping would count up from the
        // minimum instead.
        SetValue(127 - editor.GetSelectedIndex());
        return true;
    }
    return CMidiNumericBoundParam::ReadEditor(editor);
}

void CMidiPitchParam::Reload() {
    // Takes the number from the note itself, so nothing depends on how the event writes its pitch
    // as text.
    if (const auto* note = dynamic_cast<const CMidiNote*>(GetEvent())) {
        SetLoaded(note->GetPitch());
    } else {
        RestoreLoaded();
    }
}

// ----- Channel -----

CMidiChannelParam::CMidiChannelParam(int32_t value, CMidiTrackEvent* event, int32_t index, std::string title)
    : CMidiNumericBoundParam(value, 0, 15, event, index, std::move(title)) {
    const CMidiMeasure* measure = event != nullptr ? event->GetMeasure() : nullptr;
    const CMidiTrack* track = measure != nullptr ? measure->GetTrack() : nullptr;
    // On a track with a staff the parameter picks one of four voices, 0 to 3; elsewhere it picks
    // one of sixteen channels.
    if (track != nullptr && track->GetStaff() != nullptr) {
        m_voiceMode = true;
        SetMaximum(3);
    }
}

std::unique_ptr<IMidiParamEditor> CMidiChannelParam::CreateEditor(const TMidiParamRect& rect,
                                                                  IMidiParamEditorParent* parent, int32_t controlId) {
    TMidiParamEditorRequest request;
    request.control = TMidiParamEditorRequest::kColorList;
    request.rect = rect;
    request.controlId = controlId;
    const IPropertiesOwner* settings = GetSettings();
    for (int32_t value = GetMinimum(); value <= GetMaximum(); ++value) {
        char text[16];
        // Values count from 0 but are shown from 1, so channel 0 appears as 1, padded to two
        // places.
        std::snprintf(text, sizeof text, " %2u", static_cast<unsigned>(value + 1));
        request.items.push_back(text);
        // Adds one colour per item, keeping both lists the same length. The colours sit at
        // consecutive preference ids from the voice or channel base; without settings they are 0.
        request.colors.push_back(
            settings != nullptr ? settings->GetPrefDword(m_voiceMode ? kPrefVoiceColor + value : kPrefChannelColor + value % 16)
                                : 0);
    }
    // Index relative to the minimum, which matches how the inherited ReadEditor reads it back.
    request.selection = GetValue() - GetMinimum();
    return MakeEditor(request, parent);
}

void CMidiChannelParam::Reload() {
    const CMidiTrackEvent* event = GetEvent();
    // Only channel events have a channel to read; others bring back the loaded value.
    if (event != nullptr && event->IsChannelEvent()) {
        SetLoaded(event->GetChannel());
    } else {
        RestoreLoaded();
    }
}

// ----- Instrument -----

CMidiInstrumentParam::CMidiInstrumentParam(int32_t value, CMidiTrackEvent* event, int32_t index, std::string title)
    : CMidiNumericBoundParam(value, 0, 127, event, index, std::move(title)) {}

std::unique_ptr<IMidiParamEditor> CMidiInstrumentParam::CreateEditor(const TMidiParamRect& rect,
                                                                     IMidiParamEditorParent* parent,
                                                                     int32_t controlId) {
    const CMidi* root = GetRoot();
    const CMidiInstrumentList* list = root != nullptr ? root->GetInstrumentList() : nullptr;
    // The instrument list decides which set of names is shown; set 0 serves when there is none.
    const int nameSet = list != nullptr ? list->GetNameSet() : 0;
    std::vector<std::string> names;
    // Names follow the program numbers from the minimum upwards, so the inherited ReadEditor can
    // turn the index back into a program.
    for (int32_t program = GetMinimum(); program <= GetMaximum(); ++program) {
        names.push_back(GetInstrumentName(static_cast<unsigned>(program), nameSet));
    }
    return CreateListEditor(rect, parent, controlId, std::move(names), GetValue() - GetMinimum());
}

void CMidiInstrumentParam::Reload() {
    const CMidiTrackEvent* event = GetEvent();
    // A program change is asked first because it holds the program itself; other channel events
    // give the program of their instrument.
    if (const auto* program = dynamic_cast<const CMidiProgramChange*>(event)) {
        SetLoaded(program->GetProgram());
    } else if (const auto* channelEvent = dynamic_cast<const CMidiEvent*>(event);
               channelEvent != nullptr && channelEvent->GetInstrument() != nullptr) {
        SetLoaded(channelEvent->GetInstrument()->GetProgram());
    } else {
        RestoreLoaded();
    }
}

// ----- Key signature and tonality -----

namespace {

// Any event that is not a key signature, null included, gives 0, which FormatKey shows as C.
int32_t KeyOf(const CMidiTrackEvent* event) {
    const auto* key = dynamic_cast<const CMidiMetaKeySignature*>(event);
    return key != nullptr ? key->GetKey() : 0;
}

// Gives 0, shown as major, for null and for events of another kind.
int32_t ModeOf(const CMidiTrackEvent* event) {
    const auto* key = dynamic_cast<const CMidiMetaKeySignature*>(event);
    return key != nullptr ? key->GetMode() : 0;
}

// Sets 4/4 first, so null or another kind of event still yields a usable signature. The clock and
// 32nd values are read only because GetSignature delivers them too.
void SignatureOf(const CMidiTrackEvent* event, int32_t& numerator, int32_t& denominator) {
    int32_t clocks = 0, notated32nds = 0;
    numerator = 4;
    denominator = 4;
    if (const auto* signature = dynamic_cast<const CMidiTimeSignature*>(event)) {
        signature->GetSignature(numerator, denominator, clocks, notated32nds);
    }
}

}  // namespace

CMidiKeySignatureParam::CMidiKeySignatureParam(CMidiTrackEvent* event, int32_t index, std::string title)
    : CMidiNumericBoundParam(KeyOf(event), -7, 7, event, index, std::move(title)) {}

// Negative keys count flats and positive ones sharps: -3 gives "3 b" and 2 gives "2 #". Negating
// in 64 bits also holds for the lowest 32-bit value.
std::string CMidiKeySignatureParam::FormatKey(int32_t key) {
    if (key == 0) return "C";
    return FormatInt(key < 0 ? -int64_t{key} : key) + (key < 0 ? " b" : " #");
}

std::string CMidiKeySignatureParam::FormatValue() const { return FormatKey(GetValue()); }

std::unique_ptr<IMidiParamEditor> CMidiKeySignatureParam::CreateEditor(const TMidiParamRect& rect,
                                                                       IMidiParamEditorParent* parent,
                                                                       int32_t controlId) {
    std::vector<std::string> keys;
    for (int32_t key = -7; key <= 7; ++key) keys.push_back(FormatKey(key));
    // Shifts the keys -7 to 7 to the indexes 0 to 14, so C is item 7. ReadEditor takes the 7 off
    // again.
    return CreateListEditor(rect, parent, controlId, std::move(keys), GetValue() + 7);
}

bool CMidiKeySignatureParam::ReadEditor(const IMidiParamEditor& editor) {
    if (editor.GetKind() == IMidiParamEditor::kCombo) {
        SetValue(editor.GetSelectedIndex() - 7);
        return true;
    }
    return CMidiNumericBoundParam::ReadEditor(editor);
}

void CMidiKeySignatureParam::Reload() {
    // The kind is tested first because KeyOf answers 0 for other events, which would replace the
    // loaded key with C.
    if (dynamic_cast<const CMidiMetaKeySignature*>(GetEvent()) != nullptr) {
        SetLoaded(KeyOf(GetEvent()));
    } else {
        RestoreLoaded();
    }
}

CMidiTonalityParam::CMidiTonalityParam(CMidiTrackEvent* event, int32_t index, std::string title)
    : CMidiNumericBoundParam(ModeOf(event), 0, 1, event, index, std::move(title)) {}

// Mode 0 reads as major and anything else as minor.
std::string CMidiTonalityParam::FormatValue() const {
    return QvLoadString(static_cast<unsigned>(GetValue() == 0 ? kStringMajor : kStringMinor));
}

std::unique_ptr<IMidiParamEditor> CMidiTonalityParam::CreateEditor(const TMidiParamRect& rect,
                                                                   IMidiParamEditorParent* parent, int32_t controlId) {
    // Major comes first, so the index equals the mode and the inherited ReadEditor fits.
    return CreateListEditor(rect, parent, controlId,
                            {QvLoadString(static_cast<unsigned>(kStringMajor)), QvLoadString(static_cast<unsigned>(kStringMinor))},
                            GetValue());
}

void CMidiTonalityParam::Reload() {
    // Without this test ModeOf would turn a missing event into major instead of keeping the loaded
    // mode.
    if (dynamic_cast<const CMidiMetaKeySignature*>(GetEvent()) != nullptr) {
        SetLoaded(ModeOf(GetEvent()));
    } else {
        RestoreLoaded();
    }
}

// ----- Time signature -----

namespace {

int32_t NumeratorOf(const CMidiTrackEvent* event) {
    // The zeros never reach the caller, as SignatureOf overwrites them with 4/4 before it looks at
    // the event.
    int32_t numerator = 0, denominator = 0;
    SignatureOf(event, numerator, denominator);
    return numerator;
}

int32_t DenominatorOf(const CMidiTrackEvent* event) {
    int32_t numerator = 0, denominator = 0;
    SignatureOf(event, numerator, denominator);
    return denominator;
}

}  // namespace

CMidiMetrumNumerator::CMidiMetrumNumerator(CMidiTrackEvent* event, int32_t index, std::string title)
    : CMidiNumericBoundParam(NumeratorOf(event), 1, 32, event, index, std::move(title)) {}

std::unique_ptr<IMidiParamEditor> CMidiMetrumNumerator::CreateEditor(const TMidiParamRect& rect,
                                                                     IMidiParamEditorParent* parent,
                                                                     int32_t controlId) {
    std::vector<std::string> items;
    for (int32_t n = 1; n <= 32; ++n) items.push_back(FormatInt(n));
    // The list starts at 1, so the index is one less than the value: 6 is item 5. The inherited
    // ReadEditor adds the minimum of 1 back.
    return CreateListEditor(rect, parent, controlId, std::move(items), GetValue() - 1);
}

void CMidiMetrumNumerator::Reload() {
    // Keeps the loaded numerator for other events, where NumeratorOf would answer 4.
    if (dynamic_cast<const CMidiTimeSignature*>(GetEvent()) != nullptr) {
        SetLoaded(NumeratorOf(GetEvent()));
    } else {
        RestoreLoaded();
    }
}

CMidiMetrumDenominator::CMidiMetrumDenominator(CMidiTrackEvent* event, int32_t index, std::string title)
    : CMidiNumericBoundParam(DenominatorOf(event), 1, 64, event, index, std::move(title)) {}

// Offers the powers of two from 1 to 64, so the index is the exponent: 8 is item 3. A value that
// is no power of two leaves the selection at -1.
std::unique_ptr<IMidiParamEditor> CMidiMetrumDenominator::CreateEditor(const TMidiParamRect& rect,
                                                                       IMidiParamEditorParent* parent,
                                                                       int32_t controlId) {
    std::vector<std::string> items;
    int selection = -1;
    for (int32_t power = 1, index = 0; power <= GetMaximum(); power *= 2, ++index) {
        items.push_back(FormatInt(power));
        if (power == GetValue()) selection = index;
    }
    return CreateListEditor(rect, parent, controlId, std::move(items), selection);
}

bool CMidiMetrumDenominator::ReadEditor(const IMidiParamEditor& editor) {
    if (editor.GetKind() == IMidiParamEditor::kCombo) {
        // The bounds keep the shift valid for a 32-bit number; SetValue then limits the result to
        // 64. Index 3 gives 8, and -1 counts as 0 and gives 1.
        const int index = std::clamp(editor.GetSelectedIndex(), 0, 30);
        SetValue(int32_t{1} << index);
        return true;
    }
    return CMidiNumericBoundParam::ReadEditor(editor);
}

void CMidiMetrumDenominator::Reload() {
    // Keeps the loaded denominator for other events, where DenominatorOf would answer 4.
    if (dynamic_cast<const CMidiTimeSignature*>(GetEvent()) != nullptr) {
        SetLoaded(DenominatorOf(GetEvent()));
    } else {
        RestoreLoaded();
    }
}

// ----- Text -----

CMidiStringParam::CMidiStringParam(std::string text, CMidiTrackEvent* event, int32_t index, std::string title,
                                   int32_t maxLength)
    : CMidiParam(event, index, std::move(title)), m_text(text), m_loaded(std::move(text)), m_maxLength(maxLength) {}

// Succeeds with any text and cuts what is too long: a maximum of 5 turns "Allegro" into "Alleg". A
// negative maximum means no limit. The length counts bytes, not characters.
bool CMidiStringParam::ParseText(const std::string& text) {
    m_text = m_maxLength >= 0 && text.size() > static_cast<size_t>(m_maxLength) ? text.substr(0, m_maxLength) : text;
    return true;
}

std::unique_ptr<IMidiParamEditor> CMidiStringParam::CreateEditor(const TMidiParamRect& rect,
                                                                 IMidiParamEditorParent* parent, int32_t controlId) {
    TMidiParamEditorRequest request;
    request.control = TMidiParamEditorRequest::kEditControl;
    request.rect = rect;
    request.controlId = controlId;
    return MakeEditor(request, parent);
}

bool CMidiStringParam::ReadEditor(const IMidiParamEditor& editor) {
    // The kind is tested first, so the text of another control is not read and the stored text
    // stays.
    return editor.GetKind() == IMidiParamEditor::kEdit && ParseText(editor.GetText());
}

void CMidiStringParam::Reload() {
    const CMidiTrackEvent* event = GetEvent();
    if (event == nullptr) {
        m_text = m_loaded;
        return;
    }
    // Sets both copies at once and does not apply the maximum length, so the event's text is held
    // in full.
    m_text = m_loaded = event->GetParamText(GetIndex(), GetTimeBase());
}

// ----- Hexadecimal data -----

CMidiHexDataParam::CMidiHexDataParam(std::vector<uint8_t> bytes, CMidiTrackEvent* event, int32_t index,
                                     std::string title, int32_t lengthLimit)
    : CMidiParam(event, index, std::move(title)), m_bytes(bytes), m_loaded(std::move(bytes)), m_lengthLimit(lengthLimit) {}

// Writes two capital hex digits and a space per byte, also after the last one: the bytes 31 and 9
// give "1F 09 ".
std::string CMidiHexDataParam::Format(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const uint8_t byte : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        text += digits[byte >> 4];
        text += digits[byte & 15];
        text += ' ';
    }
    return text;
}

std::string CMidiHexDataParam::FormatValue() const { return Format(m_bytes); }

// ParseText depends on this test, because its digit arithmetic has no check of its own.
bool CMidiHexDataParam::IsValidText(const std::string& text) const {
    const std::string allowed = GetAllowedChars();
    return std::all_of(text.begin(), text.end(), [&allowed](char c) { return allowed.find(c) != std::string::npos; });
}

// Reads tokens separated by spaces, so "1F 9" gives the bytes 31 and 9. Text that fails the test
// leaves the old bytes in place.
bool CMidiHexDataParam::ParseText(const std::string& text) {
    if (!IsValidText(text)) return false;
    m_bytes.clear();
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        size_t end = at;
        while (end < text.size() && text[end] != ' ') ++end;
        // Trailing spaces end in an empty token, which must not add a zero byte.
        if (end > at) {
            // Longer tokens keep their low eight bits.
            uint32_t value = 0;
            for (size_t i = at; i < end; ++i) {
                const char c = text[i];
                // Every digit moves the earlier ones up by four bits: "1F" goes from 1 to 16 + 15
                // = 31. Letters are counted from capital A.
                value = (value << 4) | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
            }
            m_bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        }
        at = end;
    }
    return true;
}

bool CMidiHexDataParam::ReadEditor(const IMidiParamEditor& editor) {
    return editor.GetKind() == IMidiParamEditor::kEdit && ParseText(editor.GetText());
}

void CMidiHexDataParam::Reload() {
    const CMidiTrackEvent* event = GetEvent();
    if (event == nullptr) {
        m_bytes = m_loaded;
        return;
    }
    // If the event's text cannot be read, the bytes become empty instead of keeping values that
    // may no longer match the event.
    if (!ParseText(event->GetParamText(GetIndex(), GetTimeBase()))) m_bytes.clear();
    // Copied after parsing, so the loaded bytes match the working ones in both cases.
    m_loaded = m_bytes;
}
