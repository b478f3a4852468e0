// New score documents: the branches File/New and the commands that ask for a special document take.
#include "app/Quavertine4Doc.h"
#include "app/jobs/ProgressJob.h"
#include "app/document/DocumentMidiHost.h"
#include "app/document/ReadyGuard.h"
#include "app/document/ScoreStructure.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/palettes/PaletteManager.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/AutoDrumStyle.h"
#include "dialogs/NewEmfDlg.h"
#include "layout/PageLayoutServices.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiView.h"
#include "midi/convert/MidiToScore.h"
#include "midi/playback/PlaybackConsole.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "score/containers/Part.h"
#include "score/containers/SystemManager.h"
#include "score/containers/Score.h"
#include "score/tables/ETextStyleMgr.h"

#include <cstdint>
#include <string>

#include <QApplication>

namespace {

// The program's counts of recognised documents and of converted MIDI files (the About box shows
// the first).
constexpr int32_t kSettingRecognitions = 144;
constexpr int32_t kSettingMidiConversions = 145;

void CountInternal(int32_t id) {
    if (g_pApp != nullptr) g_pApp->SetInternalInt(id, g_pApp->GetInternalInt(id) + 1);
}

// A new score from a template starts with no edit mode and with automatic beaming and spacing on.
void StartNewScoreModes() {
    g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, CPaletteManager::EditAutoBeaming);
    g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, CPaletteManager::EditAutoSpacing);
}

// A MIDI model of its own for a conversion, its host destroyed after it.
struct TScratchMidi {
    TScratchMidi(CObjectIdCounter& ids, CUndoTransaction& transaction)
        : host(ids, transaction, [this]() { return &midi; }, []() -> const CScore* { return nullptr; }) {
        midi.AttachDocument(&host);
    }
    CDocumentMidiHost host;
    CMidi midi;
};

// The source written as a file and read back into the scratch model; false when either fails.
bool CopyMidiThroughFile(CMidi& source, CMidi& copy) {
    CMidiFileWriter writer(source);
    if (!writer.Build(false)) return false;
    CMidiFileReader reader(writer.GetSize(), writer.GetData());
    return reader.ReadBuffer(copy);
}

