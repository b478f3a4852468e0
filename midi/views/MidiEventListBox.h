#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/MidiParam.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

class CDC;
class CMidi;
class CMidiTrack;
class CMidiTrackEvent;

// What the event list box asks of the window that shows it.
class IMidiEventListWindow {
public:
    virtual ~IMidiEventListWindow() = default;
    // The row count or the top row changed: scroll range and picture.
    virtual void OnRowsChanged() {}
    virtual void InvalidateRow(int row) {}
    // The window the in-place editors are made in.
    virtual IMidiParamEditorParent* GetEditorParent() { return nullptr; }
    virtual void PlaceEditor(IMidiParamEditor& editor, const TRect& cell) {}
    virtual void FocusEditor(IMidiParamEditor& editor) {}
    // The pointer's x in the list's client coordinates.
    virtual int GetPointerX() const { return -1; }
    // Every view of the document updates (code 0); the list refills through it.
    virtual void UpdateAllViews() {}
    // The "Create New Event" choice among the kinds (filter bits); metaOnly says the track takes
    // only meta events. False on Cancel; a status of 0 chooses nothing.
    virtual bool ChooseNewEvent(uint16_t kinds, bool scoreLinked, bool metaOnly, int32_t& status, int32_t& subtype) {
        return false;
    }
};

// The table of the event list: one row per listed event of a MIDI track, up to ten columns (the
// event's parameters 0-9), a row selection kept in step with the model's, and the in-place edit of
// the single selected row through parameter descriptors and their editors. Drawn through a device
// context, one row at a time, so that a screen costs the same in any file.
class CMidiEventListBox {
public:
    static constexpr int kColumnCount = 10;
    static constexpr int32_t kEditorIdBase = 20800;
    // The committed-value message of the in-place editors.
    static constexpr unsigned kMsgCommitParam = 0x400 + 100;

    // Filter bits by event kind.
    static constexpr uint16_t kFilterNoteOn = 0x1;
    static constexpr uint16_t kFilterNoteOff = 0x2;
    static constexpr uint16_t kFilterControl = 0x4;
    static constexpr uint16_t kFilterMeta = 0x8;
    static constexpr uint16_t kFilterSysEx = 0x10;
    static constexpr uint16_t kFilterProgram = 0x20;
    static constexpr uint16_t kFilterKeyPressure = 0x40;
    static constexpr uint16_t kFilterChannelPressure = 0x80;
    static constexpr uint16_t kFilterPitchBend = 0x100;
    static constexpr uint16_t kFilterOther = 0x200;
    // The "Control" check box: every channel message but the notes.
    static constexpr uint16_t kFilterControlGroup = 0x1E4;
    static constexpr uint16_t kDefaultFilter = 0x7FFD;

    explicit CMidiEventListBox(IMidiEventListWindow* window = nullptr);
    ~CMidiEventListBox();
    CMidiEventListBox(const CMidiEventListBox&) = delete;
    CMidiEventListBox& operator=(const CMidiEventListBox&) = delete;

    void SetWindow(IMidiEventListWindow* window) { m_window = window; }

    // The filter bit an event of the status must have set to be listed.
    static uint16_t FilterBitOf(int32_t status);

    // Font, pens and brushes, measured on the device context (item height, insets).
    void SetupResources(CDC& dc);
    bool IsResourcesReady() const { return m_resourcesReady; }
    int GetItemHeight() const { return m_itemHeight; }

    CMidiTrack* GetTrack() const { return m_track; }
    // Ends an open edit (discard flag) and refills for the track.
    void SetTrack(CMidiTrack* track);
    int GetValueMode() const { return m_valueMode; }
    void SetValueMode(int mode) { m_valueMode = mode; }
    uint16_t GetFilter() const { return m_filter; }
    void SetFilter(uint16_t filter) { m_filter = filter; }
    void SetFilterBits(uint16_t bits, bool on) { m_filter = on ? uint16_t(m_filter | bits) : uint16_t(m_filter & ~bits); }
    // Left and right edges of the columns in client coordinates.
    void SetColumn(int column, int32_t left, int32_t right);
    TRect GetColumn(int column) const { return m_columns[size_t(column)]; }

    // Rebuilds the rows from the track, keeping the top row and the open edit where they still
    // hold.
    void Refill();
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    CMidiTrackEvent* GetRowEvent(int row) const;
    int FindItem(const CMidiTrackEvent* event, int start) const;

    // Scrolling: the first row shown.
    int GetTopRow() const { return m_topRow; }
    void SetTopRow(int row);
    // The first row at or after the tick (in the value mode) goes to the top; the last row when
    // none is.
    void ScrollToTime(int32_t tick);

