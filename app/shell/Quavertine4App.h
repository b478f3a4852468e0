#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/Splash.h"
#include "app/shell/StartupEnvironment.h"
#include "edit/Autosave.h"
#include "edit/PropertiesOwner.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/WinApp.h"
#include "score/containers/ScoreImport.h"

class CDialog;
class CLexicon;
class CMidi;
struct TMidiToScoreOptions;
class QComboBox;
class QPrinter;
class CMainFrame;
class CPart;
class CQuavertine4Doc;

// Bits of the application's flag word: one-shot requests from a command to the document it makes,
// and a few states.
namespace qvapp {
constexpr uint32_t kRecognizeNext = 0x1;
constexpr uint32_t kMidiToScoreNext = 0x2;
constexpr uint32_t kOpenFilterPreset = 0x4;
constexpr uint32_t kQuietSave = 0x400;
constexpr uint32_t kScannerFound = 0x1000;
constexpr uint32_t kStructureNext = 0x2000;
constexpr uint32_t kReopenRecovered = 0x10000;
constexpr uint32_t kNewMidi = 0x20000;
constexpr uint32_t kNewMidiArmed = 0x40000;
constexpr uint32_t kConvertMidiFile = 0x80000;
constexpr uint32_t kDrumScoreNext = 0x100000;
constexpr uint32_t kDrumMidiNext = 0x200000;
constexpr uint32_t kPartCopyNext = 0x400000;

// Template mask bits, in the order the templates are added.
constexpr uint32_t kMaskScore = 0x1;
constexpr uint32_t kMaskMidiOverview = 0x2;
constexpr uint32_t kMaskPianoRoll = 0x4;
constexpr uint32_t kMaskEventList = 0x8;
constexpr uint32_t kMaskKaraoke = 0x10;
constexpr uint32_t kMaskImage = 0x20;

// Commands and messages.
constexpr int kCmdRecognize = 32863;
constexpr int kCmdAcquire = 32867;
constexpr int kCmdShowTaskWindow = 32899;
constexpr int kCmdNewMidi = 32923;
constexpr int kCmdMidiInput = 32913;
constexpr unsigned kMsgOpenAtom = 0x801;
constexpr unsigned kMsgRunDialog = 0x802;
constexpr unsigned kMsgMessageIds = 0x803;
constexpr unsigned kMsgMessageTexts = 0x804;
constexpr unsigned kMsgRecoverAutosave = 0x805;
constexpr unsigned kMsgSaveAsMidi = 0x806;

// Settings.
constexpr int32_t kStartCount = 146;          // internal
constexpr int32_t kShowTaskWindow = 67;       // preference
constexpr int32_t kIntegrateWithFinale = 69;  // preference
constexpr int32_t kLastEnfPath = 265;         // internal
constexpr int32_t kLastEnfFolder = 266;       // internal
constexpr int32_t kLastMidiFolder = 267;      // internal
constexpr int32_t kPrefPdfDriver = 8336;
constexpr int32_t kPrefPdfPrinterName = 8337;

// Strings.
constexpr unsigned kIdsDocumentModifiedReload = 26;
constexpr unsigned kIdsMusicFontVersion = 105;
constexpr unsigned kIdsNoCursorLibrary = 166;
constexpr unsigned kIdsCriticalError = 1176;
constexpr unsigned kIdsCongratulations = 57349;
constexpr unsigned kIdsAppTitle = 57344;
constexpr unsigned kIdsCompany = 63510;
constexpr unsigned kIdsOpenNotAvailable = 63560;
constexpr unsigned kIdsSaveNotAvailable = 63561;
constexpr unsigned kIdsFeatureNotAvailable = 63562;
}  // namespace qvapp

// A template whose filter-extension field may list several extensions separated by ";".
class CMultiExtDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    // Open documents match by canonical path (compared exactly); the extension of the path matches
    // one of the template's ignoring case (native), else foreign; never no attempt.
    EConfidence MatchDocType(const std::string& path, CDocument*& match) override;
};

// The score template, told from the others by its class.
class CQuavertineMultiDocTemplate : public CMultiExtDocTemplate {
public:
    using CMultiExtDocTemplate::CMultiExtDocTemplate;
};

