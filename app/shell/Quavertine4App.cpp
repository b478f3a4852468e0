/*
 * Starts and shuts down the program and routes files, commands and requests from other threads to
 * the document templates and the main frame. InitInstance builds the settings, then the templates,
 * then the frame, and only then acts on the command line. A request that a new document must pick
 * up travels beside the open call: a flag and pending members are set, the score template opens an
 * empty path, and both are cleared again. A template's place in the list is also its bit in the
 * lookup masks. Worker threads get their dialogs by posting to the frame and polling one shared
 * answer.
 */
#include "app/shell/Quavertine4App.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QString>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <cctype>
#include <thread>

#include "app/frames/ZoomWnd.h"
#include "app/midiviews/MidiEventListView.h"
#include "app/midiviews/MidiKaraokeView.h"
#include "app/midiviews/MidiParamEditors.h"
#include "app/ProgramPreferences.h"
#include "app/Quavertine4Doc.h"
#include "app/dialogs/AboutDlg.h"
#include "app/frames/MainFrame.h"
#include "app/frames/MidiFrame.h"
#include "app/midiviews/MidiOverViewWindow.h"
#include "app/midiviews/MidiPianoRollView.h"
#include "app/frames/ScoreFrame.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/MidiSingletons.h"
#include "app/playback/JukeboxWindows.h"
#include "app/playback/MidiConsole.h"
#include "app/playback/PcKeyboardHook.h"
#include "app/shell/ScanCommands.h"
#include "app/view/ScoreView.h"
#include "dialogs/SelectPDFPrinterDlg.h"
#include "dialogs/RecognitionDlg.h"
#include "edit/ProgramProperties.h"
#include "image/views/ImageDoc.h"
#include "image/views/ImageView.h"
#include "image/views/PdfImportDlg.h"
#include "image/views/PreviewWnd.h"
#include "interchange/musicxml/InterchangeImporters.h"
#include "recognition/ocr/Lexicon.h"
#include "platform/core/MessageBox.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/StringTable.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/Document.h"
#include "platform/qt/QtFontLibrary.h"
#include "platform/qt/View.h"
#include "score/tables/InstrumentNames.h"
#include "score/tables/InstrumentTemplateTable.h"

// Null until InitInstance has read the recent files, and again once the instance it points at is
// destroyed.
CQuavertine4App* g_pApp = nullptr;

namespace {

constexpr unsigned kIdsScoreDocString = 129;
constexpr unsigned kIdsMidiDocString = 20753;
constexpr int kCmdSelectScanner = 32868;
constexpr unsigned kIdsKaraokeDocString = 271;
constexpr unsigned kIdsImageDocString = 130;

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts matter for bytes above 127: as plain char they may be negative, which tolower does not
// accept.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

uint32_t NowTicks() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// False as well when there is no application object, since there is then no GUI thread to compare
// with.
bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

// An open document is looked for before the extension, so a file this template already holds is
// reported whatever its ending. The filter string may list several extensions: with ".aa;.bb" and
// the extension ".BB" the loop rejects ".aa", then matches ".bb" and returns yesAttemptNative. Any
// other file gets yesAttemptForeign, so this method does not refuse a path outright.
CDocTemplate::EConfidence CMultiExtDocTemplate::MatchDocType(const std::string& path, CDocument*& match) {
    match = nullptr;
    const std::string canonical = CDocument::CanonicalPath(path);
    for (const auto& document : GetDocuments()) {
        // Documents without a path are passed over, so that an untitled one cannot count as the
        // match for an empty path.
        if (!document->GetPathName().empty() && document->GetPathName() == canonical) {
            match = document.get();
            return yesAlreadyOpen;
        }
    }
    const std::string extension = ExtensionOf(path);
    std::string list;
    GetDocString(list, filterExt);
    size_t start = 0;
    // After a trailing ';' start equals the list's size; substr still accepts that and gives an
    // empty piece, which is ignored.
    while (!list.empty() && start <= list.size()) {
        const size_t end = list.find(';', start);
        const std::string one = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!one.empty() && EqualsIgnoringCase(one, extension)) return yesAttemptNative;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return yesAttemptForeign;
}

namespace {

// The recognition dialogs' page preview: the program's thumbnail, which keeps thin lines; a text
// shown in place of a page is written in its middle.
class CDialogPagePreview : public CPreviewWnd, public IPagePreview {
public:
    QWidget* GetControl() override { return this; }
    int ShowImageFile(const std::string& path, int page) override {
        // Without this the text of an earlier ShowText would be painted over the new page.
        m_text.clear();
        return CPreviewWnd::ShowImageFile(path, page);
    }
    void ShowText(const std::string& text) override {
        CPreviewWnd::ShowImageFile({}, 0);
        m_text = text;
        update();
    }
    std::string GetText() const override { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first, so that the text lies on top of its drawing.
        CPreviewWnd::paintEvent(event);
        if (m_text.empty()) return;
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(m_text));
    }

private:
    std::string m_text;
};

}  // namespace

