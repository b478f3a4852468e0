/*
 * Writes and reads whole files in binary mode, so bytes pass unchanged; a file that cannot be
 * opened reads as an empty vector.
 */
#include "tests/image/ImageTestSupport.h"

#include <fstream>
#include <iterator>

namespace qvtest {

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace qvtest
