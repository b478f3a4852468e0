/*
 * Decodes backslash escapes and hexadecimal digits, the latter also on their own for callers with
 * plain hex data.
 */
#include "platform/core/TextEscape.h"

namespace qv {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// out is cleared first, so in must not be a view of it. On failure out keeps what was decoded
// before the bad escape.
bool UnescapeText(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i >= in.size()) return false;
        switch (in[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x': {
                // i stands on the x and both digits must follow: in \x41 it is 1, and 1 + 2 is
                // still below the size 4. The digits 4 and 1 give 4 * 16 + 1 = 65, an A.
                if (i + 2 >= in.size()) return false;
                const int hi = HexDigitValue(in[i + 1]), lo = HexDigitValue(in[i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

}  // namespace qv
