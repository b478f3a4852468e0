#pragma once

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/core/EnfWriter.h"
#include "score/containers/Score.h"
#include "tests/layout/SamplePage.h"

namespace qvbench {

// A score file of the sample page's music repeated over the given number of pages (two repeats fill
// a page), written once per run and size into the temporary folder and shared by the benchmarks.
inline std::string ScoreFileOfPages(int pages) {
    static std::map<int, std::string> files;
    auto it = files.find(pages);
    if (it != files.end()) return it->second;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qv_bench_" + std::to_string(::getpid()) + "_" + std::to_string(pages) + ".enf"))
                                 .string();
    qvtest::CSamplePage page(2 * pages);
    CEnfWriter writer(path);
    page.GetScore()->Save(writer, false);
    writer.SaveToFile();
    return files.emplace(pages, path).first->second;
}

}  // namespace qvbench
