/*
 * Expands a part's columns, with their repeats, endings and jumps, into the list of columns in
 * playing order, and answers time and position queries on that list. Build resets the state, scans
 * the barlines and walks the whole range; WalkRange hands repeated sections to WalkRepeat, and
 * both follow jumps by walking another range recursively. A jump is marked in m_taken before its
 * range is walked, which keeps the recursion finite. The stop flags tell WalkRepeat to end a
 * replay at its mark.
 */
#include "score/containers/PlayOrder.h"

#include <algorithm>
#include <bit>
#include <map>

#include "score/containers/MidiSyncObject.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"

namespace {

// Highest set bit of a mask, -1 for none.
int32_t HighestBit(uint32_t mask) { return mask == 0 ? -1 : 31 - std::countl_zero(mask); }

// The range is tested first because shifting by a negative count or by 32 and more is undefined.
bool HasBit(uint32_t mask, int32_t bit) { return bit >= 0 && bit < 32 && ((mask >> bit) & 1u) != 0; }

// A left shift that drops every bit for counts of 32 and more.
uint32_t ShiftLeft(uint32_t value, int32_t count) { return count >= 32 ? 0u : value << count; }

}  // namespace

void CPart::BuildPlayOrder(CPlayOrderList& list) {
    CPlayOrder order(this);
    order.Build(list);
}

// ----- CPlayOrderList -----

int32_t CPlayOrderList::FindEntry(const CSystem* column) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].column == column) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CPlayOrderList::FindEntryNear(const CSystem* column, bool forward, bool backward) const {
    if (column == nullptr) return -1;
    const int32_t found = FindEntry(column);
    if (found >= 0) return found;
    const CSystemManager* manager = column->GetSystemManager();
    const int32_t index = column->GetIndex();
    if (manager == nullptr || index == CSystem::kNotFound) return -1;

    // First entry of every column index, in one pass over the list.
    const int32_t columns = manager->GetSystemCount();
    std::vector<int32_t> first(static_cast<size_t>(columns), -1);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const TPlayOrderEntry& entry = m_entries[i];
        if (entry.columnIndex < 0 || entry.columnIndex >= columns) continue;
        // Entries hold the index from the time of building; one whose column no longer sits there
        // is passed over.
        if (manager->GetSystem(entry.columnIndex) != entry.column) continue;
        int32_t& slot = first[static_cast<size_t>(entry.columnIndex)];
        if (slot < 0) slot = static_cast<int32_t>(i);
    }
    // Works outwards one column at a time. At equal distance the following column wins: from index
    // 5, index 6 is tried before 4.
    for (int32_t step = 1;; ++step) {
        const bool canForward = forward && index + step < columns;
        const bool canBackward = backward && index - step >= 0;
        if (!canForward && !canBackward) return -1;
        if (canForward && first[static_cast<size_t>(index + step)] >= 0)
            return first[static_cast<size_t>(index + step)];
        if (canBackward && first[static_cast<size_t>(index - step)] >= 0)
            return first[static_cast<size_t>(index - step)];
    }
}

IMidiColumnLength* CPlayOrderList::GetMidiSystem(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    const CSystem* column = m_entries[static_cast<size_t>(index)].column;
    if (column == nullptr) return nullptr;
    // dynamic_cast gives null for a null partner or one without the interface; LengthOf counts
    // that as zero.
    return dynamic_cast<IMidiColumnLength*>(column->GetMidiPartner());
}

int64_t CPlayOrderList::LengthOf(int32_t index) const {
    const IMidiColumnLength* system = GetMidiSystem(index);
    return system != nullptr ? system->GetLength() : 0;
}

int64_t CPlayOrderList::GetTimeBefore(int32_t n) const {
    int64_t time = 0;
    const int32_t end = std::min(n, GetCount());
    for (int32_t i = 0; i < end; ++i) time += LengthOf(i);
    return time;
}

int32_t CPlayOrderList::GetEntryAtTime(int64_t tick) const {
    if (m_entries.empty()) return -1;
    if (tick < 0) return 0;
    int64_t start = 0;
    const int32_t last = GetCount() - 1;
    // Stops before the last entry so that a tick past the end maps to it. With lengths 100, 0 and
    // 200, tick 99 is entry 0 and tick 100 is entry 2, as an empty entry spans no tick.
    for (int32_t i = 0; i < last; ++i) {
        const int64_t next = start + LengthOf(i);
        if (tick < next) return i;
        start = next;
    }
    return last;
}