// The application object: start-up, the six document templates, the program preferences and
// internal settings, opening files by extension, calls from worker threads into the GUI thread,
// the recovery of autosave files and the readers of other notation formats.
class CQuavertine4App : public CWinApp,
                        public IPropertiesOwner,
                        public IAutosaveRecoveryHost,
                        public IScoreImporters {
public:
    // Null environment: the machine's.
    explicit CQuavertine4App(std::unique_ptr<IStartupEnvironment> environment = nullptr);
    ~CQuavertine4App() override;

    bool InitInstance() override;
    int ExitInstance() override;
    bool PreTranslateMessage(QObject* receiver, QEvent* event) override;
    void OnUnhandledException(const char* what) override;
    CDocument* OpenDocumentFile(const std::string& path) override;
    bool OnIdle(long count) override;

    // True when start-up handed the command line to a running instance (the process ends with 0).
    bool HandedOverToRunningInstance() const { return m_handedOver; }
    void SetHandedOver() { m_handedOver = true; }

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t bits) { m_flags |= bits; }
    void ClearFlags(uint32_t bits) { m_flags &= ~bits; }
    bool HasFlags(uint32_t bits) const { return (m_flags & bits) == bits; }

    CDocTemplate* FindTemplateForPath(const std::string& path);
    CDocTemplate* GetDocTemplateByMask(uint32_t mask) const;
    int CountDocuments(uint32_t mask) const;
    CDocTemplate* GetScoreTemplate() const { return m_scoreTemplate; }
    CMainFrame* GetMainFrame() const;
    // After the MIDI output devices changed: every score document sets its instruments up again.
    void RefreshSoundSetupOfAllScores();
    // File/New/New MIDI and MIDI input: a new MIDI document on the MIDI overview template, armed for
    // recording for MIDI input.
    void OnNewMidi(bool armed);
    // File/Recognize and every Recognize command: a new score document recognized from page
    // images, the given page files already in the Begin Recognition dialog's list (none: the user
    // adds them there). The new document, or null when nothing was recognized.
    CDocument* RecognizePageFiles(const std::vector<std::string>& files);
    // The page files the next recognition starts with, taken once.
    std::vector<std::string> TakePendingImages() { return std::exchange(m_pendingImages, {}); }
    // Edit/Convert MIDI to ENF: a new score document converted from a copy of the MIDI document (the
    // document stays as it is); null when none was made.
    // The options are the conversion dialog's; without them a format 0 file is split by channel and
    // the rest takes the dialog's opening choices.
    CDocument* ConvertMidiToScoreDocument(CMidi& midi, const TMidiToScoreOptions* options = nullptr);
    // The MIDI document the next new score is converted from, taken once.
    CMidi* TakePendingMidi() { return std::exchange(m_pendingMidi, nullptr); }
    const TMidiToScoreOptions* TakePendingMidiOptions() { return std::exchange(m_pendingMidiOptions, nullptr); }

    // A new score document holding a copy of the document's part with its settings and document
    // preferences (the source stays as it is); null when none was made.
    CDocument* CopyPartToNewDocument(const CQuavertine4Doc& source, const CPart& part);
    // The document and part the next new score copies, taken once.
    std::pair<const CQuavertine4Doc*, const CPart*> TakePendingPartCopy() {
        return {std::exchange(m_pendingCopySource, nullptr), std::exchange(m_pendingCopyPart, nullptr)};
    }

    // Worker threads: runs the dialog on the GUI thread and answers its result; on the GUI thread it
    // runs at once. Requests of several workers are served one at a time. 0 without a main window.
    int RunOnMainThread(CDialog* dialog);
    int MessageBoxOnMainThread(const char* text, const char* caption);
    int MessageBoxIdsOnMainThread(unsigned textId, unsigned captionId);
    // The main window's side of a request.
    void CompleteCrossThreadRequest(int result);
    // A waiting worker looks for the answer every kCrossThreadPoll; the wait itself can be replaced
    // (tests count the waits instead of sleeping them).
    static constexpr std::chrono::milliseconds kCrossThreadPoll{500};
    using TCrossThreadWait = std::function<void(std::chrono::milliseconds)>;
    void SetCrossThreadWait(TCrossThreadWait wait);
    std::string& CrossThreadText() { return m_crossThreadText; }
    std::string& CrossThreadCaption() { return m_crossThreadCaption; }

    // After a preference change: records where the program file is for other notation programs
    // to start it ("---" while program preference 69 is off).
    void RefreshAfterPreferences();
    bool WriteIntegrationRunPath();

    // Start-up helpers.
    bool CheckMusicFontVersion();
    void DetectPdfPrinters();
    bool HasPdfPrinter(int index) const { return index >= 1 && index <= 3 && m_pdfPrinters[size_t(index)]; }
    const std::string& GetOtherNotationCommand() const { return m_otherNotationCommand; }
    // Counts this start in internal setting 146 and greets the first and every 1000th.
    void CountStart();
    // Writes the score file's MIDI rendering (format 1, articulations kept) through its open
    // document, or opens it for the while; 1 when written, else 0. The recent files stay.
    int SaveScoreFileAsMidi(const std::string& scorePath, const std::string& midiPath);
    // Nothing is added while the quiet-save bit is set.
    void AddToRecentFileList(const std::string& path) override;
    // The desktop's "open" of a file or an address, under the wait cursor.
    bool ShellOpen(const std::string& target);
    // The program folder's file named by string `id`: false when it is not there, else opened.
    bool OpenProgramFolderFile(unsigned id);
    // The address in string `id`, opened; nothing when the string does not exist.
    void OpenAddressFromString(unsigned id);
    // Adds the name of every installed printer, in the system's order.
    void FillPrinterList(QComboBox& list);
    // A printer on the PDF driver of preference 8336 (4: the printer named in 8337) with the
    // program's page orientation; null when that printer is not installed.
    std::unique_ptr<QPrinter> CreatePdfPrinterDC();
    void SetPrinterOrientation(bool landscape) { m_printerLandscape = landscape; }
    bool IsPrinterLandscape() const { return m_printerLandscape; }
    // Appends the names of the instrument templates (the user's table, else the factory's), in
    // table order.
    void ListInstrumentTemplateNames(std::vector<std::string>& list) const;
    IStartupEnvironment& GetEnvironment() { return *m_environment; }
    // The word lexicon of a recognition language (0 English, 1 German), made on first request and
    // loaded from the program folder's dictionary until that succeeds; null for other languages.
    CLexicon* GetLexicon(int language);

    // IAutosaveRecoveryHost
    bool OpenRecoveredFile(const std::string& path) override;
    void PostRecoverAutosave() override;
    std::string GetProductName() const override;
    const std::string& GetRecoveryPath() const { return m_recoveryPath; }
    CAutosaveRecovery& GetAutosaveRecovery() { return m_recovery; }

    // IScoreImporters: the one place the readers of other notation formats are wired.
    bool ImportNiff(CScore& score, CUndoTransaction& transaction, const std::string& source) override;
    bool ImportMusicXml(CScore& score, CUndoTransaction& transaction, const std::string& path,
                        IProgressJob* job) override;
    void PrepareTextMetrics(CScore& score) override {}
    std::vector<std::string> TakeImportNotes() override { return std::exchange(m_importNotes, {}); }

