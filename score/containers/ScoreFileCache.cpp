/*
 * Keeps a score's file as a table of byte pieces and, between writes, replaces just those that
 * applied operations may have changed. NoteApplied turns operations into marks on columns and
 * staves, or sets m_all when the effect cannot be pinned to them. Take then refreshes the marked
 * pieces in place or rebuilds the whole table, and fills in the file head last. Changes must be
 * noted before the Take that should show them, since an unmarked piece is reused without comparing
 * it to the score. Tables and runs are shared with whoever received them, so both are copied
 * before a change while another holder remains.
 */
#include "score/containers/ScoreFileCache.h"

#include <algorithm>
#include <atomic>

#include "edit/MultiOperation.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/ScoreAtomOperation.h"
#include "score/symbols/spanners/LongChunkData.h"

namespace {

// Pieces per run of the table.
constexpr size_t kRun = 64;

// The ids keep the staff's order, so a reordering counts as a difference in Refresh just as an
// added or removed item does.
std::vector<uint32_t> SpannerIds(const CStaff& staff) {
    std::vector<uint32_t> ids;
    ids.reserve(staff.GetLongChunks().size());
    for (const auto& data : staff.GetLongChunks()) ids.push_back(data->GetId());
    return ids;
}

}  // namespace

CScoreFileCache::CScoreFileCache() = default;
CScoreFileCache::~CScoreFileCache() = default;

// Once m_all is set finer marks add nothing, so the work stops there, even in the middle of a
// step. An operation that is neither a step nor an atom marks everything.
void CScoreFileCache::NoteApplied(const COperation& operation) {
    if (m_all) return;
    if (const auto* step = dynamic_cast<const CMultiOperation*>(&operation)) {
        for (const auto& atom : step->GetAtoms()) {
            NoteAtom(*atom);
            if (m_all) return;
        }
    } else if (const auto* atom = dynamic_cast<const CAtomOperation*>(&operation)) {
        NoteAtom(*atom);
    } else {
        m_all = true;
    }
}

// Turns one atom into marks on the cached part. Marks already set when a later check falls back to
// m_all do no harm, because the rebuild discards m_parts.
void CScoreFileCache::NoteAtom(const CAtomOperation& atom) {
    const auto* scoreAtom = dynamic_cast<const CScoreAtomOperation*>(&atom);
    // Another model's atom may change what the score stores through its partner links.
    if (scoreAtom == nullptr || scoreAtom->GetScore() == nullptr) {
        m_all = true;
        return;
    }
    // An atom on another score (a clipboard, a page being recognised) changes nothing here.
    if (scoreAtom->GetScore() != m_score) return;
    if (!scoreAtom->StaysInColumn()) {
        m_all = true;
        return;
    }
    const uint32_t partId = scoreAtom->GetId(CScoreAtomOperation::kLevelPart);
    const uint32_t columnId = scoreAtom->GetId(CScoreAtomOperation::kLevelSystem);
    const uint32_t staffId = scoreAtom->GetId(CScoreAtomOperation::kLevelStaff);
    auto part = std::find_if(m_parts.begin(), m_parts.end(), [&](const TPartPieces& p) { return p.id == partId; });
    if (part == m_parts.end() || columnId == 0) {
        m_all = true;
        return;
    }
    const auto column = part->columnIndex.find(columnId);
    if (column == part->columnIndex.end()) {
        m_all = true;
        return;
    }
    const size_t index = column->second;
    // In a part of 8 columns, an atom in column 5 marks 4, 5 and 6; one in column 0 marks 0 and 1,
    // and the start barline below.
    if (index > 0) MarkColumn(*part, index - 1);
    MarkColumn(*part, index);
    if (index + 1 < part->columns.size()) MarkColumn(*part, index + 1);
    if (index == 0) part->startDirty = true;
    bool found = false;
    for (TStaffPieces& staff : part->staves) {
        // An atom without a staff may reach the spanner data of any.
        if (staffId == 0 || staff.id == staffId) {
            staff.dirty = true;
            found = true;
        }
    }
    // No cached staff has this id, or the part has no staves, so the cached structure cannot be
    // relied on.
    if (!found) {
        m_all = true;
        return;
    }
    part->anyStaffDirty = true;
}

void CScoreFileCache::MarkColumn(TPartPieces& part, size_t index) {
    TColumnPiece& column = part.columns[index];
    // The flag keeps each index in dirtyColumns once, however many atoms touch the column, so it
    // is written once per Take.
    if (column.dirty) return;
    column.dirty = true;
    part.dirtyColumns.push_back(static_cast<uint32_t>(index));
}

// Runs the function on the shared scratch writer, so calls must not nest. A refused item sets
// m_failed, which makes Take return false. The count includes pieces that turn out empty.
TBytePiece CScoreFileCache::Write(const std::function<void(CEnfWriter&)>& write) {
    m_scratch.Clear();
    write(m_scratch);
    if (m_scratch.HasFailed()) m_failed = true;
    ++m_lastWritten;
    if (m_scratch.GetSize() == 0) return nullptr;
    return std::make_shared<const std::vector<uint8_t>>(m_scratch.GetData(), m_scratch.GetData() + m_scratch.GetSize());
}

