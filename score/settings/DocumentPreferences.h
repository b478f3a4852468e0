#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPropertySet;
class IPropertiesOwner;

// The document's internal setting: the measure-number appearance to restore when numbers are shown
// again (not in any dialog).
constexpr int32_t kDocSettingRestoredMeasureNumbers = 8299;
constexpr int32_t kDocSettingRestoredMeasureNumbersDefault = 2;

// Creates the owner's preference set (changes are not written to the settings store), captions it
// "Document Preferences" and defines its pages. No item is read from the settings store.
void DefineDocumentPreferences(IPropertiesOwner& owner, const std::vector<std::string>& fontFamilies);

// Appends the document preference pages ("Text symbols" to "Playback") to the owner's set being
// defined. With readStored the items the pages mark as kept in the settings store take their
// stored values (the application's copies, the defaults of new documents); without it none does.
void DefineDocumentPreferencePages(IPropertiesOwner& owner, const std::vector<std::string>& fontFamilies,
                                   bool readStored);

// Creates the owner's internal set (not written to the settings store) with the document's one
// internal setting.
void DefineDocumentInternalSettings(IPropertiesOwner& owner);

// Every item of `to` takes the value of the item of `from` with the same id and kind; the others
// keep theirs. Working copies are not touched.
void CopyPreferenceValues(const CPropertySet& from, CPropertySet& to);
