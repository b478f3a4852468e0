#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// A recovery copy taken in memory, stored later on the autosave's own thread.
class IAutosaveSnapshot {
public:
    virtual ~IAutosaveSnapshot() = default;
    // Writes the copy to its file, replacing the file whole or leaving it as it was.
    virtual bool Store() = 0;
};

// What autosave needs of the document it keeps a recovery copy of.
class IAutosaveDocument {
public:
    virtual ~IAutosaveDocument() = default;
    // Writes the document's score as a score file to the path; the document's own path and
    // modified flag stay as they are.
    virtual bool SaveEnfCopy(const std::string& path) = 0;
    // The copy for the path taken in memory, so that the file is written while editing goes on;
    // null when the document takes none, and SaveEnfCopy then writes the file on the spot.
    virtual std::unique_ptr<IAutosaveSnapshot> TakeSnapshot(const std::string& /*path*/) { return nullptr; }
};

// Keeps a recovery copy of a document in the autosave folder, rewritten after a number of edits or
// of timer ticks as the program preferences choose, and deleted with the document.
class CAutosave {
public:
    // Program preferences and the internal setting autosave reads.
    static constexpr int32_t kModeSetting = 112;      // 0 minutes, 1 actions, 2 whichever first, 3 never
    static constexpr int32_t kMinutesSetting = 116;
    static constexpr int32_t kActionsSetting = 118;
    static constexpr int32_t kLastNumberSetting = 1537;
    static constexpr int32_t kFileNumbers = 10000;

    // Takes the next file number and stores it as the last one given out.
    CAutosave();
    // Deletes the recovery file.
    ~CAutosave();
    CAutosave(const CAutosave&) = delete;
    CAutosave& operator=(const CAutosave&) = delete;

    void SetDocument(IAutosaveDocument* document) { m_document = document; }
    IAutosaveDocument* GetDocument() const { return m_document; }

    // One undoable edit (push, undo or redo) of the document.
    void OnEdit();
    // One tick of the document's autosave timer.
    void OnTimer();
    // Writes the recovery copy; a failure is silent. A snapshot is handed to the writing thread,
    // which stores the newest one it has been given once the one it stores is done.
    void Save();
    // Waits until every snapshot handed over is stored.
    void WaitUntilStored();

    int32_t GetEditCount() const { return m_editCount; }
    int32_t GetTickCount() const { return m_tickCount; }
    int32_t GetFileNumber() const { return m_fileNumber; }
    const std::string& GetFileName() const { return m_fileName; }
    // The autosave folder (created) followed by the file name.
    std::string GetFilePath() const;

private:
    void StoreSnapshots();

    IAutosaveDocument* m_document = nullptr;
    // The snapshot waiting for the writing thread, and whether that thread stores one now.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<IAutosaveSnapshot> m_pending;
    bool m_storing = false;
    bool m_stopping = false;
    std::thread m_writer;
    int32_t m_editCount = 0;
    int32_t m_tickCount = 0;
    int32_t m_fileNumber = 0;
    std::string m_fileName;
};

// The folder of the recovery files with a trailing separator: "Autosave" under the folder named by
// TEMP, or under the user's data folder when TEMP is not set. Created on every call.
std::string GetAutosaveFolder();
// True when the autosave folder holds a file.
bool HasAutosaveFiles();

// What the recovery of autosave files at start-up needs of the program.
class IAutosaveRecoveryHost {
public:
    virtual ~IAutosaveRecoveryHost() = default;
    // Opens the file as a new document that is untitled, modified and marked as retrieved; the
    // document posts the next recovery step once it is shown. False when it cannot be opened.
    virtual bool OpenRecoveredFile(const std::string& path) = 0;
    // Posts the recovery message to the main window, which runs the next step later.
    virtual void PostRecoverAutosave() = 0;
    // The name message 36 shows.
    virtual std::string GetProductName() const = 0;
};

// The recovery of autosave files left by a run that ended abnormally: one file per step, the user
// asked once per run of the program.
class CAutosaveRecovery {
public:
    // Window message that runs one recovery step.
    static constexpr unsigned kRecoverMessage = 2053;
    // "%s ended abnormally.\nWould you like to retrieve your latest job?"
    static constexpr unsigned kAskStringId = 36;

    virtual ~CAutosaveRecovery() = default;

    // One step: the first recovery file is offered (the question asked on the first step only),
    // opened when the answer was Yes, and deleted either way. False when no file was left.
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
    // Files that could not be deleted; offering them again would never end.
    std::set<std::string> m_skipped;
};
