#pragma once

#include <QListWidget>
#include <QMouseEvent>
#include <QWidget>

#include <functional>

// A multiple-selection list that behaves like a menu: the rows from the top to the one under the
// pointer are selected; a release reports the selection change to the owner.
class CMenuListBox : public QListWidget {
public:
    // Pointer moves (hover index, or -1 above the rows) and the selection change of a release.
    using TMoveHandler = std::function<void(int hover)>;
    using TSelChangeHandler = std::function<void()>;

    explicit CMenuListBox(QWidget* parent = nullptr);
    void SetOwner(TMoveHandler onMove, TSelChangeHandler onSelChange);
    int GetHoverIndex() const { return m_hover; }
    int GetItemHeight() const;
    int GetSelCount() const;

    // The pointer at y in client pixels (the mouse handlers call them; tests too).
    void OnPointerMove(int y);
    void OnRelease(int y);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SelectUpTo(int y);

    TMoveHandler m_onMove;
    TSelChangeHandler m_onSelChange;
    int m_hover = 0;
};
