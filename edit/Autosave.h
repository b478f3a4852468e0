#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A recovery copy taken in memory, stored later on the autosave's own thread.
class IAutosaveSnapshot {
public:
    virtual ~IAutosaveSnapshot() = default;
    // Writes the copy to its file, replacing the file whole or leaving it as it was.
    virtual bool Store() = 0;
};

class CAutosave;
class CEnfWriter;

// Bytes of a file shared by the cache that made them and the snapshots that store them; never
// changed once made, so the storing thread reads them while the next ones are made.
using TBytePiece = std::shared_ptr<const std::vector<uint8_t>>;
// A run of pieces in file order (null ones add nothing).
using TPieceBlock = std::shared_ptr<const std::vector<TBytePiece>>;
// The pieces of a file as runs: a snapshot holds all the pieces of a run by one count, and the cache
// that made them makes afresh only the runs of the pieces it writes again.
using TPieceTable = std::shared_ptr<const std::vector<TPieceBlock>>;

// A snapshot of score-file bytes, stored with the atomic write: what was written into its writer,
// followed by its pieces, joined on the storing thread. Its buffer goes back to the autosave it came
// from, which hands it to the next snapshot: the bytes of a big score are neither regrown nor faulted
// in afresh at every autosave.
class CEnfSnapshot : public IAutosaveSnapshot {
public:
    ~CEnfSnapshot() override;
    CEnfSnapshot(const CEnfSnapshot&) = delete;
    CEnfSnapshot& operator=(const CEnfSnapshot&) = delete;

    CEnfWriter& Writer() { return *m_writer; }
    // The pieces written after the writer's bytes.
    void SetPieces(TPieceTable pieces) { m_pieces = std::move(pieces); }
    // The bytes taken are not a whole file: storing fails and the file stays as it was.
    void MarkFailed() { m_failed = true; }
    bool Store() override;

private:
    friend class CAutosave;
    CEnfSnapshot(CAutosave& owner, std::unique_ptr<CEnfWriter> writer, std::string path);

    CAutosave& m_owner;
    std::unique_ptr<CEnfWriter> m_writer;
    TPieceTable m_pieces;
    std::string m_path;
    bool m_failed = false;
};

// The document a recovery file was kept for: its path (empty while untitled) and its title. It is
// kept beside the recovery file, in a file of the same name followed by kOriginSuffix.
struct TRecoveryOrigin {
    std::string path;
    std::string title;
    bool operator==(const TRecoveryOrigin&) const = default;
};
constexpr const char* kOriginSuffix = ".name";
// The origin kept beside the recovery file; false when there is none.
bool ReadRecoveryOrigin(const std::string& recoveryPath, TRecoveryOrigin& origin);

// What autosave needs of the document it keeps a recovery copy of.
class IAutosaveDocument {
public:
    virtual ~IAutosaveDocument() = default;
    // The name the document has now, kept with its recovery copy.
    virtual TRecoveryOrigin GetRecoveryOrigin() const { return {}; }
    // Writes the document's score as a score file to the path; the document's own path and
    // modified flag stay as they are.
    virtual bool SaveEnfCopy(const std::string& path) = 0;
    // The copy for the path taken in memory, so that the file is written while editing goes on;
    // null when the document takes none, and SaveEnfCopy then writes the file on the spot.
    virtual std::unique_ptr<IAutosaveSnapshot> TakeSnapshot(const std::string& /*path*/) { return nullptr; }
    // Called on the writing thread when a store has ended: the document has its main thread call
    // CAutosave::TakeResult soon (a posted call). A document that does not waits for the next
    // edit, tick or save to take the result up.
    virtual void PostStoreResult() {}
};

// Keeps a recovery copy of a document in the autosave folder, rewritten after a number of edits or
// of timer ticks as the program preferences choose, and deleted with the document. A retrieved
// document also keeps the recovery file it was opened from until its own copy is written or it is
// saved, so that a second crash before then loses nothing.
class CAutosave {
public:
    // Program preferences and the internal setting autosave reads.
    static constexpr int32_t kModeSetting = 112;      // 0 minutes, 1 actions, 2 whichever first, 3 never
    static constexpr int32_t kMinutesSetting = 116;
    static constexpr int32_t kActionsSetting = 118;
    static constexpr int32_t kLastNumberSetting = 1537;
    static constexpr int32_t kFileNumbers = 10000;
    // "Autosave could not write %s. ..."
    static constexpr unsigned kSaveFailedStringId = 50038;

    // Takes the next file number and stores it as the last one given out.
    CAutosave();
    // Deletes the recovery file, and the one the document was retrieved from.
    ~CAutosave();
    CAutosave(const CAutosave&) = delete;
    CAutosave& operator=(const CAutosave&) = delete;

    // The writing thread asks the document to post its results, so the document is set under the lock.
    void SetDocument(IAutosaveDocument* document) {
        const std::lock_guard lock(m_mutex);
        m_document = document;
    }
    IAutosaveDocument* GetDocument() const { return m_document; }

