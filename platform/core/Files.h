#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data);

// Writes a file so that a failure never destroys the existing one: the bytes go to a temporary
// file in the same folder, which is then renamed over the target. False on any failure, in which
// case the old file is untouched and the temporary file removed. A write-protected file is refused
// and a symbolic link's target written (see MayReplaceFile and ReplacedFilePath).
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);
// The same for bytes that lie in several places, written one after the other.
struct TByteSpan {
    const void* data;
    size_t size;
};
bool WriteFileAtomically(const std::string& path, const std::vector<TByteSpan>& spans);
// True when the file name is that of WriteFileAtomically's temporary file (the target's name,
// ".tmp" and a process number): what is left of a write that was interrupted.
bool IsAtomicWriteTemporary(const std::string& name);

// Deletes a file (never a folder); true when it was deleted.
bool RemoveFile(const std::string& path);

// Names of the entries of a folder that are not folders, sorted; empty when it cannot be read.
std::vector<std::string> ListFiles(const std::string& folder);

}  // namespace qv