// A null environment is replaced by a CMachineEnvironment; a caller may pass its own to decide
// what printers, folders and desktop calls the program sees. The hooks set here live outside this
// object, and the printer source captures it, so the destructor has to take them back.
CQuavertine4App::CQuavertine4App(std::unique_ptr<IStartupEnvironment> environment)
    : CWinApp("Quavertine"),
      m_environment(environment ? std::move(environment) : std::make_unique<CMachineEnvironment>()),
      m_startTick(NowTicks()) {
    // A PDF added for recognition or association asks its pages and resolution as File > Open does.
    SetPdfImporter(&ImportPdfAsTiff);
    // The preferences' PDF printer choice lists the printers of this machine.
    CSelectPDFPrinterDlg::SetPrinterSource([this]() { return m_environment->GetPrinterNames(); });
    // The event list's in-place editors.
    static CMidiParamEditorFactory s_paramEditors;
    // Only the address is handed over, which is why the factory is static: it must outlive this
    // constructor.
    SetMidiParamEditorFactory(&s_paramEditors);
    SetPagePreviewFactory([]() -> IPagePreview* { return new CDialogPagePreview; });
    // From an image window, its file is in the list from the start.
    OnCommand(qvapp::kCmdRecognize, [this]() {
        // An empty path becomes an empty list, not a list that holds one empty name.
        const std::string offered = RecognitionImagePath();
        RecognizePageFiles(offered.empty() ? std::vector<std::string>{} : std::vector<std::string>{offered});
    });
    OnCommand(qvapp::kCmdAcquire, [this]() { OnAcquireCommand(*this); });
    OnCommand(kCmdSelectScanner, [this]() { OnSelectScannerCommand(*this); });
    OnCommand(qvapp::kCmdShowTaskWindow, []() {});
    OnCommand(qvapp::kCmdNewMidi, [this]() { OnNewMidi(false); });
    OnCommand(qvapp::kCmdMidiInput, [this]() { OnNewMidi(true); });
    OnCommand(qvcmd::kAppAbout, []() {
        CAboutDlg about(false);
        about.DoModal();
    });
}

// The order counts: first the hooks that could call back into this object, then the documents, the
// MIDI objects and the main window, and last the settings pointer that the earlier steps may still
// read.
CQuavertine4App::~CQuavertine4App() {
    SetPdfImporter({});
    CSelectPDFPrinterDlg::SetPrinterSource({});
    SetPagePreviewFactory({});
    SetMidiParamEditorFactory(nullptr);
    // Documents close while the program's settings are still there.
    CloseAllDocuments();
    // The same four calls as in ExitInstance, for an application object that is destroyed without
    // having gone through it.
    CMidiConsole::CloseNow();
    DeleteJukebox();
    DeletePcMidiKeyboard();
    // The playback object reads the program's settings: it goes with them, started or not.
    DeleteMidiSingletons();
    CZoomWnd::Get().DestroyWindow();
    DestroyMainWnd();
    // Only the instance g_pApp points at resets the shared pointers; destroying another one leaves
    // the settings in place.
    if (g_pApp == this) {
        SetProgramProperties(nullptr);
        g_pApp = nullptr;
    }
}

void CQuavertine4App::AddTemplate(std::unique_ptr<CDocTemplate> docTemplate, CDocTemplate** slot) {
    // The slot is filled before the move, which empties docTemplate. It only borrows the template;
    // ownership goes to the application's list.
    if (slot != nullptr) *slot = docTemplate.get();
    AddDocTemplate(std::move(docTemplate));
}

