/*
 * Spaces the events of one system column so that those at the same time share one x across the
 * staves. Measures are first reduced to entries sorted by time, each with the widest room needed
 * on its left and right; the rest of the measure width is shared out in proportion to time. If
 * that fails, the column may be widened, and the work is tried once more with fresh entries. Only
 * then do chunks move: events go to their entries, grace columns and clefs follow over repeated
 * passes, and other chunks are mapped between old and new event places.
 */
#include "layout/ColumnSpacer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/text/TextData.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Converting a NaN or an out-of-range double to an integer is undefined, so NaN becomes 0 and
// other values are truncated and clamped first.
int32_t Saturate(double value) {
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

// The chunk as a column event, const when the chunk is.
template <class TChunk>
auto AsEvent(TChunk* chunk) {
    using TEvent =
        std::conditional_t<std::is_const_v<TChunk>, const CVerticalEventChunk, CVerticalEventChunk>;
    if (chunk == nullptr || chunk->GetTag() != CVerticalEventChunk::kTag) {
        return static_cast<TEvent*>(nullptr);
    }
    return dynamic_cast<TEvent*>(chunk);
}

bool IsPlainEvent(const CVerticalEventChunk* event) { return event != nullptr && !event->IsGrace(); }

// The time an event is spaced by: its start less the part the grace columns in front of it took.
int32_t KeyOf(const CVerticalEventChunk& event) {
    // Unsigned arithmetic wraps instead of overflowing. A time of 480 with a grace shift of 60
    // gives key 420.
    return static_cast<int32_t>(static_cast<uint32_t>(event.GetTime()) -
                                static_cast<uint32_t>(event.GetGraceShift()));
}

// The entries are sorted by this unsigned order; a signed comparison in either binary search would
// miss keys with the top bit set.
bool KeyLess(int32_t a, int32_t b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); }

// Spanner anchors and texts keep their places; clefs and events are placed by their own passes;
// a visiting column stands where its owner stands.
constexpr std::array<uint32_t, 18> kFixedTags = {
    enf::Tag("acc["), enf::Tag("acc]"), enf::Tag("al8["), enf::Tag("al8]"), enf::Tag("clef"),
    enf::Tag("cre["), enf::Tag("cre]"), enf::Tag("dyn["), enf::Tag("dyn]"), enf::Tag("slu["),
    enf::Tag("slu]"), enf::Tag("text"), enf::Tag("tri["), enf::Tag("tri]"), enf::Tag("tup["),
    enf::Tag("tup]"), enf::Tag("vert"), enf::Tag("vis~")};

// Loops that move chunks walk this copy, so a move that reorders the measure's own list cannot
// upset them.
std::vector<CMeasureChunk*> ChunksOf(CMeasure& measure) {
    return std::vector<CMeasureChunk*>(measure.GetChunks().begin(), measure.GetChunks().end());
}

}  // namespace

// The staff range limits only which measures are moved. m_staffCount keeps the full count, because
// room is gathered from the whole column.
CColumnSpacer::CColumnSpacer(CSystem& column, CUndoTransaction* transaction, bool allowWiden,
                             int32_t firstStaff, int32_t lastStaff)
    : m_column(column),
      m_transaction(transaction),
      m_allowWiden(allowWiden),
      m_firstStaff(std::max(firstStaff, 0)),
      m_lastStaff(std::min(lastStaff, column.GetMeasureCount() - 1)),
      m_staffCount(column.GetMeasureCount()) {}

bool CColumnSpacer::Run() {
    Collect();
    // A failure for lack of room sets m_neededWidth, which also lowers the demand: the second
    // attempt accepts any free room from 0 up, even when widening is not allowed.
    if (!Distribute()) {
        if (m_neededWidth != 0 && m_allowWiden) {
            m_neededWidth = std::max(m_neededWidth, kMeasureWidth);
            // Needing 1.5 measure widths at a nominal width of 400 gives 1.5 * 1.25 * 400 = 750.
            // The lower bound of one measure width makes 500 the least here.
            const double width =
                std::ceil(double(m_neededWidth) / kMeasureWidth * 1.25 * m_column.GetNominalWidth());
            m_column.Resize(m_transaction, Saturate(width));
        }
        // Lyric room depends on the column's width, so entries gathered before a resize no longer
        // hold.
        Collect();
        if (!Distribute()) return false;
    }
    for (int32_t staff = m_firstStaff; staff <= m_lastStaff; ++staff) {
        CMeasure* measure = m_column.GetMeasure(staff);
        if (measure != nullptr && !measure->IsInOssiaStaff()) ApplyToMeasure(*measure, staff);
    }
    return true;
}

