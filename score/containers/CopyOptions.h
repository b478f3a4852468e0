#pragma once

#include <array>
#include <cstdint>
#include <map>

// What a copy of columns or staves into a part takes over; owned by the caller and read by the
// column, staff and measure copies.
struct TCopyOptions {
    static constexpr int kTemplateCount = 256;

    // Column copy: the source's start barline goes onto the target's start barline and the end
    // barline is not copied; also the barline side of newly created columns.
    bool startBarlineOnly = false;
    // Column copy: a new target column is always made at the target index.
    bool insertColumns = false;
    // Column copy: hidden source measures are copied too.
    bool includeHidden = false;
    // Column copy with insertColumns: the time signature and the line parameters come along.
    bool insertWithSignature = false;
    // Hidden measures, the time signature and every line parameter; no barlines.
    bool wholeCopy = false;
    // Staff copy with wholeCopy: existing target columns take the source column's width and
    // parameters too.
    bool refreshWidths = false;
    // Column copy: every target measure is emptied before the source measure goes in.
    bool emptyTargets = false;
    // Paste options handed to every copied head (CNoteChunk::EPasteOption); 0 keeps the written
    // places.
    uint32_t headOptions = 0;
    // Template index of a source staff -> template index the matching target staff has.
    std::array<int32_t, kTemplateCount> templateMap{};
    // Per target template: how many target staves of it the column copy under way has used.
    std::array<int32_t, kTemplateCount> templateCounters{};
    // The same for template indexes outside the tables (read from a file as they stood), which
    // are not mapped.
    std::map<int32_t, int32_t> outsideCounters;

    TCopyOptions() {
        for (int i = 0; i < kTemplateCount; ++i) templateMap[i] = i;
    }
};
