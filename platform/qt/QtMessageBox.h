#pragma once

// Shows the program's messages (QvMessageBox) in Qt message boxes, owned by the active window
// unless that window closes by itself (the splash), which never takes a box with it.
void InstallQtMessageBoxSink();
