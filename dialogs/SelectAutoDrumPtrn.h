#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/Dialog.h"
#include "score/tables/DrumStyle.h"
#include "score/tables/DrumStyleList.h"

class QComboBox;
class QListWidget;
class QSpinBox;
class QTreeWidget;

// Automatic Drum Track: which drum style plays in which measures of the score, and which part
// plays the drum track. It edits a working copy of the score's style list; the caller applies it
// on OK. "Modify" and "New Pattern" end the dialog for editing a pattern instead.
class CSelectAutoDrumPtrn : public CDialog {
public:
    static constexpr int kTemplateId = 275;
    static constexpr int kIdcStyles = 1173;
    static constexpr int kIdcFrom = 2022;
    static constexpr int kIdcInsert = 2012;
    static constexpr int kIdcInsertSilents = 2015;
    static constexpr int kIdcRanges = 2019;
    static constexpr int kIdcDelete = 3;
    static constexpr int kIdcDeleteAll = 1306;
    static constexpr int kIdcBegin = 2027;
    static constexpr int kIdcEnd = 2028;
    static constexpr int kIdcSwapPrevious = 2016;
    static constexpr int kIdcSwapNext = 2017;
    static constexpr int kIdcPartLabel = 2077;
    static constexpr int kIdcPart = 2076;
    static constexpr int kIdModify = 2125;
    static constexpr int kIdNewPattern = 2126;
    static constexpr int kMaxMeasure = 999;

    // A style file found on disk: its name and header.
    struct TStyleFile {
        std::string name;
        int beats = 1;
        int measures = 1;
        int genre = 0;
    };

    // The working list, the names of the score's parts (empty for an unnamed part) and the index
    // of the drum part.
    CSelectAutoDrumPtrn(const CDrumStyleList& styles, std::vector<std::string> partNames, int drumPart);

    // The style files of the user's "Style" folder, then of the installed ones, each with its
    // header; a damaged file is left out and its name added to damaged.
    static std::vector<TStyleFile> GatherStyleFiles(std::vector<std::string>* damaged);
    // The files in the order they are listed: by descending beats, then descending name; a name
    // found in two folders is listed once, with the header read first.
    static std::vector<TStyleFile> OrderStyleFiles(std::vector<TStyleFile> files);
    // Replaces the style files the dialog lists (before it opens; tests).
    void SetStyleFiles(std::vector<TStyleFile> files) { m_files = std::move(files); m_filesGiven = true; }

    const CDrumStyleList& GetStyles() const { return m_styles; }
    int GetDrumPart() const { return m_drumPart; }
    // The pattern "Modify" hands back, loaded with its events.
    const CDrumStyle& GetPattern() const { return m_pattern; }

    // The window's state, for tests and the caller.
    std::vector<std::string> GetRangeLines() const;
    std::vector<std::string> GetListedStyles() const;
    void SelectStyle(int row);
    void SelectRange(int row);
    int GetSelectedRange() const;
    // Orders the style list by a column as a click on its heading does.
    void SortStylesByColumn(int column);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnDestroy() override;

private:
    void FillStyleList();
    // Refills the range list, keeping the selection (moved by step), and updates the controls.
    void FillRanges(int step);
    void UpdateControls();
    std::string SelectedStyleName() const;
    int FromMeasure() const;
    void Insert(const std::string& name);
    void OnBeginChanged(int value);
    void OnEndChanged(int value);

    CDrumStyleList m_styles;
    std::vector<std::string> m_partNames;
    int m_drumPart = 0;
    std::vector<TStyleFile> m_files;
    bool m_filesGiven = false;
    CDrumStyle m_pattern;
    bool m_initialised = false;
    bool m_updating = false;
    QTreeWidget* m_styleList = nullptr;
    QListWidget* m_rangeList = nullptr;
    QSpinBox* m_begin = nullptr;
    QSpinBox* m_end = nullptr;
    QComboBox* m_parts = nullptr;
};
