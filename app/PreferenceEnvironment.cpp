#include "app/PreferenceEnvironment.h"

#include <utility>

namespace {

TPreferenceEnvironment& Environment() {
    static TPreferenceEnvironment environment;
    return environment;
}

}  // namespace

const TPreferenceEnvironment& GetPreferenceEnvironment() { return Environment(); }

void SetPreferenceEnvironment(TPreferenceEnvironment environment) { Environment() = std::move(environment); }
