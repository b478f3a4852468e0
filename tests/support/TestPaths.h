#pragma once

// The folders of the clone and of its build that a test executable reads and writes. The build
// defines the ones a test executable is given (qv_test_paths) in one generated source of that
// executable, so that the sources using them compile alike in every clone and hit the compiler
// cache.

namespace qvtest {

// The clone's top folder.
extern const char* const kSourceDir;
// The test folder's build folder, where renders are written.
extern const char* const kBinaryDir;
// The generated pages with their truth (tools/omrpages).
extern const char* const kPagesDir;
// The outside test data (shared/testdata beside the repository) and its MusicXML suite.
extern const char* const kSharedTestData;
extern const char* const kMusicXmlSuite;
// The Python interpreter the build found.
extern const char* const kPythonProgram;
// The build's data folder: system templates, template scores, instrument templates.
extern const char* const kDataDir;
// The page generator (tools/omrpages) and the command-line recognizer (tools/omreval/omrread).
extern const char* const kOmrPages;
extern const char* const kOmrRead;
// The built program, and the sample scores installed beside it.
extern const char* const kProgram;
extern const char* const kSamplesDir;

}  // namespace qvtest
