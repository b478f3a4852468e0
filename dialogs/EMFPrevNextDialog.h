#pragma once

#include <QPoint>
#include <QRect>

#include <string>

#include "platform/qt/Dialog.h"

class CScrollListBox;

// The base of the dialogs that edit the line of music the score editor shows, one line at a time,
// with buttons that walk over parts, pages and lines. Before the editor moves, the dialog is asked
// whether it may leave (and what to do with changes it still holds); after, it fills itself again.
class CEMFPrevNextDialog : public CDialog {
public:
    // The navigation buttons.
    static constexpr int kIdcPrevPart = 1029;
    static constexpr int kIdcPrevPage = 1030;
    static constexpr int kIdcPrevLine = 1031;
    static constexpr int kIdcNextLine = 1032;
    static constexpr int kIdcNextPage = 1033;
    static constexpr int kIdcNextPart = 1034;
    // The remembered answer to the pending-changes question: 0 ask, 1 apply, 2 discard.
    static constexpr int32_t kPrefPendingAnswer = 769;
    static constexpr unsigned kMsgPendingChanges = 112;
    static constexpr unsigned kMsgDoNotAsk = 30;
    static constexpr unsigned kStrApply = 24634;
    static constexpr unsigned kStrDiscard = 24650;
    static constexpr unsigned kStrCancel = 24603;

    // The editor's moves, by navigation button.
    class INavigator {
    public:
        virtual ~INavigator() = default;
        // Whether the move of the button can be made, and making it (false: nothing moved).
        virtual bool CanMove(int button) = 0;
        virtual bool Move(int button) = 0;
        virtual void RedrawView() = 0;
    };

    CEMFPrevNextDialog(std::string caption, int widthUnits, int heightUnits, INavigator* navigator);

    int GetModified() const { return m_modified; }
    void SetModified(int modified) { m_modified = modified; }

    // Lays the editor control over a cell of the list (client coordinates of the dialog), selects
    // its text and gives it the focus; the list is disabled until the editor closes.
    virtual void ShowCellEditor(CScrollListBox& list, int controlId, const QRect& rect);
    // Closes the editor and writes the row again from GetRowText.
    virtual void HideCellEditor(CScrollListBox& list, int controlId, int row);
    virtual std::string GetRowText(int row);
    // Whether the editor may move on now.
    virtual bool CanLeave();
    // Pending changes: applied, discarded or kept (false: stay), asked or as remembered.
    virtual bool QueryApplyChanges();
    virtual void Refill() {}
    virtual void ApplyChanges() {}
    void UpdateNavigationButtons();

    // The cell of the list's selected row under a point of the dialog: its column (by the tab
    // stops), its row, and its rectangle as a cell editor covers it. Column -1 when the point
    // is on no selected row.
    struct TCellHit {
        int column = -1;
        int row = -1;
        QRect rect;
    };
    TCellHit HitTestListColumn(const CScrollListBox& list, QPoint dialogPoint) const;

protected:
    // The six buttons, in a row from x at y (dialog units), each width wide.
    void AddNavigationButtons(int x, int y, int width);
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;

private:
    INavigator* m_navigator;
    int m_modified = 0;
};
