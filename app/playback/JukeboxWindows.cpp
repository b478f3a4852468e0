/*
 * Connects the jukebox to the program and gives it two windows: a modal dialog that edits the
 * playlist and pause, and a small floating window shown while the list plays. OK in the dialog
 * opens the floating window, which queues the start of the host. The host opens files, passes
 * playback events to the jukebox and sends its news back to the floating window. Host, floating
 * window and dialog listener are single objects held in function statics, and much of the work is
 * queued so that it runs after the call that caused it.
 */
#include "app/playback/JukeboxWindows.h"

// The document's header comes before Qt's widgets, whose "slots" keyword the score uses as a name.
#include "app/Quavertine4Doc.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "app/frames/MainFrame.h"
#include "app/playback/DragAnywhere.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "midi/model/Midi.h"
#include "midi/playback/MidiPlayback.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/PostedCalls.h"

namespace {

constexpr int kCmdJukebox = 22445;

// A playlist file opened as a document of its own, without windows.
class CJukeboxDocument final : public IJukeboxDocument {
public:
    explicit CJukeboxDocument(std::unique_ptr<CQuavertine4Doc> document) : m_document(std::move(document)) {}
    // The document is closed here and then freed by its unique_ptr, so dropping the wrapper is all
    // a holder has to do.
    ~CJukeboxDocument() override { m_document->OnCloseDocument(); }
    void Play() override {
        if (CMidi* midi = m_document->GetMidi()) {
            midi->Play();
            KeepPlaybackPolled();
        }
    }
    void Stop() override { m_document->OnPlaybackStop(); }

private:
    std::unique_ptr<CQuavertine4Doc> m_document;
};

// The program side of the jukebox: opens the files quietly, hears the playback object's starts and
// stops (handled after the call that reported them), runs the pause timer and tells the floating
// window.
class CJukeboxHost final : public IJukeboxHost, public IPlaybackListener {
public:
    CJukeboxHost() : m_jukebox(*this) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { m_jukebox.OnPauseElapsed(); });
    }
    ~CJukeboxHost() override {
        if (CMidiPlayback* playback = GetMidiPlayback(false)) playback->RemoveListener(this);
    }
    CJukebox& Jukebox() { return m_jukebox; }
    void Start() {
        if (CMidiPlayback* playback = GetMidiPlayback(true)) {
            // Removed before it is added, so that a second Start does not leave the host
            // registered twice.
            playback->RemoveListener(this);
            playback->AddListener(this);
        }
        m_jukebox.Start();
    }
    void Stop() {
        // The host stops listening first, so a playback stop caused by the next call is not
        // reported back to the jukebox as the end of an entry.
        if (CMidiPlayback* playback = GetMidiPlayback(false)) playback->RemoveListener(this);
        m_jukebox.Stop();
    }

    // Swaps the message box sink for one that gives the default answers, and puts the previous one
    // back right after loading, before either return. A file that loads but has no MIDI object
    // counts as failed. On failure the document is closed here and null is returned; on success
    // the wrapper takes over both ownership and closing.
    std::unique_ptr<IJukeboxDocument> Open(const std::string& path) override {
        // Quiet loading: a file that cannot be opened says nothing here; the jukebox reports it.
        const QvMessageBoxSink previous =
            QvSetMessageBoxSink([](unsigned, const std::string&, unsigned flags) { return QvDefaultMessageBoxAnswer(flags); });
        auto document = std::make_unique<CQuavertine4Doc>();
        const bool opened = document->OnOpenDocument(path) && document->GetMidi() != nullptr;
        QvSetMessageBoxSink(previous);
        if (!opened) {
            document->OnCloseDocument();
            return nullptr;
        }
        return std::make_unique<CJukeboxDocument>(std::move(document));
    }
    void StartPauseTimer(int milliseconds) override { m_timer.start(milliseconds); }
    void KillPauseTimer() override { m_timer.stop(); }
    bool IsPlaybackPlaying() const override {
        const CMidiPlayback* playback = GetMidiPlayback(false);
        return playback != nullptr && playback->IsPlaying();
    }
    void Tell(int news) override {
        // Only the number is captured. The window is looked up when the call runs, so news for a
        // window closed in the meantime is dropped.
        m_calls.Post([news]() {
            if (CJukeboxFloating* floating = CJukeboxFloating::Get(false)) floating->OnNews(news);
        });
    }
    void ReportSkipped(const std::string& path) override {
        // Shown at once, unlike the queued news of Tell.
        if (CJukeboxFloating* floating = CJukeboxFloating::Get(false)) floating->OnSkipped(path);
    }

    void OnPlaybackStarted(bool playing) override {
        m_calls.Post([this, playing]() { m_jukebox.OnPlaybackStarted(playing); });
    }
    void OnPlaybackStopped() override {
        m_calls.Post([this]() { m_jukebox.OnPlaybackStopped(); });
    }