// Compares the non-null parts in order, skipping null ones as Rebuild does. Refresh dereferences
// the cached manager pointers, so this must hold before it runs.
bool CScoreFileCache::SameParts(const CScore& score) const {
    size_t n = 0;
    for (int32_t i = 0; i < score.GetPartCount(); ++i) {
        const CPart* part = score.GetPart(i);
        if (part == nullptr) continue;
        if (n >= m_parts.size() || m_parts[n].part != part || m_parts[n].id != part->GetId() ||
            m_parts[n].manager != part->GetSystemManager())
            return false;
        ++n;
    }
    return n == m_parts.size();
}

void CScoreFileCache::SetPiece(size_t index, TBytePiece piece) {
    // With runs of 64, index 130 is slot 2 of run 2.
    TPieceBlock& block = (*m_table)[index / kRun];
    if (block.use_count() > 1) {
        // This copies the run's 64 piece pointers, not the bytes, which stay shared with the other
        // holder.
        block = std::make_shared<std::vector<TBytePiece>>(*block);
    } else {
        // The last other holder let go on another thread: its reads come before this change.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    // The run was made changeable; only the table's own runs are changed.
    const_cast<std::vector<TBytePiece>&>(*block)[index % kRun] = std::move(piece);
}

// Lays the pieces out in file order and records ids and positions for later marks. Refresh
// computes the same positions from base and the counts, so a change to the order here must be made
// there too.
void CScoreFileCache::Rebuild(const CScore& score) {
    m_parts.clear();
    std::vector<TBytePiece> table;
    table.emplace_back();  // the file head
    for (int32_t i = 0; i < score.GetPartCount(); ++i) {
        const CPart* part = score.GetPart(i);
        if (part == nullptr) continue;
        TPartPieces& pieces = m_parts.emplace_back();
        pieces.part = part;
        pieces.id = part->GetId();
        pieces.manager = part->GetSystemManager();
        pieces.base = table.size();
        table.push_back(Write([&](CEnfWriter& writer) { part->WriteRecord(writer); }));
        const CSystemManager* manager = pieces.manager;
        // A part without a manager takes up one slot, its own record.
        if (manager == nullptr) continue;
        pieces.staves.resize(static_cast<size_t>(manager->GetStaffCount()));
        for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
            const CStaff* staff = manager->GetStaff(s);
            TStaffPieces& staffPieces = pieces.staves[static_cast<size_t>(s)];
            // A missing staff still takes two empty slots, so the places of the staves and columns
            // after it stay right.
            if (staff == nullptr) {
                table.emplace_back();
                table.emplace_back();
                continue;
            }
            staffPieces.id = staff->GetId();
            table.push_back(Write([&](CEnfWriter& writer) { staff->WriteOwnRecord(writer, false); }));
            table.push_back(Write([&](CEnfWriter& writer) { staff->WriteSpannerRecords(writer, false); }));
            staffPieces.spannerIds = SpannerIds(*staff);
        }
        // The start barline's slot is kept even with no columns, so the layout is the same for
        // each part that has a manager.
        if (manager->GetFirstSystem() == nullptr) {
            table.emplace_back();
            continue;
        }
        table.push_back(Write([&](CEnfWriter& writer) { manager->WriteStartBarline(writer); }));
        pieces.columns.resize(static_cast<size_t>(manager->GetSystemCount()));
        pieces.columnIndex.reserve(pieces.columns.size());
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            const CSystem* column = manager->GetSystem(c);
            // A missing column keeps its slot and the id 0, and stays out of columnIndex, so no
            // atom can find it.
            if (column == nullptr) {
                table.emplace_back();
                continue;
            }
            TColumnPiece& columnPiece = pieces.columns[static_cast<size_t>(c)];
            columnPiece.id = column->GetId();
            table.push_back(Write([&](CEnfWriter& writer) { manager->WriteColumn(writer, c, false); }));
            pieces.columnIndex.emplace(columnPiece.id, static_cast<uint32_t>(c));
        }
    }
    m_table = std::make_shared<std::vector<TPieceBlock>>();
    // A table of 130 pieces becomes three runs holding 64, 64 and 2. The last run is still
    // allocated at full length, its unused slots being null.
    for (size_t at = 0; at < table.size(); at += kRun) {
        const size_t end = std::min(table.size(), at + kRun);
        auto run = std::make_shared<std::vector<TBytePiece>>(kRun);
        std::move(table.begin() + long(at), table.begin() + long(end), run->begin());
        m_table->push_back(std::move(run));
    }
}

