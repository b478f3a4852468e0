// Writes the seed of the spanner fuzz target with the program's own writer.
//
//   fuzz_spanner_seeds <corpus folder>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "fuzz/SpannerScore.h"
#include "platform/core/EnfWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_spanner_seeds <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "fuzz_score_spanners";
    std::filesystem::create_directories(folder);
    // Declared before the score, so it is destroyed after it.
    CObjectIdCounter counter;
    const std::unique_ptr<CScore> score = MakeSpannerScore(counter);
    CEnfWriter writer;
    // Fills the writer's buffer in memory; the file is then written from that buffer in one go.
    score->Save(writer, false);
    std::ofstream out(folder / "six_spanners.enf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(writer.GetBuffer().data()), std::streamsize(writer.GetBuffer().size()));
    // The second score has its own counter, so its ids do not depend on how many objects the first
    // one used.
    CObjectIdCounter lineCounter;
    const std::unique_ptr<CScore> lines = MakeLineSpannerScore(lineCounter);
    CEnfWriter lineWriter;
    lines->Save(lineWriter, false);
    std::ofstream lineOut(folder / "line_spanners.enf", std::ios::binary | std::ios::trunc);
    lineOut.write(reinterpret_cast<const char*>(lineWriter.GetBuffer().data()),
                  std::streamsize(lineWriter.GetBuffer().size()));
    // If either stream has failed, for instance because its file could not be opened, the exit
    // code is 1.
    return out && lineOut ? 0 : 1;
}