private:
    // Members are destroyed in reverse order: the jukebox goes first, while the timer and the
    // posted calls that it reaches through this host still exist. Keep m_jukebox last.
    QTimer m_timer;
    CPostedCalls m_calls;
    CJukebox m_jukebox;
};

std::unique_ptr<CJukeboxHost>& Host() {
    static std::unique_ptr<CJukeboxHost> host;
    return host;
}

CJukeboxHost* GetHost(bool create) {
    if (!Host() && create) Host() = std::make_unique<CJukeboxHost>();
    return Host().get();
}

// Returns a reference to the pointer, so that the window's constructor and destructor can set and
// clear it. It does not own the window.
CJukeboxFloating*& Floating() {
    static CJukeboxFloating* floating = nullptr;
    return floating;
}

// Tells the Jukebox dialog of the playback object's starts and stops while it runs.
class CDialogListener final : public IPlaybackListener {
public:
    explicit CDialogListener(CJukeboxDialog& dialog) : m_dialog(dialog) {}
    void OnPlaybackStarted(bool) override { m_dialog.OnPlaybackChanged(); }
    void OnPlaybackStopped() override { m_dialog.OnPlaybackChanged(); }

private:
    CJukeboxDialog& m_dialog;
};

// There is room for one listener, so one Jukebox dialog at a time is assumed.
std::unique_ptr<CDialogListener>& DialogListener() {
    static std::unique_ptr<CDialogListener> listener;
    return listener;
}

}  // namespace

CJukebox* GetJukebox(bool create) {
    CJukeboxHost* host = GetHost(create);
    return host != nullptr ? &host->Jukebox() : nullptr;
}

// Asks Host() directly, so the question does not create a host.
bool IsJukeboxRunning() { return Host() && Host()->Jukebox().IsRunning(); }

// The window goes before the host whose state it shows. Its destructor clears Floating(), which is
// why the pointer is first copied to a local.
void DeleteJukebox() {
    if (CJukeboxFloating* floating = Floating()) {
        floating->DestroyWindow();
        delete floating;
    }
    if (Host()) Host()->Stop();
    Host().reset();
}

// An existing floating window is brought to the front instead of opening the dialog again.
// Otherwise the floating window is created only after DoModal has returned IDOK, when OnOK has
// already stored the pause.
void RunJukeboxCommand() {
    if (CJukeboxFloating* floating = CJukeboxFloating::Get(false)) {
        if (QDialog* window = floating->GetWindow()) {
            window->show();
            window->raise();
            window->activateWindow();
        }
        return;
    }
    CJukeboxDialog dialog;
    if (dialog.DoModal() == IDOK) CJukeboxFloating::Get(true);
}

CJukeboxDialog::CJukeboxDialog() : CDialog("Jukebox", 250, 170) {
    const CJukebox* jukebox = GetJukebox(true);
    m_pause = jukebox != nullptr ? jukebox->GetPause() : CJukebox::kDefaultPause;
}

// The listener holds a reference to this dialog, so it is taken off the playback object before it
// is freed.
CJukeboxDialog::~CJukeboxDialog() {
    if (CMidiPlayback* playback = GetMidiPlayback(false); playback != nullptr && DialogListener()) {
        playback->RemoveListener(DialogListener().get());
    }
    DialogListener().reset();
}

void CJukeboxDialog::OnCreateControls() {
    AddStatic(0xFFFF, "Playlist", {7, 5, 60, 9});
    m_list = new QListWidget;
    AddControl(kList, m_list, {7, 16, 170, 110});
    AddButton(kAddFile, "Add a file", {184, 16, 60, 14});
    AddButton(kRemove, "Remove", {184, 34, 60, 14});
    AddButton(kMoveUp, "Move up", {184, 58, 60, 14});
    AddButton(kMoveDown, "Move down", {184, 76, 60, 14});
    AddStatic(0xFFFF, "Pause between files", {7, 132, 80, 9});
    AddStatic(0xFFFF, "0", {88, 132, 6, 9});
    m_slider = new QSlider(Qt::Horizontal);
    // The range follows kMaxPause, but the captions at both ends are fixed text and must be kept
    // in step with it.
    m_slider->setRange(0, CJukebox::kMaxPause);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    m_slider->setPageStep(1);
    AddControl(kPause, m_slider, {96, 130, 60, 14});
    AddStatic(0xFFFF, "5", {158, 132, 6, 9});
    AddStatic(0xFFFF, "seconds", {166, 132, 30, 9});
    AddButton(kPlayList, "Play this list", {7, 150, 70, 14}, true);
    AddButton(kCloseJukebox, "Close Jukebox", {174, 150, 70, 14});
}

