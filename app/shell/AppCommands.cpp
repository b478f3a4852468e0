/*
 * Binds the application's command ids to handlers and carries them out, mostly through the
 * application object, which App() fetches and which the handlers that need it test for null first.
 * Requests travel as flags and numbered settings: a command stores a filter or sets a flag, then
 * runs OnFileOpen or OpenNew, so the storing has to come first. OnFileOpen uses up the filter
 * preset, asks for files and hands each path to the application. Changed display formats are
 * stored as settings and then pushed to the views of the open documents. The free functions near
 * the top serve the open dialog and scanning and keep no state except the filter list, which is
 * loaded once.
 */
#include "app/shell/AppCommands.h"

#include <dlfcn.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/AboutDlg.h"
#include "app/frames/MainFrame.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/PropertiesManager.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Document.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/QtText.h"

namespace {

// A one-based index into the filter list. OnFileOpen picks 1 for a score view, 3 for an image view
// and 2 for other views.
constexpr int kSettingOpenFilter = 177;
constexpr unsigned kRcOpenFilters = 64;
constexpr int kSettingScanInterface = 208;
// One bit of setting 208: clear selects the program's own scan interface, set selects the
// scanner's. The other bits of the setting must survive a change, hence the masking in both
// commands.
constexpr uint32_t kScannerInterfaceBit = 0x8;
constexpr int kSettingLastEnfPath = 265;
constexpr int kSettingImageFolder = 268;
constexpr int kSettingTimeFormat = 1282;
constexpr int kSettingVelocityFormat = 1283;
constexpr unsigned kIdsSelectFolder = 24621;
constexpr unsigned kIdsCdWriterMissing = 34104;
constexpr unsigned kIdsCdWriterCorrupt = 34105;
constexpr unsigned kIdsOnlineManual = 1178;
constexpr unsigned kIdsUpdates = 63042;
constexpr unsigned kIdsManualFile = 1177;
constexpr unsigned kIdsManualFile2 = 1202;
constexpr unsigned kIdsManualNotFound = 1312;
// In pixels, the staff-line distance that SuggestScanResolution aims for.
constexpr int kTargetStaffDistance = 23;

// Commands.
constexpr int kCmdNew = 57600;
constexpr int kCmdOpen = 57601;
constexpr int kCmdOpenScoreFile = 32914;
constexpr int kCmdOpenMidiForConversion = 63530;
constexpr int kCmdOpenImageFile = 63528;
constexpr int kCmdOpenLastFile = 63529;
constexpr int kCmdScanInterfaceOwn = 32949;
constexpr int kCmdScanInterfaceScanner = 32950;
constexpr int kCmdTimeMeasureBeatTick = 22417;
constexpr int kCmdTimeTicks = 22416;
constexpr int kCmdVelocityValue = 22414;
constexpr int kCmdVelocityPercent = 22415;
constexpr int kCmdNewMidi = 32923;
constexpr int kCmdMidiInput = 32913;
constexpr int kCmdProgramPreferences = 35023;
constexpr int kCmdAbout = 57664;
constexpr int kCmdDownloadManual = 334;
constexpr int kCmdOpenManual = 335;
constexpr int kCmdOnlineManual = 331;
constexpr int kCmdCheckForUpdates = 336;
constexpr int kCmdCdWriter = 34103;

// Both replacements are shared by the whole program, because their setters are static. While one
// is empty, the Qt dialog or desktop service is used instead.
CAppCommands::TFolderBrowser g_folderBrowser;
CAppCommands::TAddressOpener g_addressOpener;

// Reads the global afresh at each call, so a handler that runs after a dialog does not work with a
// pointer taken before it. The result can be null.
CQuavertine4App* App() {
    return g_pApp;
}

// The time format (1282) or the velocity format (1283).
int FormatSetting(bool time) {
    // -1 equals neither of the format values 0 and 1, so it can't be taken for a chosen format.
    if (App() == nullptr) return -1;
    return time ? App()->GetInternalInt(kSettingTimeFormat) : App()->GetInternalInt(kSettingVelocityFormat);
}

// The mask selects the document template, and nothing happens when no template has it. Flags that
// describe the new document must be set before this call.
void OpenNew(uint32_t mask) {
    if (App() == nullptr) return;
    if (CDocTemplate* docTemplate = App()->GetDocTemplateByMask(mask)) docTemplate->OpenDocumentFile({}, true);
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& GetOpenFileFilters() {
    // Loaded on the first call and kept until the program ends, so the returned reference stays
    // valid. An empty list would be kept just the same.
    static const std::vector<std::pair<std::string, std::string>> filters = LoadFilterList(kRcOpenFilters);
    return filters;
}

int SuggestScanResolution(int resolution, int staffDistance) {
    // Distances from 19 to 27 pass, and zero or less counts as not measured.
    if (staffDistance <= 0 || std::abs(staffDistance - kTargetStaffDistance) <= 4) return 0;
    // Multiplying before dividing keeps the precision of the integer arithmetic: 300 dpi with a
    // distance of 15 gives 6900 / 15 = 460. A distance of 60 gives 115, raised to 150, and one of
    // 10 gives 690, lowered to 600.
    return std::clamp(resolution * kTargetStaffDistance / staffDistance, 150, 600);
}

std::string ScannedPagesPath(const std::string& chosen) {
    const size_t slash = chosen.find_last_of("/\\");
    const size_t dot = chosen.find_last_of('.');
    // A dot counts only after the last separator, so "scans.old/page" becomes "scans.old/page.TIF"
    // and keeps its folder name. "page.one.png" loses just its last part and becomes
    // "page.one.TIF".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? chosen.substr(0, dot) : chosen) + ".TIF";
}

void CAppCommands::SetFolderBrowser(TFolderBrowser browser) {
    g_folderBrowser = std::move(browser);
}

void CAppCommands::SetAddressOpener(TAddressOpener opener) {
    g_addressOpener = std::move(opener);
}

void CAppCommands::OpenAddress(const std::string& address) {
    // A replacement takes the address over completely; the desktop is not asked as well.
    if (g_addressOpener) {
        g_addressOpener(address);
        return;
    }
    const QString text = QvText(address);
    // Text without a scheme is taken as a local path, which is how the manual file gets opened. An
    // address meant for the browser must therefore carry its scheme.
    QDesktopServices::openUrl(text.contains(QStringLiteral("://")) || text.startsWith(QStringLiteral("mailto:"))
                                  ? QUrl(text)
                                  : QUrl::fromLocalFile(text));
}

// Several handlers capture this object and use the frame through it, so both must live as long as
// the commands can be routed here.
CAppCommands::CAppCommands(CMainFrame& frame) : m_frame(frame) {
    OnCommand(kCmdNew, []() { OpenNew(qvapp::kMaskScore); });
    OnCommand(kCmdOpen, [this]() { OnFileOpen(); });
    OnCommand(kCmdOpenScoreFile, [this]() {
        if (App() == nullptr) return;
        // The flag tells OnFileOpen to keep the filter stored on the next line; without it the
        // active view would decide the filter.
        App()->SetFlags(qvapp::kOpenFilterPreset);
        App()->SetInternalInt(kSettingOpenFilter, 1);
        OnFileOpen();
    });
    OnCommand(kCmdOpenMidiForConversion, [this]() {
        if (App() == nullptr) return;
        // The conversion request has to stand while the files are being opened, so it is set
        // before OnFileOpen, which itself clears only the preset flag.
        App()->SetFlags(qvapp::kConvertMidiFile | qvapp::kOpenFilterPreset);
        App()->SetInternalInt(kSettingOpenFilter, 2);
        OnFileOpen();
        // The first MIDI file's overview took the request; cancelled or no MIDI file, it lapses.
        if (App() != nullptr) App()->ClearFlags(qvapp::kConvertMidiFile);
    });
    OnCommand(kCmdOpenImageFile, [this]() {
        if (App() == nullptr) return;
        App()->SetFlags(qvapp::kOpenFilterPreset);
        App()->SetInternalInt(kSettingOpenFilter, 3);
        OnFileOpen();
    });
    OnCommand(kCmdOpenLastFile, []() {
        if (App() == nullptr) return;
        // An empty path means that no file has been recorded, and the command then does nothing.
        const std::string path = App()->GetInternalString(kSettingLastEnfPath);
        if (!path.empty()) App()->OpenDocumentFile(path);
    });
    OnCommand(kCmdScanInterfaceOwn, []() {
        if (App() != nullptr)
            App()->SetInternalDword(kSettingScanInterface, App()->GetInternalDword(kSettingScanInterface) & ~kScannerInterfaceBit);
    });
    OnUpdateCommand(kCmdScanInterfaceOwn, [](CCmdUI& ui) {
        ui.SetCheck(App() != nullptr && (App()->GetInternalDword(kSettingScanInterface) & kScannerInterfaceBit) == 0);
    });
    OnCommand(kCmdScanInterfaceScanner, []() {
        if (App() != nullptr)
            App()->SetInternalDword(kSettingScanInterface, App()->GetInternalDword(kSettingScanInterface) | kScannerInterfaceBit);
    });
    OnUpdateCommand(kCmdScanInterfaceScanner, [](CCmdUI& ui) {
        ui.SetCheck(App() != nullptr && (App()->GetInternalDword(kSettingScanInterface) & kScannerInterfaceBit) != 0);
    });
    // Each row ties a command to the number stored in its setting. The numbering differs between
    // the pairs: ticks is 1 for time, while percent is 0 for velocity.
    const struct {
        int id;
        bool time;
        int value;
    } formats[] = {{kCmdTimeMeasureBeatTick, true, 0},
                   {kCmdTimeTicks, true, 1},
                   {kCmdVelocityValue, false, 1},
                   {kCmdVelocityPercent, false, 0}};
    for (const auto& format : formats) {
        // Copied so that the handlers can capture plain values; the table is gone once the
        // constructor returns.
        const bool time = format.time;
        const int value = format.value;
        OnCommand(format.id, [this, time, value]() { SetFormat(time, value); });
        OnUpdateCommand(format.id, [time, value](CCmdUI& ui) {
            ui.Enable(true);
            ui.SetCheck(App() != nullptr && FormatSetting(time) == value);
        });
    }
    OnCommand(kCmdNewMidi, []() {
        if (App() == nullptr) return;
        // Set before OpenNew, so the flag already stands while the new document is being created.
        App()->SetFlags(qvapp::kNewMidi);
        OpenNew(qvapp::kMaskMidiOverview);
    });
    OnCommand(kCmdMidiInput, []() {
        if (App() == nullptr) return;
        App()->SetFlags(qvapp::kNewMidi | qvapp::kNewMidiArmed);
        OpenNew(qvapp::kMaskMidiOverview);
    });
    OnCommand(kCmdProgramPreferences, []() {
        if (App() == nullptr) return;
        TPropertiesRefresh refresh;
        // Both callbacks look up the application again when they run, and this one also finds the
        // child window active at that moment. A document of another class, or one without a score,
        // is left alone.
        refresh.document = []() {
            CMainFrame* frame = App() != nullptr ? App()->GetMainFrame() : nullptr;
            CMDIChildWnd* child = frame != nullptr ? frame->GetActiveChild() : nullptr;
            auto* document = child != nullptr ? dynamic_cast<CQuavertine4Doc*>(child->GetActiveDocument()) : nullptr;
            if (document != nullptr && document->HasScore()) document->RefreshAfterPreferences();
        };
        refresh.application = []() {
            if (App() != nullptr) App()->RefreshAfterPreferences();
        };
        ShowPreferencesDialog(*App(), nullptr, false, -1, std::move(refresh));
    });
    OnCommand(kCmdAbout, []() {
        CAboutDlg about(false);
        about.DoModal();
    });
    OnCommand(kCmdDownloadManual, []() {
        CDownloadManualDlg dialog;
        dialog.DoModal();
    });
    OnCommand(kCmdOpenManual, []() {
        std::string folder = GetProgramFilePath("");
        // The two names are tried in order and the first file that exists is opened. The message
        // appears only when neither is there.
        for (const unsigned id : {kIdsManualFile, kIdsManualFile2}) {
            const std::string path = folder + QvLoadString(id);
            if (std::filesystem::exists(path)) {
                OpenAddress(path);
                return;
            }
        }
        ShowManualNotFound();
    });
    OnCommand(kCmdOnlineManual, []() { OpenAddress(QvLoadString(kIdsOnlineManual)); });
    OnCommand(kCmdCheckForUpdates, []() { OpenAddress(QvLoadString(kIdsUpdates)); });
    OnCommand(kCmdCdWriter, [this]() { OnCdWriter(); });
}

void CAppCommands::SetFormat(bool time, int value) {
    // Choosing the format already in force ends here, which spares the redrawing of all views.
    if (App() == nullptr || FormatSetting(time) == value) return;
    if (time) App()->SetInternalInt(kSettingTimeFormat, value);
    else App()->SetInternalInt(kSettingVelocityFormat, value);
    // The null argument names no view as the sender, so no view is left out of the update.
    for (CDocument* document : App()->GetOpenDocuments()) document->UpdateAllViews(nullptr);
}

// Settles the filter first, then the start folder, then runs the dialog and opens what was chosen.
// The menu commands for a particular kind of file come through here too, with their filter preset.
void CAppCommands::OnFileOpen() {
    CQuavertine4App* app = App();
    if (app == nullptr) return;
    TFileDialogRequest request;
    request.multiple = true;
    request.defaultExtension = "enf";
    request.filters = GetOpenFileFilters();
    // The preset serves one call and is cleared at once, so the next plain File/Open follows the
    // active view again. With no active view the mask is 0 and the filter used last remains.
    if (app->HasFlags(qvapp::kOpenFilterPreset)) {
        app->ClearFlags(qvapp::kOpenFilterPreset);
    } else if (const uint32_t mask = m_frame.GetActiveViewMask(); mask != 0) {
        app->SetInternalInt(kSettingOpenFilter, mask == qvapp::kMaskScore ? 1 : mask == qvapp::kMaskImage ? 3 : 2);
    }
    request.filterIndex = app->GetInternalInt(kSettingOpenFilter);
    // A stored index may not fit the loaded list, for instance 0 or one past its end; the first
    // filter then applies.
    if (request.filterIndex < 1 || request.filterIndex > static_cast<int>(request.filters.size())) request.filterIndex = 1;
    std::string folder;
    bool chosen = false;
    // Asks for the keys held right now instead of those of the last event Qt handled.
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    if ((keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier)) {
        QApplication::beep();
        if (g_folderBrowser) {
            chosen = g_folderBrowser(folder);
        } else {
            const QString picked = QFileDialog::getExistingDirectory(&m_frame, QvText(QvLoadString(kIdsSelectFolder)));
            chosen = !picked.isEmpty();
            folder = picked.toStdString();
        }
    }
    // Cancelling the folder choice does not cancel the command: the folder last used for the kind
    // of the active view is taken instead. A score view or no view at all leads to the score
    // folder.
    if (!chosen) {
        const uint32_t mask = m_frame.GetActiveViewMask();
        if (mask == qvapp::kMaskImage) folder = app->GetInternalString(kSettingImageFolder);
        else if (mask != 0 && mask != qvapp::kMaskScore) folder = app->GetInternalString(qvapp::kLastMidiFolder);
        else folder = app->GetInternalString(qvapp::kLastEnfFolder);
    }
    request.initialPath = folder;
    if (!RunFileDialog(request)) return;
    // Keeps the filter the user left the dialog with. It is reached only after the dialog was
    // confirmed.
    app->SetInternalInt(kSettingOpenFilter, request.filterIndex);
    // Each file on its own: a file that fails has shown its message, and the others still open.
    for (const std::string& path : request.chosen) app->OpenDocumentFile(path);
}

// Offers to save changed scores, collects their paths and passes them to the CD writer's library,
// which is loaded just for this call.
void CAppCommands::OnCdWriter() {
    CQuavertine4App* app = App();
    if (app == nullptr) return;
    const int count = app->CountDocuments(qvapp::kMaskScore);
    CDocTemplate* scores = app->GetScoreTemplate();
    if (scores != nullptr) {
        for (const auto& document : scores->GetDocuments()) {
            // A false answer ends the whole command before the library is loaded.
            if (document->IsModified() && !document->SaveModified()) return;
        }
    }
    std::vector<std::string> paths;
    std::vector<const char*> array;
    if (count > 0 && scores != nullptr) {
        for (const auto& document : scores->GetDocuments()) {
            if (!document->GetPathName().empty()) paths.push_back(document->GetPathName());
        }
        // The pointers refer into the strings of paths, so that vector must be complete first: a
        // later push_back could move the strings and leave the pointers dangling.
        for (const std::string& path : paths) array.push_back(path.c_str());
        // The list is passed without a count, so the null entry marks its end. Without open scores
        // the array stays empty and a null pointer is passed instead.
        array.push_back(nullptr);
    }
    // The CD writer is a shared object beside the program.
    const std::string library = GetProgramFilePath("libQVCD.so");
    // RTLD_NOW resolves the library's symbols during loading, so an unresolved one shows up here
    // as a null handle and not in the middle of the run. RTLD_LOCAL keeps its symbols out of the
    // lookup of libraries loaded later.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        QvMessageBox(kIdsCdWriterMissing, {}, qvmb::kOk | qvmb::kIconError);
        return;
    }
    using TRun = int (*)(void* window, const char** paths);
    // Looked up by its plain name, so the library must export it with C linkage. Nothing checks
    // the signature: TRun has to match the library's function exactly.
    auto run = reinterpret_cast<TRun>(dlsym(handle, "QVCD_Run"));
    if (run == nullptr) QvMessageBox(kIdsCdWriterCorrupt, {}, qvmb::kOk | qvmb::kIconError);
    else run(&m_frame, array.empty() ? nullptr : array.data());
    // Reached after a run and after a missing entry point alike. The library's code is no longer
    // to be used from here on, so it must not leave a thread or callback behind.
    dlclose(handle);
}
