#pragma once

class CQuavertine4App;

// File/Scan Music/Acquire: says so when no scanner software or no scanner is there; otherwise the
// Scan dialog, then the after-scan choice: the pages open in an image window, or are saved and
// recognized.
void OnAcquireCommand(CQuavertine4App& app);
// File/Scan Music/Select Scanner: the scanner list.
void OnSelectScannerCommand(CQuavertine4App& app);