bool CJukeboxDialog::OnInitDialog() {
    if (CMidiPlayback* playback = GetMidiPlayback(false)) {
        DialogListener() = std::make_unique<CDialogListener>(*this);
        playback->AddListener(DialogListener().get());
    }
    FillList(-1);
    m_slider->setValue(m_pause);
    OnPlaybackChanged();
    return true;
}

void CJukeboxDialog::OnPlaybackChanged() {
    const CMidiPlayback* playback = GetMidiPlayback(false);
    // Without a playback object nothing can be playing, so the button is enabled.
    EnableDlgItem(kPlayList, playback == nullptr || !playback->IsPlaying());
}

// Rebuilds the list with one row for each playlist entry in the same order, so a row number is
// also an index into the playlist. A selected value outside the rows, such as -1, leaves nothing
// selected.
void CJukeboxDialog::FillList(int selected) {
    if (m_list == nullptr) return;
    m_list->clear();
    const CJukebox* jukebox = GetJukebox(false);
    if (jukebox == nullptr) return;
    for (const std::string& entry : jukebox->Playlist()) {
        m_list->addItem(QString::fromStdString(CJukebox::EntryFileName(entry)));
    }
    if (selected >= 0 && selected < m_list->count()) m_list->setCurrentRow(selected);
}

int CJukeboxDialog::Selected() const {
    // A list widget can have a current row with nothing selected, so the selection is tested
    // before the row is used.
    if (m_list == nullptr || m_list->selectedItems().isEmpty()) return -1;
    return m_list->currentRow();
}

void CJukeboxDialog::OnControlCommand(int id) {
    CJukebox* jukebox = GetJukebox(true);
    // This is the jukebox's own playlist, not a copy: additions, removals and moves take effect at
    // once and Cancel does not undo them. Only the pause waits for OK.
    std::vector<std::string>& list = jukebox->Playlist();
    const int selected = Selected();
    switch (id) {
    case kAddFile: {
        TFileDialogRequest request;
        request.multiple = true;
        request.defaultExtension = "enf";
        request.filters = {{"Quavertine Files", "*.enf"}, {"MIDI Files", "*.rmi;*.mid"}, {"NIFFs", "*.nif"},
                           {"Music XML", "*.xml"}, {"All files (*.*)", "*.*"}};
        request.filterIndex = 1;
        if (!RunFileDialog(request)) return;
        for (const std::string& path : request.chosen) list.push_back(path);
        // New paths go to the end, so the index selected before still means the same entry.
        FillList(selected);
        return;
    }
    case kRemove:
        if (selected < 0 || selected >= int(list.size())) return;
        // The first entry of the same path goes, whichever of them was selected.
        list.erase(std::find(list.begin(), list.end(), list[size_t(selected)]));
        FillList(-1);
        return;
    case kMoveUp:
        // Below 1 covers both no selection (-1) and the first row, which cannot go higher.
        if (selected < 1 || selected >= int(list.size())) return;
        std::swap(list[size_t(selected) - 1], list[size_t(selected)]);
        FillList(selected - 1);
        return;
    case kMoveDown:
        // With three entries, row 2 gives 3 >= 3 and stays where it is.
        if (selected < 0 || selected + 1 >= int(list.size())) return;
        std::swap(list[size_t(selected)], list[size_t(selected) + 1]);
        FillList(selected + 1);
        return;
    default: CDialog::OnControlCommand(id);
    }
}

// Keeps the slider's value while the control can still be read, then drops both pointers.
// FillList, Selected and OnOK test them for null.
void CJukeboxDialog::OnDestroy() {
    if (m_slider != nullptr) m_pause = std::clamp(m_slider->value(), 0, CJukebox::kMaxPause);
    m_list = nullptr;
    m_slider = nullptr;
}

void CJukeboxDialog::OnOK() {
    if (m_slider != nullptr) m_pause = std::clamp(m_slider->value(), 0, CJukebox::kMaxPause);
    GetJukebox(true)->SetPause(m_pause);
    EndDialog(IDOK);
}

void CJukeboxDialog::OnCancel() { EndDialog(IDCANCEL); }

// The constructor itself fills Floating(). If Create fails, the delete clears it again through the
// destructor, so a later call can try afresh.
CJukeboxFloating* CJukeboxFloating::Get(bool create) {
    if (Floating() == nullptr && create) {
        auto* floating = new CJukeboxFloating;
        if (!floating->Create(true)) {
            delete floating;
            return nullptr;
        }
    }
    return Floating();
}

CJukeboxFloating::CJukeboxFloating() : CDialog("Jukebox", 170, 62) { Floating() = this; }

