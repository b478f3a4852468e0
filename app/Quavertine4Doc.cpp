#include "app/Quavertine4Doc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "score/settings/DocumentPreferences.h"
#include "app/PreferenceEnvironment.h"
#include "app/document/ReadyGuard.h"
#include "app/frames/ChildFrame.h"
#include "app/midiviews/MidiScrView.h"
#include "app/palettes/PaletteManager.h"
#include "app/playback/MidiConsole.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/PropertiesManager.h"
#include "app/document/DocumentMidiHost.h"
#include "edit/PropertySet.h"
#include "layout/PageLayoutServices.h"
#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackConsole.h"
#include "midi/views/MidiView.h"
#include "platform/core/EnfReader.h"
#include "platform/core/Assert.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/StringTable.h"
#include "platform/qt/Frames.h"
#include "platform/qt/View.h"
#include "recognition/driver/RecogJob.h"
#include "score/containers/PageImageList.h"
#include "score/containers/Score.h"

namespace {
constexpr unsigned kIdsUntitled = 24613;  // "Untitled"
constexpr int32_t kDocPrefRehearsalMarks = 8224;  // int: 0 numbers, 1 letters

bool IsMidiView(CView* view) {
    if (dynamic_cast<CMidiView*>(view) != nullptr) return true;
    const auto* window = dynamic_cast<CMidiScrView*>(view);
    return window != nullptr && window->GetLogic() != nullptr;
}

// The open outputs sound through the built-in synthesizer: the first open one is the synthesizer
// itself (device 0, listed when it can sound) or the MIDI Mapper, which maps to it.
bool PlaysThroughBuiltInSynthesizer() {
    if (NativeMidiOutGetNumDevs() == 0) return false;
    const CMidiPortManager* ports = GetMidiPortManager();
    if (ports == nullptr) return true;
    const int32_t first = ports->GetFirstOutputDevice();
    return first == 0 || first == 1;
}
}  // namespace

CQuavertine4Doc::CQuavertine4Doc()
    : m_layout(std::make_unique<CPageLayoutServices>()),
      m_transaction(std::make_unique<CUndoTransaction>(this, &m_history, &m_idCounter)) {
    m_history.SetDocument(this);
    m_autosave.SetDocument(this);
    DefineDocumentPreferences(*this, GetPreferenceEnvironment().fontFamilies);
    DefineDocumentInternalSettings(*this);
    OnCommand(qvcmd::kFileSave, [this]() { OnFileSave(); });
    OnCommand(qvcmd::kFileSaveAs, [this]() { OnFileSaveAs(); });
    OnUpdateCommand(qvcmd::kFileSave, [](CCmdUI& ui) { ui.Enable(true); });
    OnUpdateCommand(qvcmd::kFileSaveAs, [](CCmdUI& ui) { ui.Enable(true); });
    RegisterPlaybackCommands();
    RegisterMidiViewCommands();
}

CQuavertine4Doc::~CQuavertine4Doc() {
    g_PaletteManager.DetachPaletteState(&m_paletteState);
    // The autosave's writing thread posts nothing more to a document that is going.
    m_autosave.SetDocument(nullptr);
    CMidiConsole::DocumentClosing(*this);
    // The score lets go of its MIDI partner before either goes.
    if (m_score) m_score->AttachMidi(nullptr, false);
    // The MIDI model goes while its host, and the transaction the host names, are still there.
    m_midi.reset();
    m_midiHost.reset();
}

bool CQuavertine4Doc::HasScore() const {
    return m_score != nullptr && m_score->GetDocument() == static_cast<const IPropertiesOwner*>(this);
}

bool CQuavertine4Doc::HasMidi() const {
    return m_midi != nullptr;
}

void CQuavertine4Doc::NotifyMidiViews(CView* sender, int32_t kind, void* data) {
    // A view may close while it takes the update: each is looked up again before it is told.
    const std::vector<CView*> views = GetViews();
    for (CView* view : views) {
        if (view == sender || !IsMidiView(view)) continue;
        const std::vector<CView*>& open = GetViews();
        if (std::find(open.begin(), open.end(), view) != open.end()) view->OnUpdate(sender, kind, data);
    }
    if (m_midi) playback_console::Notify(m_midi.get(), kind);
}

void CQuavertine4Doc::RefreshInstruments() {
    if (m_midiHost) m_midiHost->GetInstrumentList()->MarkAllChanged();
    if (m_midi) m_midi->SetNativeSound(PlaysThroughBuiltInSynthesizer());
}