void CColumnSpacer::Collect() {
    m_entries.clear();
    if (m_measurer != nullptr) {
        const CScore* score = m_column.GetScore();
        const CETextStyleMgr standard;
        const CETextStyleMgr& styles = score != nullptr ? score->GetTextStyles() : standard;
        m_hyphenWidth = m_measurer->Measure(CTextData("-", CETextStyleMgr::kLyric), styles).width;
        for (int32_t staff = 0; staff < m_staffCount; ++staff) {
            CMeasure* measure = m_column.GetMeasure(staff);
            if (measure == nullptr) continue;
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                if (CVerticalEventChunk* event = AsEvent(chunk)) event->MeasureLyrics(*m_measurer);
            }
        }
    }
    for (int32_t staff = 0; staff < m_staffCount; ++staff) {
        const CMeasure* measure = m_column.GetMeasure(staff);
        if (measure != nullptr && !measure->IsInOssiaStaff()) CollectFromMeasure(*measure, staff);
    }
}

// Room counted in quarters is multiplied by unit and divided by 4. With unit 100, an accidental
// space of 6 and one clef in front, left is 150 + 300 = 450; at key 0 another 200 is added. A
// grace column gets no entry: its width goes to the plain event after it.
void CColumnSpacer::CollectFromMeasure(const CMeasure& measure, int32_t staff) {
    const int64_t unit = measure.GetStartOffsetFraction();
    const CMeasureChunk* last = measure.GetChunks().empty() ? nullptr : measure.GetChunks().back();
    // The room of clefs and grace columns since the previous plain event is carried forward in
    // one walk over the list.
    int64_t pending = 0;
    for (const CMeasureChunk* chunk : measure.GetChunks()) {
        const CVerticalEventChunk* event = AsEvent(chunk);
        if (event != nullptr && event->IsGrace()) {
            pending +=
                unit * event->GetMaxAccidentalSpace() / 4 + int64_t(event->GetMaxExtraWidth()) * unit / 4;
            continue;
        }
        if (event == nullptr) {
            if (chunk->GetTag() == CClefChunk::kTag && chunk->GetPosition() != 0) pending += 3 * unit;
            continue;
        }
        int64_t left = unit * event->GetMaxAccidentalSpace() / 4 + pending;
        pending = 0;
        int64_t right = unit * event->GetMaxExtraWidth() / 4;
        const int32_t key = KeyOf(*event);
        if (key == 0) left += 2 * unit;
        if (chunk == last) right += unit;
        int64_t lyricLeft = 0;
        int64_t lyricRight = 0;
        LyricRoom(measure, *event, unit, lyricLeft, lyricRight);
        // Syllables and accidentals can use the same stretch of the measure, so the larger need is
        // enough and the two are not added.
        left = std::max(left, lyricLeft);
        right = std::max(right, lyricRight);
        AddEntry(key, Saturate(left), Saturate(right), staff, event->GetPosition());
    }
}

void CColumnSpacer::LyricRoom(const CMeasure& measure, const CVerticalEventChunk& event, int64_t unit,
                              int64_t& left, int64_t& right) const {
    // Layout units to positions: over the narrower of the nominal and the content width, so that a
    // measure after the clefs and signatures of a line start still holds its syllables.
    int64_t span = m_column.GetNominalWidth();
    if (const int32_t content = measure.GetContentWidth(); content > 0) span = std::min<int64_t>(span, content);
    if (span <= 0) return;
    const int64_t hyphen = std::max<int64_t>(int64_t(m_hyphenWidth) * kMeasureWidth / span, unit);
    for (int32_t verse = 0; verse < event.GetVerseCount(); ++verse) {
        const CLyricSyllable syllable = event.GetLyric(verse);
        if (syllable.IsEmpty() || syllable.IsLineOnly() || syllable.GetText().empty()) continue;
        // Half the width is reserved on either side of the column. A syllable of width 40 in a
        // span of 400 needs a twentieth of the measure width each way, plus the gap on the right.
        const int64_t half = int64_t(syllable.GetWidth()) * kMeasureWidth / span / 2;
        // A word ends in a space of one unit; a hyphen stands in the middle of three times its width.
        const int64_t gap = syllable.GetSeparator() == CLyricSyllable::kHyphen ? 3 * hyphen : unit;
        left = std::max(left, half);
        right = std::max(right, half + gap);
    }
}

