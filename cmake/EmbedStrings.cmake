# cmake -DINPUT=strings.tsv -DOUTPUT=file.cpp -P EmbedStrings.cmake
# Writes the bytes of the string table as a C++ array for QvLoadString.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _size "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
file(WRITE "${OUTPUT}"
"// Generated from resources/strings.tsv; do not edit.\n"
"#include <cstddef>\n\n"
"extern const unsigned char kQvStringTableData[];\n"
"extern const size_t kQvStringTableSize;\n\n"
"const unsigned char kQvStringTableData[] = {\n    ${_bytes}0x00};\n"
"const size_t kQvStringTableSize = ${_size};\n")