// The order of the AddTemplate calls is relied on elsewhere. In the masks of GetDocTemplateByMask
// and CountDocuments bit 0 is the score template, bit 1 the overview, bit 2 the piano roll, bit 3
// the event list, bit 4 karaoke and bit 5 images, so a new template belongs at the end.
// FindTemplateForPath asks them in the same order, and of the three that share the MIDI string the
// overview comes first.
bool CQuavertine4App::CreateDocTemplates() {
    auto scoreDoc = []() -> std::unique_ptr<CDocument> { return std::make_unique<CQuavertine4Doc>(); };
    auto scoreFrame = []() -> CMDIChildWnd* { return new CEMFFrame; };
    auto scoreView = []() -> CView* { return new CQuavertine4View; };
    AddTemplate(std::make_unique<CQuavertineMultiDocTemplate>(QvLoadString(kIdsScoreDocString), scoreDoc, scoreFrame,
                                                              scoreView),
                &m_scoreTemplate);
    std::string docString;
    m_scoreTemplate->GetDocString(docString, CDocTemplate::regFileTypeId);
    m_environment->RegisterFileType(m_scoreTemplate->GetDocStringText());
    // The MIDI views: the overview (the template MIDI files open with), the piano roll with its
    // lanes, the event list and the karaoke view.
    auto midiFrame = []() -> CMDIChildWnd* { return new CMidiFrame; };
    auto pianoRoll = []() -> CView* { return new CMidiPianoRollView; };
    auto baseFrame = []() -> CMDIChildWnd* { return new CMidiBaseFrame; };
    AddTemplate(std::make_unique<CMultiExtDocTemplate>(QvLoadString(kIdsMidiDocString), scoreDoc, baseFrame,
                                                       []() -> CView* { return new CMidiOverViewWindow; }),
                &m_overviewTemplate);
    AddTemplate(std::make_unique<CMultiExtDocTemplate>(QvLoadString(kIdsMidiDocString), scoreDoc, midiFrame, pianoRoll),
                &m_pianoRollTemplate);
    AddTemplate(std::make_unique<CMultiExtDocTemplate>(QvLoadString(kIdsMidiDocString), scoreDoc, baseFrame,
                                                       []() -> CView* { return new CMidiEventList; }),
                &m_eventListTemplate);
    AddTemplate(std::make_unique<CMultiExtDocTemplate>(QvLoadString(kIdsKaraokeDocString), scoreDoc, baseFrame,
                                                       []() -> CView* { return new CMidiKaraokeView; }),
                &m_karaokeTemplate);
    auto imageDoc = []() -> std::unique_ptr<CDocument> { return std::make_unique<CImageDoc>(); };
    auto imageFrame = []() -> CMDIChildWnd* { return new CImageFrame; };
    auto imageView = []() -> CView* { return new CImageView; };
    AddTemplate(std::make_unique<CMultiExtDocTemplate>(QvLoadString(kIdsImageDocString), imageDoc, imageFrame, imageView),
                &m_imageTemplate);
    return true;
}

// False ends the start. Each stage is reported to the environment through OnStep, and later stages
// lean on earlier ones: the preferences take the detected printers, the frame follows the
// templates it opens documents with, and the command line needs the frame to post to.
bool CQuavertine4App::InitInstance() {
    IStartupEnvironment& env = *m_environment;
    env.OnStep("framework");
    const std::string programFolder = env.GetProgramFolder();
    env.OnStep("program folder");
    m_splash.Create(true);
    env.OnStep("splash");
    // Every profile value lives under the company's name (the settings file's folder).
    env.OnStep("registry key");
    CheckMusicFontVersion();
    env.RunFirstRunHook(programFolder);
    LoadStdProfileSettings(4);
    env.OnStep("recent files");
    g_pApp = this;
    // Has to come before the preferences are filled, because they copy the three flags it sets.
    DetectPdfPrinters();
    TPreferenceEnvironment preferences;
    preferences.hasCutePdf = m_pdfPrinters[1];
    preferences.hasPdf995 = m_pdfPrinters[2];
    preferences.hasPdfCreator = m_pdfPrinters[3];
    ListInstrumentTemplateNames(preferences.instrumentTemplates);
    preferences.fontFamilies = ListInstalledFontFamilies();
    InstallProgramProperties(*this, preferences);
    env.OnStep("preferences");
    env.OnStep("internal settings");
    // The custom instrument and drum names of the last ".CIF" file, else the General MIDI ones.
    InitCustomInstrumentNames(*this);
    env.InstallSampleFiles();
    env.CreateUserDataFolder();
    m_cursorLibrary = env.LoadCursorLibrary();
    // A missing cursor library only brings a warning and the start goes on, whereas missing
    // templates end it.
    if (!m_cursorLibrary) QvMessageBox(qvapp::kIdsNoCursorLibrary, {}, qvmb::kOk | qvmb::kIconWarning);
    if (!CreateDocTemplates()) return false;
    env.OnStep("templates");

    auto frame = std::make_unique<CMainFrame>();
    const bool created = frame->LoadFrame(QvLoadString(qvapp::kIdsAppTitle));
    if (!created) {
        // The frame is destroyed on return, so its answer is copied into m_handedOver first.
        m_handedOver = frame->HandedOver();
        m_splash.Close();
        return false;
    }
    SetMainWnd(std::move(frame));
    env.OnStep("main frame");

    // The command line as a whole: exactly "-r" recognizes, exactly "-s" scans, anything else is
    // opened file by file.
    bool showStartupWindow = true;
    const std::string commandLine = GetCommandLineString();
    env.OnStep("command line");
    if (commandLine == "-r") {
        // Posted rather than called, so that the rest of the start, showing the frame included,
        // comes before recognition.
        GetMainFrame()->PostCommand(qvapp::kCmdRecognize);
        showStartupWindow = false;
    } else if (commandLine == "-s") {
        GetMainFrame()->PostCommand(qvapp::kCmdAcquire);
        showStartupWindow = false;
    } else if (!commandLine.empty()) {
        if (!ProcessShellCommand()) return false;
    }
    m_splash.Close();
    env.OnStep("close splash");
    GetMainFrame()->show();
    GetMainFrame()->ActivateFrame(-1);
    GetMainFrame()->setAcceptDrops(true);
    env.OnStep("show main frame");
    CountStart();
    StartMidiThruWithInputs();
    if (env.HasScannerSourceManager()) SetFlags(qvapp::kScannerFound);
    m_otherNotationCommand = env.ReadOtherNotationOpenCommand();
    // One or the other: while autosave files wait, the task window is not posted even if the
    // preference asks for it.
    if (env.HasAutosaveFiles()) {
        GetMainFrame()->PostMessage(qvapp::kMsgRecoverAutosave);
        env.OnStep("post recovery");
    } else if (showStartupWindow && GetPrefBool(qvapp::kShowTaskWindow)) {
        GetMainFrame()->PostCommand(qvapp::kCmdShowTaskWindow);
        env.OnStep("post task window");
    }
    return true;
}