// One entry stands for a key on all staves: left rooms of 100 and 250 leave 250. Inserting at the
// lower bound keeps the order that Distribute and FindEntry rely on. The first position seen on a
// staff stays its old place.
void CColumnSpacer::AddEntry(int32_t key, int32_t left, int32_t right, int32_t staff, int32_t oldX) {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const TSpacingEntry& entry, int32_t k) { return KeyLess(entry.key, k); });
    if (it == m_entries.end() || it->key != key) {
        TSpacingEntry entry;
        entry.key = key;
        entry.oldX.assign(static_cast<size_t>(std::max(m_staffCount, 0)), TSpacingEntry::kNoPosition);
        it = m_entries.insert(it, std::move(entry));
    }
    it->left = std::max(it->left, left);
    it->right = std::max(it->right, right);
    if (staff >= 0 && staff < static_cast<int32_t>(it->oldX.size()) &&
        it->oldX[staff] == TSpacingEntry::kNoPosition)
        it->oldX[staff] = oldX;
}

bool CColumnSpacer::Distribute() {
    int64_t fixed = 0;
    for (const TSpacingEntry& entry : m_entries) fixed += int64_t(entry.left) + entry.right;
    uint32_t duration = static_cast<uint32_t>(m_column.GetFilledLength());
    // With metric length in use, a measure that is not full is spaced over its full time; an
    // overfull one keeps its filled length.
    if (m_column.UsesMetricLength() && m_column.GetTimeSignature() != nullptr) {
        const int32_t measureDuration = m_column.GetTimeSignature()->GetMeasureDuration();
        if (measureDuration > 0 && static_cast<uint32_t>(measureDuration) >= duration)
            duration = static_cast<uint32_t>(measureDuration);
    }
    if (duration == 0) return false;
    const int64_t free = kMeasureWidth - fixed;
    if (free < 0 || (m_neededWidth == 0 && free < kMinimumFree)) {
        m_neededWidth = Saturate(fixed);
        return false;
    }
    const double ratio = double(free) / duration;
    double acc = 0.0;
    uint32_t previous = 0;
    // With ratio 0.5, an entry at key 0 with rooms 100 and 50 lands at 100, and one at key 600
    // with left room 20 lands at 150 + 300 + 20 = 470. Only the stored x is truncated, so rounding
    // does not build up.
    for (TSpacingEntry& entry : m_entries) {
        const uint32_t key = static_cast<uint32_t>(entry.key);
        acc += (double(key) - double(previous)) * ratio;
        acc += entry.left;
        entry.x = Saturate(acc);
        acc += entry.right;
        previous = key;
    }
    return true;
}

int32_t CColumnSpacer::PassLimit(const CMeasure& measure) {
    return 2 * static_cast<int32_t>(measure.GetChunks().size()) + 4;
}

void CColumnSpacer::ApplyToMeasure(CMeasure& measure, int32_t staff) {
    // Every pass places the events and pulls grace columns and clefs after them; a run of grace
    // columns closes up by one column a pass. Chunks that refuse their places cannot keep it going.
    // A clef is placed by its neighbours before spacing; it keeps that reference over the passes.
    m_clefOrigins.clear();
    // The places must be noted before the first pass, since ClefPosition compares them with the
    // event places from before spacing.
    for (const CMeasureChunk* chunk : measure.GetChunks()) {
        if (chunk->GetTag() == CClefChunk::kTag) m_clefOrigins.emplace_back(chunk, chunk->GetPosition());
    }
    const int32_t limit = PassLimit(measure);
    for (int32_t pass = 0; pass < limit; ++pass) {
        // Events go first because grace columns take their target from where the neighbouring
        // event now stands.
        const bool events = MoveVerticalEvents(measure);
        const bool others = MoveGraceNotesAndClefs(measure, staff);
        if (!events && !others) break;
    }
    MoveOtherChunks(measure, staff);
    // This comes last because the event pass has put the rest at its entry's x; here it goes to
    // the middle of the measure.
    if (CDurationChunk* rest = measure.GetSingleWholeRest()) {
        if (CVerticalEventChunk* event = rest->GetVerticalEvent()) MoveChunk(*event, kMeasureWidth / 2);
    }
}

// Returns whether the chunk really changed place, which is what lets the passes end. allowed
// starts at the present position, so a refusal that names no other place moves nothing.
bool CColumnSpacer::MoveChunk(CMeasureChunk& chunk, int32_t target) {
    const int32_t current = chunk.GetPosition();
    if (target == current) return false;
    int32_t allowed = current;
    if (chunk.CanMoveTo(target, &allowed)) {
        chunk.MoveTo(m_transaction, target);
        return chunk.GetPosition() != current;
    }
    if (allowed == current) return false;
    chunk.MoveTo(m_transaction, allowed);
    return chunk.GetPosition() != current;
}

const TSpacingEntry* CColumnSpacer::FindEntry(int32_t key) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const TSpacingEntry& entry, int32_t k) { return KeyLess(entry.key, k); });
    return it != m_entries.end() && it->key == key ? &*it : nullptr;
}

