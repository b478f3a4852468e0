#pragma once

// Shows the program's messages (QvMessageBox) in Qt message boxes, owned by the active window.
void InstallQtMessageBoxSink();
