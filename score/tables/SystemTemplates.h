#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "score/containers/PageTemplates.h"

// One staff line of a system template.
struct TSystemTemplateStaff {
    int32_t lineSpacingLetter = 0;
    int32_t lineSpacingA4 = 0;
    int32_t staffNumber = 0;  // the staff's instrument template
    int32_t staffSpacingLetter = 0;
    int32_t staffSpacingA4 = 0;
    uint16_t flags = 0;
    int32_t valueA = 0;
    int32_t valueB = 0;
};

// One system type of the new-score dialog: its identifier, the score file it starts from (a file
// name under "Templates/"), systems per page, staves and measures, and one line per staff.
struct TSystemTemplate {
    std::string identifier;
    std::string fileName;
    int32_t systemsLetter = 0;
    int32_t systemsA4 = 0;
    int32_t staffCount = 0;
    int32_t measures = 0;
    uint8_t tablature = 0;
    uint8_t percussion = 0;
    std::vector<TSystemTemplateStaff> staves;  // at most kMaxStaves
};

// The system templates of "SysTempl.dat": a text file of whitespace-separated words.
class CSystemTemplateList {
public:
    static constexpr int32_t kMaxTemplates = 20;
    static constexpr int32_t kMaxStaves = 32;
    static constexpr const char* kFileName = "SysTempl.dat";

    // Reads the installed file; a missing file gives an empty list.
    bool LoadInstalled();
    bool Read(const std::string& path);
    // Parses the text. Only whole records are kept: the reading stops at a record that ends early,
    // holds a word where a number belongs, or has a staff count outside 0 to kMaxStaves.
    void Parse(std::string_view text);

    int32_t GetCount() const { return m_count; }
    // Null outside the templates read.
    const TSystemTemplate* GetTemplate(int32_t index) const;
    // Index of the first template with the identifier (compared exactly), or -1.
    int32_t Find(const std::string& identifier) const;

private:
    std::vector<TSystemTemplate> m_templates;
    int32_t m_count = 0;
};

// The per-staff form of one system template shared by the new-score dialog and score creation.
struct TStaffLayoutEntry {
    uint8_t lineSpacing = 100;
    uint8_t staffNumber = 0;  // the staff's instrument template
    uint16_t spacing = 200;
    uint16_t flags = 0;
    uint16_t spare = 0;
    int32_t valueA = 1;
    int32_t valueB = 0;
};

class CStaffLayoutList {
public:
    static constexpr int32_t kMaxEntries = 100;
    // The paper code that takes the A4 values.
    static constexpr int32_t kPaperA4 = 1;

    uint16_t systemsPerPage = 0;
    uint16_t staffCount = 1;
    uint16_t measuresPerSystem = 3;
    uint16_t spare = 0;
    std::array<TStaffLayoutEntry, kMaxEntries> entries{};

    // Fills the list from a template (the A4 values for paper 1, else the Letter ones); the entries
    // past its staves take the defaults. Answers 1.
    int FillFromTemplate(const CSystemTemplateList& library, int32_t index, int32_t paper);
};

// A six-character word: its last four characters as hexadecimal digits, the last the lowest (any
// other character counts 0); 0 for a word of another length.
int ParseHexWord(const std::string& token);

// What the new-score dialog asks for. The fields the dialog fills before use have no meaning here.
struct CNewScoreInfo {
    static constexpr int32_t kStaffTables = 64;
    static constexpr int32_t kCustomTemplate = 17;
    static constexpr unsigned kIdsUntitled = 24613;  // "Untitled"

    // The title is the string "Untitled" (at most 15 characters).
    CNewScoreInfo();
    // Staff values 1 all 1, staff values 2 all 0.
    void ResetStaffTables();

    std::string title;
    std::string composer;
    std::string partName;
    int32_t systemType = 0;
    bool insertClefs = true;
    bool titleFlag = true;
    bool composerFlag = true;
    int32_t stavesPerSystem = 1;
    int32_t systemsPerPage = 1;
    int32_t measuresPerSystem = 4;
    int32_t staffSpacing = 300;
    int32_t systemSpacing = 500;
    int32_t lineSpacing = 50;
    int32_t reserved = 0;  // copied with the record
    int32_t tempoNoteValue = 4;
    int32_t tempoDots = 0;
    int32_t tempoBeatsPerMinute = 120;
    std::array<int32_t, kStaffTables> valuesA{};
    std::array<int32_t, kStaffTables> valuesB{};
};

// The page setup of a new score: four page formats and four values.
struct CDocPageSetup {
    std::array<CPageFormat, 4> formats{};
    std::array<int32_t, 4> values{};
};
