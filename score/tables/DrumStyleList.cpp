/*
 * Divides the score's measures among drum styles. After Normalize the entries are sorted by begin
 * and cover everything from measure 0 to the open end without overlap, with unnamed entries as
 * silence. Edits change or add an entry, then rely on Sort and Normalize to cut overlaps, join
 * neighbours and refill gaps. Writing leaves silence out because reading rebuilds it. The
 * selection is an index into the same vector, so code that moves entries finds the selected one
 * again by its address.
 */
#include "score/tables/DrumStyleList.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

constexpr int32_t kOpen = CDrumStyle::kOpenEnd;
// The dialog's largest measure number.
constexpr int32_t kMaxDialogMeasure = 998;
// Smallest stored range: begin, end and an empty name.
constexpr int kMinStoredRange = 4 + 4 + 2;

int32_t Clamp(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, kOpen)); }

std::unique_ptr<CDrumStyle> MakeRange(const std::string& name, int64_t begin, int64_t end) {
    auto style = std::make_unique<CDrumStyle>();
    style->SetName(name);
    style->SetRange(Clamp(begin), Clamp(end));
    return style;
}

}  // namespace

CDrumStyleList::CDrumStyleList() = default;
CDrumStyleList::~CDrumStyleList() = default;

CDrumStyleList::CDrumStyleList(const CDrumStyleList& other) { *this = other; }

// Styles are cloned, so the two lists share none. Their order is kept, which lets the copied
// cursors stand for the matching entries.
CDrumStyleList& CDrumStyleList::operator=(const CDrumStyleList& other) {
    if (this == &other) return *this;
    m_entries.clear();
    for (const auto& entry : other.m_entries) m_entries.push_back(std::make_unique<CDrumStyle>(*entry));
    m_readCursor = other.m_readCursor;
    m_selectionCursor = other.m_selectionCursor;
    m_selectedIndex = other.m_selectedIndex;
    return *this;
}

void CDrumStyleList::Clear() {
    m_entries.clear();
    m_readCursor = 0;
    m_selectionCursor = 0;
    m_selectedIndex = -1;
}

CDrumStyle* CDrumStyleList::GetAt(int index) const {
    return index >= 0 && index < GetCount() ? m_entries[static_cast<size_t>(index)].get() : nullptr;
}

int CDrumStyleList::CountNamed() const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const auto& e) { return !e->GetName().empty(); }));
}

void CDrumStyleList::Write(CEnfWriter& writer) const {
    writer.WriteBigEndian(static_cast<uint32_t>(CountNamed()), 2);
    for (const auto& entry : m_entries) {
        if (entry->GetName().empty()) continue;
        writer.WriteBigEndian(static_cast<uint32_t>(entry->GetBegin()), 4);
        writer.WriteBigEndian(static_cast<uint32_t>(entry->GetEnd()), 4);
        writer.WriteCString(entry->GetName(), kEncoding1252);
    }
}

void CDrumStyleList::Read(CEnfReader& reader) {
    Clear();
    // Puts in one silent range first, so the list is complete even if a check below returns early.
    Normalize(true);
    if (reader.GetVersion() <= kVersionSingleStyle) {
        const std::string name = reader.ReadCString(kEncoding1252);
        if (!name.empty()) AppendStyleAfterLast(name);
        return;
    }
    const int count = reader.ReadU16();
    if (count > reader.BytesLeft() / kMinStoredRange) {
        reader.MarkFailed("the drum styles are cut off");
        return;
    }
    for (int i = 0; i < count && !reader.HasFailed(); ++i) {
        const int32_t begin = static_cast<int32_t>(reader.ReadU32());
        const int32_t end = static_cast<int32_t>(reader.ReadU32());
        const std::string name = reader.ReadCString(kEncoding1252);
        if (!reader.HasFailed()) AddStyleRange(name, begin, end);
    }
}

bool CDrumStyleList::LoadPatterns() {
    for (const auto& entry : m_entries) {
        if (!entry->GetName().empty() && !entry->HasEvents()) entry->LoadFile(true);
        if (entry->HasEvents()) return true;
    }
    return false;
}

void CDrumStyleList::Sort() {
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto& a, const auto& b) { return a->GetBegin() < b->GetBegin(); });
}