int64_t CPlayOrderList::GetTotalLength() const {
    if (m_entries.empty()) return 0;
    return GetTimeBefore(GetCount() - 1) + LengthOf(GetCount() - 1);
}

// ----- CPlayOrder -----

CBarlineChunk* CPlayOrder::StartBar(int32_t column) const {
    const CSystem* system = m_manager->GetSystem(column);
    return system != nullptr ? system->GetBarline(true) : nullptr;
}

CBarlineChunk* CPlayOrder::EndBar(int32_t column) const {
    const CSystem* system = m_manager->GetSystem(column);
    return system != nullptr ? system->GetBarline(false) : nullptr;
}

bool CPlayOrder::StartHas(int32_t column, int32_t mark) const {
    const CBarlineChunk* barline = StartBar(column);
    return barline != nullptr && barline->HasJumpOfKind(mark);
}

bool CPlayOrder::EndHas(int32_t column, int32_t mark) const {
    const CBarlineChunk* barline = EndBar(column);
    return barline != nullptr && barline->HasJumpOfKind(mark);
}

void CPlayOrder::Append(CPlayOrderList& list, int32_t column) {
    int32_t& count = m_entryCounts[static_cast<size_t>(column)];
    // The third field is the number of earlier playings of this column, 0 the first time.
    list.Append({column, m_manager->GetSystem(column), count});
    ++count;
}

void CPlayOrder::Build(CPlayOrderList& list) {
    list.Clear();
    list.Reserve(CPlayOrderList::kInitialReserve);
    // Reset for each build because the walks leave marks behind, m_stopAtFine among them, that
    // would cut a second build short.
    m_taken.fill(0);
    m_done.fill(0);
    m_present.fill(0);
    m_stopAtCoda = false;
    m_stopAtFine = false;
    m_daCapoReplay = false;
    m_jumpsInsideRepeats = false;
    m_manager = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    m_count = m_manager != nullptr ? m_manager->GetSystemCount() : 0;
    if (m_count == 0) return;
    PreScan();
    // Append indexes this by column, so it must be sized before the walk.
    m_entryCounts.assign(static_cast<size_t>(m_count), 0);
    WalkRange(list, 0, m_count - 1);
}

void CPlayOrder::PreScan() {
    bool inside = false;
    // Going backwards, a closing repeat is met before its opening. Testing for closing last makes
    // a barline that does both count as the end of the section on its left; a jump on that barline
    // counts as inside too.
    for (int32_t c = m_count - 1; c >= 0; --c) {
        const CBarlineChunk* start = StartBar(c);
        if (start == nullptr) continue;
        if (CBarlineChunk::OpensRepeat(start->GetKind())) inside = false;
        if (CBarlineChunk::ClosesRepeat(start->GetKind())) inside = true;
        if (inside && (start->HasJumpOfKind(kDaCapoAlCoda) || start->HasJumpOfKind(kDalSegnoAlCoda) ||
                       start->HasJumpOfKind(kDaCapoAlFine) || start->HasJumpOfKind(kDaCapoAlSegno) ||
                       start->HasJumpOfKind(kDalSegnoAlFine))) {
            m_jumpsInsideRepeats = true;
            break;
        }
    }
    for (int32_t c = 0; c < m_count; ++c) {
        if (const CBarlineChunk* start = StartBar(c)) start->MarkJumpKinds(m_present.data(), kMarkKinds);
    }
    if (const CBarlineChunk* end = EndBar(m_count - 1)) end->MarkJumpKinds(m_present.data(), kMarkKinds);
}

int32_t CPlayOrder::FindJumpColumn(int32_t mark, bool onStartBarlines) const {
    for (int32_t c = 0; c < m_count; ++c) {
        if (onStartBarlines ? StartHas(c, mark) : EndHas(c, mark)) return c;
    }
    // A mark on the final barline gives m_count, one past the last column. Walking from there to
    // m_count - 1 appends nothing, so the mark is found yet plays no music.
    if (onStartBarlines && EndHas(m_count - 1, mark)) return m_count;
    return -1;
}

