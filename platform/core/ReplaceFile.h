#pragma once

#include <functional>
#include <string>

// Writes a file without risking the one it replaces: `write` is handed a temporary path beside the
// target and returns true once everything is written there; the temporary file is then renamed
// over the target. On any failure the target is left as it was and the temporary file removed.
bool ReplaceFileWith(const std::string& path, const std::function<bool(const std::string& temporary)>& write);

// Gives the open file `fd` the permissions of the file at `path`, when there is one; false when they
// cannot be set.
bool CopyFileMode(int fd, const std::string& path);
// True when a save may put a new file at `path`: nothing is there yet, or the file there may be
// written. A write-protected file (no write permission for anyone, or none for this user) is not
// replaced, even where the folder would let a rename do it.
bool MayReplaceFile(const std::string& path);
// The file a save to `path` writes: the target of a symbolic link, so that the link stays a link.
std::string ReplacedFilePath(const std::string& path);
// Readies a finished temporary to replace the file at `path`: the old file's permissions, and its
// bytes on the disk before the rename, so that a crash leaves the old file or the new one whole.
bool SettleReplacement(const std::string& temporary, const std::string& path);