void CQuavertine4Doc::OnUndoableEdit() {
    // An undo or redo changes the document as much as the edit did; the history knows whether it
    // comes back to the saved place.
    m_inUndoableEdit = true;
    SetModifiedFlag(true);
    m_inUndoableEdit = false;
    if (m_score) m_autosave.OnEdit();
}

void CQuavertine4Doc::OnAutosaveTimer(int id) {
    // A document without a score has nothing to keep; an edit under way (a note held in a piano
    // roll's drag) is kept at a later tick, once its step is closed.
    if (id == 1 && m_score && !(m_transaction && m_transaction->IsOpen())) m_autosave.OnTimer();
}

void CQuavertine4Doc::ResetPreferencesForNewScore(const IPropertiesOwner* program) {
    ResetAllToDefaults();
    if (program != nullptr && program->GetPreferences() != nullptr)
        CopyPreferenceValues(*program->GetPreferences(), *GetPreferences());
}

int CQuavertine4Doc::EditPreferences(CCmdTarget* ownerWindow) {
    CEnfWriter before;
    GetPreferences()->WriteToStream(before);
    TPropertiesRefresh refresh;
    refresh.document = [this]() { RefreshAfterPreferences(); };
    refresh.application = []() {
        if (auto* app = dynamic_cast<CQuavertine4App*>(CWinApp::Get())) app->RefreshAfterPreferences();
    };
    const int result = ShowPreferencesDialog(*this, ownerWindow, true, -1, std::move(refresh));
    // The preferences are saved with the score: a changed value must not be lost on closing.
    CEnfWriter after;
    GetPreferences()->WriteToStream(after);
    if (after.GetBuffer() != before.GetBuffer()) SetModifiedFlag(true);
    return result;
}

void CQuavertine4Doc::RefreshAfterPreferences() {
    if (HasScore()) {
        m_score->UpdateMeasureNumbers();
        m_score->SyncMultiRestsToMidi();
        m_score->ComputeVoiceTimes();
        m_score->RefreshAllMeasures();
        m_score->UpdatePartLayout(nullptr);
    }
    if (m_midi) m_midi->ApplyStylePreferences(*this);
    ApplyRehearsalMarkStyle();
    UpdateAllViews(nullptr, 0, nullptr);
}

void CQuavertine4Doc::AttachPalettes() {
    if (!m_paletteStateRead && m_score) {
        m_paletteState.FromBytes(m_score->GetPaletteBytes());
        m_paletteStateRead = true;
    }
    g_PaletteManager.AttachPaletteState(&m_paletteState);
}

void CQuavertine4Doc::ApplyRehearsalMarkStyle() {
    g_PaletteManager.SetRehearsalLetters(GetPrefInt(kDocPrefRehearsalMarks) == 1);
    g_PaletteManager.UpdateRehearsalMarkButtons();
    g_PaletteManager.RefreshToolCursor(false, false, false);
}

void CQuavertine4Doc::SetScore(std::unique_ptr<CScore> score) {
    m_paletteStateRead = false;
    // The history's operations address the old score; none of them may reach the new one.
    m_history.Clear();
    if (m_score) m_score->AttachMidi(nullptr, false);
    m_score = std::move(score);
    m_fileCache.MarkAll();
    if (!m_score) return;
    m_score->AttachDocument(this, &m_idCounter);
    m_score->AttachHost(this);
    m_score->AttachLayout(m_layout.get());
    m_score->UpdatePartLayout(nullptr);
}

void CQuavertine4Doc::AttachMidiModel() {
    if (!m_score) return;
    m_score->AttachMidi(nullptr, false);
    // The model is hosted by the document: the staves' voices get their instruments from its list.
    MakeMidiModel();
    m_score->AttachMidi(m_midi.get(), true);
    m_midi->ApplyStylePreferences(*this);
}

bool CQuavertine4Doc::SaveEnfCopy(const std::string& path) {
    // The document's own path and modified flag are not touched.
    if (!m_score) return false;
    g_PaletteManager.SaveCurrentPaletteState();
    // A record never stored keeps the bytes the file brought.
    if (m_paletteState.valid) {
        std::vector<uint8_t> bytes = m_paletteState.ToBytes();
        if (bytes != m_score->GetPaletteBytes()) {
            m_score->SetPaletteBytes(std::move(bytes));
            m_fileCache.MarkAll();
        }
    }
    CEnfWriter writer(path);
    m_score->Save(writer, false);
    m_saveFailure = writer.GetFailure();
    return writer.SaveToFile();
}

