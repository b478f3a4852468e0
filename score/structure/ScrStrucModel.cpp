/*
 * Holds and edits a four-level tree drawn as columns of boxes, where each box names its parent in
 * the column to the left by id. Callers address boxes by column and index, but the links go by id,
 * so sorting or erasing changes indexes and leaves the links whole. Inserting, duplicating and
 * merging change rows and parent ids; Arrange then works out fresh rows from the links. The row
 * count is a cached value that UpdateRowCount refreshes. The two checks stop at the first problem,
 * select its box and return a code.
 */
#include "score/structure/ScrStrucModel.h"

#include <algorithm>
#include <cstdlib>

void TScrStrucItem::Reset() {
    id = -1;
    sources.clear();
    parent = -1;
    row = 0;
    flags = 0;
    colour = kWindowText;
}

int CScrStrucModel::AppendRead(int column, int16_t parent, int16_t row, const std::string& name, uint32_t colour) {
    if (column < 0 || column >= kColumns) return -1;
    TScrStrucColumn& target = Column(column);
    TScrStrucItem item;
    item.id = static_cast<int16_t>(target.nextId++);
    item.sources = {item.id};
    item.parent = parent;
    item.row = row;
    item.colour = colour;
    item.names = {name};
    target.items.push_back(std::move(item));
    return static_cast<int>(target.items.size()) - 1;
}

TScrStrucItem* CScrStrucModel::Item(TPosition position) {
    return const_cast<TScrStrucItem*>(static_cast<const CScrStrucModel*>(this)->Item(position));
}

// The pointer leads straight into the column's vector, so it holds only until items are added,
// erased or sorted there. A position out of range, kNone included, gives null.
const TScrStrucItem* CScrStrucModel::Item(TPosition position) const {
    const auto [column, index] = position;
    if (column < 0 || column >= kColumns) return nullptr;
    const auto& items = Column(column).items;
    return index >= 0 && index < static_cast<int>(items.size()) ? &items[size_t(index)] : nullptr;
}

// ---- lookups

int CScrStrucModel::IndexOfId(int column, int id) const {
    if (column < 0 || column >= kColumns) return -1;
    const auto& items = Column(column).items;
    // Ids are handed out from 0 upwards, so until a column is sorted or loses an item, id and
    // index agree and the scan is skipped.
    if (id >= 0 && id < static_cast<int>(items.size()) && items[size_t(id)].id == id) return id;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

const TScrStrucItem* CScrStrucModel::FindById(int column, int id) const {
    if (column < 0 || column >= kColumns) return nullptr;
    const TScrStrucItem* found = nullptr;
    for (const TScrStrucItem& item : Column(column).items) {
        if (item.id == id) found = &item;
    }
    return found;
}

CScrStrucModel::TPosition CScrStrucModel::ItemAtRow(int column, int row, bool spanning) const {
    if (column < 0 || column >= kColumns || row < 0) return kNone;
    const auto& items = Column(column).items;
    for (size_t i = 0; i < items.size(); ++i) {
        const TScrStrucItem& item = items[i];
        // With spanning, an item at row 2 with three slots answers for rows 2, 3 and 4. The
        // separate equality test also finds an item without names, whose span is 0.
        if (item.row == row || (spanning && row >= item.row && row < item.row + item.Span()))
            return {column, static_cast<int>(i)};
    }
    return kNone;
}

CScrStrucModel::TCell CScrStrucModel::CellOf(int column, int index) const {
    const TScrStrucItem* item = Item({column, index});
    return item != nullptr ? TCell{column, item->row} : TCell{-1, -1};
}

CScrStrucModel::TPosition CScrStrucModel::FindParent(int column, int index) const {
    const TScrStrucItem* item = Item({column, index});
    if (item == nullptr || column < 1) return kNone;
    const auto& parents = Column(column - 1).items;
    for (size_t i = 0; i < parents.size(); ++i) {
        if (parents[i].id == item->parent) return {column - 1, static_cast<int>(i)};
    }
    return kNone;
}

std::vector<int> CScrStrucModel::ChildrenOf(TPosition position) const {
    std::vector<int> children;
    const TScrStrucItem* item = Item(position);
    if (item == nullptr || position.first + 1 >= kColumns) return children;
    const auto& next = Column(position.first + 1).items;
    for (size_t i = 0; i < next.size(); ++i) {
        if (next[i].parent == item->id) children.push_back(static_cast<int>(i));
    }
    return children;
}

void CScrStrucModel::UpdateRowCount() {
    int last = -1;
    for (int c = 0; c < m_visibleColumns; ++c) {
        // Only start rows count, not the rows a tall item covers below, and hidden columns are
        // left out. Without items last stays -1 and the count becomes 0.
        for (const TScrStrucItem& item : Column(c).items) last = std::max(last, int(item.row));
    }
    m_rowCount = last + 1;
}

// ---- selection

void CScrStrucModel::ClearSelection(int keptColumn) {
    for (int c = 0; c < kColumns; ++c) {
        if (c == keptColumn) continue;
        for (TScrStrucItem& item : Column(c).items) item.flags &= uint16_t(~TScrStrucItem::kSelected);
    }
}

void CScrStrucModel::SelectRange(TPosition a, TPosition b) {
    TScrStrucItem* first = Item(a);
    TScrStrucItem* last = Item(b);
    if (first == nullptr || last == nullptr || a.first != b.first || a.first >= m_visibleColumns) return;
    if (a.second == b.second) {
        first->flags |= TScrStrucItem::kSelected;
        return;
    }
    // The range goes by row and not by index, since vector order need not follow the rows.
    const int low = std::min(first->row, last->row);
    const int high = std::max(first->row, last->row);
    for (TScrStrucItem& item : Column(a.first).items) {
        if (item.row >= low && item.row <= high) item.flags |= TScrStrucItem::kSelected;
    }
}

CScrStrucModel::TPosition CScrStrucModel::FirstSelected() const {
    for (int c = 0; c < m_visibleColumns; ++c) {
        const auto& items = Column(c).items;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].IsSelected()) return {c, static_cast<int>(i)};
        }
    }
    return kNone;
}