bool CColumnSpacer::MoveVerticalEvents(CMeasure& measure) {
    bool moved = false;
    for (CMeasureChunk* chunk : ChunksOf(measure)) {
        CVerticalEventChunk* event = AsEvent(chunk);
        if (!IsPlainEvent(event)) continue;
        // Events with the same key on different staves find the same entry and so line up.
        if (const TSpacingEntry* entry = FindEntry(KeyOf(*event))) moved |= MoveChunk(*event, entry->x);
    }
    return moved;
}

bool CColumnSpacer::MoveGraceNotesAndClefs(CMeasure& measure, int32_t staff) {
    bool moved = false;
    // A grace column keeps the gap any column keeps from the next one clear of that column's
    // accidentals.
    const int64_t unit = measure.GetStartOffsetFraction();
    const int64_t symbol = measure.GetSymbolUnit();
    const int64_t gap = std::max<int64_t>(1, symbol + symbol / 4);
    for (CMeasureChunk* chunk : ChunksOf(measure)) {
        if (CVerticalEventChunk* event = AsEvent(chunk)) {
            if (!event->IsGrace()) continue;
            if (const CVerticalEventChunk* next = event->GetNextVe(true, false)) {
                const int64_t room = unit * next->GetMaxAccidentalSpace() / 4;
                // With a symbol unit of 80 the gap is 100, and a room of 150 puts the grace column
                // 250 before the next event. Without accidentals the target is 1 before it; if
                // that is refused, MoveChunk takes the place CanMoveTo offers.
                moved |=
                    MoveChunk(*event, Saturate(int64_t(next->GetPosition()) - (room > 0 ? gap + room : 1)));
            } else if (const CVerticalEventChunk* previous = event->GetPrevVe(true, false)) {
                moved |= MoveChunk(*event, previous->GetPosition() + 1);
            }
        } else if (chunk->GetTag() == CClefChunk::kTag && chunk->GetPosition() != 0) {
            // A clef at 0 opens the measure and stays there.
            auto origin = std::find_if(m_clefOrigins.begin(), m_clefOrigins.end(),
                                       [chunk](const auto& entry) { return entry.first == chunk; });
            // After a pass the clef's present place is already a new one, while its neighbours are
            // looked up by their old places.
            const int32_t from = origin != m_clefOrigins.end() ? origin->second : chunk->GetPosition();
            moved |= MoveChunk(*chunk, ClefPosition(measure, staff, from));
        }
    }
    return moved;
}

// Meant for one call per spacing: MapPosition reads the position as an old one, so a second call
// would map it again.
void CColumnSpacer::MoveOtherChunks(CMeasure& measure, int32_t staff) {
    for (CMeasureChunk* chunk : ChunksOf(measure)) {
        if (std::find(kFixedTags.begin(), kFixedTags.end(), chunk->GetTag()) != kFixedTags.end()) continue;
        MoveChunk(*chunk, MapPosition(staff, chunk->GetPosition()));
    }
}

// Only entries with an event on this staff count. An event exactly at the position is the next
// neighbour, not the previous one; where a side has none, the measure's start or end stands in.
void CColumnSpacer::FindNeighbours(int32_t staff, int32_t position, TNeighbour& previous,
                                   TNeighbour& next) const {
    previous = {0, 0};
    next = {kMeasureWidth, kMeasureWidth};
    if (staff < 0 || staff >= m_staffCount) return;
    bool nextFound = false;
    for (const TSpacingEntry& entry : m_entries) {
        const int32_t old = entry.oldX[staff];
        if (old == TSpacingEntry::kNoPosition) continue;
        if (old < position) {
            previous = {old, entry.x};
        } else if (!nextFound) {
            next = {old, entry.x};
            nextFound = true;
        }
    }
}

int32_t CColumnSpacer::MapPosition(int32_t staff, int32_t position) const {
    TNeighbour previous{};
    TNeighbour next{};
    FindNeighbours(staff, position, previous, next);
    // Both neighbours on one old place (a point at 0 with the first event at 0): keep the previous one's.
    if (next.oldX == previous.oldX) return previous.x;
    // Position 300 between old places 200 and 400 has share 0.5; if those moved to 260 and 500, it
    // goes to 380.
    const double share = (double(position) - previous.oldX) / (double(next.oldX) - previous.oldX);
    return Saturate(share * (double(next.x) - previous.x) + previous.x);
}

int32_t CColumnSpacer::ClefPosition(const CMeasure& measure, int32_t staff, int32_t position) const {
    TNeighbour previous{};
    TNeighbour next{};
    FindNeighbours(staff, position, previous, next);
    const int64_t unit = measure.GetStartOffsetFraction();
    // With unit 100 and the next event at 1000 the clef goes to 800, but a previous event at 850
    // pushes it to 851.
    return Saturate(std::max<int64_t>(int64_t(previous.x) + 1, int64_t(next.x) - 2 * unit));
}
