#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "edit/Autosave.h"
#include "platform/core/EnfWriter.h"

class CAtomOperation;
class COperation;
class CPart;
class CScore;
class CSystemManager;

// The score file as byte pieces kept from one write to the next: the file head (header and score
// record), and per part its record, per staff its own record and its spanner data, the start
// barline and one piece per column (the column, its measures and their symbols, and its end
// barline). The document tells it of every atom applied to the score (NoteApplied); Take writes
// afresh only what those atoms may have changed and hands out the other pieces as they were.
//
// An atom marks only its own column, the columns either side (they share its barlines) and its
// staff's spanner data when it says it stays in its column (CScoreAtomOperation::StaysInColumn);
// any other atom, an atom of another kind of model, or a change of the score's structure marks the
// whole file. The file head is written every time.
class CScoreFileCache {
public:
    CScoreFileCache();
    ~CScoreFileCache();
    CScoreFileCache(const CScoreFileCache&) = delete;
    CScoreFileCache& operator=(const CScoreFileCache&) = delete;

    // Everything is written afresh by the next Take: a new score, or a change made outside the
    // undo steps.
    void MarkAll() { m_all = true; }
    // An atom, or a step of atoms, was applied to the document.
    void NoteApplied(const COperation& operation);
    // The pieces of the score's file, whose bytes joined are those CScore::Save(writer, false)
    // writes. False when a writer refused an item: the pieces then hold no whole file. The table
    // handed out is updated in place by the next Take once nobody else holds it, else copied.
    bool Take(const CScore& score, TPieceTable& pieces);

    // How many pieces the last Take wrote afresh, and whether it wrote all of them.
    size_t GetLastWritten() const { return m_lastWritten; }
    bool GetLastWroteAll() const { return m_lastWroteAll; }

private:
    // Where each piece stands in the table: a part's record at its base, then per staff its record
    // and its spanner data, then the start barline, then the columns.
    struct TStaffPieces {
        uint32_t id = 0;
        std::vector<uint32_t> spannerIds;
        bool dirty = false;
    };
    struct TColumnPiece {
        uint32_t id = 0;
        bool dirty = false;
    };
    struct TPartPieces {
        const CPart* part = nullptr;
        const CSystemManager* manager = nullptr;
        uint32_t id = 0;
        size_t base = 0;
        bool startDirty = false;
        std::vector<TStaffPieces> staves;
        std::vector<TColumnPiece> columns;
        std::unordered_map<uint32_t, uint32_t> columnIndex;
        std::vector<uint32_t> dirtyColumns;
        bool anyStaffDirty = false;
    };

    void NoteAtom(const CAtomOperation& atom);
    void MarkColumn(TPartPieces& part, size_t index);
    // Writes every piece afresh.
    void Rebuild(const CScore& score);
    // Writes the marked pieces afresh; false when the structure is not the one cached.
    bool Refresh(TPartPieces& part);
    bool SameParts(const CScore& score) const;
    // What the function writes, as a piece (null when it wrote nothing).
    TBytePiece Write(const std::function<void(CEnfWriter&)>& write);

    const CScore* m_score = nullptr;
    bool m_all = true;
    bool m_failed = false;
    std::vector<TPartPieces> m_parts;
    // Puts the piece at its place in the table, copying the run it stands in when a snapshot
    // holds that run.
    void SetPiece(size_t index, TBytePiece piece);

    // The table's runs; the table itself is copied at a Take while a snapshot holds it.
    std::shared_ptr<std::vector<TPieceBlock>> m_table;
    CEnfWriter m_scratch;
    size_t m_lastWritten = 0;
    bool m_lastWroteAll = false;
};

// True when the pieces joined are the bytes CScore::Save(writer, false) writes for the score;
// otherwise false, with where they part in the reason when given.
bool SameAsWholeWrite(const CScore& score, const TPieceTable& pieces, std::string* reason = nullptr);
