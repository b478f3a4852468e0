#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The score structure diagram: four columns of boxes (documents, score parts, parts, voices), each
// box naming its parent in the column before, the rows it covers and the items of a reference model
// its content comes from. The Score Structure dialog edits it; a new score is built from it.

// One box of the diagram.
struct TScrStrucItem {
    static constexpr uint16_t kSelected = 1;
    static constexpr uint16_t kMarked = 2;
    static constexpr uint32_t kWindowText = 0x00000000;

    int16_t id = -1;
    // One entry per slot: the id of an item of the same column of the reference model, -1 for none.
    std::vector<int16_t> sources;
    int16_t parent = -1;
    int16_t row = 0;
    uint16_t flags = 0;
    uint32_t colour = kWindowText;  // 0x00BBGGRR
    // One text line per slot; "---" for a padding slot.
    std::vector<std::string> names;

    int Span() const { return static_cast<int>(names.size()); }
    bool IsSelected() const { return (flags & kSelected) != 0; }
    void Reset();
};

struct TScrStrucColumn {
    std::vector<TScrStrucItem> items;
    int32_t nextId = 0;
};

class CScrStrucModel {
public:
    enum EColumn { kDocuments = 0, kScoreParts = 1, kParts = 2, kVoices = 3, kColumns = 4 };
    static constexpr int kRowLimit = 0x4000;
    // The largest number of children a document, a score part and a part may have.
    static constexpr int kMaxScoreParts = 32;
    static constexpr int kMaxParts = 100;
    static constexpr int kMaxVoices = 4;
    static constexpr const char* kPadName = "---";

    using TPosition = std::pair<int, int>;  // column, index; (-1, -1) for none
    using TCell = std::pair<int, int>;      // column, row
    static constexpr TPosition kNone{-1, -1};

    // A new item at the end of the column with the next id, sources [id] and the name (as read from a
    // document); its index.
    int AppendRead(int column, int16_t parent, int16_t row, const std::string& name, uint32_t colour = TScrStrucItem::kWindowText);

    TScrStrucColumn& Column(int column) { return m_columns[size_t(column)]; }
    const TScrStrucColumn& Column(int column) const { return m_columns[size_t(column)]; }
    TScrStrucItem* Item(TPosition position);
    const TScrStrucItem* Item(TPosition position) const;
    int GetVisibleColumns() const { return m_visibleColumns; }
    void SetVisibleColumns(int count) { m_visibleColumns = count == 4 ? 4 : 3; }
    int GetRowCount() const { return m_rowCount; }
    // Copies the four columns with their items and counters.
    void AssignColumns(const CScrStrucModel& other) { m_columns = other.m_columns; }

    // Lookups.
    int IndexOfId(int column, int id) const;
    const TScrStrucItem* FindById(int column, int id) const;
    TPosition ItemAtRow(int column, int row, bool spanning) const;
    TCell CellOf(int column, int index) const;
    TPosition FindParent(int column, int index) const;
    // The indexes of the item's children in the next column, in vector order.
    std::vector<int> ChildrenOf(TPosition position) const;
    void UpdateRowCount();

    // Selection.
    void ClearSelection(int keptColumn);
    void SelectRange(TPosition a, TPosition b);
    TPosition FirstSelected() const;
    TPosition NextSelected(TPosition position) const;
    int CountSelected() const;

    // Editing.
    int InsertItem(TCell cell);
    int DuplicateItem(TPosition position, TCell cell);
    int RemoveItem(TPosition position);
    bool MoveSelected(int column, int count);
    // mode 0 matches the children by name, 1 by colour.
    void MergeInto(TPosition source, TCell sourceCell, TPosition target, int slots, int mode);
    void PadBack(TPosition position, int slots);
    void PadFront(TPosition position, int slots);
    void PadDescendants(TPosition position, int slots);

    // Arranging.
    void SortColumn(int column);
    void SortAll();
    void Arrange();

    // Validation: 0 valid; 1 an item without parent, 2 a document or score part without children,
    // 3 to 5 too many children of a document, score part or part. The offending item is the only one
    // selected afterwards.
    int Validate();
    // 6 when two voices of one part were read from different parts of the reference model.
    int CheckVoiceSources(const CScrStrucModel& reference);

private:
    void StepRow(int column, int row, int direction);
    void GroupChildren(int column);

    std::vector<std::pair<std::string, int32_t>> m_nameCounters;
    int m_visibleColumns = 3;
    int m_rowCount = 0;
    std::array<TScrStrucColumn, kColumns> m_columns;
};
