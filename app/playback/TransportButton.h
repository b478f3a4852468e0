#pragma once

#include <QAbstractButton>
#include <QEnterEvent>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QSize>
#include <QWidget>

#include <array>
#include <optional>

// An image push button of the playback console's transport. It has three states set by its owner
// (what the transport does now); each state has a normal and a pushed image and may have a hover
// and a disabled image. The images are transport symbols drawn here.
class CTransportButton final : public QAbstractButton {
public:
    enum class ESymbol { kRewind, kPlay, kStop, kRecord };
    // The looks of an image: raised, sunk (pushed or engaged), lit (under the pointer or waiting),
    // greyed.
    enum class ELook { kRaised, kSunk, kLit, kGreyed };
    static constexpr int kImageWidth = 32;
    static constexpr int kImageHeight = 24;

    explicit CTransportButton(ESymbol symbol, QWidget* parent = nullptr);

    // Accepted for 0, 1 and 2; the button repaints when it changes.
    bool SetState(int state);
    int GetState() const { return m_state; }
    // The look drawn now: the disabled image of the state (of state 0 when it has none) while
    // disabled, the pushed one while held down, the hover one under the pointer when there is one,
    // else the normal one.
    ELook CurrentLook() const;
    // The union of the sizes of the images present.
    QSize GetNaturalSize() const;
    static QImage DrawImage(ESymbol symbol, ELook look);

    QSize sizeHint() const override { return GetNaturalSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct TSlots {
        std::optional<ELook> normal, pushed, hover, disabled;
    };

    ESymbol m_symbol;
    std::array<TSlots, 3> m_slots;
    int m_state = 0;
    bool m_hover = false;
};
