#pragma once

#include "edit/ProgramProperties.h"

// Makes an owner the program's property owner for the lifetime of the scope.
class CProgramPropertiesScope {
public:
    explicit CProgramPropertiesScope(IPropertiesOwner* owner) { SetProgramProperties(owner); }
    ~CProgramPropertiesScope() { SetProgramProperties(nullptr); }
    CProgramPropertiesScope(const CProgramPropertiesScope&) = delete;
    CProgramPropertiesScope& operator=(const CProgramPropertiesScope&) = delete;
};
