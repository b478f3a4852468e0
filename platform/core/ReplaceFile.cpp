/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target.
 * ReplaceFileWith first follows a symbolic link, then checks that the target may be written, lets
 * the callback write, settles mode and bytes, and renames last.
 */
#include "platform/core/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

bool SettleReplacement(const std::string& temporary, const std::string& path) {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = CopyFileMode(fd, path);
    // The call stands before "&& ok", here and at the close, so that an earlier failure skips
    // neither.
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

bool CopyFileMode(int fd, const std::string& path) {
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0) return true;  // nothing there yet: the new file's own mode
    return ::fchmod(fd, info.st_mode & 0777) == 0;
}

bool MayReplaceFile(const std::string& path) {
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
    // The mode bits are tested as well because access() grants root writing to a read-only file.
    return (info.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

std::string ReplacedFilePath(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

bool ReplaceFileWith(const std::string& requested, const std::function<bool(const std::string& temporary)>& write) {
    const std::string path = ReplacedFilePath(requested);
    if (!MayReplaceFile(path)) return false;
    static std::atomic<unsigned> serial{0};
    // Process id and serial keep simultaneous saves apart; the same folder keeps the rename within
    // one file system.
    const std::string temporary =
        path + ".qvtmp" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
    std::error_code error;
    if (write(temporary) && SettleReplacement(temporary, path)) {
        std::filesystem::rename(temporary, path, error);
        if (!error) return true;
    }
    std::filesystem::remove(temporary, error);
    return false;
}