// The playback object and its outputs go last of the four, before the base class ends the
// application. When the destructor calls DeleteMidiSingletons again, it finds the pointers already
// null.
int CQuavertine4App::ExitInstance() {
    CMidiConsole::CloseNow();
    DeleteJukebox();
    DeletePcMidiKeyboard();
    DeleteMidiSingletons();
    return CWinApp::ExitInstance();
}

// The drum keyboard is asked first, and an event it takes does not reach step recording.
bool CQuavertine4App::PreTranslateMessage(QObject* receiver, QEvent* event) {
    // While the drum kit records, the computer keyboard's keys are its drums; while step recording
    // runs, the keypad's keys are its step commands.
    return PreTranslatePcKeyboard(event) || PreTranslateStepRecording(event);
}

void CQuavertine4App::OnUnhandledException(const char* what) {
    QvMessageBox(qvapp::kIdsCriticalError, {}, qvmb::kOk | qvmb::kIconError);
}

bool CQuavertine4App::OnIdle(long count) {
    // The plug-in editors' idle calls belong to the synthesizer, which is not built yet.
    return CWinApp::OnIdle(count);
}

// The cast passes over image documents, and HasScore those that hold no score. The MIDI templates
// make the same document class as the score template, so their documents are refreshed too.
void CQuavertine4App::RefreshSoundSetupOfAllScores() {
    for (CDocument* document : GetOpenDocuments()) {
        auto* score = dynamic_cast<CQuavertine4Doc*>(document);
        if (score != nullptr && score->HasScore()) score->RefreshInstruments();
    }
}

// OpenDocumentFile has no parameter for the kind of document wanted, so the request travels in the
// flags; `armed` adds the second one, as the MIDI input command does.
void CQuavertine4App::OnNewMidi(bool armed) {
    SetFlags(qvapp::kNewMidi | (armed ? qvapp::kNewMidiArmed : 0));
    if (CDocTemplate* overview = GetDocTemplateByMask(qvapp::kMaskMidiOverview)) overview->OpenDocumentFile("", true);
    // The document's branch clears them; a document that was never made leaves none behind.
    ClearFlags(qvapp::kNewMidi | qvapp::kNewMidiArmed);
}

// Lends `midi` and `options` to the new document: the flag tells it to look, the pending pointers
// tell it where. Nothing is copied, so both must stay alive until the call returns. They are reset
// right after it, or the next new score would find a request meant for this one. Gives null
// without a score template, else whatever the template returned.
CDocument* CQuavertine4App::ConvertMidiToScoreDocument(CMidi& midi, const TMidiToScoreOptions* options) {
    if (m_scoreTemplate == nullptr) return nullptr;
    m_pendingMidi = &midi;
    m_pendingMidiOptions = options;
    SetFlags(qvapp::kMidiToScoreNext);
    CDocument* document = m_scoreTemplate->OpenDocumentFile("", true);
    ClearFlags(qvapp::kMidiToScoreNext);
    m_pendingMidi = nullptr;
    m_pendingMidiOptions = nullptr;
    return document;
}

