#pragma once

class IPropertiesOwner;

// The program's property owner: the program preferences and the internal settings every layer reads
// by id. Null until the application sets it at start-up (tests set their own); the caller keeps the
// owner alive while it is set.
IPropertiesOwner* GetProgramProperties();
void SetProgramProperties(IPropertiesOwner* owner);
