#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qvfuzz {

// Score files of a few small scores built by the model's own operations and written with
// WriteScoreFile, by name: the seeds of the score targets.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedScoreFiles();

// Property streams of the preferences and internal settings, two bytes of file version first: the
// seeds of the property target.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedPropertyStreams();

}  // namespace qvfuzz