private:
    bool CreateDocTemplates();
    // Posts the request to the main window and waits for its answer (a worker thread's side).
    int PostAndWait(unsigned message, uintptr_t wParam, intptr_t lParam);
    void AddTemplate(std::unique_ptr<CDocTemplate> docTemplate, CDocTemplate** slot);

    std::unique_ptr<IStartupEnvironment> m_environment;
    std::unique_ptr<CLexicon> m_lexicons[2];
    std::vector<std::string> m_pendingImages;
    CMidi* m_pendingMidi = nullptr;
    const CQuavertine4Doc* m_pendingCopySource = nullptr;
    const CPart* m_pendingCopyPart = nullptr;
    const TMidiToScoreOptions* m_pendingMidiOptions = nullptr;
    bool m_structureBatch = false;
    std::string m_otherNotationCommand;
    int m_rescanRequested = 0;
    int m_rescaleAnswer = 0;
    std::string m_crossThreadCaption;
    std::string m_crossThreadText;
    bool m_pdfPrinters[4] = {false, false, false, false};
    bool m_printerLandscape = false;
    bool m_cursorLibrary = false;
    CSplash m_splash;
    uint32_t m_startTick = 0;
    uint32_t m_flags = 0;
    CDocTemplate* m_scoreTemplate = nullptr;
    CDocTemplate* m_pianoRollTemplate = nullptr;
    CDocTemplate* m_eventListTemplate = nullptr;
    CDocTemplate* m_overviewTemplate = nullptr;
    CDocTemplate* m_karaokeTemplate = nullptr;
    CDocTemplate* m_imageTemplate = nullptr;
    std::atomic<int> m_crossThreadResult{0};
    std::atomic<int> m_crossThreadDone{0};
    std::mutex m_crossThreadMutex;
    // What the last MusicXML import changed of its file.
    std::vector<std::string> m_importNotes;
    TCrossThreadWait m_crossThreadWait;
    bool m_handedOver = false;
    CAutosaveRecovery m_recovery;
    std::string m_recoveryPath;
};

// The one application object; set during start-up.
extern CQuavertine4App* g_pApp;
