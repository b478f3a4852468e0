// Lookups over a part's columns and staves, its default structure and the tempo at column starts.
#include <utility>
#include <vector>

#include "score/containers/Measure.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/spanners/LongChunkData.h"

// Answers questions about a part by walking its columns and staves: searches by id that end at the
// first match, the first staff or measure, the total width, the voices in use and a common
// duration value. It also sets up the default structure and carries tempos from each column to the
// next, where every step builds on the one before. The part's own methods mostly forward to the
// manager and give an empty or neutral answer while there is none.
CBarlineChunk* CSystemManager::FindBarlineById(uint32_t id) const {
    for (const auto& column : m_columns) {
        if (!column) continue;
        for (bool startSide : {true, false}) {
            CBarlineChunk* barline = column->GetBarline(startSide);
            if (barline != nullptr && barline->GetId() == id) return barline;
        }
    }
    return nullptr;
}

CMeasure* CSystemManager::FindMeasureById(uint32_t id) const {
    for (const auto& column : m_columns) {
        if (!column) continue;
        if (CMeasure* measure = column->FindMeasureById(id)) return measure;
    }
    return nullptr;
}

CLongChunkData* CSystemManager::FindStaffChunk(uint32_t id) const {
    for (const auto& staff : m_staves) {
        if (!staff) continue;
        if (CLongChunkData* data = staff->FindChunkById(id)) return data;
    }
    return nullptr;
}

// Without skipUnlaid the first existing staff is returned even if it has no measures. With it, a
// staff counts as soon as one of its measures, in whatever column, is laid out.
const CStaff* CSystemManager::GetFirstStaff(bool skipUnlaid) const {
    for (const auto& staff : m_staves) {
        if (!staff) continue;
        if (!skipUnlaid) return staff.get();
        for (const CMeasure* measure : staff->GetMeasures()) {
            if (measure != nullptr && measure->IsLaidOut()) return staff.get();
        }
    }
    return nullptr;
}

CMeasure* CSystemManager::GetFirstMeasure(bool skipUnlaid) {
    // as_const selects the const overload; without it this method would call itself forever. The
    // cast only restores the access the caller already had through the non-const manager.
    return const_cast<CMeasure*>(std::as_const(*this).GetFirstMeasure(skipUnlaid));
}

// Looks in the first column only, starting at the top row. If that measure is not laid out and
// such measures are to be skipped, the search goes on downwards from it, not into later columns.
const CMeasure* CSystemManager::GetFirstMeasure(bool skipUnlaid) const {
    const CSystem* first = ColumnAt(0);
    const CMeasure* measure = first != nullptr ? first->GetMeasure(0) : nullptr;
    if (measure == nullptr || !skipUnlaid || measure->IsLaidOut()) return measure;
    return measure->GetMeasureBelow(true);
}

int32_t CSystemManager::GetTotalWidth() const {
    // Summed in 64 bits so that the clamp at the end sees the true total: 1000 columns of 3000000
    // make 3000000000, which is more than an int32_t holds.
    int64_t width = 0;
    for (const auto& column : m_columns) {
        if (column) width += column->GetNominalWidth();
    }
    // These two parameters count once for the whole line, from the first column. The first is
    // widened before the addition so that the sum of the two can't overflow either.
    if (const CSystem* first = GetFirstSystem()) width += int64_t{first->GetParam(1)} + first->GetParam(2);
    // A line of every column: as long as a coordinate may be.
    return qvrange::ClampCoordinate(width);
}

// The staff goes in before the column, and numbering and refresh come last, when both are in
// place. No step takes a transaction, so nothing here is recorded for undo.
void CSystemManager::InitDefault(CPart* part) {
    InitSized(part, 0, 0);
    InsertStaffAt(0, 0, 0);
    InsertSystemRaw(0, 100, 1);
    RenumberStaves();
    RefreshStaves();
}

// Hands each column's final tempo to the next column as its start tempo. It must run from left to
// right, because a column without tempo marks passes on the start tempo it was given one step
// earlier. Example: a start of 120 with marks of 90 at time 0 and 100 at time 48 gives the next
// column 100, and an unmarked column after it passes on 100 as well.
void CSystemManager::PropagateStartTempo() {
    // Written as i + 1 < size because size() - 1 would wrap to a huge value for an empty list.
    for (size_t i = 0; i + 1 < m_columns.size(); ++i) {
        CSystem* column = m_columns[i].get();
        CSystem* next = column != nullptr ? column->GetNextSystem() : nullptr;
        if (next == nullptr) continue;
        bool found = false;
        int32_t latest = 0;
        int32_t tempo = column->GetStartTempo();
        for (CMeasure* measure : column->GetMeasures()) {
            if (measure == nullptr) continue;
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                int32_t value = 0;
                if (chunk->GetTag() == CTempoMarkChunk::kTag) {
                    value = static_cast<CTempoMarkChunk*>(chunk)->GetQuarterTempo();
                } else if (chunk->GetTag() == CTempoSymbolChunk::kTag) {
                    value = static_cast<CTempoSymbolChunk*>(chunk)->GetTempo();
                } else {
                    continue;
                }
                const int32_t time = chunk->GetTime();
                // The found flag lets a mark at time 0 replace the inherited tempo, since latest
                // also starts at 0. The strict comparison means that of several marks at the same
                // time the first one met wins, which is the one in the lower measure index.
                if (!found || time > latest) {
                    found = true;
                    latest = time;
                    tempo = value;
                }
            }
        }
        next->SetStartTempo(tempo);
    }
}