    // Selection.
    bool IsRowSelected(int row) const;
    int GetSelectedCount() const;
    int GetCaretRow() const { return m_caret; }
    int GetAnchorRow() const { return m_anchor; }
    // A click: alone, with Ctrl (toggles) or with Shift (the range from the anchor); then the
    // selection-change handling.
    void ClickRow(int row, bool control, bool shift);
    // Sets the selection of rows directly (no notification), as the window's keys and tests do.
    void SetRowSelected(int row, bool selected);
    void SetCaretRow(int row) { m_caret = row; }
    void SetAnchorRow(int row) { m_anchor = row; }
    // After the selection changed: partners of notes, the model's selection and the edit.
    void OnSelectionChanged();
    void SyncSelectionFromModel();
    void SelectionToModel();
    void SelectAll();
    CMidiTrackEvent* GetCurrentEvent() const;
    // The selected rows as text: a line of the column labels, then a line a row of the event's ten
    // parameters in their written values, fields separated by TAB and lines ended by CR LF; empty
    // without a selected row.
    std::string SelectedRowsAsText() const;

    // In-place editing.
    bool IsTrackEditable() const;
    bool BeginEdit(int row);
    // Ends the edit; with apply in value mode 1 the editors' values are applied, without it they
    // are dropped ("Cancel").
    void EndEdit(bool apply);
    void FinishEdit();
    void EndEditAndRepaint(bool apply);
    // "New": the kinds the track takes go to the window's chooser, and the chosen event is
    // inserted. False when nothing was inserted.
    bool NewEvent();
    // The kinds offered for a new event (filter bits); metaOnly is set when the track takes only
    // meta events.
    uint16_t GetNewEventKinds(bool& metaOnly) const;
    // One "Insert midi event" step: an event of the status (with the controller or meta type) at
    // the written time of the caret row's event (0 without one), a score-made track written back
    // into its score. Answers whether an event was made: false when the kind makes none here (the
    // step is still taken) or the track takes no new event. (A score-made track's events are made
    // again by the write-back, so no pointer to the new one outlives the step.)
    bool InsertEvent(int32_t status, int32_t subtype);
    // A value committed by an editor; false when there is no edit or no such parameter.
    bool OnCommitParam(CMidiParam* param);
    CMidiTrackEvent* GetEditEvent() const { return m_editEvent; }
    CMidiParam* GetEditParam(int column) const { return m_params[size_t(column)].get(); }
    IMidiParamEditor* GetEditor(int column) const { return m_editors[size_t(column)].get(); }
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }

    // The cell of a column in a row drawn with the row rectangle.
    TRect CellRect(const CMidiTrackEvent& event, int column, const TRect& rowRect) const;
    // Draws one row (owner draw).
    void DrawRow(CDC& dc, int row, const TRect& rowRect);
    // Draws the rows from the top row over the client rectangle and fills the rest.
    void Draw(CDC& dc, const TRect& client);

    // Colours of the rows.
    static constexpr COLORREF kBackground = MakeRgb(220, 255, 255);
    static constexpr COLORREF kSelection = MakeRgb(120, 155, 155);
    static constexpr COLORREF kColumnPen = MakeRgb(16, 32, 16);
    static constexpr COLORREF kRowPen = MakeRgb(16, 16, 32);

private:
    CMidi* GetRoot() const;
    bool CanInsert() const;
    void DropEdit();
    void InvalidateRow(int row) {
        if (m_window != nullptr && row >= 0) m_window->InvalidateRow(row);
    }

    IMidiEventListWindow* m_window;
    CMidiTrack* m_track = nullptr;
    CFont m_font;
    CPen m_columnPen;
    CPen m_rowPen;
    CBrush m_backgroundBrush;
    CBrush m_selectionBrush;
    int m_valueMode = 1;
    int m_itemHeight = 16;
    int m_leftInset = 5;
    int m_rightInset = 5;
    bool m_resourcesReady = false;
    std::array<TRect, kColumnCount> m_columns{};
    std::array<TRect, kColumnCount> m_cells{};
    std::array<std::unique_ptr<IMidiParamEditor>, kColumnCount> m_editors;
    std::array<std::unique_ptr<CMidiParam>, kColumnCount> m_params;
    CMidiTrackEvent* m_editEvent = nullptr;
    bool m_busy = false;
    uint16_t m_filter = kDefaultFilter;

    std::vector<CMidiTrackEvent*> m_rows;
    std::vector<uint8_t> m_selected;
    int m_topRow = 0;
    int m_caret = -1;
    int m_anchor = -1;
};
