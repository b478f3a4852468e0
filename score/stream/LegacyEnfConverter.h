#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CEnfReader;
class CScore;
class TObjectList;

// Turns a score file older than version 512 into score fields, an object list and the part-id
// table of the current load pipeline.
class CLegacyEnfConverter {
public:
    // False, with a description in error when given, when the file cannot be converted.
    static bool Run(CEnfReader& reader, CScore& score, TObjectList& list, std::vector<uint32_t>& partIds,
                    std::string* error);
};
