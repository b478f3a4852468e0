#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The text of a string-table entry (code page 1252); empty when the id is unknown.
std::string QvLoadString(unsigned id);

// Parses string-table text: one entry per line, a decimal id, a TAB and the text with the escapes
// \n \t \r \\ and \xNN. Empty lines are skipped. Malformed lines and repeated ids are skipped too; the
// answer is then false and the 1-based number of the first such line goes to errorLine when given.
bool QvParseStringTable(std::string_view text, std::map<unsigned, std::string>& entries,
                        int* errorLine = nullptr);
