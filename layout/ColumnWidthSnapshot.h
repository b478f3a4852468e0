#pragma once

#include <cstdint>
#include <vector>

class CPart;
class CUndoTransaction;
class IProgressJob;

// How the lines of a part share their widths among their columns, kept across a change that gives
// the lines new widths (page format, templates, staff size): afterwards every recorded column gets
// the same share of its new line as it had of its old one.
class CColumnWidthSnapshot {
public:
    CColumnWidthSnapshot(IProgressJob* progress, CPart& part);

    // Records every line's width and its columns' widths, page by page; with relayout the part is
    // laid out first.
    void Capture(bool relayout);
    // Lays the part out before each recorded line and resizes its columns to width x new line
    // width / old line width, through the transaction when it records. Answers the line count.
    // A line recorded without width keeps its columns' widths; columns gone since the capture are
    // passed over.
    int32_t RescaleColumns(CUndoTransaction* transaction);

    int32_t GetEntryCount() const { return static_cast<int32_t>(m_entries.size()); }

private:
    struct TEntry {
        int32_t lineWidth = 0;
        std::vector<int32_t> columnWidths;
    };

    IProgressJob* m_progress = nullptr;
    CPart& m_part;
    std::vector<TEntry> m_entries;
};