CJukeboxFloating::~CJukeboxFloating() {
    // StopPlaying clears the pointer before the object is deleted, and a new window may have
    // registered since. The test keeps the old one from wiping out the new one.
    if (Floating() == this) Floating() = nullptr;
}

void CJukeboxFloating::OnCreateControls() {
    AddStatic(0xFFFF, "Now playing", {6, 5, 50, 9});
    AddStatic(kNowPlaying, m_nowPlaying, {58, 5, 106, 9});
    AddStatic(0xFFFF, "Next up", {6, 17, 50, 9});
    AddStatic(kNext, m_next, {58, 17, 106, 9});
    AddStatic(kLoading, "Loading. Please wait...", {6, 30, 158, 9});
    AddButton(kStopPlaying, "Stop Playing", {58, 43, 60, 14});
}

bool CJukeboxFloating::OnInitDialog() {
    if (QDialog* window = GetWindow()) {
        // No caption: the window is dragged by any free spot.
        window->setWindowFlags(window->windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
        // With edges left at 0, a drag only moves the window and never changes its height.
        CDragAnywhere::Install(window);
    }
    if (QWidget* loading = GetDlgItem(kLoading)) loading->setVisible(false);
    // A jukebox that is already running is not started again; the window just shows its news.
    if (!IsJukeboxRunning()) {
        // Started once the window is up, so that its news find it.
        QMetaObject::invokeMethod(
            qApp,
            []() {
                if (CJukeboxHost* host = GetHost(true)) host->Start();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void CJukeboxFloating::OnNews(int news) {
    QWidget* loading = GetDlgItem(kLoading);
    switch (news) {
    case CJukebox::kNewsEntry: ShowEntries(); break;
    case CJukebox::kNewsLoading:
        SetDlgItemText(kLoading, "Loading. Please wait...");
        if (loading != nullptr) loading->setVisible(true);
        break;
    case CJukebox::kNewsLoaded:
        // The line is shared with OnSkipped. It is hidden only while it still holds the loading
        // text, so a notice about a skipped file stays readable. The text must match the one set
        // above exactly.
        if (loading != nullptr && GetDlgItemText(kLoading) == "Loading. Please wait...") loading->setVisible(false);
        // The file loaded in advance is the one that plays next.
        if (const CJukebox* jukebox = GetJukebox(false); jukebox != nullptr && jukebox->HasCurrent()) ShowEntries();
        break;
    default: break;
    }
}

void CJukeboxFloating::ShowEntries() {
    const CJukebox* jukebox = GetJukebox(false);
    const auto name = [&](int i) {
        const std::string file = jukebox != nullptr ? jukebox->GetEntryFileName(i) : std::string();
        // An empty name, from a missing jukebox or an index without an entry, shows as dashes.
        return file.empty() ? std::string("----") : file;
    };
    m_nowPlaying = name(jukebox != nullptr ? jukebox->GetNowPlaying() : 0);
    // Past the entries that were skipped.
    m_next = name(jukebox != nullptr ? jukebox->GetNextIndex() : 1);
    SetDlgItemText(kNowPlaying, m_nowPlaying);
    SetDlgItemText(kNext, m_next);
}

void CJukeboxFloating::OnSkipped(const std::string& path) {
    // Said in the window, not in a message box that would hold the list up.
    SetDlgItemText(kLoading, "Cannot open " + CJukebox::EntryFileName(path) + ": skipped.");
    if (QWidget* loading = GetDlgItem(kLoading)) loading->setVisible(true);
}

// Stops the jukebox, then hides the window at once but deletes it from a queued call, because this
// runs inside the handler of one of its own controls. Floating() is cleared first, so Get and
// DeleteJukebox no longer find the window and the queued call alone is left to delete it.
void CJukeboxFloating::StopPlaying() {
    if (CJukeboxHost* host = GetHost(false)) host->Stop();
    if (Floating() == this) Floating() = nullptr;
    ShowWindow(false);
    QMetaObject::invokeMethod(
        qApp,
        [this]() {
            DestroyWindow();
            delete this;
            // The object is gone by now, so this line may use only globals and constants, no
            // members.
            if (g_pApp != nullptr && g_pApp->GetMainFrame() != nullptr) g_pApp->GetMainFrame()->OnCmdMsg(kCmdJukebox, nullptr);
        },
        Qt::QueuedConnection);
}

void CJukeboxFloating::OnControlCommand(int id) {
    if (id == kStopPlaying) {
        StopPlaying();
        return;
    }
    CDialog::OnControlCommand(id);
}

// Cancelling the window does the same as its button: the jukebox must not play on without it.
void CJukeboxFloating::OnCancel() { StopPlaying(); }