int32_t CPlayOrder::FindEndMark(int32_t mark) const { return FindJumpColumn(mark, false); }

// Tells whether column 0 starts a repeat without a sign of its own: if a closing repeat or an
// ending comes before any opening, the music goes back to the beginning. A barline that both
// closes and opens counts as closing.
bool CPlayOrder::IsRepeatOpenAtStart() const {
    for (int32_t c = 0; c < m_count; ++c) {
        const CBarlineChunk* end = EndBar(c);
        if (end == nullptr) continue;
        if (end->GetEndings() != 0 || CBarlineChunk::ClosesRepeat(end->GetKind())) return true;
        if (CBarlineChunk::OpensRepeat(end->GetKind())) return false;
    }
    return false;
}

// Holds back the jump at a kToCoda mark until the al-coda replays present in the piece have been
// taken, so the first time through runs past it. With neither present it is allowed at once.
bool CPlayOrder::IsCodaJumpAllowed() const {
    if (m_present[kDaCapoAlCoda] && !m_taken[kDaCapoAlCoda]) return false;
    if (m_present[kDalSegnoAlCoda] && !m_taken[kDalSegnoAlCoda]) return false;
    return true;
}

// An empty range appends nothing. Jumps that play on to the end of the piece or to a fine return
// afterwards, while those that replay a passage and come back go on with the next column.
void CPlayOrder::WalkRange(CPlayOrderList& list, int32_t first, int32_t last) {
    int32_t i = first;
    while (i <= last) {
        const CBarlineChunk* start = StartBar(i);
        if ((i == 0 && IsRepeatOpenAtStart()) ||
            (start != nullptr && CBarlineChunk::OpensRepeat(start->GetKind()))) {
            i = WalkRepeat(list, i, last);
            if (i > last) return;
            ++i;
            continue;
        }
        Append(list, i);
        if (EndHas(i, kDaCapoAlFine) && !m_taken[kDaCapoAlFine]) {
            DoDaCapoAlFine(list);
            return;
        }
        if (EndHas(i, kDalSegnoAlFine) && !m_taken[kDalSegnoAlFine]) {
            DoDalSegnoAlFine(list);
            return;
        }
        // The count already includes this playing, so above 1 means at least the second. With
        // jumps inside repeats the ones below wait for that; the two al-fine jumps above do not.
        if (m_entryCounts[static_cast<size_t>(i)] > 1 || !m_jumpsInsideRepeats) {
            // This and the next two call methods that check m_taken themselves. A mark already
            // taken still occupies its branch, so the later ones on the same barline are not
            // looked at.
            if (EndHas(i, kDaCapoAlSegno)) {
                DoDaCapoAlSegno(list);
            } else if (EndHas(i, kDaCapoAlCoda)) {
                DoDaCapoAlCoda(list);
            } else if (EndHas(i, kDalSegnoAlCoda)) {
                DoDalSegnoAlCoda(list);
            } else if (EndHas(i, kDalSegno) && !m_taken[kDalSegno]) {
                DoDalSegno(list);
                return;
            } else if (EndHas(i, kToCoda) && !m_taken[kToCoda] && IsCodaJumpAllowed()) {
                DoToCoda(list);
                return;
            } else if (EndHas(i, kDaCapo) && !m_taken[kDaCapo]) {
                m_taken[kDaCapo] = 1;
                // Replays from the first column in the same loop; last must take i before i is
                // reset, and the range then ends at this column.
                last = i;
                i = 0;
                continue;
            }
        }
        ++i;
    }
}

// Renumbers an ending mask when some passes contain a repeat of their own: such a pass takes
// nestedCount bits, at least 2, instead of one. Take passes 2, allNested 0b01 and nestedCount 2.
// Ending 1 from its inner repeat on, with nestedMask 0b01, becomes 0b011; ending 1 before that
// becomes 0b001, ending 2 becomes 0b100, and a column in both passes becomes 0b101.
uint32_t CPlayOrder::EndingPassMask(const TEndingRecord& record, uint32_t allNested, int32_t passes) {
    uint32_t result = 0;
    for (int32_t bit = passes - 1; bit >= 0; --bit) {
        if (HasBit(allNested, bit)) {
            const int32_t k = std::clamp(record.nestedCount, 2, kMaxPasses);
            result = ShiftLeft(result, k);
            if (HasBit(record.passMask, bit)) result |= 1u;
            // For k = 3 this is 8 - 2 = 6, bits 1 and 2.
            if (HasBit(record.nestedMask, bit)) result |= ShiftLeft(1u, k) - 2u;  // bits 1 to k - 1
        } else {
            result = ShiftLeft(result, 1);
            if (HasBit(record.passMask, bit)) result |= 1u;
        }
    }
    return result;
}

