#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/containers/PasteAssociationsMap.h"

class CMeasure;
class CPart;
class CScore;
class CScoreClipboard;
class CSystemManager;
class CUndoTransaction;

// How the next paste goes; the options dialog edits it and it lasts while the program runs.
struct TPasteContext {
    // New columns open on the side of the barline before them.
    bool beforeBarline = true;
    // The copied columns go in as new columns; otherwise into the existing ones from the target on.
    bool insertNewBars = false;
    // The paste under way is at a barline (else at a position in a measure).
    bool atBarline = false;
    // Each target measure that receives copied music is emptied first.
    bool replaceExisting = false;
};

// Asks for the paste options before a paste at a barline.
class IPasteOptionsPrompt {
public:
    virtual ~IPasteOptionsPrompt() = default;
    // False when the user cancels; the options changed until then stay.
    virtual bool AskPasteOptions(CScoreClipboard& clipboard) = 0;
};

// The score clipboard: a range of measures of one part, held as the bytes of a score file with
// that part alone (the clipboard's own format, which is what other programs are handed too), and
// pasted into a part of the same or another score as one undo step. Every paste reads the bytes
// into a scratch score of its own, so that one copy pastes any number of times into any score.
class CScoreClipboard : public CPasteAssociationsMap {
public:
    CScoreClipboard();
    ~CScoreClipboard() override;
    CScoreClipboard(const CScoreClipboard&) = delete;
    CScoreClipboard& operator=(const CScoreClipboard&) = delete;

    // Commits every part's preselection and answers how many parts then hold a selection; only
    // a selection in exactly one part is copied.
    static int32_t CountSelectedParts(CScore& score);

    // Copies the selected music of the part: empty columns at either end go (an empty column
    // between music stays), with drop empty staves so do staves without music, and objects left
    // incomplete (a tie without one of its notes) leave the copy. False, the clipboard empty,
    // when no staff or no column is left.
    bool CopySelection(const CPart& source, bool trimColumns, bool dropEmptyStaves);
    // Copies one staff of the part, the whole of it.
    bool CopyFrom(const CPart& source, bool trimColumns, int32_t staffIndex);
    void Clear();
    bool IsEmpty() const { return m_bytes.empty(); }

    // The copy in the clipboard's own format; empty when nothing is copied.
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
    // Takes a copy in the clipboard's own format from outside (another program's clipboard).
    // Bytes that do not read back as one part with a staff and a column are refused: false, with
    // the reason in error when given, and the clipboard keeps what it held.
    bool SetBytes(const std::vector<uint8_t>& bytes, std::string* error = nullptr);
    // Columns and staves of the copy (0 when empty).
    int32_t GetColumnCount() const { return m_columns; }
    int32_t GetStaffCount() const { return m_staves; }

    // Pastes the copied columns at a barline: column is the index of the column that begins at it
    // (the column count for the final barline). With force replace the copy replaces the existing
    // measures; otherwise, while the options are to be shown, the prompt is asked first. One step
    // named "Paste"; false, nothing done, with nothing copied or on Cancel.
    bool PasteAtBarline(CSystemManager& target, int32_t column, CUndoTransaction& transaction, bool forceReplace,
                        IPasteOptionsPrompt* prompt);
    // Pastes from a position (0 to the measure end) of a measure on: the copy's first music lands
    // there, its top staff in the measure's staff and the following staves below. With replace the
    // target's music over the span the copy covers goes first. One step named "Paste"; false,
    // nothing done, with nothing copied.
    bool PasteAtPosition(CMeasure& target, int32_t position, CUndoTransaction& transaction, bool replace);

    TPasteContext& GetContext() { return m_context; }
    const TPasteContext& GetContext() const { return m_context; }
    bool GetShowOptionsDialog() const { return m_showOptionsDialog; }
    void SetShowOptionsDialog(bool show) { m_showOptionsDialog = show; }

private:
    struct TScratch;

    bool Store(const CPart& source, bool selectedOnly, bool trimColumns, bool dropEmptyStaves, int32_t onlyStaff);
    // The copy read into a scratch score of its own; null when the bytes do not read.
    std::unique_ptr<TScratch> Read(const std::vector<uint8_t>& bytes, std::string* error) const;
    // Merges the text styles the copy's texts use into the target score and renumbers the copy's
    // texts to the target's indexes.
    static void MergeTextStyles(TScratch& scratch, CScore* target, CUndoTransaction& transaction);
    // The symbols of a copied measure other than its columns of notes that the offset carries to
    // the end of the target measure or past it go into the following measure they fall in (a
    // column of notes moves on by itself), and leave the scratch copy.
    void PasteOverflow(CMeasure& copied, CMeasure& row, int32_t offset, CUndoTransaction& transaction);

    bool m_showOptionsDialog = true;
    TPasteContext m_context;
    std::vector<uint8_t> m_bytes;
    int32_t m_columns = 0;
    int32_t m_staves = 0;
};
