#pragma once

#include <cstdint>
#include <string>

class IPropertiesOwner;

// Reads preferences of an owner that may be absent or may not declare the item: then the given
// default answers.
int32_t PreferenceInt(const IPropertiesOwner* owner, int32_t id, int32_t fallback);
bool PreferenceBool(const IPropertiesOwner* owner, int32_t id, bool fallback);
uint32_t PreferenceDword(const IPropertiesOwner* owner, int32_t id, uint32_t fallback);
std::string PreferenceString(const IPropertiesOwner* owner, int32_t id, const std::string& fallback);
