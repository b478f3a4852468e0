#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/palettes/PaletteState.h"
#include "edit/Autosave.h"
#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/qt/Document.h"
#include "platform/qt/PostedCalls.h"
#include "score/containers/ScoreAtomContext.h"
#include "score/containers/ScoreFileCache.h"
#include "score/containers/ScoreHost.h"
#include "score/tables/DrumStyle.h"

class CDocumentMidiHost;
class CMidi;
struct TMidiToScoreOptions;
class CMidiPerTrackView;
class CMidiTrack;
class CPart;
class CView;
class CPageLayoutServices;
class CScore;
struct TNewScoreDescription;

// The score document: owns its score and the MIDI model built from it, its undo history and the
// transaction built on that history and on the document's object-id counter, and holds its
// preferences and internal settings. It reads and writes score files, makes new scores and carries
// the save commands.
class CRecogList;
class IPageImageLibrary;

class CQuavertine4Doc : public CDocument,
                        public IPropertiesOwner,
                        public IUndoHost,
                        public IScoreAtomContext,
                        public IScoreHost,
                        public IAutosaveDocument {
public:
    // Save types.
    static constexpr unsigned kSaveEnf = 0;
    static constexpr unsigned kSaveMidi0 = 1;
    static constexpr unsigned kSaveMidi1 = 2;
    static constexpr unsigned kSaveMusicXml = 3;
    static constexpr unsigned kSaveNiff = 4;
    // Save As filter lists: documents with a score, documents without.
    static constexpr unsigned kFiltersWithScore = 66;
    static constexpr unsigned kFiltersWithoutScore = 69;

    CQuavertine4Doc();
    ~CQuavertine4Doc() override;

    CQuavertine4Doc(const CQuavertine4Doc&) = delete;
    CQuavertine4Doc& operator=(const CQuavertine4Doc&) = delete;

    // A new score's preferences: every item at its default, then the document preferences take the
    // program's copies (none without a program owner).
    void ResetPreferencesForNewScore(const IPropertiesOwner* program);

    // Edit/Document Preferences: the Properties dialog over this document's preferences (owned by
    // the window given), refreshing the document and the program on Apply and OK. A change of any
    // value marks the document modified. The dialog's result.
    int EditPreferences(CCmdTarget* ownerWindow);
    // After a preference change: the measures numbered again, the multi-measure rests and the
    // playback styles passed to the MIDI model, voice times and columns computed again, every part
    // laid out again, the rehearsal-mark style applied and every view updated.
    void RefreshAfterPreferences();
    // The palette's rehearsal-mark buttons show letters while preference 8224 is 1 (Letters).
    void ApplyRehearsalMarkStyle();
    // The palettes take this document's palette state (read from the score the first time).
    void AttachPalettes();
    TPaletteState& GetPaletteState() { return m_paletteState; }

    // The MIDI views' change notification: every MIDI view of the document but the sender takes the
    // update; then the playback console, when it shows this document's model.
    void NotifyMidiViews(CView* sender, int32_t kind, void* data);
    // After the sound set-up changed: every instrument sends its set-up again before it next sounds,
    // and the model sounds natively while the program plays through its built-in synthesizer.
    void RefreshInstruments();

    // Null while the document has no score.
    CScore* GetScore() const { return m_score.get(); }
    // Takes the score and makes it the document's own: attached to the document's preferences, id
    // counter and layout, and laid out.
    void SetScore(std::unique_ptr<CScore> score);
    // The score pointer is set and the score names this document.
    bool HasScore() const;
    bool HasMidi() const;
    CMidi* GetMidi() const { return m_midi.get(); }

    // Playback: Play/Pause plays the score from where it paused (or its start), or pauses it;
    // Stop and Rewind stop it and go back to the start of the play range.
    void OnPlayPause();
    void OnPlaybackStop();
    void OnRewind();
    // Runs the play range dialog over the model's play range and loop, then rewinds.
    void OnSetPlayRange();
    void StartPlayback();
    void PausePlayback();
    // The program's playback engine is there (it is built in).
    bool IsPlaybackEngineLoaded() const;
    // The engine is there and a MIDI input is open.
    bool CanRecord() const;

    // Recording. Armed while a record target view is set (a view that has closed counts as none);
    // the second target, of two-hand recording, takes the keys from the split pitch up. Play/Pause,
    // armed, records into the targets' tracks; Play/Pause, Stop or Rewind while recording ends the
    // take, which is one undo step, and disarms.
    bool IsRecordArmed() const { return GetRecordTarget() != nullptr; }
    CMidiPerTrackView* GetRecordTarget() const;
    CMidiPerTrackView* GetSecondRecordTarget() const;
    // Arms the views (a null target disarms) and tells the consoles; the piano roll's own Record
    // and Virtual Drum Kit use it.
    void SetRecordTarget(CMidiPerTrackView* target, CMidiPerTrackView* second, bool drumKit);
    int GetSplitPitch() const { return m_splitPitch; }
    bool IsDrumKitMode() const { return m_drumKitMode; }
    bool IsStepTimeMode() const { return m_stepTimeMode; }
    bool IsNewTrackMode() const { return m_newTrackMode; }
    // Record toggles the arming (arming asks for the track); Record New Track adds a track "new
    // track" to the first part and arms its piano roll; Step Time Record flips step time and, when
    // it turns on, runs Record; Virtual Drum Kit flips the drum kit while armed.
    void OnRecord();
    void OnRecordNewTrack();
    void OnStepTimeRecord();
    void OnVirtualDrumKit();
    void StartRecordingIntoTracks(CMidiTrack* track, int destination, CMidiTrack* second, int secondDestination,
                                  int splitPitch);
    void StartDrumKitRecording(CMidiTrack* track, int destination);
    void StopRecording();
    // Writes the notes the last take recorded into staves' tracks into the score (once).
    void WriteRecordedTake();
    // The grid a take into a score snaps to, in ticks; 0 without a score.
    int32_t ScoreTakeGrid() const;

    // The counter every new score and MIDI object id is drawn from; 0 at construction.
    CObjectIdCounter& GetIdCounter() { return m_idCounter; }
    CUndoHistory& GetHistory() { return m_history; }
    CUndoTransaction& GetTransaction() { return *m_transaction; }
    CAutosave& GetAutosave() { return m_autosave; }

    // The framework's flag and the undo transaction's are one. Unmodified marks the history's saved
    // place; a change outside the undo steps leaves no place saved.
    void SetModifiedFlag(bool modified = true) override {
        if (!modified) {
            m_history.MarkSaved();
        } else if (!m_inUndoableEdit) {
            m_history.ForgetSaved();
        }
        CDocument::SetModifiedFlag(modified);
    }
    bool IsModified() const { return CDocument::IsModified(); }
    // Autosave counts the edits of a document that has a score.
    void OnUndoableEdit() override;
    // The autosave's pieces of the score file learn what each atom may have changed.
    void OnOperationApplied(const COperation& operation) override { m_fileCache.NoteApplied(operation); }
    CScore* GetAtomScore() override { return m_score.get(); }
    // The score's page images are read from their BMP and TIFF files.
    IPageImageLibrary* GetPageImageLibrary() override;
    // Writes the score to the path as a score file, keeping the document's path and modified flag.
    bool SaveEnfCopy(const std::string& path) override;
    bool SaveScoreToFile(const std::string& path) { return SaveEnfCopy(path); }
    // The score file's bytes in memory, stored to the path by the autosave's thread: the pieces
    // the edits since the last snapshot may have changed are written afresh, the others shared.
    std::unique_ptr<IAutosaveSnapshot> TakeSnapshot(const std::string& path) override;
    // The autosave's writing thread has ended a store: its result is taken up on the main thread.
    void PostStoreResult() override;
    // The score file's pieces the autosave takes; written whole once an opened score is ready, so
    // that the autosaves while editing write only what the edits changed.
    const CScoreFileCache& GetFileCache() const { return m_fileCache; }
    // The score was changed outside the undo steps: the next autosave writes it whole.
    void NoteChangedOutsideUndo() {
        m_fileCache.MarkAll();
        SetModifiedFlag(true);
    }
    // Takes the score of a recovery file: the document is marked retrieved and modified, and takes
    // the name of the document the file was kept for (untitled when it had none). False, with the
    // document unchanged, when the file cannot be read as a score.
    bool OpenRecoveredFile(const std::string& path);
    // The document's path and title, kept beside its recovery copy.
    TRecoveryOrigin GetRecoveryOrigin() const override { return {GetPathName(), GetTitle()}; }
    // The path of a recovery file the document was opened from is never its own: the document takes
    // its origin's name instead, and the recovery file does not enter the recent-file list.
    void SetPathName(const std::string& path, bool addToRecentFiles = true) override;
    bool IsRetrieved() const { return m_retrieved; }
    void ClearRetrieved() { m_retrieved = false; }

    // The document made for a part, or all parts, of another document's score opened in a new
    // window: a copy of that score and of its document preferences, with its own MIDI model.
    bool InitFromDocument(const CQuavertine4Doc& source, const CPart* part);
    // " : text" after the title of the view's window (nothing for an empty text).
    static void SetFrameTitleSuffix(CView* view, const std::string& text);

    // Flags of the document's state.
    bool IsReady() const { return m_ready; }
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    bool IsRecognizedUnsaved() const { return m_recognizedUnsaved; }
    void SetRecognizedUnsaved(bool value) { m_recognizedUnsaved = value; }
    void OnAutosaveTimer(int id);

    // Files.
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;
    bool DoFileSave() override;
    // Stops playback and goes back to the start before the windows go.
    void OnCloseDocument() override;
    // Primes the file cache an open left to idle time.
    void OnIdle() override;
    void OnFileSave();
    void OnFileSaveAs();
    // Save As offering the name first.
    void OnFileSaveAs(const std::string& initialName);
    // The save type a file name stands for by its extension: MusicXML, MIDI (format 1), NIFF, or
    // the score file for any other name.
    static unsigned SaveTypeOfName(const std::string& path);
    // The save type of the file the document was read from or last saved to as its own.
    unsigned GetFileType() const { return m_fileType; }
    // Writes the document as the type; false when nothing was written.
    bool SaveByType(const std::string& path, unsigned type, bool quiet);
    // A MIDI file of format 1 without the articulation question; false when nothing was written.
    bool SaveMidiQuiet(const std::string& path);
    // The first name a save dialog offers.
    std::string BuildDefaultSaveName(const std::string& documentPath, const std::string& extension) const;
    // The filter list (description and pattern pairs) and the save type of a 1-based filter index.
    static std::vector<std::pair<std::string, std::string>> GetSaveFilters(unsigned listId);
    static unsigned SaveTypeOfFilter(unsigned listId, int filterIndex);

    // Printing and export with "Center music on page" (program preference 52): Begin centres the
    // recognised pages through the view (the document's first score pane when none is given) and
    // answers the undo step that was current before; End undoes the centring when it made a step
    // and drops it from the redo list. Both do nothing while the preference is off.
    class COperation* BeginCenteredPrint(class CQuavertine4View* view);
    void EndCenteredPrint(class COperation* remembered, class CQuavertine4View* view);

    // New documents.
    bool CreateScoreFromDescription(TNewScoreDescription& description);
    // A MIDI document without score: one part, a track at index 1 and one measure column (nothing
    // when the document has a MIDI model already). Armed, it would open its recording view.
    bool NewMidiDocument(bool arm);
    // A MIDI document playing the pending automatic drum style: a column per style measure, each in
    // the style's beats over 4.
    bool NewDrumTrackMidiDocument();
    const CDrumStyle& GetDrumStyle() const { return m_drumStyle; }
    CDrumStyle& GetDrumStyle() { return m_drumStyle; }

    // Recognition: the Begin Recognition dialog collects the pages (the files given added first)
    // and the recognition job runs behind the multi-thread progress dialog into this document's new
    // score. False when the dialog was cancelled, the run was cancelled or made no score; the
    // document then holds no half-made score.
    bool RecognizePages(const std::vector<std::string>& files);
    // Runs the dialog; the page list with the largest page size measured, or null on Cancel.
    static std::unique_ptr<CRecogList> RunRecognitionDialog(const std::vector<std::string>& files);
    // On the job's worker thread: the new score, recognized from the document's page list.
    bool RecognizeIntoDocument(class CMultithreadProgressJob* job, class CLexicon* lexicon);
    bool IsAfterRecognitionDone() const { return m_afterRecognitionDone; }
    void SetAfterRecognitionDone(bool value = true) { m_afterRecognitionDone = value; }
    const std::array<int32_t, 8>& GetRecognitionSummary() const { return m_recognitionSummary; }
    // Whether the last run ended with the user asking to scan again.
    bool IsRescanRequested() const { return m_rescanRequested; }

protected:
    void RegisterPlaybackCommands();
    // The Window commands of the MIDI views (app/midiviews).
    void RegisterMidiViewCommands();
    void RegisterMidiDocumentCommands();
    // Writes the score file; the one place a save touches the disk. Once written, the recovery
    // file the document was retrieved from goes.
    virtual bool WriteScoreFile(const std::string& path);
    // What kept the last score file save from being written (a record too large), or empty.
    const std::string& GetSaveFailure() const { return m_saveFailure; }

private:
    friend class CReadyGuard;
    bool OpenScoreFile(const std::string& path, const std::string& extension);
    bool OpenMidiFile(const std::string& path);
    bool SaveMidiFile(const std::string& path, unsigned type, bool quiet);
    // Save of a score to a name that is not a score file's: a one-part score is written as the
    // MusicXML file it came from; any other goes to Save As with a score file's name.
    bool SaveInFormatOf(const std::string& path);
    // The question whether a score's MIDI file keeps its articulations (preference 1443 asks it);
    // answers the choice, `leave` when it is not asked.
    bool AskLeaveArticulations(bool leave);
    // A MIDI model of the document's own, with its host, and no parts.
    void MakeMidiModel();
    bool ReopenRecoveredFile();
    // The score of a new document converted from a copy of the MIDI document, prepared for the
    // score; the source stays as it is. False when none was made.
    bool ConvertMidiIntoNewScore(CMidi* source, const TMidiToScoreOptions* chosen);
    // Names a retrieved document after the origin kept beside its recovery file.
    void TakeRecoveredName(const std::string& recoveryPath);
    bool NewScoreFromDialog();
    bool NewScoreFromTemplate(const char* identifier);
    // The score of a new document built from the score structure being applied.
    bool NewScoreFromStructure();
    void AttachMidiModel();
    // Writes the score file's pieces whole at the first idle time after opening (the view has
    // painted), rather than at the first autosave, in the middle of editing. An autosave before it
    // writes them whole itself.
    void PrimeFileCacheWhenIdle();
    void PrimeFileCache();
    void ClearRecordState();
    // A record target whose window went is no target, even when a later view takes its address.
    void OnChangedViewList() override;
    // The view, when it is still one of this document's views; else null.
    CMidiPerTrackView* LiveRecordView(CMidiPerTrackView* view) const;
    void NotifyRecordState();

    CObjectIdCounter m_idCounter;
    // Declared before the score, which points at it.
    std::unique_ptr<CPageLayoutServices> m_layout;
    std::unique_ptr<CScore> m_score;
    // The owner of a MIDI document's model; declared before the model, which goes first.
    std::unique_ptr<CDocumentMidiHost> m_midiHost;
    std::unique_ptr<CMidi> m_midi;
    CUndoHistory m_history;
    // Set while an undo step, an undo or a redo marks the document modified.
    bool m_inUndoableEdit = false;
    std::unique_ptr<CUndoTransaction> m_transaction;
    // The record state: the target views belong to their frames.
    CMidiPerTrackView* m_recordTarget = nullptr;
    CMidiPerTrackView* m_secondRecordTarget = nullptr;
    int m_splitPitch = 0;
    bool m_drumKitMode = false;
    bool m_stepTimeMode = false;
    bool m_newTrackMode = false;
    CScoreFileCache m_fileCache;
    // An open left the priming of the file cache to idle time.
    bool m_primeWhenIdle = false;
    TPaletteState m_paletteState;
    // The palette state was read from the current score.
    bool m_paletteStateRead = false;
    // Declared before the autosave, whose writing thread posts here until the autosave has gone.
    CPostedCalls m_postedCalls;
    CAutosave m_autosave;
    bool m_busy = false;
    bool m_recognizedUnsaved = false;
    bool m_afterRecognitionDone = false;
    bool m_retrieved = false;
    // Retrieved and not saved under a name the user chose since: Save asks as Save As does.
    bool m_retrievedUnsaved = false;
    // Opened from a recovery file: the path the framework gives next is that file's.
    bool m_recoveredPathPending = false;
    bool m_ready = true;
    unsigned m_fileType = kSaveEnf;
    CDrumStyle m_drumStyle;
    std::array<int32_t, 8> m_recognitionSummary{0, 0, 0, 0, 0, 0x7FFFFFFF, 0, 0};
    std::string m_saveFailure;
    // The pages of a recognition run while it starts and runs.
    std::unique_ptr<CRecogList> m_pageList;
    // The score a run made, until the document takes it on the GUI thread.
    std::unique_ptr<CScore> m_recognized;
    bool m_rescanRequested = false;
    std::unique_ptr<IPageImageLibrary> m_pageImages;
};

// Marks a document (which may be null) busy for its lifetime and then gives back the flag it had.
class CDocumentBusyScope {
public:
    explicit CDocumentBusyScope(CQuavertine4Doc* document)
        : m_document(document), m_wasBusy(document != nullptr && document->IsBusy()) {
        if (m_document != nullptr) m_document->SetBusy(true);
    }
    ~CDocumentBusyScope() {
        if (m_document != nullptr) m_document->SetBusy(m_wasBusy);
    }
    CDocumentBusyScope(const CDocumentBusyScope&) = delete;
    CDocumentBusyScope& operator=(const CDocumentBusyScope&) = delete;

private:
    CQuavertine4Doc* m_document;
    bool m_wasBusy;
};
