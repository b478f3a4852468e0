#pragma once

#include <string>

// The folders and files of this build. They are compiled into one source only, so that the other
// test sources compile alike in every clone and hit the compiler cache.
namespace qvtest {

const std::string& SourceDir();    // the clone
const std::string& BinaryDir();    // the build folder of these tests
const std::string& ProgramPath();  // the built program
const std::string& SamplesDir();   // the sample scores installed beside it

}  // namespace qvtest
