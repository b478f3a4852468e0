/*
 * Answers start-up's questions about the machine and does its set-up work: copying the sample
 * scores, making the user data folder, starting the first-run program and registering the score
 * file type with a freedesktop desktop. CMachineEnvironment has no fields, so its methods pass
 * nothing to each other. RegisterFileType collects the data home, the running program and the
 * type's fields, then hands them to WriteDesktopFileType, which writes a desktop entry and a MIME
 * package and has QuoteDesktopExecArgument prepare the program path. The set-up methods return
 * nothing and leave quietly when a folder, file or variable they need is absent.
 */
#include "app/shell/StartupEnvironment.h"

#include <QDesktopServices>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "edit/Autosave.h"
#include "platform/core/DataFiles.h"
#include "platform/core/Files.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtFontLibrary.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kIdsSampleFolder = 63539;  // "Quavertine Sample Files"
// The sample scores the build writes beside the program (folder "samples").
constexpr const char* kSampleFiles[] = {"Sonatina.enf", "Piano.enf", "Solo.enf", "Quartet.enf", "Orchestra.enf"};

// An empty source counts as a failure, so that no empty sample is written; InstallSampleFiles
// would take such a file as present and skip it from then on.
bool CopyWholeFile(const std::string& source, const std::string& target) {
    std::vector<uint8_t> data;
    if (!qv::ReadWholeFile(source, data) || data.empty()) return false;
    return qv::WriteFileAtomically(target, data.data(), data.size());
}

}  // namespace

std::string CMachineEnvironment::GetProgramFolder() {
    std::string folder = qv::GetProgramFolder();
    // Callers add their own separator, as RunFirstRunHook does with "/firstrun": "/opt/app/"
    // becomes "/opt/app". An empty folder is tested first because back() needs a character.
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

bool CMachineEnvironment::HasCurrentMusicFont() {
    const std::string& file = CQtFontLibrary::Instance().GetMusicFontFile();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test on
    // the file name alone: "/fonts/Notane11.otf" passes and "/Notane11/Other.otf" does not.
    return !file.empty() && fs::path(file).filename().string().rfind("Notane11", 0) == 0;
}

void CMachineEnvironment::RunFirstRunHook(const std::string& programFolder) {
    std::ifstream marker(programFolder + "/firstrun");
    if (!marker) return;
    int ask = 0;
    // A marker file without a readable number counts as 0, which means the program is not wanted.
    if (!(marker >> ask)) ask = 0;
    if (ask == 0) return;
    const std::string program = programFolder + "/RegisterDlls";
    // Detached, so start-up does not wait for the program and does not learn how it ended.
    if (fs::exists(program)) QProcess::startDetached(QString::fromStdString(program), {QStringLiteral("/rs")});
}

std::vector<std::string> CMachineEnvironment::GetPrinterNames() {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
    return names;
}

void CMachineEnvironment::InstallSampleFiles() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) return;
    const std::string folder = documents.toStdString() + "/" + QvLoadString(kIdsSampleFolder) + "/";
    if (!qv::CreateFolders(folder)) return;
    for (const char* name : kSampleFiles) {
        const std::string target = folder + name;
        // A file already there is kept, with whatever the user changed in it; one that was deleted
        // is copied again at the next call.
        if (fs::exists(target)) continue;
        const std::string source = qv::FindDataFile(std::string("samples/") + name);
        if (!source.empty()) CopyWholeFile(source, target);
    }
}

void CMachineEnvironment::CreateUserDataFolder() {
    qv::CreateFolders(qv::GetUserDataPath(""));
}

bool CMachineEnvironment::LoadCursorLibrary() {
    // Only the presence of the image file is tested; nothing is loaded here.
    return !qv::FindDataFile("ENFCur.xpm").empty();
}