// Works in three stages: find the section's last column, give each of its columns a mask of the
// passes it plays in, then run the passes. The result is the last column of the section, after
// which WalkRange goes on, or a value that ends the caller's range.
int32_t CPlayOrder::WalkRepeat(CPlayOrderList& list, int32_t start, int32_t end) {
    int32_t result = end;
    // Repeats that open inside an ending and close before it does: first column -> last. They play
    // within the ending's pass, and their closing barline does not close the section.
    std::map<int32_t, int32_t> nested;
    bool inEnding = false;
    for (int32_t c = start; c <= end; ++c) {
        if (const CBarlineChunk* s = StartBar(c)) {
            if (s->GetEndingCloses()) inEnding = false;
            if (s->GetEndings() != 0) inEnding = true;
            if (inEnding && c != start && CBarlineChunk::OpensRepeat(s->GetKind())) {
                if (const int32_t close = NestedRepeatEnd(c, end); close >= 0) {
                    nested[c] = close;
                    c = close;
                    continue;
                }
            }
        }
        const CBarlineChunk* bar = EndBar(c);
        // A closing barline that also starts an ending does not end the section: with ending 1 on
        // column 2 and ending 2 on column 3, the barline after 2 carries ending 2, and the section
        // runs on to 3.
        if (bar != nullptr && bar->GetEndings() == 0 &&
            (bar->GetEndingCloses() || CBarlineChunk::ClosesRepeat(bar->GetKind()))) {
            result = c;
            break;
        }
    }

    const CBarlineChunk* opening = StartBar(start);
    int32_t passes = opening != nullptr ? opening->GetRepeatCount() : 2;
    // A section that nothing sends back to its start, neither a closing repeat nor an ending, is
    // played once.
    bool returns = false;
    for (int32_t c = start; c <= result && !returns; ++c) {
        const CBarlineChunk* bar = EndBar(c);
        const CBarlineChunk* begin = StartBar(c);
        returns = (bar != nullptr && (bar->GetEndings() != 0 || CBarlineChunk::ClosesRepeat(bar->GetKind()))) ||
                  (begin != nullptr && begin->GetEndings() != 0);
    }
    if (!returns) passes = 1;
    std::vector<TEndingRecord> records(static_cast<size_t>(result - start + 1));
    TEndingRecord current;
    uint32_t allNested = 0;
    for (int32_t j = start; j <= result; ++j) {
        if (const CBarlineChunk* s = StartBar(j)) {
            // Closing is handled before the new ending is read, since one barline can do both.
            if (s->GetEndingCloses()) current = TEndingRecord{};
            const uint32_t e = static_cast<uint32_t>(s->GetEndings());
            if (e != 0) {
                current.passMask = e;
                // A repeat that opens on an ending's barline without a close of its own is played
                // by widening the ending's passes; one listed in nested loops inside the pass
                // instead.
                if (CBarlineChunk::OpensRepeat(s->GetKind()) && j != start && !nested.contains(j)) {
                    current.nestedMask = e;
                    current.nestedCount = s->GetRepeatCount();
                }
                passes = std::max(passes, HighestBit(e) + 1);
            }
        }
        records[static_cast<size_t>(j - start)] = current;
        allNested |= current.nestedMask;
    }
    passes = std::clamp(passes, 0, kMaxPasses);
    // allNested has to be complete here, as a nested pass shifts the bits of the other columns
    // too. The widening can add passes, so the count is raised again afterwards.
    for (TEndingRecord& record : records) record.passMask = EndingPassMask(record, allNested, passes);
    for (const TEndingRecord& record : records) passes = std::max(passes, HighestBit(record.passMask) + 1);
    passes = std::min(passes, kMaxPasses);

    for (int32_t p = 0; p < passes; ++p) {
        // The nested repeat being played and the times it has left to go back.
        int32_t nestedFirst = -1;
        int32_t nestedLeft = 0;
        for (int32_t g = start; g <= result; ++g) {
            const TEndingRecord& record = records[static_cast<size_t>(g - start)];
            if (!HasBit(record.passMask, p)) continue;
            // Going back lands on nestedFirst again; excluding it keeps the remaining count from
            // being refilled.
            if (g != nestedFirst && nested.contains(g)) {
                const CBarlineChunk* opens = StartBar(g);
                nestedFirst = g;
                nestedLeft = std::clamp(opens != nullptr ? opens->GetRepeatCount() : 2, 1, kMaxPasses) - 1;
            }
            Append(list, g);
            const int32_t played = g;
            // During a replay the mark ends the walk on first arrival, without the remaining
            // passes. Returning end makes WalkRange step past its last column.
            if ((m_stopAtFine && EndHas(played, kFine)) || (m_daCapoReplay && EndHas(played, kDaCapo)) ||
                (m_stopAtCoda && EndHas(played, kCoda)))
                return end;
            if (EndHas(played, kToCoda) && !m_taken[kToCoda] && IsCodaJumpAllowed()) {
                const int32_t c = FindJumpColumn(kCoda, true);
                // For a coda outside the section, or on its last column, the section is abandoned
                // and the walk goes from the coda to the end of the piece. While m_stopAtCoda is
                // set nothing is walked here, because the caller of the replay goes on instead.
                if (c < start || c > result - 1) {
                    if (IsCodaJumpAllowed() && !m_taken[kToCoda]) {
                        m_taken[kToCoda] = 1;
                        if (!m_stopAtCoda && c >= 0) WalkRange(list, c, m_count - 1);
                    }
                    return kStopWalk;
                }
                m_taken[kToCoda] = 1;
                // The loop's increment then lands on c.
                g = c - 1;
            }
            // The jumps below wait for the last pass in which the column plays: with mask 0b101
            // that is p = 2.
            if (HighestBit(record.passMask) == p) {
                if (EndHas(played, kDaCapoAlSegno)) {
                    DoDaCapoAlSegno(list);
                } else if (EndHas(played, kDaCapoAlCoda)) {
                    const int32_t r = DoDaCapoAlCoda(list);
                    // r is the column that ends at the coda, so the loop goes on with the column
                    // after it; -1 means nothing was replayed.
                    if (r >= 0) g = r;
                    if (g < start - 1) break;  // the coda lies before the section
                } else if (EndHas(played, kDalSegnoAlCoda)) {
                    const int32_t r = DoDalSegnoAlCoda(list);
                    if (r >= 0) g = r;
                    if (g < start - 1) break;
                } else if (EndHas(played, kDaCapoAlFine) && !m_taken[kDaCapoAlFine]) {
                    DoDaCapoAlFine(list);
                    return kStopWalk;
                } else if (EndHas(played, kDalSegnoAlFine) && !m_taken[kDalSegnoAlFine]) {
                    DoDalSegnoAlFine(list);
                    return kStopWalk;
                } else if (EndHas(played, kDalSegno) && !m_taken[kDalSegno]) {
                    const int32_t c = FindJumpColumn(kSegno, true);
                    m_taken[kDalSegno] = 1;
                    if (c < start || c > result - 1) {
                        if (c >= 0) WalkRange(list, c, m_count - 1);
                        return kStopWalk;
                    }
                    g = c - 1;
                } else if (EndHas(played, kDaCapo) && !m_taken[kDaCapo]) {
                    // The flag makes a repeat met during the replay stop at this mark on first
                    // arrival.
                    m_daCapoReplay = true;
                    m_taken[kDaCapo] = 1;
                    WalkRange(list, 0, g);
                    m_daCapoReplay = false;
                }
            }
            // Goes back only if no jump has moved g. A repeat count of 2 leaves nestedLeft at 1,
            // which gives one return.
            if (g == played && nestedFirst >= 0 && nested[nestedFirst] == played) {
                if (nestedLeft > 0) {
                    --nestedLeft;
                    g = nestedFirst - 1;
                    continue;
                }
                nestedFirst = -1;
            }
            if (g == end) break;
        }
    }
    return result;
}