CScrStrucModel::TPosition CScrStrucModel::NextSelected(TPosition position) const {
    if (position.first < 0 || position.first >= kColumns || position.second < 0) return kNone;
    const auto& items = Column(position.first).items;
    // The search begins at the given index itself, so a loop over the selection has to pass the
    // last index plus one to get on.
    for (size_t i = size_t(position.second); i < items.size(); ++i) {
        if (items[i].IsSelected()) return {position.first, static_cast<int>(i)};
    }
    return kNone;
}

int CScrStrucModel::CountSelected() const {
    for (int c = 0; c < m_visibleColumns; ++c) {
        const auto& items = Column(c).items;
        const auto count = std::count_if(items.begin(), items.end(), [](const TScrStrucItem& item) { return item.IsSelected(); });
        // Stops at the leftmost visible column with a selection; counts are not added up across
        // columns.
        if (count > 0) return static_cast<int>(count);
    }
    return 0;
}

// ---- editing

int CScrStrucModel::InsertItem(TCell cell) {
    const auto [column, row] = cell;
    if (column < 0 || column >= kColumns) return -1;
    TScrStrucColumn& target = Column(column);
    TScrStrucItem item;
    item.id = static_cast<int16_t>(target.nextId++);
    item.sources = {-1};
    item.names = {""};
    item.parent = -1;
    if (row < 0 || row >= kRowLimit) return -1;
    item.row = static_cast<int16_t>(row);
    // Making room: the run of covered rows from the cell down to the first free row moves down by one.
    int free = row;
    const int limit = std::max(m_rowCount, row) + kRowLimit;
    while (free < limit && ItemAtRow(column, free, true) != kNone) ++free;
    // Going from the bottom up, each item moves into a row that is already free. With single-slot
    // items at rows 2 and 3 and a new box at 2, free is 4: the item at 3 goes to 4, then the one
    // at 2 goes to 3. From the top down, two items would share row 3 for a while and the wrong one
    // could be picked.
    for (int r = free - 1; r >= row; --r) {
        const TPosition covering = ItemAtRow(column, r, true);
        TScrStrucItem* moved = Item(covering);
        // A tall item moves once, when its last row is visited.
        if (moved != nullptr && moved->row + moved->Span() - 1 == r) ++moved->row;
    }
    // The new item goes at the end of the vector whatever its row, so existing indexes stay valid.
    // m_rowCount is not refreshed here.
    target.items.push_back(std::move(item));
    return static_cast<int>(target.items.size()) - 1;
}

