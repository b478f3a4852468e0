#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A request to the file chooser and its answer.
struct TFileDialogRequest {
    bool save = false;
    bool multiple = false;
    bool folder = false;  // choose one folder instead of files
    std::string title;
    std::string initialPath;  // folder and name offered first
    std::string defaultExtension;  // without the dot; added to a chosen name without one
    // Description and pattern pairs, e.g. ("ENF File (*.enf)", "*.enf").
    std::vector<std::pair<std::string, std::string>> filters;
    int filterIndex = 1;  // 1-based, in and out
    bool confirmReplace = true;  // false: the caller asks about replacing the file it writes
    std::vector<std::string> chosen;  // the answer
};

// Shows the file chooser; false when the user cancelled. A hook, when installed, answers in place
// of the chooser (tests and scripted runs).
bool RunFileDialog(TFileDialogRequest& request);
using TFileDialogHook = std::function<bool(TFileDialogRequest&)>;
TFileDialogHook SetFileDialogHook(TFileDialogHook hook);

// Parses a double-zero-terminated list of description and pattern pairs.
std::vector<std::pair<std::string, std::string>> ParseFilterList(const std::string& list);