int32_t CPlayOrder::NestedRepeatEnd(int32_t first, int32_t end) const {
    for (int32_t c = first; c <= end; ++c) {
        const CBarlineChunk* bar = EndBar(c);
        if (bar == nullptr) continue;
        // An ending that closes first, or with the repeat, leaves the repeat to the ending's passes.
        if (bar->GetEndingCloses()) return -1;
        if (CBarlineChunk::ClosesRepeat(bar->GetKind())) return c;
    }
    return -1;
}

void CPlayOrder::DoDaCapoAlSegno(CPlayOrderList& list) {
    if (m_taken[kDaCapoAlSegno]) return;
    // Marked before walking, because the replay can pass this same barline and would otherwise
    // jump again.
    m_taken[kDaCapoAlSegno] = 1;
    const int32_t i = FindEndMark(kSegno);
    if (i < 0) return;
    WalkRange(list, 0, i);
    m_done[kDaCapoAlSegno] = 1;
}

// Take eight columns with kToCoda at the end of 2 and both kDaCapoAlCoda and kCoda at the end of
// 5, without repeats. Columns 0 to 5 play, the replay runs 0 to 2 and stops at kToCoda, and
// WalkRange goes on with 6 and 7. The column returned, 5 here, lets WalkRepeat resume after it.
int32_t CPlayOrder::DoDaCapoAlCoda(CPlayOrderList& list) {
    if (m_taken[kDaCapoAlCoda]) return -1;
    m_taken[kDaCapoAlCoda] = 1;
    const int32_t i = FindEndMark(kCoda);
    if (i < 0) return -1;
    m_stopAtCoda = true;
    WalkRange(list, 0, i);
    m_stopAtCoda = false;
    m_done[kDaCapoAlCoda] = 1;
    return i;
}

