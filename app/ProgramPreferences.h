#pragma once

#include <cstdint>

#include "app/PreferenceEnvironment.h"

class IPropertiesOwner;

// Creates the owner's program preference set (every change written to the settings store at once),
// captions it "Program Preferences", defines its pages, items and controls and appends the document
// preference pages, whose values are the defaults of new documents. Every program item takes its
// stored value; of the document pages only the items kept in the settings store do.
void DefineProgramPreferences(IPropertiesOwner& owner, const TPreferenceEnvironment& environment);

// Creates the owner's internal-settings set (every change written at once) and defines its items;
// all but 520 and 521 take their stored values.
void DefineInternalSettings(IPropertiesOwner& owner, const TPreferenceEnvironment& environment);

// Start-up of the program's settings: keeps the environment for later documents, defines both sets on
// the owner and makes it the program's property owner of every layer. The owner must outlive its use;
// SetProgramProperties(nullptr) ends it.
void InstallProgramProperties(IPropertiesOwner& owner, TPreferenceEnvironment environment);

// Default of the PDF driver preference: 1 CutePDF, else 2 PDF995, else 3 PDFCreator when installed,
// else 0 (none).
int32_t DefaultPdfDriver(const TPreferenceEnvironment& environment);

// Velocity of a dynamic mark of the type (only the low byte counts) before the user changes it.
int32_t GetDefaultDynamicVelocity(int32_t type);

// Key code of the computer keyboard that plays the MIDI drum note by default (US layout); 0 for none.
uint32_t GetDefaultDrumKey(int32_t note);
