#pragma once

#include <cstdint>
#include <string>

class CScore;
class CUndoTransaction;
class IPropertiesOwner;

// The automatic tuplets: after the same tuplet was put twice in a row over groups of the same
// rhythm, the user is offered to put it over every similar beamed group of the score.

// The user's words for a group code (two characters per member: the duration letter, upper case for
// a note and lower case for a rest, and the dot count): "eighth notes", "quarter dotted note and
// eighth rest".
std::string DescribeTupletGroup(const std::string& code);
// The question asked for a division of 2 to 15 over groups of the code.
std::string AutoTupletQuestion(const std::string& code, int division);

// What the editor remembers of the tuplets it inserted.
class CAutoTupletTracker {
public:
    // A tuplet with the group code was committed by the tool with the numbers; beamGroup: its stems
    // form one beam group. True when the suggestion is to be made (the same tuplet twice in a row over
    // the same rhythm).
    bool OnTupletInserted(const std::string& code, int tool, int division, int value, bool beamGroup);

private:
    std::string m_lastCode;
    int m_lastTool = 0;
    int m_lastDivision = 0;
    int m_lastValue = 0;
};

// The document preference that lets the suggestion show.
inline constexpr int32_t kPrefSuggestAutoTuplets = 8253;

// Asks (while the document's preference allows it) and, on Yes, puts the tuplet over every group of
// the code in every part as one "Insert tuplet" step; the check box switches the suggestion off for
// the document. True when the score changed.
bool SuggestAutoTuplets(CUndoTransaction* transaction, CScore& score, IPropertiesOwner* document,
                        const std::string& code, int division, int value, const std::string& label);
