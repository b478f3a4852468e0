// Load, save, load, save: whatever the first load keeps must be written so that the second load
// takes it all back without repairs, and the second save must equal the first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/ScoreFile.h"

namespace {

std::string TagAt(const std::vector<uint8_t>& bytes, size_t at) {
    std::string tag;
    for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) tag += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? char(bytes[i]) : '?';
    return tag;
}

// Names the first record (after the header) in which the two files differ.
void ReportDifference(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
    size_t at = 6;
    while (at + 10 <= first.size() && at + 10 <= second.size()) {
        const size_t length = (size_t(first[at + 4]) << 8) | first[at + 5];
        const size_t otherLength = (size_t(second[at + 4]) << 8) | second[at + 5];
        const bool same = length == otherLength && at + length <= first.size() && at + length <= second.size() &&
                          std::equal(first.begin() + long(at), first.begin() + long(at + length), second.begin() + long(at));
        if (!same || length < 10) {
            std::fprintf(stderr, "the records at offset %zu differ: '%s' of %zu bytes, then '%s' of %zu bytes\n", at,
                         TagAt(first, at).c_str(), length, TagAt(second, at).c_str(), otherLength);
            for (const std::vector<uint8_t>* bytes : {&first, &second}) {
                for (size_t i = at; i < at + std::max<size_t>(length, 10) && i < bytes->size(); ++i)
                    std::fprintf(stderr, "%02x ", (*bytes)[i]);
                std::fprintf(stderr, "\n");
            }
            return;
        }
        at += length;
    }
    std::fprintf(stderr, "the files differ in length: %zu, then %zu bytes\n", first.size(), second.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TQuietMessages quiet;
    qvfuzz::TLoadedScore first;
    if (!first.Load(data, size)) return 0;
    const std::vector<uint8_t> saved = qvfuzz::SaveNumbered(first.score);

    qvfuzz::TLoadedScore second;
    if (!second.Load(saved)) {
        std::fprintf(stderr, "the saved score does not load again: %s\n", second.error.c_str());
        std::abort();
    }
    if (!second.warning.empty()) {
        std::fprintf(stderr, "the saved score needs repairs: %s\n", second.warning.c_str());
        std::abort();
    }
    const std::vector<uint8_t> savedAgain = qvfuzz::SaveNumbered(second.score);
    if (savedAgain != saved) {
        std::fprintf(stderr, "the second save differs from the first\n");
        ReportDifference(saved, savedAgain);
        std::abort();
    }
    return 0;
}
