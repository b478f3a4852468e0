#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/CmdTarget.h"

class CMainFrame;

// The filter list of File/Open (RCDATA 64): description and pattern pairs.
const std::vector<std::pair<std::string, std::string>>& GetOpenFileFilters();
// The resolution a page should be scanned at for its staff-line distance (pixels) at the vertical
// resolution (dpi): 0 when the distance passes (within 4 of 23, or not measured), else
// resolution × 23 / distance clamped to 150 ... 600.
int SuggestScanResolution(int resolution, int staffDistance);
// The path scanned pages are saved under: the chosen name cut at its last dot, with ".TIF".
std::string ScannedPagesPath(const std::string& chosen);

// The application's commands that need no document: new and open, the scan interface, the MIDI
// display formats, Program Preferences, About, the manuals, the CD writer. The main frame routes to
// it after its own commands and before the framework's.
class CAppCommands : public CCmdTarget {
public:
    explicit CAppCommands(CMainFrame& frame);

    void OnFileOpen();
    void OnCdWriter();

    // The start-folder choice with Shift and Ctrl held (tests replace the folder browser).
    using TFolderBrowser = std::function<bool(std::string& folder)>;
    static void SetFolderBrowser(TFolderBrowser browser);
    // Opens an address with the desktop (tests record it).
    using TAddressOpener = std::function<void(const std::string& address)>;
    static void SetAddressOpener(TAddressOpener opener);
    static void OpenAddress(const std::string& address);

private:
    void SetFormat(bool time, int value);

    CMainFrame& m_frame;
};
