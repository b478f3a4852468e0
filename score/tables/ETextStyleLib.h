#pragma once

#include <string>

#include "score/tables/ETextStyleMgr.h"

// The user's text-style library bound to its file: loads the file when made; only Save writes it,
// so a file the library could not read whole (another version, a cut record) is never overwritten
// with less. File: "STSL", the version 0x01000000 (little-endian), then 132-byte style records
// to the end of the file.
class CETextStyleLib : public CETextStyleMgr {
public:
    static constexpr const char* kFileName = "Quavertn.tsl";

    // The user's file, else the installed one.
    CETextStyleLib();
    // Reads the user file, else the fallback file (may be empty); saves go to the user file.
    CETextStyleLib(std::string userPath, std::string fallbackPath);
    ~CETextStyleLib() override;  // writes nothing
    CETextStyleLib(const CETextStyleLib&) = delete;
    CETextStyleLib& operator=(const CETextStyleLib&) = delete;

    // Appends the records of the first file that opens. False when none opens, when the header is
    // wrong (nothing appended) or when the file ends in a partial record (the whole ones stay).
    bool Load();
    // Writes every record to the user file (its folder is created); the old file survives a failure.
    bool Save();
    // The user's file opened but could not be read whole: a save would lose what lies past the damage.
    bool IsDamaged() const { return m_damaged; }

private:
    std::string m_userPath;
    std::string m_fallbackPath;
    bool m_damaged = false;
};
