#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "platform/core/StringTable.h"
#include "score/ops/StepNames.h"
#include "tests/support/AnchoredMatches.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

std::string ReadSourceText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each line of the header names an id and quotes its text; the string table must hold that text.
TEST(StepNames, EveryUndoStepOfTheModelHasItsText) {
    const std::string header = ReadSourceText(fs::path(qvtest::kSourceDir) / "score/ops/StepNames.h");
    static const std::regex kLine(R"re(constexpr int32_t (kStep\w+) = (\d+);\s*// "([^"]*)")re");
    int count = 0;
    for (std::sregex_iterator m(header.begin(), header.end(), kLine), end; m != end; ++m, ++count) {
        EXPECT_EQ(QvLoadString(static_cast<unsigned>(std::stoul((*m)[2]))), (*m)[3].str()) << (*m)[1];
    }
    EXPECT_GE(count, 30);
    EXPECT_EQ(QvLoadString(kStepInsertMultiRest), "Insert multi-measure rest symbol");
}

// An undo step's string id is named in the header only, never again in a source of its own.
TEST(StepNames, NoOtherProgramSourceNamesAStepId) {
    const fs::path root = qvtest::kSourceDir;
    static const std::regex kStepConstant(R"(constexpr\s+\w+\s+k\w+\s*=\s*44\d{3}\s*;)");
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            if (it.depth() == 0 && (name == "tests" || name.rfind("build", 0) == 0 || name[0] == '.'))
                it.disable_recursion_pending();
            continue;
        }
        if (it->path().extension() != ".cpp" && it->path().extension() != ".h") continue;
        if (it->path() == root / "score/ops/StepNames.h") continue;
        const std::string text = ReadSourceText(it->path());
        // A match begins with "constexpr".
        const auto matches = qvtest::AnchoredMatches(text, {"constexpr"}, kStepConstant);
        if (!matches.empty()) ADD_FAILURE() << it->path() << ": " << matches.front().str();
    }
}

}  // namespace
