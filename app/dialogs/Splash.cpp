/*
 * Paints the start-up picture in code and shows it in a frameless window. The window goes away
 * through OnOK, reached either from the timer started in OnInitDialog or from Close, and both kill
 * the timer first.
 */
#include "app/dialogs/Splash.h"

#include <QColor>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRect>
#include <QString>

namespace {

// The splash picture (450 x 544): the program's name over a staff.
QPixmap MakeSplashPicture() {
    QPixmap picture(450, 544);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 544);
    sky.setColorAt(0, QColor(28, 44, 84));
    sky.setColorAt(1, QColor(70, 100, 160));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(QPen(QColor(230, 230, 240), 2));
    for (int i = 0; i < 5; ++i) painter.drawLine(40, 300 + i * 14, 410, 300 + i * 14);
    QFont title(QStringLiteral("Liberation Sans"));
    title.setPixelSize(48);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 160, 450, 80), Qt::AlignCenter, QStringLiteral("Quavertine"));
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPixelSize(16);
    painter.setFont(small);
    painter.drawText(QRect(0, 440, 450, 40), Qt::AlignCenter, QStringLiteral("Korvane"));
    return picture;
}

}  // namespace

CSplash::CSplash() : CDialog("", 341, 315, "Liberation Sans", 8) {}

void CSplash::OnCreateControls() {
    auto* picture = new QLabel;
    picture->setPixmap(MakeSplashPicture());
    AddControl(-1, picture, {0, 0, 341, 315});
    GetWindow()->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
}

bool CSplash::OnInitDialog() {
    MoveWindow(0, 0, kWidth, kHeight);
    // The control was placed in dialog units; this sets it in pixels, so the 450 x 544 picture is
    // shown unscaled with a 2-pixel margin in the 454 x 548 window.
    if (QWidget* picture = GetWindow()->findChild<QLabel*>()) picture->setGeometry(2, 2, 450, 544);
    SetTimer(kTimerId, kTimerPeriod);
    return true;
}

void CSplash::OnTimer(int id) {
    if (id != kTimerId) return;
    // Killed on its first tick, so the repeating timer works as a single delay.
    KillTimer(kTimerId);
    OnOK();
}

void CSplash::OnOK() {
    // Destroys the window directly instead of ending a dialog with a result.
    DestroyWindow();
}

void CSplash::Close() {
    KillTimer(kTimerId);
    OnOK();
}