// Works like ConvertMidiToScoreDocument, with a flag and pointers of its own so that the two
// requests cannot be mixed up. The source document and the part are borrowed for the length of the
// call only.
CDocument* CQuavertine4App::CopyPartToNewDocument(const CQuavertine4Doc& source, const CPart& part) {
    if (m_scoreTemplate == nullptr) return nullptr;
    m_pendingCopySource = &source;
    m_pendingCopyPart = &part;
    SetFlags(qvapp::kPartCopyNext);
    CDocument* document = m_scoreTemplate->OpenDocumentFile("", true);
    ClearFlags(qvapp::kPartCopyNext);
    m_pendingCopySource = nullptr;
    m_pendingCopyPart = nullptr;
    return document;
}

// The same hand-over again, but the file names are copied into m_pendingImages. An empty list is
// passed on as it is; the recognition command sends one when no image is on offer.
CDocument* CQuavertine4App::RecognizePageFiles(const std::vector<std::string>& files) {
    if (m_scoreTemplate == nullptr) return nullptr;
    m_pendingImages = files;
    SetFlags(qvapp::kRecognizeNext);
    CDocument* document = m_scoreTemplate->OpenDocumentFile("", true);
    // A document that was never made leaves no request behind.
    ClearFlags(qvapp::kRecognizeNext);
    m_pendingImages.clear();
    return document;
}

CMainFrame* CQuavertine4App::GetMainFrame() const {
    // The cast holds because InitInstance gives SetMainWnd a CMainFrame; before that the result is
    // null, so callers test it.
    return static_cast<CMainFrame*>(GetMainWnd());
}

void CQuavertine4App::RefreshAfterPreferences() {
    WriteIntegrationRunPath();
}

// Turning the preference off writes "---" over the path instead of leaving the old one in the
// settings, so the entry follows the preference at each call.
bool CQuavertine4App::WriteIntegrationRunPath() {
    const std::string path = GetPrefBool(qvapp::kIntegrateWithFinale)
                                 ? QCoreApplication::applicationFilePath().toStdString()
                                 : std::string("---");
    return CSettingsStore::Instance().WriteString("QVLite", "Run", path);
}

// Warns but does not stop anything: InitInstance goes on whatever the result.
bool CQuavertine4App::CheckMusicFontVersion() {
    if (m_environment->HasCurrentMusicFont()) return true;
    QvMessageBox(qvapp::kIdsMusicFontVersion, {}, qvmb::kOk | qvmb::kIconWarning);
    return false;
}

// The indexes 1 to 3 are the same numbers CreatePdfPrinterDC reads from the PDF driver preference,
// so the two must be changed together. Names must match exactly, case included. The flags are
// cleared first, so that a repeated call forgets a printer that has gone.
void CQuavertine4App::DetectPdfPrinters() {
    m_pdfPrinters[1] = m_pdfPrinters[2] = m_pdfPrinters[3] = false;
    for (const std::string& name : m_environment->GetPrinterNames()) {
        if (name == "CutePDF Writer") m_pdfPrinters[1] = true;
        if (name == "PDF995") m_pdfPrinters[2] = true;
        if (name == "PDFCreator") m_pdfPrinters[3] = true;
    }
}

// With 0 stored, the count becomes 1 and the About box is shown as on a first start. With 999
// stored it becomes 1000, and the congratulation naming that number comes before the About box.
// With 1000 stored it becomes 1001 and nothing is shown.
void CQuavertine4App::CountStart() {
    const int32_t stored = GetInternalInt(qvapp::kStartCount);
    const bool first = stored == 0;
    const int32_t count = stored + 1;
    SetInternalInt(qvapp::kStartCount, count);
    m_environment->OnStep("count start");
    if (count % 1000 == 0) {
        QvMessageBox(qvapp::kIdsCongratulations,
                     InsertArgument(QvLoadString(qvapp::kIdsCongratulations), std::to_string(count)),
                     qvmb::kOk | qvmb::kIconInformation);
        m_environment->ShowAboutAtStartup();
    } else if (first) {
        m_environment->ShowAboutAtStartup();
    }
}

