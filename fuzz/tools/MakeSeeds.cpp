// Writes the seed inputs of the fuzz targets into <fuzz folder>/corpus/<target>/, one file each:
//   qv_fuzz_seeds <fuzz folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/SeedScores.h"

namespace {

using TFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

bool WriteAll(const std::filesystem::path& folder, const TFiles& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus = std::filesystem::path(argv[1]) / "corpus";
    const TFiles scores = qvfuzz::SeedScoreFiles();
    bool ok = WriteAll(corpus / "fuzz_score_load", scores);
    ok = WriteAll(corpus / "fuzz_score_round_trip", scores) && ok;
    ok = WriteAll(corpus / "fuzz_properties", qvfuzz::SeedPropertyStreams()) && ok;
    // A score file of one part is what the score clipboard holds.
    ok = WriteAll(corpus / "fuzz_score_clipboard", scores) && ok;
    // The score with beams, a tuplet and a tremolo also seeds the spanner target.
    for (const auto& file : scores) {
        if (file.first == "beams-tuplets") ok = WriteAll(corpus / "fuzz_score_spanners", {file}) && ok;
    }
    return ok ? 0 : 1;
}
