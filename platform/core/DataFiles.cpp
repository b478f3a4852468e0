/*
 * Builds the paths where data files are looked up and user files are kept, from environment
 * variables, the location of the running program and a build-time folder. Lookup walks the
 * candidate folders in order and the first regular file wins. Folders carry a trailing slash, so a
 * name can be appended directly.
 */
#include "platform/core/DataFiles.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef QV_DATA_INSTALL_DIR
#define QV_DATA_INSTALL_DIR "/usr/local/share/quavertine"
#endif

namespace qv {
namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string FromEnvironment(const char* name) {
    // An unset variable and one set to nothing both come back empty, so callers fall through to
    // their next choice in either case.
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string GetProgramFolder() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return {};
    const std::filesystem::path program(std::string(buffer, static_cast<size_t>(n)));
    return WithSlash(program.parent_path().string());
}

std::vector<std::string> GetDataFolders() {
    const std::string override = FromEnvironment("QUAVERTINE_DATA_DIR");
    if (!override.empty()) return {WithSlash(override)};
    std::vector<std::string> folders;
    const std::string program = GetProgramFolder();
    if (!program.empty()) {
        folders.push_back(program);
        // A program in /opt/qv/bin/ gives /opt/qv/bin/../share/quavertine/.
        folders.push_back(program + "../share/quavertine/");
    }
    folders.push_back(WithSlash(QV_DATA_INSTALL_DIR));
    return folders;
}

std::string FindDataFile(const std::string& name) {
    if (name.empty()) return {};
    for (const std::string& folder : GetDataFolders()) {
        const std::string path = folder + name;
        if (IsRegularFile(path)) return path;
    }
    return {};
}

std::string GetUserDataPath(const std::string& name) {
    std::string folder = FromEnvironment("QUAVERTINE_USER_DIR");
    if (folder.empty()) {
        std::string base = FromEnvironment("XDG_DATA_HOME");
        if (base.empty()) {
            const std::string home = FromEnvironment("HOME");
            // Without HOME the path becomes relative to the working directory:
            // ./.local/share/Quavertine/.
            base = (home.empty() ? std::string(".") : home) + "/.local/share";
        }
        folder = WithSlash(base) + "Quavertine";
    }
    return WithSlash(folder) + name;
}

bool CreateFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories returns false for a folder that already exists, so the result comes from
    // asking whether it is there.
    return std::filesystem::is_directory(path, ec);
}

}  // namespace qv
