#pragma once

#include <QRect>

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/Dialog.h"

class CMenuListBox;
class CUndoHistory;

// The drop-down under the Undo and Redo buttons: the names of the steps that undo (57643) or redo
// (57644) reach; choosing row r undoes or redoes r + 1 steps at once.
class CDialogUndoRedo : public CDialog {
public:
    static constexpr int kList = 35018;
    static constexpr int kStatic = 35019;
    static constexpr int kMaxRows = 15;
    static constexpr int kWidth = 150;

    // The document's history behind the active view, and what follows the steps (layout, views).
    struct TTarget {
        std::function<CUndoHistory*()> history;
        std::function<void()> afterSteps;
    };

    CDialogUndoRedo();
    ~CDialogUndoRedo() override;

    void SetTarget(TTarget target) { m_target = std::move(target); }
    void SetCommand(int command) { m_command = command; }
    int GetCommand() const { return m_command; }
    void SetNames(const std::vector<std::string>& names);
    // Placed under the button's screen rectangle for n steps, and sized.
    void PlaceUnder(const QRect& button, int steps);
    CMenuListBox* GetList() const { return m_list; }
    std::string GetHoverText() const;
    QRect GetPlacedRect() const { return m_placed; }

    // Row r chosen: r + 1 steps.
    void OnSelectRow(int row);
    void OnHover(int row);

protected:
    void OnCreateControls() override;

private:
    CMenuListBox* m_list = nullptr;
    TTarget m_target;
    int m_command = 0;
    QRect m_placed;
};
