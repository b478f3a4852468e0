#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/tables/DrumStyle.h"

class CEnfReader;
class CEnfWriter;

// A score's automatic drum track: measure ranges in ascending order, each playing a named drum
// style or, unnamed, silence. After every change the ranges cover measure 0 to the end of the
// score without gaps or overlaps.
class CDrumStyleList {
public:
    // Files up to this version keep a single style name in place of the ranges.
    static constexpr uint16_t kVersionSingleStyle = 295;

    CDrumStyleList();
    ~CDrumStyleList();
    CDrumStyleList(const CDrumStyleList& other);
    CDrumStyleList& operator=(const CDrumStyleList& other);

    void Clear();
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    CDrumStyle* GetAt(int index) const;
    int CountNamed() const;

    // The score-file block: the named ranges (begin, end, name).
    void Write(CEnfWriter& writer) const;
    // Replaces the list; every range loads its style file. A block that promises more ranges than
    // the data holds marks the reader as failed.
    void Read(CEnfReader& reader);

    // Loads the style files of named ranges without events until one has events; true then.
    bool LoadPatterns();
    // Resolves overlaps, merges neighbouring ranges of one style and fills the gaps with silence;
    // answers whether a gap was filled in the last step.
    bool Normalize(bool removeUnnamed);
    bool FillGaps();
    // One silent range over everything.
    void RemoveAll();

    // A range of the named style (loaded from its file); the last range ends before it.
    void AddStyleRange(const std::string& name, int32_t begin, int32_t end);
    // An open range of the named style from begin on.
    void AppendStyleFrom(const std::string& name, int32_t begin);
    // An open range from one after the last range's begin (0 for an empty list).
    void AppendStyleAfterLast(const std::string& name);

    // Selection of the list dialog; -1 clears it.
    void SelectIndex(int index);
    int GetSelectedIndex() const { return m_selectedIndex; }
    CDrumStyle* GetSelection() const;
    bool IsSelectionFirst() const;
    // True also when nothing is selected.
    bool IsSelectionLast() const;
    CDrumStyle* GetNextOfSelection() const;
    // Limits the dialog offers for the selected range's begin and end (1-based).
    int32_t GetSelectionMinBegin() const;
    int32_t GetSelectionMaxEnd() const;
    // Exchange the selected range with its neighbour; false at the end of the list.
    bool SwapWithPrevious();
    bool SwapWithNext();
    void DeleteSelected();

    // Reading cursor.
    void Rewind() { m_readCursor = 0; }
    CDrumStyle* Next();
    // Moves the reading cursor to the first range holding the measure (the end when none does).
    void SeekMeasure(int32_t measure);

private:
    void Sort();
    void AddEntry(std::unique_ptr<CDrumStyle> style);
    // Keeps the selection on the entry it names after the list changed.
    void Reselect(const CDrumStyle* entry);
    bool SwapWith(int neighbour);

    std::vector<std::unique_ptr<CDrumStyle>> m_entries;
    size_t m_readCursor = 0;
    size_t m_selectionCursor = 0;
    int m_selectedIndex = -1;
};
