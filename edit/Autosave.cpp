/*
 * Keeps a numbered recovery copy of a document while it is edited, and works through copies left
 * in the folder. Edits and timer ticks are counted by the caller's thread; when a count is due,
 * Save takes a snapshot and a single writer thread stores it. That thread leaves the outcome in
 * m_result under m_mutex, and a later TakeResult turns it into a retry or a warning. The
 * destructor deletes the copy, so CAutosaveRecovery deals with those for which that did not
 * happen.
 */
#include "edit/Autosave.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/DataFiles.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"

namespace {

constexpr int32_t kModeMinutes = 0;
constexpr int32_t kModeActions = 1;
// Both counters are heeded in this mode, so whichever comes due first saves.
constexpr int32_t kModeFirst = 2;
constexpr int32_t kModeNever = 3;

// The autosave folder's name, not created.
std::string AutosaveFolderName() {
    const char* temp = std::getenv("TEMP");
    // An empty TEMP counts as unset. The result ends in a slash, as callers append bare file
    // names: "/tmp" gives "/tmp/Autosave/".
    if (temp != nullptr && *temp != '\0') {
        std::string folder = temp;
        if (folder.back() != '/') folder += '/';
        return folder + "Autosave/";
    }
    return qv::GetUserDataPath("Autosave/");
}

// The fallback serves only when there are no program properties; an owner's answer is taken as it
// is.
int32_t ReadPref(int32_t id, int32_t fallback) {
    const IPropertiesOwner* owner = GetProgramProperties();
    return owner != nullptr ? owner->GetPrefInt(id) : fallback;
}

// A threshold edited by hand below 1 counts as 1.
int32_t ReadThreshold(int32_t id, int32_t fallback) {
    // The result is used as a modulus in OnEdit and OnTimer, where 0 would divide by zero.
    const int32_t value = ReadPref(id, fallback);
    return value < 1 ? 1 : value;
}

// The next file number, stored at once as the last one given out.
int32_t TakeFileNumber() {
    IPropertiesOwner* owner = GetProgramProperties();
    static int32_t s_lastWithoutOwner = 0;
    int32_t last = owner != nullptr ? owner->GetInternalInt(CAutosave::kLastNumberSetting) : s_lastWithoutOwner;
    // Added in 64 bits so that the largest stored number cannot overflow. The last number wraps to
    // 0, and a negative setting is brought back into range: -2 gives -1 and so kFileNumbers - 1.
    const int64_t next = (static_cast<int64_t>(last) + 1) % CAutosave::kFileNumbers;
    const int32_t number = static_cast<int32_t>(next < 0 ? next + CAutosave::kFileNumbers : next);
    if (owner != nullptr)
        owner->SetInternalInt(CAutosave::kLastNumberSetting, number);
    else
        s_lastWithoutOwner = number;
    return number;
}

// The text with its first "%s" replaced by the value.
std::string FormatOne(std::string text, const std::string& value) {
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The length is compared first, since the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Removes what interrupted writes left in the folder, and origins whose recovery file is gone; the
// names of the recovery files.
std::vector<std::string> RecoveryFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::vector<std::string> origins;
    for (std::string& name : qv::ListFiles(folder)) {
        if (qv::IsAtomicWriteTemporary(name)) {
            qv::RemoveFile(folder + name);
        } else if (EndsWith(name, kOriginSuffix)) {
            origins.push_back(std::move(name));
        } else {
            names.push_back(std::move(name));
        }
    }
    // Checked after the whole listing, because an origin may be listed before its file. The suffix
    // is cut off and the rest looked up among the names.
    for (const std::string& origin : origins) {
        const std::string file = origin.substr(0, origin.size() - std::string(kOriginSuffix).size());
        if (std::find(names.begin(), names.end(), file) == names.end()) qv::RemoveFile(folder + origin);
    }
    return names;
}

}  // namespace

std::string GetAutosaveFolder() {
    const std::string folder = AutosaveFolderName();
    qv::CreateFolders(folder);
    return folder;
}

