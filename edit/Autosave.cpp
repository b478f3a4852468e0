#include "edit/Autosave.h"

CAutosave::CAutosave() = default;

void CAutosave::OnEdit() { ++m_editCount; }