int CScrStrucModel::DuplicateItem(TPosition position, TCell cell) {
    if (Item(position) == nullptr) return -1;
    // Copied by value, because InsertItem may reallocate the vector and leave a reference
    // dangling.
    const TScrStrucItem original = *Item(position);
    const int index = InsertItem(cell);
    if (index < 0) return -1;
    TScrStrucItem& copy = Column(cell.first).items[size_t(index)];
    copy.sources = original.sources;
    copy.names = original.names;
    copy.colour = original.colour;
    const int16_t copyId = copy.id;
    if (position.first <= kParts) {
        const int column = position.first + 1;
        // The size is taken before the loop, so children appended by the recursion are not copied
        // again.
        const size_t size = Column(column).items.size();
        for (size_t i = 0; i < size; ++i) {
            const TScrStrucItem child = Column(column).items[i];
            if (child.parent != original.id) continue;
            // The recursion brings the child's own descendants along. InsertItem leaves the copy
            // with parent -1, so it is linked to the new parent afterwards. The row is read afresh
            // in each round, as earlier inserts may have pushed the child down.
            const int childCopy = DuplicateItem({column, static_cast<int>(i)}, {column, child.row + 1});
            if (childCopy >= 0) Column(column).items[size_t(childCopy)].parent = copyId;
        }
    }
    return index;
}

int CScrStrucModel::RemoveItem(TPosition position) {
    const TScrStrucItem* item = Item(position);
    if (item == nullptr) return 0;
    const int16_t id = item->id;
    int removed = 0;
    if (position.first + 1 < kColumns) {
        const int column = position.first + 1;
        // Descendants go first, while the parent's index is still good: the recursion touches only
        // columns further right. Counting down means an erase shifts just the entries already
        // visited.
        for (int i = static_cast<int>(Column(column).items.size()) - 1; i >= 0; --i) {
            if (size_t(i) < Column(column).items.size() && Column(column).items[size_t(i)].parent == id)
                removed += RemoveItem({column, i});
        }
    }
    auto& items = Column(position.first).items;
    items.erase(items.begin() + position.second);
    return removed + 1;
}

// Swaps a selected item with the one that starts on the neighbouring row, or just moves it when
// none does. Both are looked up before either row changes, so the second search cannot find the
// item just moved.
void CScrStrucModel::StepRow(int column, int row, int direction) {
    auto& items = Column(column).items;
    const auto at = std::find_if(items.begin(), items.end(), [row](const TScrStrucItem& i) { return i.row == row; });
    if (at == items.end() || !at->IsSelected()) return;
    const auto other =
        std::find_if(items.begin(), items.end(), [row, direction](const TScrStrucItem& i) { return i.row == row + direction; });
    if (other != items.end()) other->row = static_cast<int16_t>(row);
    at->row = static_cast<int16_t>(row + direction);
}

bool CScrStrucModel::MoveSelected(int column, int count) {
    if (column < 0 || column >= m_visibleColumns || count == 0 || std::abs(count) >= kRowLimit) return false;
    auto& items = Column(column).items;
    if (count > 0) {
        for (int pass = 0; pass < count; ++pass) {
            int largest = -1;
            for (const TScrStrucItem& item : items) {
                if (item.IsSelected()) largest = std::max(largest, int(item.row));
            }
            // The bottom item steps first so that a block keeps its order. With rows 1 and 2
            // selected and 3 not, the item at 2 swaps with 3, then the item at 1 swaps with the
            // unselected one now at 2; the selection ends at 2 and 3.
            for (int r = largest; r >= 0; --r) StepRow(column, r, +1);
        }
    } else {
        int smallest = kRowLimit;
        for (const TScrStrucItem& item : items) {
            if (item.IsSelected()) smallest = std::min(smallest, int(item.row));
        }
        if (smallest == kRowLimit) return true;
        // Stops the block at row 0: with its topmost item at row 2, a count of -5 moves it two
        // rows.
        const int steps = std::min(-count, smallest);
        for (int pass = 0; pass < steps; ++pass) {
            int first = kRowLimit;
            for (const TScrStrucItem& item : items) {
                if (item.IsSelected()) first = std::min(first, int(item.row));
            }
            UpdateRowCount();
            for (int r = first; r <= std::max(first, m_rowCount - 1); ++r) StepRow(column, r, -1);
        }
    }
    UpdateRowCount();
    return true;
}

