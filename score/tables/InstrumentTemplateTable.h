#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class CEnfReader;
class CEnfWriter;

// One instrument a staff or voice can be given: default staff name and abbreviation, MIDI program
// (the MIDI key of a drum template), transposition in semitones, voice colour and drum flag.
struct TInstrumentTemplate {
    static constexpr size_t kNameSize = 26;
    static constexpr size_t kAbbreviationSize = 12;

    int16_t index = 0;
    char name[kNameSize] = {};
    char abbreviation[kAbbreviationSize] = {};
    int16_t program = 0;
    int16_t transposition = 0;
    uint32_t colour = 0;  // 0x00BBGGRR
    uint8_t drum = 0;

    std::string GetName() const;
    std::string GetAbbreviation() const;
    // Keep at most 25 and 11 characters.
    void SetName(const std::string& text);
    void SetAbbreviation(const std::string& text);

    bool operator==(const TInstrumentTemplate& other) const = default;
};

// Up to 256 instrument templates with the name sets that show their programs (sets 0-5) and drum
// keys (sets 6-11) as text. Every score owns one; the user's default table is the text file
// "instemp.def" in the user data folder, the factory table "instemp.dat" among the installed data.
class CInstrumentTemplateTable {
public:
    static constexpr int kCapacity = 256;
    static constexpr const char* kUserFileName = "instemp.def";
    static constexpr const char* kFactoryFileName = "instemp.dat";
    // Score files before this version carry four more bytes after each template's program.
    static constexpr uint16_t kVersionNoProgramExtra = 276;

    // The user's table, else the factory table; empty when neither loads.
    CInstrumentTemplateTable();
    // An empty table that reads no file (General MIDI name sets).
    struct TEmpty {};
    explicit CInstrumentTemplateTable(TEmpty);

    bool LoadUserFile();
    bool LoadFactoryFile();
    // False when the file does not open, else LoadText's answer.
    bool LoadFile(const std::string& path);
    // Reads the text form. A count of 0 fails at once; a bad line fails with the templates read
    // before it kept.
    bool LoadText(std::istream& in);
    // Writes the text form; false when the file cannot be written.
    bool Save(const std::string& path) const;
    std::string ToText() const;

    // The score-file block. A block that is cut off or holds more than 256 templates marks the
    // reader as failed and leaves the table as it was.
    void Read(CEnfReader& reader);
    void Write(CEnfWriter& writer) const;

    // Makes slot i a fresh "Piano" template (its colour stays); returns i.
    int InitTemplate(int i);
    // Appends a fresh template; -1 when the table is full.
    int AddTemplate();
    // The first template equal to the other table's template i (index not compared), else -1.
    int FindEqual(const CInstrumentTemplateTable& other, int i) const;
    // FindEqual, else a copy appended; -1 when the table is full.
    int AddUnique(const CInstrumentTemplateTable& other, int i);
    // map[i] receives AddUnique(other, i) for every template of other.
    void Merge(const CInstrumentTemplateTable& other, std::vector<int>& map);
    int FindByName(const std::string& name) const;
    int FindByNameAndProgram(const std::string& name, int program) const;

    int GetCount() const { return m_count; }
    // Null outside 0..count-1.
    const TInstrumentTemplate* GetTemplate(int i) const;
    TInstrumentTemplate* GetTemplate(int i);
    std::string GetName(int i) const;
    std::string GetAbbreviation(int i) const;
    // The program's name in the table's instrument name set.
    std::string GetProgramName(int i) const;

    int GetInstrumentNameSet() const { return m_instrumentNameSet; }
    void SetInstrumentNameSet(int set) { m_instrumentNameSet = static_cast<int16_t>(set); }
    int GetDrumNameSet() const { return m_drumNameSet; }
    void SetDrumNameSet(int set) { m_drumNameSet = static_cast<int16_t>(set); }

    // The record compared as a whole (every slot, in use or not).
    bool operator==(const CInstrumentTemplateTable& other) const;

private:
    int16_t m_count = 0;
    int16_t m_instrumentNameSet = 0;
    int16_t m_drumNameSet = 7;
    std::array<TInstrumentTemplate, kCapacity> m_templates{};
};

// The user's "instemp.def".
bool LoadUserInstrumentTemplates(CInstrumentTemplateTable& table);
bool SaveUserInstrumentTemplates(const CInstrumentTemplateTable& table);
