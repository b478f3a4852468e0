#pragma once

#include <string>
#include <string_view>

namespace qv {

// Value of a hexadecimal digit, or -1.
int HexDigitValue(char c);

// Resolves the escapes \\ \n \t \r and \xNN (two hexadecimal digits). False when an escape is
// malformed or unknown.
bool UnescapeText(std::string_view in, std::string& out);

}  // namespace qv