// The string holds fields separated by line feeds, and empty ones are kept because the position
// gives the meaning: 4 is the extension, 5 the type's id and 6 its name.
// "a\nb\nc\nd\n.enf\nId\nScore" gives seven fields.
void CMachineEnvironment::RegisterFileType(const std::string& docString) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t end = docString.find('\n', start);
        fields.push_back(docString.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (fields.size() < 6 || fields[5].empty()) return;
    // Without a seventh field the id also serves as the readable name.
    const std::string typeName = fields.size() > 6 ? fields[6] : fields[5];
    std::string dataHome;
    // A variable that is set but empty counts as unset and falls through to HOME; with neither
    // there is no place to write and nothing is registered.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        dataHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr) {
        dataHome = std::string(home) + "/.local/share";
    } else {
        return;
    }
    std::error_code error;
    // On Linux this link leads to the running program file. The overload with an error code does
    // not throw, so a system without /proc just skips the registration.
    const std::string program = fs::read_symlink("/proc/self/exe", error).string();
    if (error || program.empty()) return;
    WriteDesktopFileType(dataHome, program, fields[5], typeName, fields[4]);
}

bool CMachineEnvironment::OpenWithDesktop(const std::string& target) {
    const QString text = QString::fromStdString(target);
    // Text with "://" is parsed as an address. Anything else goes through fromLocalFile, which
    // keeps characters such as # or ? as part of the path instead of reading them as URL syntax.
    const QUrl url = text.contains(QStringLiteral("://")) ? QUrl(text) : QUrl::fromLocalFile(text);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool CMachineEnvironment::HasAutosaveFiles() {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::HasAutosaveFiles();
}

// Works in two passes whose order matters, since the second also doubles the backslashes the first
// put in. The path /a$b becomes "/a\$b" with its quotes, then "/a\\$b"; one backslash in a path
// ends up as four.
std::string QuoteDesktopExecArgument(const std::string& path) {
    // The Exec key's own quoting: reserved characters ask for double quotes, inside which ", `, $
    // and \ take a backslash; then the string value's escapes: a backslash doubled, line feed, tab and
    // carriage return as \n, \t and \r; and % is %%.
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string argument;
    if (path.find_first_of(reserved) == std::string::npos) {
        argument = path;
    } else {
        argument = "\"";
        for (char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
            argument += c;
        }
        argument += "\"";
    }
    std::string value;
    for (char c : argument) {
        if (c == '\\') value += "\\\\";
        else if (c == '\n') value += "\\n";
        else if (c == '\t') value += "\\t";
        else if (c == '\r') value += "\\r";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value;
}

bool WriteDesktopFileType(const std::string& dataHome, const std::string& programPath, const std::string& typeId,
                          const std::string& typeName, const std::string& extension) {
    // The same MIME name goes into the entry and the package; it is what ties the "*.enf" pattern
    // to the program.
    const std::string mimeType = "application/x-" + typeId;
    const std::string applications = dataHome + "/applications/";
    const std::string packages = dataHome + "/mime/packages/";
    if (!qv::CreateFolders(applications) || !qv::CreateFolders(packages)) return false;
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Quavertine\nComment=" + typeName +
                              "\nExec=" + QuoteDesktopExecArgument(programPath) + " %F\nMimeType=" + mimeType +
                              ";\nTerminal=false\nCategories=AudioVideo;Audio;\n";
    // A given extension must bring its own dot, because only the star is put before it: ".enf"
    // gives "*.enf".
    const std::string glob = extension.empty() ? std::string("*.enf") : "*" + extension;
    const std::string mime = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                             "  <mime-type type=\"" + mimeType + "\">\n"
                             "    <comment>" + typeName + "</comment>\n"
                             "    <glob pattern=\"" + glob + "\"/>\n"
                             "  </mime-type>\n"
                             "</mime-info>\n";
    // The package is written only after the entry succeeded, so a false answer can leave the entry
    // in place without its package.
    return qv::WriteFileAtomically(applications + "quavertine.desktop", entry.data(), entry.size()) &&
           qv::WriteFileAtomically(packages + "quavertine-" + typeId + ".xml", mime.data(), mime.size());
}
