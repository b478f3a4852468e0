#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "edit/UndoTransaction.h"
#include "score/symbols/notes/PitchGroupRecord.h"

class CBeamChunkData;
class CMeasure;
class CStaff;
class CTupletChunkData;

// Rhythm from a companion staff: when the ordinary staff just above a tablature staff carries the
// same music (the pitch classes of their columns agree), the tablature staff takes over its voices,
// values, beams and tuplets measure by measure. Changes are made directly, without undo.
class CTabStaffMatcher {
public:
    using TMeasureRecords = std::vector<TPitchGroupRecord>;

    // True when more than half of the tablature staff's measures agree and the copy ran.
    bool Match(CStaff& tablature, CStaff& companion);

    // Whether two columns agree (a of the tablature staff, b of the companion); matching records
    // become partners.
    static bool MatchRecords(TPitchGroupRecord& a, TPitchGroupRecord& b);
    // Whether two measures' columns agree, pairing their records on the way.
    static bool MatchMeasures(TMeasureRecords& tablature, TMeasureRecords& companion);

private:
    static TMeasureRecords Collect(const CMeasure* measure);
    void CopyMeasure(CUndoTransaction& direct, CMeasure& tablature, TMeasureRecords& records);
    void CopyPair(CUndoTransaction& direct, CMeasure& tablature, CNoteBaseChunk* model, CNoteBaseChunk* fret);

    std::vector<TMeasureRecords> m_tablature;
    std::vector<TMeasureRecords> m_companion;
    std::map<uint32_t, CBeamChunkData*> m_beams;     // by the companion beam's id
    std::map<uint32_t, CTupletChunkData*> m_tuplets;  // by the companion tuplet's id
};