// Asking also tidies: the folder is created if need be, and RecoveryFiles deletes leftovers on the
// way.
bool HasAutosaveFiles() { return !RecoveryFiles(GetAutosaveFolder()).empty(); }

bool ReadRecoveryOrigin(const std::string& recoveryPath, TRecoveryOrigin& origin) {
    std::vector<uint8_t> bytes;
    if (!qv::ReadWholeFile(recoveryPath + kOriginSuffix, bytes)) return false;
    const std::string text(bytes.begin(), bytes.end());
    // Both line ends must be there before origin is touched, so a cut-off file leaves it
    // unchanged. For "a/b.enf", "Song" the breaks are at 7 and 12, and the title is the 4
    // characters from 8.
    const size_t first = text.find('\n');
    if (first == std::string::npos) return false;
    const size_t second = text.find('\n', first + 1);
    if (second == std::string::npos) return false;
    origin.path = text.substr(0, first);
    origin.title = text.substr(first + 1, second - first - 1);
    return true;
}

bool RemoveRecoveryFileAndOrigin(const std::string& path) {
    // Only the recovery file decides the answer; its origin may never have been written.
    const bool removed = qv::RemoveFile(path);
    qv::RemoveFile(path + kOriginSuffix);
    return removed;
}

// The number is taken once, so the name stays the same for the object's life and each save
// replaces the one before: number 7 writes recover0007.enf.
CAutosave::CAutosave() : m_fileNumber(TakeFileNumber()) {
    char name[32];
    std::snprintf(name, sizeof name, "recover%04d.enf", static_cast<int>(m_fileNumber));
    m_fileName = name;
}

CAutosave::~CAutosave() {
    // The thread exists only after a first snapshot. The flag is set under the lock so that the
    // writer cannot miss it between testing its condition and going to sleep.
    if (m_writer.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_pending.reset();
        }
        m_changed.notify_all();
        // A store in progress is waited for before the files are removed; otherwise it could put
        // the copy back afterwards.
        m_writer.join();
    }
    // The folder is not made just to find nothing in it.
    RemoveRecoveryFileAndOrigin(AutosaveFolderName() + m_fileName);
    RemoveRecoveredFile();
}

std::string CAutosave::GetFilePath() const { return GetAutosaveFolder() + m_fileName; }

void CAutosave::OnEdit() {
    TakeResult();
    // Counts in every mode and returns to 0 at the threshold: with 30, the 30th edit is due.
    m_editCount = (m_editCount + 1) % ReadThreshold(kActionsSetting, 30);
    const int32_t mode = ReadPref(kModeSetting, kModeFirst);
    const bool due = m_editCount == 0 && (mode == kModeActions || mode == kModeFirst);
    // A retry waits for the write in progress, whose result is still to come.
    if (due || (m_retryPending && mode != kModeNever && !IsWriting())) Save();
}

bool CAutosave::IsOn() { return ReadPref(kModeSetting, kModeFirst) != kModeNever; }

// The counterpart of OnEdit for timer ticks, with its own counter and threshold. After a failure
// either of them saves at its next call, without waiting for the threshold.
void CAutosave::OnTimer() {
    TakeResult();
    m_tickCount = (m_tickCount + 1) % ReadThreshold(kMinutesSetting, 10);
    const int32_t mode = ReadPref(kModeSetting, kModeFirst);
    const bool due = m_tickCount == 0 && (mode == kModeMinutes || mode == kModeFirst);
    if (due || (m_retryPending && mode != kModeNever && !IsWriting())) Save();
}

// With a snapshot, true means only that it is queued, and the outcome arrives through TakeResult.
// Without one the copy is written at once and the answer is the real result.
bool CAutosave::Save() {
    if (m_document == nullptr) return false;
    TakeResult();
    const std::string path = GetFilePath();
    WriteOrigin();
    std::unique_ptr<IAutosaveSnapshot> snapshot = m_document->TakeSnapshot(path);
    if (snapshot == nullptr) {
        const bool stored = m_document->SaveEnfCopy(path);
        Finish(stored);
        return stored;
    }
    // Declared outside the locked block, so its destructor runs after the lock is released and
    // does not hold up the writer thread.
    std::unique_ptr<IAutosaveSnapshot> superseded;
    {
        const std::lock_guard lock(m_mutex);
        // A snapshot still waiting is older than this one: it is dropped (outside the lock).
        superseded = std::move(m_pending);
        m_pending = std::move(snapshot);
        if (!m_writer.joinable()) m_writer = std::thread([this] { StoreSnapshots(); });
    }
    m_changed.notify_all();
    return true;
}