void CScrStrucModel::PadBack(TPosition position, int slots) {
    TScrStrucItem* item = Item(position);
    if (item == nullptr) return;
    // Sources and names have to grow together, one entry per slot, since Span is taken from names
    // alone. An item that already has enough slots is left as it is.
    while (item->Span() < slots) {
        item->sources.push_back(-1);
        item->names.emplace_back(kPadName);
    }
}

void CScrStrucModel::PadFront(TPosition position, int slots) {
    TScrStrucItem* item = Item(position);
    if (item == nullptr) return;
    while (item->Span() < slots) {
        item->sources.insert(item->sources.begin(), -1);
        item->names.insert(item->names.begin(), kPadName);
    }
}

void CScrStrucModel::PadDescendants(TPosition position, int slots) {
    for (int child : ChildrenOf(position)) {
        const TPosition at{position.first + 1, child};
        PadBack(at, slots);
        PadDescendants(at, slots);
    }
}

// Folds the source subtree into the target's children. A matching child gains the source's slots
// and the source's children are merged below it in turn; without a match the subtree is copied and
// hung under the target.
void CScrStrucModel::MergeInto(TPosition source, TCell sourceCell, TPosition target, int slots, int mode) {
    if (Item(source) == nullptr || Item(target) == nullptr || target.first + 1 >= kColumns) return;
    // Duplicating can reallocate the vectors, so the source is held as a copy and the target by
    // its id.
    const TScrStrucItem from = *Item(source);
    const int16_t targetId = Item(target)->id;
    const int column = target.first + 1;
    int match = -1;
    if (mode == 0) {
        const std::string& name = from.names.empty() ? std::string() : from.names.front();
        // The counter tells how often this name has come up and lives in the model between calls.
        // The first source of a name gets k = 0 and takes the first child so named, the second
        // gets k = 1 and takes the second.
        auto counter = std::find_if(m_nameCounters.begin(), m_nameCounters.end(), [&](const auto& e) { return e.first == name; });
        int k = 0;
        if (counter == m_nameCounters.end()) m_nameCounters.emplace_back(name, 1);
        else k = counter->second++;
        for (int child : ChildrenOf(target)) {
            const TScrStrucItem& candidate = Column(column).items[size_t(child)];
            if (!candidate.names.empty() && candidate.names.front() == name && k-- == 0) {
                match = child;
                break;
            }
        }
    } else {
        for (int child : ChildrenOf(target)) {
            if (Column(column).items[size_t(child)].colour == from.colour) {
                match = child;
                break;
            }
        }
    }
    if (match < 0) {
        const int copy = DuplicateItem(source, sourceCell);
        if (copy < 0) return;
        // No earlier slot has content for this item, so blanks go in front and its own names end
        // up in the last slots.
        PadFront({sourceCell.first, copy}, slots);
        Column(sourceCell.first).items[size_t(copy)].parent = targetId;
        UpdateRowCount();
        return;
    }
    TScrStrucItem& matched = Column(column).items[size_t(match)];
    matched.sources.insert(matched.sources.end(), from.sources.begin(), from.sources.end());
    matched.names.insert(matched.names.end(), from.names.begin(), from.names.end());
    if (source.first + 1 >= kColumns) return;
    const int childColumn = source.first + 1;
    // Merging can append copies to this same column, so the loop is held to the items present at
    // the start.
    const size_t size = Column(childColumn).items.size();
    for (size_t i = 0; i < size && i < Column(childColumn).items.size(); ++i) {
        if (Column(childColumn).items[i].parent != from.id) continue;
        const TCell cell = CellOf(childColumn, static_cast<int>(i));
        MergeInto({childColumn, static_cast<int>(i)}, cell, {column, match}, slots, 1);
    }
}

// ---- arranging

void CScrStrucModel::SortColumn(int column) {
    if (column < 0 || column >= kColumns) return;
    auto& items = Column(column).items;
    // Stable, so items on the same row keep their order. Indexes and pointers taken before the
    // sort may now lead to other items.
    std::stable_sort(items.begin(), items.end(), [](const TScrStrucItem& a, const TScrStrucItem& b) { return a.row < b.row; });
}

void CScrStrucModel::SortAll() {
    for (int c = 0; c < kColumns; ++c) SortColumn(c);
}