// The search ends at the first template, in list order, that has the file open or lists its
// extension. Failing that, the file's own look can make it an image, and after that the first
// template takes it, so null comes back only when there are no templates.
CDocTemplate* CQuavertine4App::FindTemplateForPath(const std::string& path) {
    for (const auto& docTemplate : GetDocTemplates()) {
        CDocument* match = nullptr;
        const CDocTemplate::EConfidence confidence = docTemplate->MatchDocType(path, match);
        if (confidence == CDocTemplate::yesAttemptNative || confidence == CDocTemplate::yesAlreadyOpen)
            return docTemplate.get();
    }
    // A page image under a name of another kind opens as the image it is.
    if (m_imageTemplate != nullptr && CImageDoc::LooksLikeImageFile(path)) return m_imageTemplate;
    return GetDocTemplates().empty() ? nullptr : GetDocTemplates().front().get();
}

// The lowest set bit that has a template wins: mask 6 (binary 110) gives the second template, not
// the third. Mask 0, or bits beyond the last template, give null.
CDocTemplate* CQuavertine4App::GetDocTemplateByMask(uint32_t mask) const {
    uint32_t bit = 1;
    for (const auto& docTemplate : GetDocTemplates()) {
        if ((mask & bit) != 0) return docTemplate.get();
        bit <<= 1;
    }
    return nullptr;
}

// Unlike GetDocTemplateByMask this takes in each set bit: mask 6 adds the documents of the second
// and third templates.
int CQuavertine4App::CountDocuments(uint32_t mask) const {
    int count = 0;
    uint32_t bit = 1;
    for (const auto& docTemplate : GetDocTemplates()) {
        if ((mask & bit) != 0) count += static_cast<int>(docTemplate->GetDocuments().size());
        bit <<= 1;
    }
    return count;
}

// The two switches are answered here as well, so that they are not taken for file names; they give
// null because the work is only posted. A path goes to its template, with a question first if that
// would discard changes.
CDocument* CQuavertine4App::OpenDocumentFile(const std::string& path) {
    if (path == "-r" || path == "-s") {
        if (GetMainFrame() != nullptr) GetMainFrame()->PostCommand(path == "-r" ? qvapp::kCmdRecognize : qvapp::kCmdAcquire);
        return nullptr;
    }
    CDocTemplate* docTemplate = FindTemplateForPath(path);
    if (docTemplate == nullptr) return nullptr;
    CDocument* open = nullptr;
    // Asked a second time because FindTemplateForPath does not hand on the document it found. Only
    // an open document with changes raises the question; an unchanged one goes straight to the
    // template.
    if (docTemplate->MatchDocType(path, open) == CDocTemplate::yesAlreadyOpen && open != nullptr && open->IsModified()) {
        const int answer = QvMessageBox(qvapp::kIdsDocumentModifiedReload,
                                        InsertArgument(QvLoadString(qvapp::kIdsDocumentModifiedReload), open->GetPathName()),
                                        qvmb::kYesNo | qvmb::kIconQuestion);
        if (answer != qvmb::kIdYes) {
            // Without a yes the changes stay: the window of the document's first view is brought
            // forward, if it has one, and the open document is the result.
            if (!open->GetViews().empty() && GetMainFrame() != nullptr) {
                if (CMDIChildWnd* frame = open->GetViews().front()->GetParentFrame())
                    GetMainFrame()->GetMdiArea()->setActiveSubWindow(frame);
                GetMainFrame()->ActivateFrame(-1);
            }
            return open;
        }
        // Closed before the template is called, so that the file is no longer matched as open and
        // can be read again. `open` must not be used after this line.
        open->OnCloseDocument();
    }
    return docTemplate->OpenDocumentFile(path, true);
}

// Gives 0 when there is no frame or no dialog. On a worker thread the dialog travels as a bare
// pointer, which holds because the caller is blocked until the answer is in.
int CQuavertine4App::RunOnMainThread(CDialog* dialog) {
    CMDIFrameWnd* frame = GetMainWnd();
    if (frame == nullptr || dialog == nullptr) return 0;
    // On the GUI thread the request could never be served while this thread waits: run it here.
    if (OnGuiThread()) return dialog->DoModal();
    return PostAndWait(qvapp::kMsgRunDialog, 0, reinterpret_cast<intptr_t>(dialog));
}

// The two texts are posted as pointers, not copies; they stay valid because the caller waits in
// PostAndWait. On the GUI thread a null text is shown as an empty one.
int CQuavertine4App::MessageBoxOnMainThread(const char* text, const char* caption) {
    CMDIFrameWnd* frame = GetMainWnd();
    if (frame == nullptr) return 0;
    if (OnGuiThread()) return QvMessageBox(0, text != nullptr ? text : "", qvmb::kOkCancel);
    return PostAndWait(qvapp::kMsgMessageTexts, reinterpret_cast<uintptr_t>(text), reinterpret_cast<intptr_t>(caption));
}

