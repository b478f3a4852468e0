/*
 * Reads, replaces, deletes and lists files, reporting failure through results rather than error
 * details. Both write functions end in the span version, which fills a temporary file, flushes it
 * and only then renames it over the target. Until that rename the target keeps its old content.
 */
#include "platform/core/Files.h"
#include "platform/core/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <filesystem>

namespace qv {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    data.clear();
    // Only a regular file has a meaningful length (a folder opens, but reports a huge one).
    struct stat info;
    // The size is capped at 2147483647 bytes, and the check comes before resize so that a bad
    // length never leads to an allocation.
    bool ok = ::fstat(::fileno(f), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= 0x7FFFFFFF;
    if (ok) {
        data.resize(static_cast<size_t>(info.st_size));
        ok = data.empty() || std::fread(data.data(), 1, data.size(), f) == data.size();
    }
    std::fclose(f);
    if (!ok) data.clear();
    return ok;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    return WriteFileAtomically(path, std::vector<TByteSpan>{{data, size}});
}

bool WriteFileAtomically(const std::string& requested, const std::vector<TByteSpan>& spans) {
    namespace fs = std::filesystem;
    const std::string path = ReplacedFilePath(requested);
    if (!MayReplaceFile(path)) return false;
    const fs::path target(path);
    fs::path temp = target;
    // The temporary file sits beside the target because a rename replaces a file in one step only
    // within one file system.
    temp += ".tmp" + std::to_string(::getpid());

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    // The spans go out in batches of gathered writes; a short write goes on inside its span.
    constexpr size_t kBatch = 512;
    iovec batch[kBatch];
    size_t next = 0;
    size_t offset = 0;  // bytes of spans[next] already written
    while (ok) {
        size_t count = 0;
        // Collects up to 512 non-empty pieces from the first unfinished span on; only that span
        // can be partly written. No pieces left means all is out.
        for (size_t i = next; i < spans.size() && count < kBatch; ++i) {
            const size_t skip = i == next ? offset : 0;
            if (spans[i].size <= skip) continue;
            batch[count].iov_base = const_cast<char*>(static_cast<const char*>(spans[i].data) + skip);
            batch[count].iov_len = spans[i].size - skip;
            ++count;
        }
        if (count == 0) break;
        const ssize_t n = ::writev(fd, batch, static_cast<int>(count));
        // A signal arrived before anything was written, so the same batch is built and tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        size_t written = static_cast<size_t>(n);
        // Moves next and offset past what was written. With spans of 10 and 20 bytes and 15
        // written, the first is finished and offset becomes 5, so the next batch starts with the
        // remaining 15 bytes of the second.
        while (written > 0 && next < spans.size()) {
            const size_t left = spans[next].size - std::min(offset, spans[next].size);
            if (written < left) {
                offset += written;
                written = 0;
            } else {
                written -= left;
                ++next;
                offset = 0;
            }
        }
    }
    ok = ok && CopyFileMode(fd, path);
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that the descriptor is closed even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        std::error_code ec;
        fs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) {
        std::error_code ec;
        fs::remove(temp, ec);
    }
    return ok;
}

// "a.enf.tmp123" matches; "a.enf.tmp" has no digits and ".tmp123" has no target name, so neither
// does.
bool IsAtomicWriteTemporary(const std::string& name) {
    const size_t at = name.rfind(".tmp");
    if (at == std::string::npos || at == 0 || at + 4 == name.size()) return false;
    return std::all_of(name.begin() + long(at + 4), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool RemoveFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    return std::filesystem::remove(path, ec) && !ec;
}

std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error while stepping ends the loop, and the names found so far are still returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qv
