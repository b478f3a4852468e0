#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/qt/Dialog.h"
#include "score/structure/ScrStrucModel.h"

class QPainter;
class QScrollBar;
class QWidget;

// The diagram of a score structure: the visible columns of a model as boxes joined to their
// parents by lines. Geometry and painting; the window it paints in is made by the dialog.
class CScrStrucCtrl {
public:
    static constexpr int kRowHeight = 19;
    // The pixels at the right of every column that belong to no column: the links run there.
    static constexpr int kLinkRoom = 40;

    void SetModel(const CScrStrucModel* model) { m_model = model; }
    const CScrStrucModel* GetModel() const { return m_model; }
    void SetColumnWidth(int width) { m_columnWidth = width; }
    int GetColumnWidth() const { return m_columnWidth; }
    int GetRowHeight() const { return kRowHeight; }
    // The visible part of the diagram in diagram pixels; its top is the scroll offset.
    QRect& View() { return m_view; }
    const QRect& View() const { return m_view; }
    int GetScrollOffset() const { return m_view.top(); }

    // The cell under a diagram point: column -1 when the point is on no column, row -1 above the
    // diagram.
    CScrStrucModel::TCell HitTest(int x, int y) const;
    // The box of an item in diagram pixels less the scroll offset (shrunk by one pixel on each side).
    QRect BoxOf(int column, int index) const;
    // The text shown in slot k of an item's box: its name, except that the unnamed score part of a
    // score of a single part reads "Super System" (the score's whole system); the name stays empty.
    std::string ShownName(int column, int index, int k) const;
    // Paints the diagram into a painter over a client rectangle of the given size.
    void Paint(QPainter& painter, const QSize& size, bool erase) const;

private:
    const CScrStrucModel* m_model = nullptr;
    int m_columnWidth = 100;
    QRect m_view;
};

// Score Structure: the open documents' score parts, parts and voices as an editable diagram;
// "Apply to &New" validates the edited structure and hands it to the caller, Cancel changes nothing.
class CScrStrucDlg : public CDialog {
public:
    enum {
        kAdd = 1024, kRemove = 1025, kDuplicate = 1026, kReset = 1027, kArrange = 1028, kMerge = 1029, kJoin = 1030,
        kShowVoices = 1040, kFirstHeader = 1088, kDiagram = 1119, kScrollBar = 1168,
        kInsertDocument = 256, kInsertScorePart = 257, kInsertPart = 258, kProperties = 260,
    };
    // Keys held with a mouse button.
    enum : unsigned { kShift = 1, kCtrl = 2 };
    // The program preference that shows the notice after a refused reconnection.
    static constexpr int32_t kPrefMixNotice = 81;

    CScrStrucDlg();
    ~CScrStrucDlg() override;

    // The structure read from the documents before the run; after OK, the edited one.
    CScrStrucModel& GetStructure() { return m_structure; }
    CScrStrucModel& GetEdited() { return m_edited; }
    CScrStrucCtrl& GetDiagram() { return m_diagram; }

    // The commands of the buttons and of the item menu.
    void OnAdd();
    void OnInsertCommand(int id);
    void OnRemove();
    void OnDuplicate();
    void OnReset();
    void OnArrange();
    void OnMerge();
    void OnJoin();
    void OnShowVoices();
    void OnItemProperties();

    // The mouse over the diagram, in diagram client pixels.
    void OnLButtonDown(int x, int y, unsigned keys);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y, unsigned keys);
    void OnRButtonDown(int x, int y);
    // Scroll bar actions: line and page steps, top, bottom, a tracked position.
    enum EScroll { kLineUp, kLineDown, kPageUp, kPageDown, kTop, kBottom, kTrack };
    void OnVScroll(EScroll action, int position = 0);

    // The item menu (Insert, Remove, Duplicate, Properties) at a point on the screen; a hook may
    // answer it (tests): the command id, 0 for none.
    using TMenuHook = std::function<int(bool insertMenu)>;
    static void SetMenuHook(TMenuHook hook);

    // The text of the Item Properties dialog for an item of the model.
    static std::string DescribeItem(const CScrStrucModel& model, CScrStrucModel::TPosition position);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override;

private:
    struct TDrag {
        CScrStrucModel::TPosition pressed{-1, -1};
        CScrStrucModel::TCell cell{-1, -1};
        int selectedAtPress = 0;
        unsigned flags = 0;  // bit 0 the pressed item was selected; bit 1 something moved
        bool Active() const { return pressed.first >= 0; }
    };

    void InsertAt(CScrStrucModel::TCell cell);
    bool CanInsertPart() const;
    void UpdateButtons();
    void UpdateScrollBar();
    int ScrollMaximum() const;
    bool MakeRowVisible(int row);
    void SetScrollOffset(int offset);
    void Repaint();
    void AfterStructureChange();
    int RunMenu(bool insertMenu, const QPoint& global);

    QScrollBar* m_scrollBar = nullptr;
    QWidget* m_diagramWindow = nullptr;
    CScrStrucCtrl m_diagram;
    CScrStrucModel m_structure;
    CScrStrucModel m_edited;
    TDrag m_drag;
    bool m_rejected = false;
};

// Item Properties: where an item of the structure comes from, and its name.
class CScrStrucInfoDlg : public CDialog {
public:
    enum { kName = 1152, kInformation = 1153 };
    CScrStrucInfoDlg();

    int m_nameEditable = 1;
    std::string m_information;
    std::string m_name;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};