// Expects entries sorted by begin. A 0-5 and B 4-9 become A 0-3 and B 4-9; A 0-3 and A 4-7 merge
// into one A 0-7, the emptied entry being marked by an end below its begin. Passes repeat until
// nothing changes, as a removal makes new neighbours. The result tells whether silence had to be
// added.
bool CDrumStyleList::Normalize(bool removeUnnamed) {
    const CDrumStyle* selected = GetSelection();
    // Removes entries, forgetting the selection when it goes with them.
    const auto remove = [&](auto condition) {
        std::erase_if(m_entries, [&](const std::unique_ptr<CDrumStyle>& e) {
            if (!condition(*e)) return false;
            if (e.get() == selected) selected = nullptr;
            return true;
        });
    };
    for (;;) {
        if (removeUnnamed) remove([](const CDrumStyle& e) { return e.GetName().empty(); });
        bool changed = false;
        for (size_t i = 1; i < m_entries.size(); ++i) {
            CDrumStyle& previous = *m_entries[i - 1];
            CDrumStyle& current = *m_entries[i];
            if (previous.GetEnd() >= current.GetBegin()) {
                previous.SetEnd(current.GetBegin() - 1);
                changed = true;
            }
            if (previous.GetName() == current.GetName() &&
                int64_t(previous.GetEnd()) + 1 == current.GetBegin()) {
                current.SetBegin(previous.GetBegin());
                previous.SetEnd(previous.GetBegin() - 1);
                changed = true;
            }
        }
        remove([](const CDrumStyle& e) { return e.GetEnd() < e.GetBegin(); });
        if (!changed) break;
        // Changed ranges may no longer match the silent entries, so these are dropped and FillGaps
        // makes them anew.
        removeUnnamed = true;
    }
    const bool filled = FillGaps();
    if (m_selectedIndex >= 0) {
        if (selected != nullptr) {
            Reselect(selected);
        } else {
            SelectIndex(-1);
        }
    }
    return filled;
}

// Gaps are collected apart, since adding to m_entries would disturb the walk over neighbours. A
// 4-7 and B 12-15 get silence at 0-3, 8-11 and from 16 on.
bool CDrumStyleList::FillGaps() {
    std::vector<std::unique_ptr<CDrumStyle>> gaps;
    if (m_entries.empty()) {
        gaps.push_back(MakeRange({}, 0, kOpen));
    } else {
        if (m_entries.front()->GetBegin() > 0)
            gaps.push_back(MakeRange({}, 0, m_entries.front()->GetBegin() - 1));
        for (size_t i = 1; i < m_entries.size(); ++i) {
            const int64_t next = int64_t(m_entries[i - 1]->GetEnd()) + 1;
            if (next < m_entries[i]->GetBegin())
                gaps.push_back(MakeRange({}, next, m_entries[i]->GetBegin() - 1));
        }
        if (!m_entries.back()->IsOpen())
            gaps.push_back(MakeRange({}, int64_t(m_entries.back()->GetEnd()) + 1, kOpen));
    }
    if (gaps.empty()) return false;
    for (auto& gap : gaps) m_entries.push_back(std::move(gap));
    Sort();
    return true;
}

void CDrumStyleList::RemoveAll() {
    Clear();
    Normalize(true);
}

// The name is tested before the move empties the pointer. The stable sort puts the new entry
// behind an old one with the same begin, so Normalize cuts the old one to nothing and the new one
// stays.
void CDrumStyleList::AddEntry(std::unique_ptr<CDrumStyle> style) {
    const bool named = !style->GetName().empty();
    m_entries.push_back(std::move(style));
    Sort();
    Normalize(named);
}

void CDrumStyleList::AddStyleRange(const std::string& name, int32_t begin, int32_t end) {
    auto style = MakeRange(name, begin, end);
    style->LoadFile(true);
    if (!m_entries.empty()) m_entries.back()->SetEnd(Clamp(int64_t(style->GetBegin()) - 1));
    AddEntry(std::move(style));
}

// The range starts open and Normalize trims it at the next entry: C from 4, added to A 0-7 and B
// from 8, gives A 0-3, C 4-7 and B from 8.
void CDrumStyleList::AppendStyleFrom(const std::string& name, int32_t begin) {
    auto style = MakeRange(name, begin, kOpen);
    style->LoadFile(true);
    AddEntry(std::move(style));
}

void CDrumStyleList::AppendStyleAfterLast(const std::string& name) {
    AppendStyleFrom(name, m_entries.empty() ? 0 : Clamp(int64_t(m_entries.back()->GetBegin()) + 1));
}

void CDrumStyleList::SelectIndex(int index) {
    if (index < 0 || m_entries.empty()) {
        m_selectedIndex = -1;
        m_selectionCursor = 0;
        return;
    }
    // An index past the end selects the last entry: with three entries, 7 puts the cursor at 2.
    // m_selectedIndex keeps the 7, and GetSelection tests just its sign.
    m_selectionCursor = std::min(static_cast<size_t>(index), m_entries.size() - 1);
    m_selectedIndex = index;
}

