// Opening and saving documents: score files, MIDI files and the exports.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/Quavertine4Doc.h"
#include "app/document/DocumentMidiHost.h"
#include "app/document/ReadyGuard.h"
#include "app/jobs/ProgressJob.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/CheckedMessageBox.h"
#include "interchange/musicxml/MusicXmlWriter.h"
#include "interchange/niff/NiffExport.h"
#include "layout/PageLayoutServices.h"
#include "midi/model/Midi.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/FileDialog.h"
#include "score/containers/PageImageList.h"
#include "score/containers/Score.h"

namespace {

constexpr unsigned kIdsInvalidImageAssociations = 77;
constexpr unsigned kIdsFailedToOpen = 61704;
constexpr unsigned kIdsFailedToSave = 61705;
constexpr unsigned kIdsUnnamed = 63527;
constexpr unsigned kIdsReplaceFile = 63650;
constexpr unsigned kIdsPartsInSeparateFiles = 24763;
constexpr unsigned kIdsMidiOpenError = 313;
constexpr unsigned kIdsMidiAtPosition = 315;
constexpr int32_t kPrefLeaveArticulations = 1442;
constexpr int32_t kPrefAskArticulations = 1443;
constexpr unsigned kIdsArticulationsQuestion = 303;
constexpr unsigned kIdsDoNotDisplayAgain = 30;
constexpr unsigned kIdsRemoveArticulations = 304;
constexpr unsigned kIdsLeaveArticulations = 305;
constexpr int kIconQuestion = 0x20;

// The text with its "%d" replaced by the count.
std::string FormatCount(std::string text, int32_t count) {
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

// The reason, when known, follows the message as a sentence of its own.
void ReportSaveFailure(const std::string& path, std::string reason = {}) {
    std::string text = InsertArgument(QvLoadString(kIdsFailedToSave), path);
    if (!reason.empty()) {
        reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
        text += "\n" + reason + ".";
    }
    QvMessageBox(kIdsFailedToSave, text, qvmb::kOk | qvmb::kIconError);
}

// The score's title as a file name: separators and control characters become '_'; a title that
// would name no file (empty, or only dots) gives none.
std::string TitleAsFileName(const std::string& title) {
    std::string name = title;
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    if (name.find_first_not_of('.') == std::string::npos) return {};
    return name;
}

uint32_t AppFlags() {
    return g_pApp != nullptr ? g_pApp->GetFlags() : 0;
}

void SetAppString(int32_t id, const std::string& value) {
    if (g_pApp != nullptr) g_pApp->SetInternalString(id, value);
}

// The text after the path's last '.' (the whole path without one), in lower case.
std::string LowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The text after the file name's last '.', in lower case; empty without one.
std::string NameExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return LowerExtension(path);
}

// Whether the name already ends in the filter's extension, or in another one of the same format
// (a ".midi" name under a "*.mid" filter).
bool NameTakesExtension(const std::string& path, const std::string& extension) {
    const std::string has = NameExtension(path);
    const auto midi = [](const std::string& e) { return e == "mid" || e == "midi" || e == "rmi"; };
    return has == extension || (midi(has) && midi(extension));
}

// "xml" of a filter pattern "*.xml"; empty for a pattern that names no single extension.
std::string PatternExtension(const std::string& pattern) {
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return {};
    std::string extension = pattern.substr(2);
    if (extension.find_first_of("*?;. ") != std::string::npos) return {};
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool HasValidImageAssociations(const CScore& score) {
    std::vector<TPageImageRow> rows;
    score.ListPageImages(rows);
    return std::all_of(rows.begin(), rows.end(),
                       [](const TPageImageRow& row) { return row.path.empty() || std::filesystem::exists(row.path); });
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CQuavertine4Doc::GetSaveFilters(unsigned listId) {
    if (listId != kFiltersWithScore && listId != kFiltersWithoutScore) return {};
    return LoadFilterList(listId);
}

unsigned CQuavertine4Doc::SaveTypeOfFilter(unsigned listId, int filterIndex) {
    if (listId == kFiltersWithoutScore) return filterIndex == 2 ? kSaveMidi1 : kSaveMidi0;
    return filterIndex >= 1 && filterIndex <= 5 ? static_cast<unsigned>(filterIndex - 1) : kSaveEnf;
}

bool CQuavertine4Doc::OnOpenDocument(const std::string& path) {
    CReadyGuard ready(*this);
    if (!CDocument::OnOpenDocument(path)) return false;
    const bool recovered = (AppFlags() & qvapp::kReopenRecovered) != 0;
    const std::string extension = LowerExtension(path);
    if (extension == "mid" || extension == "midi" || extension == "rmi") {
        if (!OpenMidiFile(path)) return false;
        m_fileType = m_midi->GetSmfFormat() == 0 ? kSaveMidi0 : kSaveMidi1;
        ClearRecordState();
        return true;
    }
    if (extension == "nif" || extension == "enf" || extension == "xml") {
        if (!OpenScoreFile(path, extension)) return false;
        m_fileType = extension == "xml" ? kSaveMusicXml : extension == "nif" ? kSaveNiff : kSaveEnf;
        if (recovered) {
            // The recovery file stays until this document's own copy or a save holds its work; the
            // document is named after the one the file was kept for.
            m_retrieved = true;
            m_retrievedUnsaved = true;
            m_autosave.KeepRecoveredFile(path);
            m_recoveredPathPending = true;
            SetModifiedFlag(true);
        }
        ClearRecordState();
        return true;
    }
    QvMessageBox(kIdsFailedToOpen, {}, qvmb::kOk | qvmb::kIconError);
    return false;
}

bool CQuavertine4Doc::OpenScoreFile(const std::string& path, const std::string& extension) {
    auto score = std::make_unique<CScore>();
    score->AttachDocument(this, &m_idCounter);
    score->AttachHost(this);
    score->AttachImporters(g_pApp);
    if (extension == "nif") {
        if (!score->ImportNiff(path)) return false;
    } else if (extension == "xml") {
        // The import spaces its columns as the score view lays them out.
        score->AttachLayout(m_layout.get());
        CProgressJob job;
        if (!score->ImportMusicXml(path, &job)) {
            // The reader itself stays silent on a file it cannot read.
            QvMessageBox(kIdsFailedToOpen, {}, qvmb::kOk | qvmb::kIconError);
            return false;
        }
    } else {
        CEnfReader reader(path);
        if (!reader.LoadFile()) {
            QvMessageBox(kIdsFailedToOpen, {}, qvmb::kOk | qvmb::kIconError);
            return false;
        }
        std::string error;
        CProgressJob job;
        if (!score->LoadFromStream(reader, &error, &job)) {
            // The loader names what it found; a file newer than the program was reported by it.
            if (!error.empty()) {
                QvMessageBox(kIdsFailedToOpen, error, qvmb::kOk | qvmb::kIconError);
            } else if (reader.GetVersion() <= enf::kVersionCurrent || reader.HasFailed()) {
                QvMessageBox(kIdsFailedToOpen, {}, qvmb::kOk | qvmb::kIconError);
            }
            return false;
        }
        // A recovery file is no file of the user's to offer again.
        if ((AppFlags() & qvapp::kReopenRecovered) == 0) SetAppString(qvapp::kLastEnfPath, CDocument::CanonicalPath(path));
        if ((AppFlags() & qvapp::kQuietSave) == 0 && !HasValidImageAssociations(*score))
            QvMessageBox(kIdsInvalidImageAssociations, {}, qvmb::kOk | qvmb::kIconWarning);
    }
    SetScore(std::move(score));
    AttachMidiModel();
    m_score->ComputeVoiceTimes();
    PrimeFileCacheWhenIdle();
    return true;
}

bool CQuavertine4Doc::OpenMidiFile(const std::string& path) {
    MakeMidiModel();
    CMidiFileReader reader(path);
    if (reader.ReadFile(*m_midi)) return true;
    std::string text = reader.GetError().empty() ? QvLoadString(kIdsMidiOpenError) : reader.GetError();
    std::string at = QvLoadString(kIdsMidiAtPosition);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(reader.GetPosition()));
    const size_t mark = at.find("%X");
    if (mark != std::string::npos) at.replace(mark, 2, hex);
    QvMessageBox(kIdsMidiOpenError, text + at, qvmb::kOk | qvmb::kIconError);
    m_midi.reset();
    m_midiHost.reset();
    return false;
}

unsigned CQuavertine4Doc::SaveTypeOfName(const std::string& path) {
    const std::string extension = NameExtension(path);
    if (extension == "xml") return kSaveMusicXml;
    if (extension == "mid" || extension == "midi" || extension == "rmi") return kSaveMidi1;
    if (extension == "nif") return kSaveNiff;
    return kSaveEnf;
}

bool CQuavertine4Doc::OnSaveDocument(const std::string& path) {
    // A score goes to a MusicXML or MIDI name in that name's format, never as score-file bytes.
    if (HasScore() && SaveTypeOfName(path) != kSaveEnf) return SaveInFormatOf(path);
    if (HasScore()) {
        if (!WriteScoreFile(path)) {
            ReportSaveFailure(path, GetSaveFailure());
            return false;
        }
        SetPathName(path, true);
        SetAppString(qvapp::kLastEnfFolder, GetFolderOfPath(GetPathName(), true));
        return true;
    }
    if (HasMidi()) {
        // A failed write keeps the document modified, so that closing it asks again.
        if (!SaveByType(path, m_midi->GetSmfFormat() == 0 ? kSaveMidi0 : kSaveMidi1, false)) return false;
        SetAppString(qvapp::kLastMidiFolder, GetFolderOfPath(path, true));
        return true;
    }
    return false;
}

bool CQuavertine4Doc::DoFileSave() {
    OnFileSave();
    return !IsModified();
}

void CQuavertine4Doc::OnFileSave() {
    // A retrieved document's name is the file it was kept for, which may hold other work: it is
    // written only once the user names it in Save As.
    if (GetPathName().empty() || m_recognizedUnsaved || m_retrievedUnsaved) {
        OnFileSaveAs();
        return;
    }
    if (HasScore()) {
        if (m_fileType == kSaveEnf) {
            SaveByType(GetPathName(), kSaveEnf, false);
        } else {
            SaveInFormatOf(GetPathName());
        }
    } else if (HasMidi()) {
        SaveByType(GetPathName(), m_midi->GetSmfFormat() == 0 ? kSaveMidi0 : kSaveMidi1, false);
    }
}

bool CQuavertine4Doc::SaveMidiQuiet(const std::string& path) { return SaveByType(path, kSaveMidi1, true); }

bool CQuavertine4Doc::SaveInFormatOf(const std::string& path) {
    const unsigned type = SaveTypeOfName(path);
    // A score of several parts is more than one MusicXML file; NIFF is not written. Such a score
    // is saved as a score file of its own, under a name the user gives.
    if (type != kSaveMusicXml || !m_score || m_score->GetPartCount() != 1) {
        std::string name = BuildDefaultSaveName(path, "enf");
        if (!name.empty() && !NameTakesExtension(name, "enf")) name += ".enf";
        OnFileSaveAs(name);
        return !IsModified();
    }
    if (!SaveByType(path, kSaveMusicXml, false)) return false;
    SetModifiedFlag(false);
    if (g_pApp != nullptr) g_pApp->AddToRecentFileList(GetPathName());
    m_autosave.OnDocumentSaved();
    return true;
}

void CQuavertine4Doc::OnFileSaveAs() { OnFileSaveAs(BuildDefaultSaveName(GetPathName(), "enf")); }

void CQuavertine4Doc::OnFileSaveAs(const std::string& initialName) {
    TFileDialogRequest request;
    request.save = true;
    request.title = "Save As";
    request.initialPath = initialName;
    request.defaultExtension = "enf";
    // The chosen filter's extension may be added below: the question is asked about the file
    // that will be written.
    request.confirmReplace = false;
    const unsigned list = HasScore() ? kFiltersWithScore : kFiltersWithoutScore;
    request.filters = GetSaveFilters(list);
    if (!RunFileDialog(request) || request.chosen.empty()) return;
    std::string path = request.chosen.front();
    // The name takes the chosen filter's extension; a file that only then gets its name was not
    // asked about by the dialog.
    if (request.filterIndex >= 1 && request.filterIndex <= static_cast<int>(request.filters.size())) {
        const std::string extension = PatternExtension(request.filters[size_t(request.filterIndex - 1)].second);
        if (!extension.empty() && !NameTakesExtension(path, extension)) path += "." + extension;
    }
    if (std::filesystem::exists(path) &&
        QvMessageBox(kIdsReplaceFile, InsertArgument(QvLoadString(kIdsReplaceFile), path),
                     qvmb::kYesNo | qvmb::kIconWarning | qvmb::kDefaultButton2) != qvmb::kIdYes)
        return;
    const unsigned type = SaveTypeOfFilter(list, request.filterIndex);
    if (!SaveByType(path, type, false)) return;
    // A recognised score stays unsaved until a save succeeds.
    m_recognizedUnsaved = false;
    m_retrievedUnsaved = false;
    // A score whose own file is MusicXML takes the MusicXML file it is saved as for its own, as a
    // score file's Save As does: the next Save writes there, never over the file it came from.
    if (type == kSaveMusicXml && m_fileType == kSaveMusicXml && m_score && m_score->GetPartCount() == 1) {
        SetModifiedFlag(false);
        SetPathName(path, false);
        if (g_pApp != nullptr) g_pApp->AddToRecentFileList(GetPathName());
        m_autosave.OnDocumentSaved();
    }
}

bool CQuavertine4Doc::SaveByType(const std::string& path, unsigned type, bool quiet) {
    CReadyGuard ready(*this);
    switch (type) {
        case kSaveEnf: {
            // Score-file bytes under a MusicXML, MIDI or NIFF name could not be opened again.
            if (SaveTypeOfName(path) != kSaveEnf || !WriteScoreFile(path)) {
                // Nothing else changes: path, modified flag, recent files and remembered folders.
                ReportSaveFailure(path, GetSaveFailure());
                return false;
            }
            SetModifiedFlag(false);
            SetPathName(path, false);
            m_fileType = kSaveEnf;
            SetAppString(qvapp::kLastEnfPath, GetPathName());
            if (g_pApp != nullptr) g_pApp->AddToRecentFileList(GetPathName());
            SetAppString(qvapp::kLastEnfFolder, GetFolderOfPath(GetPathName(), true));
            return true;
        }
        case kSaveMidi0:
        case kSaveMidi1:
            return SaveMidiFile(path, type, quiet);
        case kSaveMusicXml: {
            // The views wait while the score is centred and written.
            CDocumentBusyScope busy(this);
            // Recognised pages are written centred on their paper, as they print.
            COperation* remembered = m_score != nullptr ? BeginCenteredPrint(nullptr) : nullptr;
            bool written = false;
            if (m_score != nullptr && m_score->GetPartCount() > 1) {
                QvMessageBox(kIdsPartsInSeparateFiles,
                             FormatCount(QvLoadString(kIdsPartsInSeparateFiles), m_score->GetPartCount()), qvmb::kOk);
            }
            if (m_score != nullptr) {
                CProgressJob job;
                written = CMusicXmlWriter::ExportScoreParts(m_score.get(), path, &job);
                EndCenteredPrint(remembered, nullptr);
            }
            if (!written) {
                ReportSaveFailure(path);
                return false;
            }
            return true;
        }
        case kSaveNiff: {
            CDocumentBusyScope busy(this);
            if (m_score == nullptr) {
                ReportSaveFailure(path);
                return false;
            }
            for (int32_t i = 0; i < m_score->GetPartCount(); ++i) m_score->UpdatePartLayout(m_score->GetPart(i));
            if (m_score->GetPartCount() > 1) {
                QvMessageBox(kIdsPartsInSeparateFiles,
                             FormatCount(QvLoadString(kIdsPartsInSeparateFiles), m_score->GetPartCount()), qvmb::kOk);
            }
            // A file that could not be built or written is reported; the file that was there stays.
            CEMF_FIN exporter;
            if (exporter.WriteScore(m_score.get(), path, true) != CEMF_FIN::kWritten) {
                ReportSaveFailure(path);
                return false;
            }
            return true;
        }
        default:
            QvMessageBox(0, "Not Implemented!", qvmb::kOk);
            return false;
    }
}

bool CQuavertine4Doc::SaveMidiFile(const std::string& path, unsigned type, bool quiet) {
    if (!m_midi) {
        ReportSaveFailure(path);
        return false;
    }
    bool leave = g_pApp == nullptr || g_pApp->GetPrefInt(kPrefLeaveArticulations) != 0;
    if (m_midi->GetScore() != nullptr) {
        if (!quiet) leave = AskLeaveArticulations(leave);
    } else {
        leave = true;
    }
    const bool remove = !leave && !quiet;
    // The chosen format is written (a format 2 document stays format 2); the model keeps its own.
    const int32_t format = m_midi->GetSmfFormat();
    m_midi->SetSmfFormat(type == kSaveMidi0 ? 0 : (format == 2 ? 2 : 1));
    CMidiFileWriter writer(*m_midi);
    const bool written = writer.Save(remove, path);
    m_midi->SetSmfFormat(format);
    if (!written) {
        ReportSaveFailure(path);
        return false;
    }
    if ((AppFlags() & qvapp::kQuietSave) == 0 && g_pApp != nullptr) g_pApp->AddToRecentFileList(path);
    // A score saved as MIDI keeps its score file's path and modified state.
    if (!HasScore()) {
        SetModifiedFlag(false);
        SetPathName(path, false);
        m_fileType = type;
    }
    SetAppString(qvapp::kLastMidiFolder, GetFolderOfPath(path, true));
    return true;
}

bool CQuavertine4Doc::AskLeaveArticulations(bool leave) {
    if (g_pApp == nullptr || !g_pApp->GetPrefBool(kPrefAskArticulations)) return leave;
    int check = 0;
    const int answer = ShowCheckedMessageBoxEx(qvapp::kIdsAppTitle, kIdsArticulationsQuestion, kIdsDoNotDisplayAgain,
                                               kIdsRemoveArticulations, kIdsLeaveArticulations, 0, kIconQuestion,
                                               &check, leave ? 2 : 1);
    leave = answer != CCheckedMessageBox::kIdYes;
    g_pApp->SetPrefInt(kPrefLeaveArticulations, leave ? 1 : 0);
    if (check != 0) g_pApp->SetPrefBool(kPrefAskArticulations, false);
    return leave;
}

std::string CQuavertine4Doc::BuildDefaultSaveName(const std::string& documentPath, const std::string& extension) const {
    std::string name = documentPath;
    if (name.empty() && m_score != nullptr) {
        name = g_pApp != nullptr ? g_pApp->GetInternalString(qvapp::kLastEnfFolder) : std::string();
        if (!name.empty() && name.back() != '/') name += '/';
        const std::string title = TitleAsFileName(m_score->GetTitle());
        name += title.empty() ? QvLoadString(kIdsUnnamed) : title;
        name += "." + extension;
    }
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    // A recognised score is named after its page ("page.tif.enf"): without its own extension the
    // name would be the scanned page's, which a Save As would offer to replace.
    const std::string rest = name.substr(0, dot);
    const std::string restExtension = NameExtension(rest);
    static const char* const kImageExtensions[] = {"tif", "tiff", "png", "bmp", "jpg", "jpeg", "gif", "pdf"};
    std::error_code error;
    bool keepWhole = std::filesystem::is_regular_file(rest, error);
    for (const char* image : kImageExtensions) keepWhole = keepWhole || restExtension == image;
    return keepWhole ? name : rest;
}