void CAutosave::WriteOrigin() {
    const TRecoveryOrigin origin = m_document->GetRecoveryOrigin();
    // A document without a name leaves nothing to keep.
    if (origin == TRecoveryOrigin() || (m_originWritten && origin == m_origin)) return;
    // Lines hold the name; a name with a line break in it is not kept.
    if (origin.path.find('\n') != std::string::npos || origin.title.find('\n') != std::string::npos) return;
    const std::string text = origin.path + "\n" + origin.title + "\n";
    // After a failed write m_origin stays as it was, so the next save tries again.
    if (!qv::WriteFileAtomically(GetFilePath() + kOriginSuffix, text.data(), text.size())) return;
    m_origin = origin;
    m_originWritten = true;
}

void CAutosave::StoreSnapshots() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_pending != nullptr; });
        if (m_stopping) return;
        std::unique_ptr<IAutosaveSnapshot> snapshot = std::move(m_pending);
        // Set before unlocking: m_pending is already empty while the file is unfinished, and
        // IsWriting and WaitUntilStored would otherwise take the work for done. Storing runs
        // unlocked so that Save can queue a newer snapshot meanwhile.
        m_storing = true;
        lock.unlock();
        const bool stored = snapshot->Store();
        // Let go of before m_storing is cleared, so whoever waits for the store finds the
        // snapshot's writer already handed back.
        snapshot.reset();
        lock.lock();
        m_storing = false;
        m_result = stored ? TResult::kStored : TResult::kFailed;
        m_changed.notify_all();
        // Under the lock: the document cannot be let go of meanwhile.
        if (m_document != nullptr) m_document->PostStoreResult();
    }
}

bool CAutosave::IsWriting() {
    const std::lock_guard lock(m_mutex);
    return m_pending != nullptr || m_storing;
}

void CAutosave::TakeResult() {
    TResult result = TResult::kNone;
    {
        const std::lock_guard lock(m_mutex);
        // The swap empties m_result, so an outcome is handled once. Finish runs after the lock is
        // released, because it may sit in a message box while the writer needs the mutex.
        std::swap(result, m_result);
    }
    if (result != TResult::kNone) Finish(result == TResult::kStored);
}

void CAutosave::WaitUntilStored() {
    {
        std::unique_lock lock(m_mutex);
        // Returns at once when nothing was queued. The outcome is then handled on the calling
        // thread, so a warning may appear from here.
        m_changed.wait(lock, [this] { return m_stopping || (m_pending == nullptr && !m_storing); });
    }
    TakeResult();
}

void CAutosave::Finish(bool stored) {
    const std::string path = AutosaveFolderName() + m_fileName;
    if (!stored) {
        m_retryPending = true;
        if (!m_failureReported) {
            // Set before the box opens, and cleared by the next success, so a run of failures
            // warns once.
            m_failureReported = true;
            QvMessageBox(kSaveFailedStringId, FormatOne(QvLoadString(kSaveFailedStringId), path),
                         qvmb::kOk | qvmb::kIconWarning);
        }
        return;
    }
    m_retryPending = false;
    m_failureReported = false;
    // The document's own copy now holds all that the file it was retrieved from held.
    RemoveRecoveredFile();
}

void CAutosave::OnDocumentSaved() {
    TakeResult();
    RemoveRecoveredFile();
    // The copy written before the save names the document as it is now called.
    if (m_originWritten && m_document != nullptr) WriteOrigin();
}

void CAutosave::RemoveRecoveredFile() {
    // File numbers wrap around, so the recovered file can be the very one this object writes; then
    // it is only forgotten, not deleted.
    if (!m_recoveredFile.empty() && m_recoveredFile != AutosaveFolderName() + m_fileName)
        RemoveRecoveryFileAndOrigin(m_recoveredFile);
    m_recoveredFile.clear();
}

