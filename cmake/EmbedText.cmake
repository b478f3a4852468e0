# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P EmbedText.cmake
# Writes the bytes of a text file as a C++ array named SYMBOL (with SYMBOL_Size).
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _size "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
file(WRITE "${OUTPUT}"
"// Generated; do not edit.\n"
"#include <cstddef>\n\n"
"extern const unsigned char ${SYMBOL}[];\n"
"extern const size_t ${SYMBOL}_Size;\n\n"
"const unsigned char ${SYMBOL}[] = {\n    ${_bytes}0x00};\n"
"const size_t ${SYMBOL}_Size = ${_size};\n")
