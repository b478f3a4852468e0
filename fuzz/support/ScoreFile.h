#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "score/containers/Score.h"

namespace qvfuzz {

// Messages of the code under test go nowhere while the object lives.
class TQuietMessages {
public:
    TQuietMessages();
    ~TQuietMessages();
    TQuietMessages(const TQuietMessages&) = delete;
    TQuietMessages& operator=(const TQuietMessages&) = delete;
};

// A score without a document over an id counter of its own, starting at 0.
struct TLoadedScore {
    CObjectIdCounter counter;
    CScore score;
    std::string error;
    std::string warning;

    TLoadedScore() { score.AttachDocument(nullptr, &counter); }
    // Loads a whole score file from the bytes; false when it is refused.
    bool Load(const uint8_t* data, size_t size);
    bool Load(const std::vector<uint8_t>& bytes) { return Load(bytes.data(), bytes.size()); }
};

// The whole score file as the score saves it.
std::vector<uint8_t> WriteScoreFile(CScore& score);

// Gives every object of the score a new id in the order its record has in the file, from 1 on,
// so that a load of the file, which numbers in record order, gives the objects the same ids.
void NumberInFileOrder(CScore& score);

// NumberInFileOrder, then WriteScoreFile.
std::vector<uint8_t> SaveNumbered(CScore& score);

// Names on stderr the first record (after the header) in which two score files differ.
void ReportDifference(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second);

// Saves the score (numbered in file order) and loads the save; aborts, naming `what`, when the save
// fails or the file does not load without repairs.
void RequireReopened(CScore& score, const char* what);

// Saves the score, loads the save and saves again; aborts, naming `what`, unless the save loads
// without repairs and the second save equals the first.
void RequireIdenticalResave(CScore& score, const char* what);

}  // namespace qvfuzz
