#include "edit/Autosave.h"

#include <cstdio>
#include <cstdlib>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/DataFiles.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"

namespace {

constexpr int32_t kModeMinutes = 0;
constexpr int32_t kModeActions = 1;
constexpr int32_t kModeFirst = 2;

// The autosave folder's name, not created.
std::string AutosaveFolderName() {
    const char* temp = std::getenv("TEMP");
    if (temp != nullptr && *temp != '\0') {
        std::string folder = temp;
        if (folder.back() != '/') folder += '/';
        return folder + "Autosave/";
    }
    return qv::GetUserDataPath("Autosave/");
}

int32_t ReadPref(int32_t id, int32_t fallback) {
    const IPropertiesOwner* owner = GetProgramProperties();
    return owner != nullptr ? owner->GetPrefInt(id) : fallback;
}

// A threshold edited by hand below 1 counts as 1.
int32_t ReadThreshold(int32_t id, int32_t fallback) {
    const int32_t value = ReadPref(id, fallback);
    return value < 1 ? 1 : value;
}

// The next file number, stored at once as the last one given out.
int32_t TakeFileNumber() {
    IPropertiesOwner* owner = GetProgramProperties();
    static int32_t s_lastWithoutOwner = 0;
    int32_t last = owner != nullptr ? owner->GetInternalInt(CAutosave::kLastNumberSetting) : s_lastWithoutOwner;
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

}  // namespace

std::string GetAutosaveFolder() {
    const std::string folder = AutosaveFolderName();
    qv::CreateFolders(folder);
    return folder;
}

bool HasAutosaveFiles() { return !qv::ListFiles(GetAutosaveFolder()).empty(); }

CAutosave::CAutosave() : m_fileNumber(TakeFileNumber()) {
    char name[32];
    std::snprintf(name, sizeof name, "recover%04d.enf", static_cast<int>(m_fileNumber));
    m_fileName = name;
}

CAutosave::~CAutosave() {
    if (m_writer.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_pending.reset();
        }
        m_changed.notify_all();
        m_writer.join();
    }
    // The folder is not made just to find nothing in it.
    qv::RemoveFile(AutosaveFolderName() + m_fileName);
}

std::string CAutosave::GetFilePath() const { return GetAutosaveFolder() + m_fileName; }

void CAutosave::OnEdit() {
    m_editCount = (m_editCount + 1) % ReadThreshold(kActionsSetting, 30);
    const int32_t mode = ReadPref(kModeSetting, kModeFirst);
    if (m_editCount == 0 && (mode == kModeActions || mode == kModeFirst)) Save();
}

void CAutosave::OnTimer() {
    m_tickCount = (m_tickCount + 1) % ReadThreshold(kMinutesSetting, 10);
    const int32_t mode = ReadPref(kModeSetting, kModeFirst);
    if (m_tickCount == 0 && (mode == kModeMinutes || mode == kModeFirst)) Save();
}

void CAutosave::Save() {
    if (m_document == nullptr) return;
    const std::string path = GetFilePath();
    std::unique_ptr<IAutosaveSnapshot> snapshot = m_document->TakeSnapshot(path);
    if (snapshot == nullptr) {
        m_document->SaveEnfCopy(path);
        return;
    }
    std::unique_ptr<IAutosaveSnapshot> superseded;
    {
        const std::lock_guard lock(m_mutex);
        // A snapshot still waiting is older than this one: it is dropped (outside the lock).
        superseded = std::move(m_pending);
        m_pending = std::move(snapshot);
        if (!m_writer.joinable()) m_writer = std::thread([this] { StoreSnapshots(); });
    }
    m_changed.notify_all();
}

void CAutosave::StoreSnapshots() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_pending != nullptr; });
        if (m_stopping) return;
        std::unique_ptr<IAutosaveSnapshot> snapshot = std::move(m_pending);
        m_storing = true;
        lock.unlock();
        snapshot->Store();
        snapshot.reset();
        lock.lock();
        m_storing = false;
        m_changed.notify_all();
    }
}

void CAutosave::WaitUntilStored() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping || (m_pending == nullptr && !m_storing); });
}

bool CAutosaveRecovery::RecoverStep(IAutosaveRecoveryHost& host) {
    const std::string folder = GetAutosaveFolder();
    std::string name;
    for (const std::string& candidate : qv::ListFiles(folder)) {
        if (m_skipped.count(folder + candidate) == 0) {
            name = candidate;
            break;
        }
    }
    if (name.empty()) return false;
    m_recoveryPath = folder + name;

    if (!m_asked) {
        const std::string text = FormatOne(QvLoadString(kAskStringId), host.GetProductName());
        m_retrieve = QvMessageBox(kAskStringId, text, qvmb::kYesNo | qvmb::kIconQuestion) == qvmb::kIdYes;
        m_asked = true;
    }
    if (m_retrieve && !host.OpenRecoveredFile(m_recoveryPath)) host.PostRecoverAutosave();
    if (!RemoveRecoveryFile(m_recoveryPath)) m_skipped.insert(m_recoveryPath);
    return true;
}

bool CAutosaveRecovery::RemoveRecoveryFile(const std::string& path) { return qv::RemoveFile(path); }