CDrumStyle* CDrumStyleList::GetSelection() const {
    return m_selectedIndex >= 0 && m_selectionCursor < m_entries.size() ? m_entries[m_selectionCursor].get()
                                                                        : nullptr;
}

void CDrumStyleList::Reselect(const CDrumStyle* entry) {
    if (entry == nullptr) return;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].get() == entry) {
            SelectIndex(static_cast<int>(i));
            return;
        }
    }
    SelectIndex(-1);
}

bool CDrumStyleList::IsSelectionFirst() const { return GetSelection() != nullptr && m_selectionCursor == 0; }

// True without a selection, unlike IsSelectionFirst; SwapWithPrevious then depends on the null
// check in SwapWith.
bool CDrumStyleList::IsSelectionLast() const {
    return GetSelection() == nullptr || m_selectionCursor + 1 == m_entries.size();
}

CDrumStyle* CDrumStyleList::GetNextOfSelection() const {
    return GetSelection() != nullptr ? GetAt(static_cast<int>(m_selectionCursor) + 1) : nullptr;
}

// Leaves the nearest named entry before the selection at least one measure: with A 4-7, silence
// 8-11 and the selection at 12, the answer is 5. Silence may be overrun entirely.
int32_t CDrumStyleList::GetSelectionMinBegin() const {
    if (GetSelection() == nullptr) return 0;
    for (size_t i = m_selectionCursor; i-- > 0;) {
        if (!m_entries[i]->GetName().empty()) return m_entries[i]->GetBegin() + 1;
    }
    return 0;
}

// The limit stays one below the end of the next named entry: with the selection at 4-7, silence
// 8-11 and B 12-15, it is 14.
int32_t CDrumStyleList::GetSelectionMaxEnd() const {
    const CDrumStyle* selected = GetSelection();
    if (selected == nullptr || selected->IsOpen()) return kMaxDialogMeasure;
    if (m_selectionCursor + 1 == m_entries.size()) return selected->GetEnd();
    for (size_t i = m_selectionCursor + 1; i < m_entries.size(); ++i) {
        if (m_entries[i]->IsOpen()) return kMaxDialogMeasure;
        if (!m_entries[i]->GetName().empty()) return m_entries[i]->GetEnd() - 1;
    }
    return selected->GetEnd();
}

// Exchanges the ranges: A 0-3 and B 4-11 become B 0-3 and A 4-11. Reselect must run before
// Normalize, which reads the selection through an index that the sort has made stale.
bool CDrumStyleList::SwapWith(int neighbour) {
    CDrumStyle* selected = GetSelection();
    CDrumStyle* other = GetAt(static_cast<int>(m_selectionCursor) + neighbour);
    if (selected == nullptr || other == nullptr) return false;
    const int32_t begin = selected->GetBegin();
    const int32_t end = selected->GetEnd();
    selected->SetRange(other->GetBegin(), other->GetEnd());
    other->SetRange(begin, end);
    Sort();
    Reselect(selected);
    Normalize(false);
    return true;
}

bool CDrumStyleList::SwapWithPrevious() { return !IsSelectionFirst() && SwapWith(-1); }

bool CDrumStyleList::SwapWithNext() { return !IsSelectionLast() && SwapWith(1); }

void CDrumStyleList::DeleteSelected() {
    CDrumStyle* selected = GetSelection();
    if (selected == nullptr) return;
    // Deleting silence at the end lets the style before it run on: A 0-7 becomes A from 0 to the
    // open end.
    if (selected->GetName().empty() && selected->IsOpen() && m_selectionCursor > 0) {
        m_entries[m_selectionCursor - 1]->SetEnd(kOpen);
    }
    // Without its name the entry counts as silence: Normalize removes it, joins its range to
    // silent neighbours and drops the selection.
    selected->ClearPattern();
    Normalize(true);
}

CDrumStyle* CDrumStyleList::Next() {
    if (m_readCursor >= m_entries.size()) return nullptr;
    return m_entries[m_readCursor++].get();
}

// Next() then starts with the entry that holds the measure, or gives null when none does. Adding,
// swapping or deleting entries does not adjust this cursor, so seek again afterwards.
void CDrumStyleList::SeekMeasure(int32_t measure) {
    m_readCursor = 0;
    while (m_readCursor < m_entries.size() && !(m_entries[m_readCursor]->GetBegin() <= measure &&
                                                measure <= m_entries[m_readCursor]->GetEnd())) {
        ++m_readCursor;
    }
}
