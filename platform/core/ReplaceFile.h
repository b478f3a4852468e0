#pragma once

#include <functional>
#include <string>

// Writes a file without risking the one it replaces: `write` is handed a temporary path beside the
// target and returns true once everything is written there; the temporary file is then renamed
// over the target. On any failure the target is left as it was and the temporary file removed.
bool ReplaceFileWith(const std::string& path, const std::function<bool(const std::string& temporary)>& write);