int32_t CPlayOrder::DoDalSegnoAlCoda(CPlayOrderList& list) {
    if (m_taken[kDalSegnoAlCoda]) return -1;
    m_taken[kDalSegnoAlCoda] = 1;
    const int32_t i = FindEndMark(kCoda);
    const int32_t s = FindJumpColumn(kSegno, true);
    // Both marks are needed; if one is missing the jump counts as taken but plays nothing.
    if (i < 0 || s < 0) return -1;
    m_stopAtCoda = true;
    WalkRange(list, s, i);
    m_stopAtCoda = false;
    m_done[kDalSegnoAlCoda] = 1;
    return i;
}

void CPlayOrder::DoDaCapoAlFine(CPlayOrderList& list) {
    if (m_taken[kDaCapoAlFine]) return;
    m_taken[kDaCapoAlFine] = 1;
    const int32_t i = FindEndMark(kFine);
    if (i < 0) return;
    // Stays set after the walk until the next Build; both callers end their own walk after this
    // call.
    m_stopAtFine = true;
    WalkRange(list, 0, i);
    m_done[kDaCapoAlFine] = 1;
}

void CPlayOrder::DoDalSegnoAlFine(CPlayOrderList& list) {
    if (m_taken[kDalSegnoAlFine]) return;
    m_taken[kDalSegnoAlFine] = 1;
    const int32_t s = FindJumpColumn(kSegno, true);
    if (s < 0) return;
    const int32_t i = FindEndMark(kFine);
    if (i < 0) return;
    m_stopAtFine = true;
    WalkRange(list, s, i);
    m_done[kDalSegnoAlFine] = 1;
}

void CPlayOrder::DoDalSegno(CPlayOrderList& list) {
    if (m_taken[kDalSegno]) return;
    m_taken[kDalSegno] = 1;
    const int32_t s = FindJumpColumn(kSegno, true);
    // A segno on the final barline gives m_count, and the walk is empty.
    if (s >= 0) WalkRange(list, s, m_count - 1);
}

void CPlayOrder::DoToCoda(CPlayOrderList& list) {
    if (!IsCodaJumpAllowed() || m_taken[kToCoda]) return;
    m_taken[kToCoda] = 1;
    const int32_t c = FindJumpColumn(kCoda, true);
    // In an al-coda replay only the mark is set: the replay ends here and its caller carries on.
    if (!m_stopAtCoda && c >= 0) WalkRange(list, c, m_count - 1);
}
