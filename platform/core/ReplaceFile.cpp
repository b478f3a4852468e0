#include "platform/core/ReplaceFile.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

bool ReplaceFileWith(const std::string& path, const std::function<bool(const std::string& temporary)>& write) {
    static std::atomic<unsigned> serial{0};
    const std::string temporary =
        path + ".qvtmp" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
    std::error_code error;
    if (write(temporary)) {
        std::filesystem::rename(temporary, path, error);
        if (!error) return true;
    }
    std::filesystem::remove(temporary, error);
    return false;
}