// Packs the children without gaps in the order of their parents, so boxes with the same parent end
// up next to each other. Children with spans 2, 1 and 3 start at rows 0, 2 and 3.
void CScrStrucModel::GroupChildren(int column) {
    SortColumn(column);
    SortColumn(column + 1);
    auto& parents = Column(column).items;
    auto& children = Column(column + 1).items;
    int row = 0;
    for (const TScrStrucItem& parent : parents) {
        for (TScrStrucItem& child : children) {
            if (child.parent != parent.id || (child.flags & TScrStrucItem::kMarked) != 0) continue;
            child.row = static_cast<int16_t>(row);
            child.flags |= TScrStrucItem::kMarked;
            row += child.Span();
        }
    }
    // What is still unmarked has no parent in the column before and goes below the rest.
    for (TScrStrucItem& child : children) {
        if ((child.flags & TScrStrucItem::kMarked) != 0) continue;
        child.row = static_cast<int16_t>(row);
        row += child.Span();
    }
    for (TScrStrucItem& child : children) child.flags &= uint16_t(~TScrStrucItem::kMarked);
}

void CScrStrucModel::Arrange() {
    // Runs left to right because each call orders a column by the rows that the call before has
    // just given it.
    for (int c = 0; c <= kParts; ++c) GroupChildren(c);
    // Then right to left, as a parent is centred on its children and their rows must be final
    // first. Children at rows 0, 1 and 3 put it at 4 / 3 = 1.
    for (int c = m_visibleColumns - 2; c >= 0; --c) {
        auto& items = Column(c).items;
        int largest = 0;
        for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
            const std::vector<int> children = ChildrenOf({c, i});
            if (children.empty()) continue;
            int sum = 0;
            for (int child : children) sum += Column(c + 1).items[size_t(child)].row;
            items[size_t(i)].row = static_cast<int16_t>(sum / static_cast<int>(children.size()));
            items[size_t(i)].flags |= TScrStrucItem::kMarked;
            largest = std::max(largest, int(items[size_t(i)].row));
        }
        int next = largest;
        for (TScrStrucItem& item : items) {
            // Childless items go below, one row each: with largest at 4 they get 5, 6 and so on.
            if ((item.flags & TScrStrucItem::kMarked) == 0) item.row = static_cast<int16_t>(++next);
        }
        for (TScrStrucItem& item : items) item.flags &= uint16_t(~TScrStrucItem::kMarked);
    }
    UpdateRowCount();
}

// ---- validation

int CScrStrucModel::Validate() {
    ClearSelection(-1);
    for (int c = kScoreParts; c <= kVoices; ++c) {
        for (TScrStrucItem& item : Column(c).items) {
            if (item.parent == -1) {
                item.flags |= TScrStrucItem::kSelected;
                return 1;
            }
        }
    }
    // Both tables are indexed by column, from documents to parts: 33 score parts in a document
    // give 3, five voices in a part give 5.
    constexpr int kLimits[3] = {kMaxScoreParts, kMaxParts, kMaxVoices};
    constexpr int kTooMany[3] = {3, 4, 5};
    for (int c = kDocuments; c <= kParts; ++c) {
        auto& items = Column(c).items;
        for (size_t i = 0; i < items.size(); ++i) {
            const auto count = static_cast<int>(ChildrenOf({c, static_cast<int>(i)}).size());
            int code = 0;
            if (count == 0 && c <= kScoreParts) code = 2;
            else if (count > kLimits[c]) code = kTooMany[c];
            if (code != 0) {
                items[i].flags |= TScrStrucItem::kSelected;
                return code;
            }
        }
    }
    return 0;
}

int CScrStrucModel::CheckVoiceSources(const CScrStrucModel& reference) {
    auto& parts = Column(kParts).items;
    for (size_t p = 0; p < parts.size(); ++p) {
        int readFrom = -1;
        for (int voice : ChildrenOf({kParts, static_cast<int>(p)})) {
            const TScrStrucItem& item = Column(kVoices).items[size_t(voice)];
            // The first source that names a read voice (padding in front names none).
            const auto source = std::find_if(item.sources.begin(), item.sources.end(), [](int16_t s) { return s >= 0; });
            if (source == item.sources.end()) continue;
            // The source is an id in the reference model, so voices with sources 4 and 7 fit
            // together only if both have the same parent there.
            const TScrStrucItem* original = reference.FindById(kVoices, *source);
            if (original == nullptr) continue;
            if (readFrom >= 0 && original->parent != readFrom) {
                parts[p].flags |= TScrStrucItem::kSelected;
                return 6;
            }
            readFrom = original->parent;
        }
    }
    return 0;
}