// The wait cursor while it lives and is not hidden: a message box in between shows the arrow.
class CWaitCursor {
public:
    CWaitCursor() { Show(); }
    ~CWaitCursor() { Hide(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Show() {
        if (m_on || QApplication::instance() == nullptr) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_on = true;
    }
    void Hide() {
        if (!m_on) return;
        QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = false;
};

}  // namespace

bool CQuavertine4Doc::OnNewDocument() {
    CReadyGuard ready(*this);
    if (!CDocument::OnNewDocument()) return false;
    const uint32_t flags = g_pApp != nullptr ? g_pApp->GetFlags() : 0;
    auto clear = [](uint32_t bits) {
        if (g_pApp != nullptr) g_pApp->ClearFlags(bits);
    };
    bool made = false;
    if ((flags & qvapp::kRecognizeNext) != 0) {
        clear(qvapp::kRecognizeNext);
        made = RecognizePages(g_pApp != nullptr ? g_pApp->TakePendingImages() : std::vector<std::string>{});
        m_recognizedUnsaved = made;
        if (made) CountInternal(kSettingRecognitions);
        // A recognised score is not beamed or spaced automatically.
        g_PaletteManager.SetEditModeBits(CPaletteManager::EditAutoBeaming, 0);
        g_PaletteManager.SetEditModeBits(CPaletteManager::EditAutoSpacing, 0);
    } else if ((flags & qvapp::kStructureNext) != 0) {
        clear(qvapp::kStructureNext);
        made = NewScoreFromStructure();
    } else if ((flags & qvapp::kMidiToScoreNext) != 0) {
        clear(qvapp::kMidiToScoreNext);
        CMidi* source = g_pApp != nullptr ? g_pApp->TakePendingMidi() : nullptr;
        made = ConvertMidiIntoNewScore(source, g_pApp != nullptr ? g_pApp->TakePendingMidiOptions() : nullptr);
        if (made) CountInternal(kSettingMidiConversions);
    } else if ((flags & qvapp::kReopenRecovered) != 0) {
        made = ReopenRecoveredFile();
    } else if ((flags & qvapp::kNewMidi) != 0) {
        made = NewMidiDocument((flags & qvapp::kNewMidiArmed) != 0);
    } else if ((flags & qvapp::kPartCopyNext) != 0) {
        clear(qvapp::kPartCopyNext);
        const auto [source, part] = g_pApp->TakePendingPartCopy();
        made = source != nullptr && part != nullptr && InitFromDocument(*source, part);
    } else if ((flags & qvapp::kDrumScoreNext) != 0) {
        clear(qvapp::kDrumScoreNext);
        NewScoreFromTemplate("IDR_ST_SYSTEM_DRUM");
        made = true;
    } else if ((flags & qvapp::kDrumMidiNext) != 0) {
        made = NewDrumTrackMidiDocument();
        clear(qvapp::kDrumScoreNext);
    } else {
        made = NewScoreFromDialog();
    }
    if (!made) return false;
    if (HasScore() && !HasMidi()) AttachMidiModel();
    // A recognized score is work not yet on disk: closing it asks to save.
    if (m_recognizedUnsaved) SetModifiedFlag(true);
    return true;
}

void CQuavertine4Doc::MakeMidiModel() {
    m_midi.reset();
    m_midiHost = std::make_unique<CDocumentMidiHost>(
        m_idCounter, *m_transaction, [this]() { return m_midi.get(); }, [this]() -> const CScore* { return m_score.get(); });
    m_midiHost->SetDocument(this);
    m_midi = std::make_unique<CMidi>();
    m_midi->AttachDocument(m_midiHost.get());
}

bool CQuavertine4Doc::NewMidiDocument(bool arm) {
    if (!m_midi) {
        MakeMidiModel();
        CMidiPart* part = m_midi->CreatePart(0);
        part->InsertTrack(1, std::make_unique<CMidiTrack>(m_midi->NewObjectId(), part, false));
        part->AppendSystem(true);
        // Armed (MIDI input), the new track's piano roll is the record target.
        if (arm) {
            auto* view = dynamic_cast<CMidiPerTrackView*>(OpenMidiView(*this, qvmidiwindow::kPianoRoll, part, part->GetTrack(1)));
            SetRecordTarget(view, nullptr, false);
        }
    }
    // The consoles show the new document's transport, stopped.
    if (m_midiHost) m_midiHost->NotifyMidiConsole(playback_console::kCodeTransport);
    if (g_pApp != nullptr) g_pApp->ClearFlags(qvapp::kNewMidi | qvapp::kNewMidiArmed);
    return true;
}

bool CQuavertine4Doc::NewDrumTrackMidiDocument() {
    if (g_pApp != nullptr) g_pApp->SetFlags(qvapp::kNewMidi);
    const bool made = NewMidiDocument(false);
    if (g_pApp != nullptr) g_pApp->ClearFlags(qvapp::kNewMidi | qvapp::kDrumMidiNext);
    if (!made || !m_midi || m_midi->GetPartCount() == 0) return false;
    CMidiPart* part = m_midi->GetPart(0);
    CMidiTrack* track = part->GetTrack(1);
    if (track == nullptr) return false;
    m_drumStyle = PendingAutoDrumStyle();
    for (int m = 1; m < m_drumStyle.GetMeasures(); ++m) part->AppendSystem(true);
    // Making the document is no edit to undo: the signatures are set directly. The pattern's notes
    // go into each measure once the MIDI model can add a drum pattern.
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        if (CMidiSystem* system = track->GetMeasure(m)->GetSystem())
            system->ApplyTimeSignature(m_drumStyle.GetBeats(), 4, 120, 8);
    }
    return true;
}

bool CQuavertine4Doc::CreateScoreFromDescription(TNewScoreDescription& description) {
    auto score = std::make_unique<CScore>();
    score->AttachDocument(this, &m_idCounter);
    score->AttachHost(this);
    score->AttachImporters(g_pApp);
    // Laid out while it is made: a custom system shares each line's width among its measures.
    score->AttachLayout(m_layout.get());
    CSystemTemplateList none;
    const CSystemTemplateList& templates = description.templates != nullptr ? *description.templates : none;
    const bool created =
        score->CreateFromTemplate(description.format, description.info, description.layout, description.setup, templates);
    // The score is the document's even when it could not be made.
    SetScore(std::move(score));
    return created;
}

namespace {

constexpr unsigned kIdsMidiToScoreConverting = 259;

}  // namespace

bool CQuavertine4Doc::ConvertMidiIntoNewScore(CMidi* source, const TMidiToScoreOptions* chosen) {
    if (source == nullptr) return false;
    if (const unsigned refusal = MidiToScoreRefusal(*source); refusal != 0) {
        QvMessageBox(refusal, {}, qvmb::kOk | qvmb::kIconWarning);
        return false;
    }
    // Preparing, converting and laying the score out take a while on a long file: the wait cursor
    // shows throughout, the progress dialog besides while the notes convert.
    CWaitCursor wait;
    // Preparing snaps and splits the model it is given: a copy is prepared and converted, so that
    // the open MIDI document stays as it is. Without the dialog's choices the conversion takes its
    // opening ones: sixteenth grids, note-offs snapped, one voice, a format 0 file split by channel.
    TScratchMidi scratch(m_idCounter, GetTransaction());
    if (!CopyMidiThroughFile(*source, scratch.midi)) return false;
    TMidiToScoreOptions options;
    options.byChannel = source->GetSmfFormat() == 0;
    if (chosen != nullptr) options = *chosen;
    PrepareMidiForScore(scratch.midi, options);
    if (const unsigned refusal = MidiToScoreRefusal(scratch.midi); refusal != 0) {
        wait.Hide();
        QvMessageBox(refusal, {}, qvmb::kOk | qvmb::kIconWarning);
        return false;
    }
    // A score of the default page format; the converted parts go in front of its own, which goes.
    CNewEmfDlg dialog;
    if (!CreateScoreFromDescription(dialog.GetDescription()) || m_score == nullptr) return false;
    ResetPreferencesForNewScore(g_pApp);
    m_score->GetTextStyles() = CETextStyleMgr();
    const int32_t templateParts = m_score->GetPartCount();
    // Making the document is no edit to undo: the conversion changes the new score directly,
    // recording none of its many steps.
    CUndoTransaction transaction(this, nullptr, &m_idCounter);
    transaction.Begin(0);
    int32_t leftOut = 0;
    // A long file converts on a worker thread under the progress dialog, which can cancel it.
    CProgressJob job;
    job.SetTextId(kIdsMidiToScoreConverting);
    const bool converted = job.Run([&]() {
        return ConvertMidiToScore(scratch.midi, *m_score, transaction, options.maxVoiceIndex, &job, &leftOut);
    });
    // Every run of n columns shares one line's width, in each converted part (the conversion has
    // laid every part out).
    for (int32_t i = 0; converted && options.measuresPerSystem > 0 && i + templateParts < m_score->GetPartCount(); ++i) {
        CPart* part = m_score->GetPart(i);
        const int32_t columns = part->GetSystemManager()->GetSystemCount();
        if (columns > 0) part->EqualizeSystemWidths(&transaction, 0, columns - 1, options.measuresPerSystem);
    }
    transaction.Commit();
    // Changes made directly reach no recovery record: the next copy writes the whole score.
    m_fileCache.MarkAll();
    if (converted && leftOut > 0) {
        std::string text = QvLoadString(kIdsMidiNotesLeftOut);
        if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(leftOut));
        wait.Hide();
        QvMessageBox(kIdsMidiNotesLeftOut, text, qvmb::kOk | qvmb::kIconWarning);
        wait.Show();
    }
    for (int32_t i = 0; converted && i < templateParts && m_score->GetPartCount() > 1; ++i) {
        m_score->DeletePart(m_score->GetPartCount() - 1);
    }
    // Making the document is no edit to undo.
    GetHistory().Clear();
    m_score->UpdatePartLayout(nullptr);
    StartNewScoreModes();
    return converted && m_score->GetPartCount() > 0;
}

