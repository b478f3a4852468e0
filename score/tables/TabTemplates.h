#pragma once
// Named tablature tunings: the installed "tab_templates.dat" and the user's one, read into a map
// by display name; only the user's templates are ever written.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TTabTemplate {
    std::string name;  // as in the file: spaces written as "_"
    int32_t count = 0;
    std::vector<int32_t> pitches;  // strings 1 to count, highest first
    bool builtIn = false;
};

// Keyed by display name (underscores turned back into spaces), ordered as byte strings.
using TTabTemplates = std::map<std::string, TTabTemplate>;

inline constexpr const char* kTabTemplatesFile = "tab_templates.dat";
inline constexpr int32_t kMaxTabStrings = 20;

// Reads "name count pitch ..." entries until the text runs out or breaks; a later entry of the
// same display name replaces an earlier one. Pitches are held to 0 ... 127.
void ReadTabTemplates(const std::string& text, bool builtIn, TTabTemplates& templates);
// The installed file (built in) and then the user's; a missing file adds nothing.
TTabTemplates LoadTabTemplates(const std::string& installedPath, const std::string& userPath);
TTabTemplates LoadTabTemplates();
// The user's templates, one a line, in map order.
std::string FormatTabTemplates(const TTabTemplates& templates);
// Replaces the user's file as a whole; on a failed write the old file stays and false is returned.
bool SaveTabTemplates(const TTabTemplates& templates, const std::string& userPath);
bool SaveTabTemplates(const TTabTemplates& templates);
// A user template under the display name (replacing any of that name, built-in ones included).
void PutTabTemplate(TTabTemplates& templates, const std::string& displayName, int32_t count,
                    const std::vector<int32_t>& pitches);
// The display name of the first template of the tuning's count and pitches; empty when none.
// A count below 1 matches the first template.
std::string MatchTabTemplate(const TTabTemplates& templates, int32_t count, const std::vector<int32_t>& pitches);