CEnfSnapshot::CEnfSnapshot(CAutosave& owner, std::unique_ptr<CEnfWriter> writer, std::string path)
    : m_owner(owner), m_writer(std::move(writer)), m_path(std::move(path)) {}

// Hands the emptied writer back for the next snapshot, so the CAutosave must outlive its
// snapshots. The spare has its own mutex because the destructor of CAutosave drops a waiting
// snapshot while holding m_mutex, and locking that again here would deadlock.
CEnfSnapshot::~CEnfSnapshot() {
    m_pieces.reset();
    m_writer->Clear();
    const std::lock_guard lock(m_owner.m_spareMutex);
    m_owner.m_spareWriter = std::move(m_writer);
}

bool CEnfSnapshot::Store() {
    // A writer that refused an item holds no whole file.
    if (m_failed || m_writer->HasFailed() || m_path.empty()) return false;
    // The pieces go to the file from where they are, never joined in memory.
    std::vector<qv::TByteSpan> spans;
    // The writer's bytes come first, then the pieces in block order, with null blocks and pieces
    // skipped. Spans only point at the bytes, so writer and pieces must stay until the write
    // returns.
    spans.push_back({m_writer->GetData(), m_writer->GetSize()});
    if (m_pieces != nullptr) {
        for (const TPieceBlock& block : *m_pieces) {
            if (block == nullptr) continue;
            for (const TBytePiece& piece : *block) {
                if (piece != nullptr) spans.push_back({piece->data(), piece->size()});
            }
        }
    }
    return qv::WriteFileAtomically(m_path, spans);
}

std::unique_ptr<CEnfSnapshot> CAutosave::NewEnfSnapshot(const std::string& path) {
    std::unique_ptr<CEnfWriter> writer;
    {
        const std::lock_guard lock(m_spareMutex);
        // Taking the spare leaves null behind, so a second snapshot made while the first still
        // lives gets a new writer.
        writer = std::move(m_spareWriter);
    }
    if (writer == nullptr) writer = std::make_unique<CEnfWriter>();
    return std::unique_ptr<CEnfSnapshot>(new CEnfSnapshot(*this, std::move(writer), path));
}

// Handles one file per call: true means one was dealt with and another call may find more, false
// that none is left. The folder is listed afresh each time, with m_handled marking files to pass
// over.
bool CAutosaveRecovery::RecoverStep(IAutosaveRecoveryHost& host) {
    const std::string folder = GetAutosaveFolder();
    std::string name;
    for (const std::string& candidate : RecoveryFiles(folder)) {
        if (m_handled.count(folder + candidate) == 0) {
            name = candidate;
            break;
        }
    }
    if (name.empty()) return false;
    m_recoveryPath = folder + name;

    // Asked once; the answer holds for all further files of this object.
    if (!m_asked) {
        const std::string text = FormatOne(QvLoadString(kAskStringId), host.GetProductName());
        m_retrieve = QvMessageBox(kAskStringId, text, qvmb::kYesNo | qvmb::kIconQuestion) == qvmb::kIdYes;
        m_asked = true;
    }
    if (!m_retrieve) {
        // A file that cannot be deleted is marked, or each later step would pick it again without
        // end.
        if (!RemoveRecoveryFile(m_recoveryPath)) m_handled.insert(m_recoveryPath);
        return true;
    }
    // A retrieved file stays with its document until that document's work is safe elsewhere; one
    // that cannot be opened stays for the user to rescue.
    m_handled.insert(m_recoveryPath);
    if (!host.OpenRecoveredFile(m_recoveryPath)) {
        QvMessageBox(kUnreadableStringId, FormatOne(QvLoadString(kUnreadableStringId), m_recoveryPath),
                     qvmb::kOk | qvmb::kIconWarning);
        // Only a failed open asks for the next step from here.
        host.PostRecoverAutosave();
    }
    return true;
}

bool CAutosaveRecovery::RemoveRecoveryFile(const std::string& path) { return RemoveRecoveryFileAndOrigin(path); }
