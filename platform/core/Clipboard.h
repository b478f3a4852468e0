#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The system clipboard as the program uses it: a block of bytes under a format name of the
// program's own, with a plain text beside it for other programs.
class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Replaces what the clipboard holds: the bytes under the format and, when not empty, the text.
    virtual void Put(const std::string& format, const std::vector<uint8_t>& bytes, const std::string& text) = 0;
    // The bytes under the format; false, bytes emptied, when the clipboard holds none.
    virtual bool Get(const std::string& format, std::vector<uint8_t>& bytes) const = 0;
    // How many bytes the clipboard holds under the format (0 when none); a clipboard that can
    // tell without copying them says so here.
    virtual size_t Size(const std::string& format) const {
        std::vector<uint8_t> bytes;
        return Get(format, bytes) ? bytes.size() : 0;
    }
};

// The clipboard the program uses; null until the window layer installs the system's (a test
// installs its own and takes it out again). Answers the previous one.
IClipboard* QvSetClipboard(IClipboard* clipboard);
IClipboard* QvGetClipboard();
