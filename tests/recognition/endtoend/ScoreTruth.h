/*
 * Parses the text description of a generated score into pages, one whitespace-separated record per
 * line. A page record opens a new TTruthPage, and the system, bracket, brace and barline records
 * after it go into the page opened last, so the order of lines decides which page owns what. A
 * numeric field that is absent reads as 0, and a record with an unknown name is passed over.
 */
#pragma once

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

// What the page generator says about the score on a page: its systems, groups and barlines.
struct TTruthPage {
    int number = 0;
    int dpi = 0;
    struct TSystem {
        int first = 0, staves = 0, measures = 0;
    };
    struct TGroup {
        int first = 0, last = 0;
    };
    struct TBarline {
        // Compared by the tests with an index into systems of the same page.
        int system = 0;
        std::string kind;
        double left = 0;
    };
    std::vector<TSystem> systems;
    std::vector<TGroup> brackets, braces;
    std::vector<TBarline> barlines;
};

// The pages of a truth file in order; fields are word-value pairs after the record's name.
inline std::vector<TTruthPage> ReadScoreTruth(const std::string& path) {
    std::vector<TTruthPage> pages;
    // A file that can't be opened gives no lines, so the caller gets an empty vector instead of an
    // error.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> tokens;
        for (std::string token; fields >> token;) tokens.push_back(token);
        if (tokens.empty()) continue;
        const std::string& record = tokens[0];
        // Records with an index ("system I first F ...") have it before their pairs.
        const size_t start = tokens.size() > 1 && std::isdigit(static_cast<unsigned char>(tokens[1][0])) ? 2 : 1;
        // Steps over whole pairs, so a value that equals a field name is not taken for one. For
        // "system 0 first 0 staves 2" start is 2, and field("staves") matches tokens[4] and
        // returns tokens[5], "2".
        auto field = [&tokens, start](const std::string& name) {
            for (size_t i = start; i + 1 < tokens.size(); i += 2)
                if (tokens[i] == name) return tokens[i + 1];
            return std::string();
        };
        if (record == "page") {
            pages.emplace_back();
            pages.back().number = std::atoi(field("number").c_str());
            pages.back().dpi = std::atoi(field("dpi").c_str());
        } else if (pages.empty()) {
            continue;
        } else if (record == "system") {
            pages.back().systems.push_back({std::atoi(field("first").c_str()), std::atoi(field("staves").c_str()),
                                            std::atoi(field("measures").c_str())});
        } else if (record == "bracket" || record == "brace") {
            TTruthPage::TGroup group{std::atoi(field("first").c_str()), std::atoi(field("last").c_str())};
            (record == "bracket" ? pages.back().brackets : pages.back().braces).push_back(group);
        } else if (record == "barline") {
            TTruthPage::TBarline barline;
            barline.system = std::atoi(field("system").c_str());
            barline.kind = field("kind");
            barline.left = std::atof(field("left").c_str());
            pages.back().barlines.push_back(barline);
        }
    }
    return pages;
}

}  // namespace qvtest