int CQuavertine4App::MessageBoxIdsOnMainThread(unsigned textId, unsigned captionId) {
    CMDIFrameWnd* frame = GetMainWnd();
    if (frame == nullptr) return 0;
    // SendMessage gives the result at once on the GUI thread, so the same message serves both ways
    // and only the posted one needs the wait.
    if (OnGuiThread()) return static_cast<int>(frame->SendMessage(qvapp::kMsgMessageIds, textId, captionId));
    return PostAndWait(qvapp::kMsgMessageIds, textId, captionId);
}

// For worker threads only, with a main window in place. The GUI thread must be free to handle the
// message and call CompleteCrossThreadRequest, otherwise the loop does not end; that is why the
// callers test OnGuiThread first. There is no time limit.
int CQuavertine4App::PostAndWait(unsigned message, uintptr_t wParam, intptr_t lParam) {
    // One request at a time: the answer slot is shared.
    std::lock_guard<std::mutex> lock(m_crossThreadMutex);
    // Reset before posting: if it were done afterwards, a quick answer could be wiped out and the
    // wait would go on for good.
    m_crossThreadDone = 0;
    GetMainWnd()->PostMessage(message, wParam, lParam);
    while (m_crossThreadDone.load() == 0) {
        // An installed wait function takes the place of the sleep. It gets the polling interval
        // and has to return, so that the flag can be read again.
        if (m_crossThreadWait) {
            m_crossThreadWait(kCrossThreadPoll);
        } else {
            std::this_thread::sleep_for(kCrossThreadPoll);
        }
    }
    return m_crossThreadResult.load();
}

// An empty function brings back the plain sleep.
void CQuavertine4App::SetCrossThreadWait(TCrossThreadWait wait) {
    m_crossThreadWait = std::move(wait);
}

void CQuavertine4App::CompleteCrossThreadRequest(int result) {
    // The result is stored before the flag, because the waiting thread reads it as soon as it sees
    // the flag set.
    m_crossThreadResult = result;
    m_crossThreadDone = 1;
}

// Gives 1 when the MIDI file was saved, else 0. A score already open is written from memory,
// unsaved changes included, and stays open; otherwise the file is opened, saved and closed again.
// The quiet flag covers all of it, so that opening the score does not put it in the recent-file
// list.
int CQuavertine4App::SaveScoreFileAsMidi(const std::string& scorePath, const std::string& midiPath) {
    SetFlags(qvapp::kQuietSave);
    int result = 0;
    bool found = false;
    if (m_scoreTemplate != nullptr) {
        // Document paths are compared in canonical form, so the given path has to be brought into
        // it first.
        const std::string canonical = CDocument::CanonicalPath(scorePath);
        for (const auto& document : m_scoreTemplate->GetDocuments()) {
            auto* score = dynamic_cast<CQuavertine4Doc*>(document.get());
            if (score == nullptr || document->GetPathName() != canonical) continue;
            found = true;
            result = score->SaveByType(midiPath, CQuavertine4Doc::kSaveMidi1, true) ? 1 : 0;
        }
    }
    if (!found) {
        // The cast also turns down a path that opened as something other than a score document;
        // the result then stays 0.
        if (auto* opened = dynamic_cast<CQuavertine4Doc*>(OpenDocumentFile(scorePath))) {
            result = opened->SaveByType(midiPath, CQuavertine4Doc::kSaveMidi1, true) ? 1 : 0;
            opened->OnCloseDocument();
        }
    }
    ClearFlags(qvapp::kQuietSave);
    return result;
}

void CQuavertine4App::AddToRecentFileList(const std::string& path) {
    // The application's own background saves leave the list alone.
    if (!HasFlags(qvapp::kQuietSave)) CWinApp::AddToRecentFileList(path);
}

bool CQuavertine4App::ShellOpen(const std::string& target) {
    // Qt stacks override cursors, so each one set needs its restore; a return added between the
    // two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = m_environment->OpenWithDesktop(target);
    QApplication::restoreOverrideCursor();
    return opened;
}

// The result tells whether the file exists, not whether the desktop managed to open it.
bool CQuavertine4App::OpenProgramFolderFile(unsigned id) {
    std::string path = m_environment->GetProgramFolder();
    // Adds the separator only where it is missing: "/a/b" and "/a/b/" both become "/a/b/".
    if (path.empty() || path.back() != '/') path += '/';
    path += QvLoadString(id);
    std::error_code error;
    // The form with an error code does not throw for a path that cannot be examined; it just
    // counts as no file.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    ShellOpen(path);
    return true;
}

