#pragma once

#include <string>
#include <vector>

// What the preference definitions take from the machine the program runs on. The application
// fills it at start-up, before it defines its property sets and before the first document.
struct TPreferenceEnvironment {
    // Installed PDF printer drivers ("CutePDF Writer", "PDF995", "PDFCreator").
    bool hasCutePdf = false;
    bool hasPdf995 = false;
    bool hasPdfCreator = false;
    // The user's documents folder with a trailing separator; empty when unknown.
    std::string documentsFolder;
    // Path of the default instrument plug-in; empty when none was found.
    std::string defaultInstrumentPlugin;
    // Names of the instrument templates in table order, offered for the MIDI instrument defaults.
    std::vector<std::string> instrumentTemplates;
    // Installed font families, offered by the font lists of the document preferences.
    std::vector<std::string> fontFamilies;
};

// The process-wide environment; empty until set.
const TPreferenceEnvironment& GetPreferenceEnvironment();
void SetPreferenceEnvironment(TPreferenceEnvironment environment);

// The font families installed for Latin text, sorted, each once: the font lists of the document
// preferences.
std::vector<std::string> ListInstalledFontFamilies();
