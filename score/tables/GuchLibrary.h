#pragma once

#include <string>
#include <vector>

#include "score/tables/GuitarChunkData.h"

// The guitar-chord library: known chord labels with their fingerings, in an order that decides
// which fingering a label gets (lookups answer the first match). The user's library is
// "Quavertine.GCL" in the user data folder, the installed default "chords.dat" among the installed
// data; the program also carries a built-in library.
class CGuchLibrary {
public:
    static constexpr const char* kUserFileName = "Quavertine.GCL";
    static constexpr const char* kInstalledFileName = "chords.dat";
    // The built-in library compiled into the program.
    static constexpr int kBuiltInResource = 1;

    CGuchLibrary();

    int GetCount() const { return static_cast<int>(m_chords.size()); }
    const std::vector<CGuitarChunkData>& GetChords() const { return m_chords; }

    // Copies entry i into chord; i, or -1 (nothing copied) outside the library.
    int GetChord(int i, CGuitarChunkData& chord) const;
    // Copies chord over entry i; i, or -1 outside the library.
    int SetChordAt(int i, const CGuitarChunkData& chord);
    int AddChord(const CGuitarChunkData& chord);
    // Entries outside the library are a caller error (std::invalid_argument).
    void RemoveChords(int index, int count);
    void RemoveAllChords() { m_chords.clear(); }

    // First index from start on with the chord's label; -1 when none.
    int FindChord(const CGuitarChunkData& chord, int start) const;
    // First index with the chord's label and fingering; -1 when none.
    int FindExact(const CGuitarChunkData& chord) const;
    // Entries with entry i's label; ordinal receives i's rank among them. 0 and -1 outside.
    int CountSameLabel(int i, int& ordinal) const;
    // Marks entry i the primary fingering of its label; answers the entries with that label.
    int SetPrimary(int i);
    // Orders by label, primary first, then fingering; answers the count.
    int SortChords();

    // Replaces the contents from a library file: the number read, or -1 when the file does not
    // open or is too short. A file that is not a library (or of a newer version) shows message
    // 161 and leaves the built-in library in place, answering -1.
    int ReadLibraryFile(const std::string& path);
    // Writes a version-3 file; a failure is shown to the user. Answers 0.
    int WriteLibraryFile(const std::string& path) const;
    // The built-in library: its count, or 0 (nothing changed) when it is missing or empty.
    int LoadBuiltIn(int resourceId);
    // The user's library, else the installed one (message 160 when both fail); the last result.
    int LoadDefault();
    // The installed library (message 160 on failure).
    int LoadInstalled();

private:
    std::vector<CGuitarChunkData> m_chords;
};

// The path of the user's library and of the installed one; each answers the length of the path,
// 0 when there is none.
int GetUserLibraryPath(std::string& path);
int GetInstalledLibraryPath(std::string& path);

// The packed built-in library of a resource id; false when there is none.
bool FindChordResource(int resourceId, const unsigned char*& data, size_t& size);
