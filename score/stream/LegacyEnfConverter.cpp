#include "score/stream/LegacyEnfConverter.h"

bool CLegacyEnfConverter::Run(CEnfReader&, CScore&, TObjectList&, std::vector<uint32_t>&, std::string* error) {
    if (error != nullptr) *error = "Score files older than version 512 cannot be read yet.";
    return false;
}