// Language 0 is "en.dic" and 1 is "ger.dic"; any other gives null. A lexicon is made on first use
// and stays owned by the application, so callers must not delete it. Loading is tried again at
// each call until it succeeds, and a dictionary that cannot be read gives a lexicon that is not
// loaded, not null.
CLexicon* CQuavertine4App::GetLexicon(int language) {
    static const char* const kDictionaries[] = {"en.dic", "ger.dic"};
    if (language < 0 || language > 1) return nullptr;
    std::unique_ptr<CLexicon>& lexicon = m_lexicons[language];
    if (lexicon == nullptr) lexicon = std::make_unique<CLexicon>();
    if (!lexicon->IsLoaded()) {
        std::string path = m_environment->GetProgramFolder();
        if (path.empty() || path.back() != '/') path += '/';
        lexicon->LoadDictionary(path + kDictionaries[language]);
    }
    return lexicon.get();
}

void CQuavertine4App::OpenAddressFromString(unsigned id) {
    const std::string address = QvLoadString(id);
    if (!address.empty()) ShellOpen(address);
}

// Driver values 1 to 3 stand for fixed printer names and 4 for the name in the preferences; any
// other value leaves the name empty and gives null. The printers are listed afresh, so one removed
// since the start also gives null instead of a QPrinter under a name the system no longer offers.
// The caller owns the result.
std::unique_ptr<QPrinter> CQuavertine4App::CreatePdfPrinterDC() {
    std::string wanted;
    switch (GetPrefInt(qvapp::kPrefPdfDriver)) {
        case 1:
            wanted = "CutePDF Writer";
            break;
        case 2:
            wanted = "PDF995";
            break;
        case 3:
            wanted = "PDFCreator";
            break;
        case 4:
            wanted = GetPrefString(qvapp::kPrefPdfPrinterName);
            break;
        default:
            break;
    }
    if (wanted.empty()) return nullptr;
    for (const std::string& name : m_environment->GetPrinterNames()) {
        if (name != wanted) continue;
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setPrinterName(QString::fromStdString(name));
        printer->setPageOrientation(m_printerLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        return printer;
    }
    return nullptr;
}

// Appends without clearing, so the caller should start with an empty list.
void CQuavertine4App::ListInstrumentTemplateNames(std::vector<std::string>& list) const {
    const CInstrumentTemplateTable table;
    for (int i = 0; i < table.GetCount(); ++i) list.push_back(table.GetName(i));
}

// Items already in the box stay; the printers are added after them.
void CQuavertine4App::FillPrinterList(QComboBox& list) {
    for (const std::string& name : m_environment->GetPrinterNames()) list.addItem(QString::fromStdString(name));
}

// Success is read from the number of open documents. With 2 open before and 3 after, the result is
// true and the next recovery is posted; with 2 still open it is false, and the chain of recoveries
// ends here.
bool CQuavertine4App::OpenRecoveredFile(const std::string& path) {
    m_recoveryPath = path;
    // The score document opens the file itself, marked retrieved and modified, and takes the name
    // of the document the file was kept for; the file never enters the recent-file list.
    SetFlags(qvapp::kReopenRecovered);
    const size_t before = GetOpenDocuments().size();
    // The base version is called on purpose of the path alone: this class's own would first check
    // for the switches and ask about a modified document.
    CWinApp::OpenDocumentFile(path);
    ClearFlags(qvapp::kReopenRecovered);
    if (GetOpenDocuments().size() <= before) return false;
    // The next recovery file is offered once this document is shown.
    PostRecoverAutosave();
    return true;
}

// Posts the same message as InitInstance does for the first recovery file, and does nothing once
// the main window is gone.
void CQuavertine4App::PostRecoverAutosave() {
    if (GetMainWnd() != nullptr) GetMainWnd()->PostMessage(qvapp::kMsgRecoverAutosave);
}

std::string CQuavertine4App::GetProductName() const {
    // This string is also the main frame's title, so changing it alters both.
    return QvLoadString(qvapp::kIdsAppTitle);
}

// The importer lives for this call only and its notes are not fetched: m_importNotes stays as the
// last MusicXML import left it.
bool CQuavertine4App::ImportNiff(CScore& score, CUndoTransaction& transaction, const std::string& source) {
    CInterchangeImporters importers;
    return importers.ImportNiff(score, transaction, source);
}

bool CQuavertine4App::ImportMusicXml(CScore& score, CUndoTransaction& transaction, const std::string& path,
                                     IProgressJob* job) {
    CInterchangeImporters importers;
    const bool imported = importers.ImportMusicXml(score, transaction, path, job);
    // Taken before the importer goes out of scope, and after a failed import too, so that the
    // notes belong to the latest attempt.
    m_importNotes = importers.TakeImportNotes();
    return imported;
}
