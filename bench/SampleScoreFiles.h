#pragma once

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "platform/core/EnfWriter.h"
#include "score/containers/Score.h"
#include "fixtures/painting/SamplePage.h"

namespace qvbench {

// The score files written during a run, removed when the run ends.
struct TSampleFiles {
    std::map<int, std::string> paths;
    ~TSampleFiles() {
        std::error_code ignored;
        for (const auto& entry : paths) std::filesystem::remove(entry.second, ignored);
    }
};

// A score file of the sample page's music repeated over the given number of pages (two repeats fill
// a page), written once per run and size into the temporary folder and shared by the benchmarks.
inline std::string ScoreFileOfPages(int pages) {
    static TSampleFiles files;
    auto it = files.paths.find(pages);
    if (it != files.paths.end()) return it->second;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qv_bench_" + std::to_string(::getpid()) + "_" + std::to_string(pages) + ".enf"))
                                 .string();
    qvtest::CSamplePage page(2 * pages);
    CEnfWriter writer(path);
    page.GetScore()->Save(writer, false);
    writer.SaveToFile();
    return files.paths.emplace(pages, path).first->second;
}

}  // namespace qvbench
