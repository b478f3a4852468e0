#include "app/playback/TransportButton.h"

#include <QColor>
#include <QEnterEvent>
#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <map>
#include <utility>

namespace {

using ELook = CTransportButton::ELook;
using ESymbol = CTransportButton::ESymbol;

QColor SymbolColour(ESymbol symbol, ELook look) {
    if (look == ELook::kGreyed) return QColor(150, 150, 150);
    // Engaged, Play shines green and Record red; the other symbols stay dark.
    if (look == ELook::kSunk && symbol == ESymbol::kPlay) return QColor(20, 170, 40);
    if (symbol == ESymbol::kRecord) return look == ELook::kRaised ? QColor(150, 20, 20) : QColor(235, 30, 30);
    return look == ELook::kLit ? QColor(30, 60, 160) : QColor(30, 30, 30);
}

}  // namespace

CTransportButton::CTransportButton(ESymbol symbol, QWidget* parent) : QAbstractButton(parent), m_symbol(symbol) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    switch (symbol) {
    case ESymbol::kRewind: m_slots[0] = {ELook::kRaised, ELook::kSunk, ELook::kLit, {}}; break;
    // Stopped, Stop stays down; once something plays or pauses it rises to be pressed.
    case ESymbol::kStop:
        m_slots[0] = {ELook::kSunk, ELook::kSunk, {}, {}};
        m_slots[1] = {ELook::kRaised, ELook::kSunk, ELook::kLit, {}};
        break;
    // Stopped, paused (lit) and playing (down).
    case ESymbol::kPlay:
        m_slots[0] = {ELook::kRaised, ELook::kSunk, ELook::kLit, {}};
        m_slots[1] = {ELook::kLit, ELook::kSunk, {}, {}};
        m_slots[2] = {ELook::kSunk, ELook::kSunk, {}, {}};
        break;
    case ESymbol::kRecord:
        m_slots[0] = {ELook::kRaised, ELook::kSunk, ELook::kLit, ELook::kGreyed};
        m_slots[1] = {ELook::kSunk, ELook::kSunk, {}, {}};
        break;
    }
    setFixedSize(GetNaturalSize());
}

bool CTransportButton::SetState(int state) {
    if (state < 0 || state > 2) return false;
    if (state != m_state) {
        m_state = state;
        update();
    }
    return true;
}

CTransportButton::ELook CTransportButton::CurrentLook() const {
    const TSlots& slots = m_slots[static_cast<size_t>(m_state)];
    std::optional<ELook> look;
    if (!isEnabled()) look = slots.disabled ? slots.disabled : m_slots[0].disabled;
    else if (isDown()) look = slots.pushed;
    else if (m_hover && slots.hover) look = slots.hover;
    else look = slots.normal;
    // A state without images looks as stopped.
    return look.value_or(m_slots[0].normal.value_or(ELook::kRaised));
}

QSize CTransportButton::GetNaturalSize() const {
    // Every image of the family has the same size.
    return {kImageWidth, kImageHeight};
}

QImage CTransportButton::DrawImage(ESymbol symbol, ELook look) {
    QImage image(kImageWidth, kImageHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face(1.5, 1.5, kImageWidth - 3, kImageHeight - 3);
    const bool sunk = look == ELook::kSunk;
    // The key: a rounded face, lighter at the top when raised, darker when sunk.
    QLinearGradient shade(face.topLeft(), face.bottomLeft());
    const QColor top = sunk ? QColor(160, 160, 160) : look == ELook::kLit ? QColor(250, 250, 215) : QColor(245, 245, 245);
    const QColor bottom = sunk ? QColor(205, 205, 205) : look == ELook::kLit ? QColor(215, 215, 170) : QColor(200, 200, 200);
    shade.setColorAt(0, top);
    shade.setColorAt(1, bottom);
    painter.setPen(QPen(QColor(90, 90, 90), 1));
    painter.setBrush(shade);
    painter.drawRoundedRect(face, 4, 4);
    // The symbol, one pixel lower and to the right when sunk.
    const QPointF centre = face.center() + (sunk ? QPointF(1, 1) : QPointF(0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(SymbolColour(symbol, look));
    const double h = 6;
    switch (symbol) {
    case ESymbol::kRewind: {
        // A bar and a triangle pointing left: back to the start.
        painter.drawRect(QRectF(centre.x() - 7, centre.y() - h, 2, 2 * h));
        QPainterPath path;
        path.moveTo(centre.x() - 4, centre.y());
        path.lineTo(centre.x() + 6, centre.y() - h);
        path.lineTo(centre.x() + 6, centre.y() + h);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case ESymbol::kPlay: {
        QPainterPath path;
        path.moveTo(centre.x() - 5, centre.y() - h);
        path.lineTo(centre.x() + 6, centre.y());
        path.lineTo(centre.x() - 5, centre.y() + h);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case ESymbol::kStop: painter.drawRect(QRectF(centre.x() - 5, centre.y() - 5, 10, 10)); break;
    case ESymbol::kRecord: painter.drawEllipse(centre, 5.5, 5.5); break;
    }
    return image;
}

void CTransportButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Each image is drawn once for the whole program.
    static std::map<std::pair<ESymbol, ELook>, QImage> cache;
    const std::pair key{m_symbol, CurrentLook()};
    auto found = cache.find(key);
    if (found == cache.end()) found = cache.emplace(key, DrawImage(key.first, key.second)).first;
    // Stretched when the button is not of its natural size.
    painter.drawImage(rect(), found->second);
}

void CTransportButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CTransportButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}