bool CQuavertine4Doc::WriteScoreFile(const std::string& path) {
    if (!SaveEnfCopy(path)) return false;
    m_autosave.OnDocumentSaved();
    return true;
}

std::unique_ptr<IAutosaveSnapshot> CQuavertine4Doc::TakeSnapshot(const std::string& path) {
    if (!m_score) return nullptr;
    std::unique_ptr<CEnfSnapshot> snapshot = m_autosave.NewEnfSnapshot(path);
    TPieceTable pieces;
    const bool taken = m_fileCache.Take(*m_score, pieces);
    // The pieces are written now: nothing is left to prime.
    m_primeWhenIdle = false;
    if (!taken) snapshot->MarkFailed();
#if QV_ASSERTS_ACTIVE
    // Checked builds hold every snapshot against a whole write: an atom that changed a piece it did
    // not mark stops the program here.
    std::string reason;
    if (taken && !SameAsWholeWrite(*m_score, pieces, &reason)) {
        std::fprintf(stderr, "autosave snapshot: %s\n", reason.c_str());
        std::abort();
    }
#endif
    snapshot->SetPieces(std::move(pieces));
    return snapshot;
}

void CQuavertine4Doc::PrimeFileCacheWhenIdle() {
    m_primeWhenIdle = true;
    AskIdleTime();
}

void CQuavertine4Doc::OnIdle() {
    if (std::exchange(m_primeWhenIdle, false)) PrimeFileCache();
}

void CQuavertine4Doc::PrimeFileCache() {
    if (!m_score || !CAutosave::IsOn()) return;
    TPieceTable pieces;
    // A refused item leaves the cache marked whole: the first autosave writes it again.
    (void)m_fileCache.Take(*m_score, pieces);
}

void CQuavertine4Doc::PostStoreResult() {
    m_postedCalls.Post([this] { m_autosave.TakeResult(); });
}

bool CQuavertine4Doc::OpenRecoveredFile(const std::string& path) {
    CEnfReader reader(path);
    if (!reader.LoadFile()) return false;
    auto score = std::make_unique<CScore>();
    score->AttachDocument(this, &m_idCounter);
    score->AttachHost(this);
    if (!score->LoadFromStream(reader)) return false;
    SetScore(std::move(score));
    PrimeFileCacheWhenIdle();
    // The file stays until this document's own copy or a save holds its work.
    m_autosave.KeepRecoveredFile(path);
    m_retrieved = true;
    m_retrievedUnsaved = true;
    TakeRecoveredName(path);
    SetModifiedFlag(true);
    return true;
}

void CQuavertine4Doc::TakeRecoveredName(const std::string& recoveryPath) {
    TRecoveryOrigin origin;
    if (!ReadRecoveryOrigin(recoveryPath, origin)) origin = {};
    if (!origin.path.empty()) {
        CDocument::SetPathName(origin.path, false);
        m_fileType = SaveTypeOfName(origin.path);
        return;
    }
    ClearPathName();
    m_fileType = kSaveEnf;
    SetTitle(origin.title.empty() ? QvLoadString(kIdsUntitled) : origin.title);
}

void CQuavertine4Doc::SetPathName(const std::string& path, bool addToRecentFiles) {
    if (std::exchange(m_recoveredPathPending, false)) {
        TakeRecoveredName(path);
        return;
    }
    CDocument::SetPathName(path, addToRecentFiles);
}

bool CQuavertine4Doc::InitFromDocument(const CQuavertine4Doc& source, const CPart* part) {
    CReadyGuard ready(*this);
    if (source.m_score == nullptr) return false;
    SetScore(source.m_score->Clone(this, &m_idCounter, part));
    // The document preferences go over as the score file keeps them.
    CEnfWriter writer;
    source.WriteToStream(writer);
    CEnfReader reader;
    reader.InitFromWriter(writer);
    ReadFromStream(reader);
    AttachMidiModel();
    PrimeFileCacheWhenIdle();
    return CDocument::OnNewDocument();
}

void CQuavertine4Doc::SetFrameTitleSuffix(CView* view, const std::string& text) {
    if (view == nullptr) return;
    if (auto* frame = dynamic_cast<CChildFrame*>(view->GetParentFrame()))
        frame->SetTitleSuffix(text.empty() ? std::string() : " : " + text);
}