bool CQuavertine4Doc::NewScoreFromDialog() {
    CNewEmfDlg dialog;
    if (dialog.DoModal() != IDOK) return false;
    if (!CreateScoreFromDescription(dialog.GetDescription())) return false;
    ResetPreferencesForNewScore(g_pApp);
    m_score->GetTextStyles() = CETextStyleMgr();
    StartNewScoreModes();
    return true;
}

bool CQuavertine4Doc::NewScoreFromTemplate(const char* identifier) {
    CNewEmfDlg dialog;
    dialog.GetDescription().info.systemType = dialog.GetTemplates().Find(identifier);
    dialog.GetDescription().templateIndex = dialog.GetDescription().info.systemType;
    CreateScoreFromDescription(dialog.GetDescription());
    ResetPreferencesForNewScore(g_pApp);
    if (m_score) m_score->GetTextStyles() = CETextStyleMgr();
    StartNewScoreModes();
    return true;
}

bool CQuavertine4Doc::NewScoreFromStructure() {
    CScoreStructure4* structure = CScoreStructure4::Current();
    if (structure == nullptr) return false;
    // A score of the default page format; the built parts go behind its own, which go.
    CNewEmfDlg dialog;
    if (!CreateScoreFromDescription(dialog.GetDescription()) || m_score == nullptr) return false;
    ResetPreferencesForNewScore(g_pApp);
    m_score->GetTextStyles() = CETextStyleMgr();
    const int32_t templateParts = m_score->GetPartCount();
    if (!structure->BuildScore(this)) return false;
    for (int32_t i = 0; i < templateParts && m_score->GetPartCount() > 1; ++i) m_score->DeletePart(0);
    // Making the document is no edit to undo.
    GetHistory().Clear();
    m_score->UpdatePartLayout(nullptr);
    m_score->UpdatePartLayout(nullptr);
    StartNewScoreModes();
    return m_score->GetPartCount() > 0;
}

bool CQuavertine4Doc::ReopenRecoveredFile() {
    if (g_pApp == nullptr) return false;
    CDocument* reopened = g_pApp->CWinApp::OpenDocumentFile(g_pApp->GetRecoveryPath());
    if (reopened == nullptr) {
        g_pApp->PostRecoverAutosave();
        return false;
    }
    reopened->ClearPathName();
    reopened->SetTitle(QvLoadString(CNewScoreInfo::kIdsUntitled));
    reopened->SetModifiedFlag(true);
    g_pApp->ClearFlags(qvapp::kReopenRecovered);
    return false;
}
