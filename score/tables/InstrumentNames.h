#pragma once

#include <string>

class IPropertiesOwner;

// The twelve process-wide name sets that turn MIDI program numbers (sets 0-5) and drum keys (sets
// 6-11) into text. Set 5 answers from the custom instrument names and set 11 from the custom drum
// names: two lists of 128 names that last while the program runs and are exchanged with ".CIF"
// files (initialisation files with the sections "InstrumentNames" and "DrumNames").

struct TInstrumentNameSet {
    int set;
    unsigned displayNameId;
    unsigned firstNameId;  // 0: the set names nothing from the string table
    int firstItem;
    int count;
};

constexpr int kNameSetCount = 12;
constexpr int kNameSetCustomInstruments = 5;
constexpr int kNameSetGeneralMidiDrums = 7;
constexpr int kNameSetCustomDrums = 11;

// The row of a set; null outside 0-11.
const TInstrumentNameSet* GetNameSet(int set);

// Set 5: the custom instrument name n as it is (also empty). Other sets: the string-table name of n
// when the set names it, else " - <n + 1> - ".
std::string GetInstrumentName(unsigned n, int set);
// Set 11: the custom drum name n as it is; other sets as GetInstrumentName.
std::string GetInstrumentOrDrumName(unsigned n, int set);
// The display name of a set.
std::string GetNameSetName(int set);

// Custom names by program or key 0-127; empty outside.
std::string GetCustomInstrumentName(int n);
std::string GetCustomDrumName(int n);
// Numbers outside 0-127 are ignored.
void SetCustomInstrumentName(int n, const std::string& text);
void SetCustomDrumName(int n, const std::string& text);
// Custom instrument names from General MIDI (set 0), custom drum names from set 7.
void ResetCustomInstrumentNames();
// At start-up: the ".CIF" file named by internal string 147, else the reset names.
void InitCustomInstrumentNames(IPropertiesOwner& applicationSettings);

// Writes every program name of the instrument set and every key name of the drum set to a ".CIF"
// file and stores its path in internal string 147 when settings are given.
bool SaveCustomInstrumentNames(int instrumentSet, int drumSet, const std::string& path,
                               IPropertiesOwner* applicationSettings = nullptr);
// Reads both sections of an existing, writable ".CIF" file into the custom names (trimmed; a
// missing key gives an empty name) and stores the path in internal string 147 when settings are
// given. False, with nothing changed, when the file is missing or not writable.
bool LoadCustomInstrumentNames(const std::string& path, IPropertiesOwner* applicationSettings = nullptr);