// Rewrites the marked pieces of one part. It may return false after replacing some of them; Take
// then rebuilds everything, so a half-refreshed table is not handed out.
bool CScoreFileCache::Refresh(TPartPieces& part) {
    const CSystemManager* manager = part.manager;
    if (manager == nullptr) return part.dirtyColumns.empty() && !part.anyStaffDirty;
    if (static_cast<size_t>(manager->GetStaffCount()) != part.staves.size()) return false;
    const size_t columnCount = manager->GetFirstSystem() == nullptr ? 0 : static_cast<size_t>(manager->GetSystemCount());
    if (columnCount != part.columns.size()) return false;
    const size_t staffBase = part.base + 1;
    // For a part with base 1 and two staves, the staff pairs stand at 2 to 5, the start barline at
    // 6 and the columns from 7.
    const size_t startAt = staffBase + 2 * part.staves.size();
    const size_t columnBase = startAt + 1;
    if (part.anyStaffDirty) {
        for (size_t s = 0; s < part.staves.size(); ++s) {
            TStaffPieces& pieces = part.staves[s];
            if (!pieces.dirty) continue;
            const CStaff* staff = manager->GetStaff(static_cast<int32_t>(s));
            if (staff == nullptr || staff->GetId() != pieces.id) return false;
            SetPiece(staffBase + 2 * s + 1, Write([&](CEnfWriter& writer) { staff->WriteSpannerRecords(writer, false); }));
            // The staff's own record lists its spanner data.
            std::vector<uint32_t> ids = SpannerIds(*staff);
            // The staff's own record is rewritten just when the list of ids changed; a change
            // inside a spanner leaves it as it is.
            if (ids != pieces.spannerIds) {
                SetPiece(staffBase + 2 * s, Write([&](CEnfWriter& writer) { staff->WriteOwnRecord(writer, false); }));
                pieces.spannerIds = std::move(ids);
            }
            pieces.dirty = false;
        }
        part.anyStaffDirty = false;
    }
    if (part.startDirty) {
        SetPiece(startAt, Write([&](CEnfWriter& writer) { manager->WriteStartBarline(writer); }));
        part.startDirty = false;
    }
    for (const uint32_t index : part.dirtyColumns) {
        TColumnPiece& piece = part.columns[index];
        const CSystem* column = manager->GetSystem(static_cast<int32_t>(index));
        // A missing column counts as id 0, the value Rebuild left for it.
        if ((column != nullptr ? column->GetId() : 0) != piece.id) return false;
        SetPiece(columnBase + index,
                 Write([&](CEnfWriter& writer) { manager->WriteColumn(writer, static_cast<int32_t>(index), false); }));
        piece.dirty = false;
    }
    part.dirtyColumns.clear();
    return true;
}

bool CScoreFileCache::Take(const CScore& score, TPieceTable& pieces) {
    m_lastWritten = 0;
    m_failed = false;
    if (&score != m_score) {
        m_score = &score;
        m_all = true;
    }
    if (!m_all && !SameParts(score)) m_all = true;
    if (!m_all) {
        // A table a snapshot still holds is never changed: its runs go to a copy (SetPiece copies a
        // run before changing it).
        if (m_table.use_count() > 1) {
            // The copy shares its runs with the old table, which lifts their use counts above one
            // and so makes SetPiece copy each run it changes. A caller still holding the last
            // table in the variable passed as pieces counts as a holder too.
            m_table = std::make_shared<std::vector<TPieceBlock>>(*m_table);
        } else {
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        for (TPartPieces& part : m_parts) {
            if (!Refresh(part)) {
                m_all = true;
                break;
            }
        }
    }
    // Recorded here because m_all is overwritten before returning.
    m_lastWroteAll = m_all;
    if (m_all) {
        // Pieces written by an abandoned refresh are not counted.
        m_lastWritten = 0;
        Rebuild(score);
    }
    // Slot 0 is empty after a rebuild and out of date after a refresh, so the head is written on
    // both paths.
    SetPiece(0, Write([&](CEnfWriter& writer) { score.WriteHead(writer, false); }));
    pieces = m_table;
    // A refused item is written again next time, whatever is marked.
    m_all = m_failed;
    return !m_failed;
}

// Joins the pieces in table order and compares them with a full save. A null table counts as no
// bytes.
bool SameAsWholeWrite(const CScore& score, const TPieceTable& pieces, std::string* reason) {
    CEnfWriter whole;
    score.Save(whole, false);
    std::vector<uint8_t> joined;
    if (pieces != nullptr) {
        for (const TPieceBlock& block : *pieces) {
            if (block == nullptr) continue;
            for (const TBytePiece& piece : *block) {
                // Null pieces stand for empty slots and the unused end of the last run, and add
                // nothing.
                if (piece != nullptr) joined.insert(joined.end(), piece->begin(), piece->end());
            }
        }
    }
    const uint8_t* expected = whole.GetData();
    const size_t size = whole.GetSize();
    // The sizes are compared first because std::equal reads as many expected bytes as there are
    // joined ones.
    if (joined.size() == size && std::equal(joined.begin(), joined.end(), expected)) return true;
    if (reason != nullptr) {
        // If 100 joined bytes match the start of a 120-byte write, the reported position is 100,
        // the end of the shorter one.
        size_t at = 0;
        while (at < joined.size() && at < size && joined[at] == expected[at]) ++at;
        *reason = "the pieces (" + std::to_string(joined.size()) + " bytes) differ from the whole write (" +
                  std::to_string(size) + " bytes) from byte " + std::to_string(at);
    }
    return false;
}
