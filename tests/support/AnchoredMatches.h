#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace qvtest {

// The matches of `expression` in `text` that begin where one of `starts` does, left to right and
// not overlapping. The expression is tried only there, anchored: an unoptimised search from every
// character of a large text takes seconds. The matches refer into `text`.
inline std::vector<std::smatch> AnchoredMatches(const std::string& text, std::initializer_list<std::string_view> starts,
                                                const std::regex& expression) {
    const auto next = [&](size_t from) {
        size_t at = std::string::npos;
        for (std::string_view start : starts) at = std::min(at, text.find(start, from));
        return at;
    };
    std::vector<std::smatch> matches;
    for (size_t at = next(0); at != std::string::npos;) {
        auto flags = std::regex_constants::match_continuous;
        if (at > 0) flags |= std::regex_constants::match_prev_avail;
        std::smatch m;
        if (!std::regex_search(text.cbegin() + std::ptrdiff_t(at), text.cend(), m, expression, flags)) {
            at = next(at + 1);
            continue;
        }
        at = next(at + std::max<size_t>(size_t(m.length(0)), 1));
        matches.push_back(std::move(m));
    }
    return matches;
}

}  // namespace qvtest