    // One undoable edit (push, undo or redo) of the document.
    void OnEdit();
    // One tick of the document's autosave timer.
    void OnTimer();
    // Writes the recovery copy. The document's snapshot is handed to the writing thread, which
    // stores the newest snapshot it has been given once the one it stores is done; a document that
    // takes none writes its copy on the spot. False when nothing could be handed over or the copy
    // written on the spot failed.
    bool Save();
    // Takes up the result of the writing thread's last store on the calling (main) thread. A
    // failure is reported once, until a write succeeds again, and the copy is written again at every
    // edit or tick until then (unless autosave is off); a success lets go of the recovered file.
    // The document's posted call (IAutosaveDocument::PostStoreResult) runs it once a store ends;
    // edits, ticks, saves and Save take it up themselves too.
    void TakeResult();
    // Waits until every snapshot handed over is stored, then takes up the result.
    void WaitUntilStored();
    // An empty snapshot of score-file bytes for the path, for the document to write its score into;
    // it reuses the buffer of a snapshot already stored. It must not outlive the autosave.
    std::unique_ptr<CEnfSnapshot> NewEnfSnapshot(const std::string& path);
    bool IsRetryPending() const { return m_retryPending; }
    // False when the preferences turn autosave off.
    static bool IsOn();

    // The recovery file the document was retrieved from: kept until the document's own copy is
    // written, the document is saved, or it is closed.
    void KeepRecoveredFile(const std::string& path) { m_recoveredFile = path; }
    const std::string& GetRecoveredFile() const { return m_recoveredFile; }
    // The document was saved to a file of its own: the recovery file it came from goes.
    void OnDocumentSaved();

    int32_t GetEditCount() const { return m_editCount; }
    int32_t GetTickCount() const { return m_tickCount; }
    int32_t GetFileNumber() const { return m_fileNumber; }
    const std::string& GetFileName() const { return m_fileName; }
    // The autosave folder (created) followed by the file name.
    std::string GetFilePath() const;

private:
    friend class CEnfSnapshot;
    // A write's result, on the main thread.
    void Finish(bool stored);
    // A snapshot waits or is being stored.
    bool IsWriting();
    void StoreSnapshots();
    void RemoveRecoveredFile();
    // Writes the document's name beside the recovery file when it changed since the last write.
    void WriteOrigin();

    IAutosaveDocument* m_document = nullptr;
    // Shared with the writing thread: the snapshot waiting for it, whether it stores one now, and
    // the result of its last store not yet taken up.
    enum class TResult { kNone, kStored, kFailed };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<IAutosaveSnapshot> m_pending;
    bool m_storing = false;
    bool m_stopping = false;
    TResult m_result = TResult::kNone;
    // The writer of a snapshot stored or dropped, kept for the next one (given back from either thread).
    std::mutex m_spareMutex;
    std::unique_ptr<CEnfWriter> m_spareWriter;
    std::thread m_writer;
    int32_t m_editCount = 0;
    int32_t m_tickCount = 0;
    int32_t m_fileNumber = 0;
    std::string m_fileName;
    std::string m_recoveredFile;
    // What the origin file holds; none written yet while not set.
    bool m_originWritten = false;
    TRecoveryOrigin m_origin;
    bool m_retryPending = false;
    bool m_failureReported = false;
};

// Deletes a recovery file and the origin kept beside it; false when the recovery file is still there.
bool RemoveRecoveryFileAndOrigin(const std::string& path);

// The folder of the recovery files with a trailing separator: "Autosave" under the folder named by
// TEMP, or under the user's data folder when TEMP is not set. Created on every call.
std::string GetAutosaveFolder();
// True when the autosave folder holds a recovery file. What an interrupted write left there (the
// temporary file of an atomic write) is removed first and never counts.
bool HasAutosaveFiles();

// What the recovery of autosave files at start-up needs of the program.
class IAutosaveRecoveryHost {
public:
    virtual ~IAutosaveRecoveryHost() = default;
    // Opens the file as a new document that is untitled, modified and marked as retrieved, and that
    // keeps the file (CAutosave::KeepRecoveredFile); the document posts the next recovery step once
    // it is shown. False when it cannot be opened.
    virtual bool OpenRecoveredFile(const std::string& path) = 0;
    // Posts the recovery message to the main window, which runs the next step later.
    virtual void PostRecoverAutosave() = 0;
    // The name message 36 shows.
    virtual std::string GetProductName() const = 0;
};

// The recovery of autosave files left by a run that ended abnormally: one file per step, the user
// asked once per run of the program. A file is deleted only when the user declines to retrieve it;
// a retrieved file stays with its document, and a file that cannot be opened stays where it is and
// is named in a message.
class CAutosaveRecovery {
public:
    // Window message that runs one recovery step.
    static constexpr unsigned kRecoverMessage = 2053;
    // "%s ended abnormally.\nWould you like to retrieve your latest job?"
    static constexpr unsigned kAskStringId = 36;
    // "The recovered file %s could not be opened. ..."
    static constexpr unsigned kUnreadableStringId = 50037;

    virtual ~CAutosaveRecovery() = default;

    // One step: the first recovery file not yet handled in this run is offered (the question asked
    // on the first step only), opened when the answer was Yes and deleted when it was No. False
    // when no file was left.
    bool RecoverStep(IAutosaveRecoveryHost& host);

    bool HasAsked() const { return m_asked; }
    bool GetAnswer() const { return m_retrieve; }
    const std::string& GetRecoveryPath() const { return m_recoveryPath; }

protected:
    // Deletes a recovery file; false when it is still there.
    virtual bool RemoveRecoveryFile(const std::string& path);

private:
    bool m_asked = false;
    bool m_retrieve = false;
    std::string m_recoveryPath;
    // Files handled in this run that are still there (retrieved, unreadable, or not deletable);
    // offering them again would never end.
    std::set<std::string> m_handled;
};
