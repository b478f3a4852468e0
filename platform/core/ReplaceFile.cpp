#include "platform/core/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

bool SettleReplacement(const std::string& temporary, const std::string& path) {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = CopyFileMode(fd, path);
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

bool CopyFileMode(int fd, const std::string& path) {
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0) return true;  // nothing there yet: the new file's own mode
    return ::fchmod(fd, info.st_mode & 0777) == 0;
}

bool ReplaceFileWith(const std::string& path, const std::function<bool(const std::string& temporary)>& write) {
    static std::atomic<unsigned> serial{0};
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
