#pragma once

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSize>
#include <QWheelEvent>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "app/midiviews/MidiParamEditors.h"
#include "midi/views/MidiEventListBox.h"
#include "midi/views/MidiView.h"
#include "platform/qt/View.h"
#include "platform/qt/Wnd.h"

class CQuavertine4Doc;

// The event list's table as a window: the rows of a CMidiEventListBox drawn through a device
// context, a vertical scroll bar by rows, the mouse and keys of an extended-selection list, and
// the in-place editors as its children.
class CMidiEventListBoxWnd : public TWnd<QAbstractScrollArea>,
                             public IMidiEventListWindow,
                             public CMidiParamEditorFactory::IParentWindow,
                             public IMidiParamEditorOwner {
public:
    explicit CMidiEventListBoxWnd(QWidget* parent = nullptr);
    ~CMidiEventListBoxWnd() override;

    CMidiEventListBox& GetBox() { return m_box; }
    // Every view of the document updates (code 0).
    void SetUpdateAllViews(std::function<void()> update) { m_updateAll = std::move(update); }
    // After the user changed the selection; after a scroll by the scroll bar.
    void SetSelectionChanged(std::function<void()> changed) { m_selectionChanged = std::move(changed); }
    void SetScrolled(std::function<void()> scrolled) { m_scrolled = std::move(scrolled); }
    // Rows that fit the window.
    int GetVisibleRows() const;

    // IMidiEventListWindow
    void OnRowsChanged() override;
    void InvalidateRow(int row) override;
    IMidiParamEditorParent* GetEditorParent() override { return this; }
    void PlaceEditor(IMidiParamEditor& editor, const TRect& cell) override;
    void FocusEditor(IMidiParamEditor& editor) override;
    int GetPointerX() const override;
    void UpdateAllViews() override;
    bool ChooseNewEvent(uint16_t kinds, bool scoreLinked, bool metaOnly, int32_t& status, int32_t& subtype) override;
    // IParentWindow
    QWidget* GetEditorHost() override { return viewport(); }
    IMidiParamEditorOwner* GetEditorOwner() override { return this; }
    // IMidiParamEditorOwner
    void PostCommit(CMidiParam* param) override;
    void ForwardNavigationKey(int qtKey) override;
    void Beep() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int RowAt(int y) const;
    void MoveCaret(int row, bool shift);
    void SyncScrollBar();

    CMidiEventListBox m_box;
    std::function<void()> m_updateAll;
    std::function<void()> m_selectionChanged;
    std::function<void()> m_scrolled;
    bool m_syncingScrollBar = false;
};

// The event list view: the events of one MIDI track as a table with its column labels, the filter
// check boxes, the New, Delete, Apply and Cancel buttons of the in-place edit, the buttons to the previous and
// next track and "Scroll when playing".
class CMidiEventList : public CView, public CMidiView, public CMidiPerTrackView {
public:
    static constexpr COLORREF kFormBackground = MakeRgb(255, 235, 245);

    CMidiEventList();
    ~CMidiEventList() override;

    // CMidiView
    CMidi* GetMidi() const override;
    void OnMidiUpdate(CMidiView* sender, int32_t code, const CMidiHint* hint) override;
    // CMidiPerTrackView
    CMidiTrack* GetTrack() const override { return m_track; }
    void SetTrack(CMidiTrack* track) override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, long hint, void* object) override;
    QSize sizeHint() const override { return QSize(760, 460); }

    CMidiEventListBoxWnd& GetListBox() { return *m_list; }
    bool IsScrollWhenPlaying() const { return m_scrollWhenPlaying; }
    void SetScrollWhenPlaying(bool on);
    // The filter check boxes from the list box's filter bits.
    void SyncFilterChecks();
    QCheckBox* GetFilterCheck(int index) const { return m_filters[size_t(index)]; }
    // The previous or next track across the parts, wrapping round.
    void ShowNextTrack(bool forward);
    // "New": an event of the kind chosen in "Create New Event" at the current row's time.
    void NewEvent();
    // "Delete": the selected events, one undo step.
    void DeleteSelection();
    QPushButton* GetNewButton() const { return m_new; }
    QPushButton* GetDeleteButton() const { return m_delete; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void OnDraw(QPainter& painter) override;

private:
    class CEventListHost;
    bool CanEditSelection() const;
    bool CanPaste() const;
    void Layout();
    void Refill();
    void UpdateTitle();
    CQuavertine4Doc* GetDoc() const;

    CMidiTrack* m_track = nullptr;
    bool m_initialized = false;
    bool m_scrollWhenPlaying = false;
    CMidiEventListBoxWnd* m_list;
    std::array<QLabel*, 6> m_labels{};
    std::array<QCheckBox*, 5> m_filters{};
    QCheckBox* m_scrollCheck;
    QPushButton* m_new;
    QPushButton* m_delete;
    QPushButton* m_apply;
    QPushButton* m_cancel;
    QPushButton* m_previous;
    QPushButton* m_next;
};
