#pragma once

#include <string>
#include <vector>

// Where the program's own data files and the user's library files live.
//
// Installed data files (chord library, instrument templates, drum styles, ...) are looked up, in
// order: in the folder named by QUAVERTINE_DATA_DIR when that is set (and then only there), beside
// the running program, and in the installed data folder (<prefix>/share/quavertine, found both
// relative to the program and at the prefix the build was configured with).
//
// The user's data folder holds the libraries the user changes: QUAVERTINE_USER_DIR when set, else
// $XDG_DATA_HOME/Quavertine, else ~/.local/share/Quavertine.

namespace qv {

// Folder of the running program, with a trailing slash; empty when it cannot be found.
std::string GetProgramFolder();

// Path of an installed data file that exists; empty when none is found. The name is a file name
// or a relative path below the data folder.
std::string FindDataFile(const std::string& name);

// The folders FindDataFile searches, in order, each with a trailing slash.
std::vector<std::string> GetDataFolders();

// The user's data folder with a trailing slash, followed by the name. The folder is not created.
std::string GetUserDataPath(const std::string& name);

// Creates a folder and its parents; true when it exists afterwards.
bool CreateFolders(const std::string& path);

}  // namespace qv
