/*
 * Hands out paths fixed at compile time, one shared string per function.
 */
#include "tests/app/AppPaths.h"

namespace qvtest {

const std::string& SourceDir() {
    // Built on the first call, so static initialisers in other sources can already use it.
    static const std::string dir = QV_SOURCE_DIR;
    return dir;
}

const std::string& BinaryDir() {
    static const std::string dir = QV_BINARY_DIR;
    return dir;
}

const std::string& ProgramPath() {
    static const std::string path = QV_PROGRAM;
    return path;
}

const std::string& SamplesDir() {
    static const std::string dir = QV_SAMPLES_DIR;
    return dir;
}

}  // namespace qvtest