void CSystemManager::ClearPreselection() {
    for (auto& column : m_columns) {
        if (column) column->ClearPreselection();
    }
}

void CSystemManager::RefreshStaves() {
    for (auto& staff : m_staves) {
        if (staff) staff->UpdateLongChunkLayout();
    }
}

void CSystemManager::RebuildLongChunks() {
    for (auto& staff : m_staves) {
        if (staff) staff->RebuildLongChunks();
    }
}

void CSystemManager::RefreshStavesIfReady() {
    for (auto& staff : m_staves) {
        if (staff) staff->RefreshIfReady();
    }
}

// ---- CPart

void CPart::InitDefault(CScore* score) {
    m_pScore = score;
    // The manager must exist before the next line uses it. Without a score it gets a null id
    // counter.
    MakeManager(score != nullptr ? score->GetIdCounter() : nullptr);
    m_pManager->InitDefault(this);
}

CStaff* CPart::InsertStaffAt(int32_t index, uint32_t id, int32_t ossiaPosition) {
    // Mind the argument order: the part takes index, id, ossia position, while the manager takes
    // id, ossia position, index. All are integers, so a mix-up would still compile.
    return m_pManager ? m_pManager->InsertStaffAt(id, ossiaPosition, index) : nullptr;
}

CBarlineChunk* CPart::FindStartBarline(uint32_t id) const {
    // The manager's search covers both sides of every column, so an end barline with this id is
    // returned too.
    return m_pManager ? m_pManager->FindBarlineById(id) : nullptr;
}

CLongChunkData* CPart::FindStaffChunk(uint32_t id) const {
    return m_pManager ? m_pManager->FindStaffChunk(id) : nullptr;
}

// Yields one mask per regular staff, in staff order, with bit n set if voice n is used in at least
// one measure. Voices 0 and 2 give 1 | 4 = 5. Old contents are cleared first, so the list is empty
// without a manager.
void CPart::GetVoiceUsageMasks(std::vector<uint16_t>& masks) const {
    masks.clear();
    if (!m_pManager) return;
    for (int32_t n = 0; n < m_pManager->GetRegularStaffCount(); ++n) {
        const CStaff* staff = m_pManager->GetRegularStaff(n);
        uint16_t mask = 0;
        for (const CMeasure* measure : staff->GetMeasures()) {
            if (measure == nullptr) continue;
            for (int32_t voice = 0; voice < CStaff::kVoiceCount; ++voice) {
                if (measure->IsVoiceUsed(voice)) mask |= static_cast<uint16_t>(1u << voice);
            }
        }
        masks.push_back(mask);
    }
}

int64_t CPart::GetDurationLcm() const {
    // 1 is the neutral start for a common multiple and also the answer for a part with no
    // measures.
    int64_t lcm = 1;
    if (!m_pManager) return lcm;
    for (int32_t s = 0; s < m_pManager->GetStaffCount(); ++s) {
        const CStaff* staff = m_pManager->GetStaff(s);
        for (const CMeasure* measure : staff->GetMeasures()) {
            if (measure == nullptr) continue;
            const int64_t value = measure->GetDurationLcm();
            // Values of zero or less carry no denominator and must not enter the running multiple.
            if (value > 0) lcm = CDurationChunk::CombineDenominators(lcm, value);
        }
    }
    return lcm;
}

void CPart::ClearPreselection() {
    if (m_pManager) m_pManager->ClearPreselection();
}

// Marks live in two places, on the columns and on the staves with their long chunks and key
// signatures, so both are walked.
void CPart::ClearMarks() {
    if (!m_pManager) return;
    for (int32_t i = 0; i < m_pManager->GetSystemCount(); ++i) {
        if (CSystem* column = m_pManager->GetSystem(i)) column->ClearMarks();
    }
    for (int32_t s = 0; s < m_pManager->GetStaffCount(); ++s) {
        CStaff* staff = m_pManager->GetStaff(s);
        if (staff == nullptr) continue;
        staff->ClearLongChunkMarks();
        // Every key signature the staff holds, also one an undo has just given back.
        for (const auto& key : staff->GetKeySignatures()) key->ClearMarked();
    }
}

void CPart::RefreshStaves() {
    if (m_pManager) m_pManager->RefreshStaves();
}
