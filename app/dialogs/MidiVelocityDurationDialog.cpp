/*
 * Edits two percentages, each shown in a text edit and a scroll bar that follow one another. The
 * TPercent records tie each pair of widgets to the member holding its number, so one set of
 * methods serves both. Bar moves, finished edits and the first display all go through SetPercent,
 * which stores the number at once and refreshes both widgets. Typing is only filtered: a typed
 * number counts once the edit is finished or OK is pressed.
 */
#include "app/dialogs/MidiVelocityDurationDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdlib>

CMidiVelocityDurationDialog::CMidiVelocityDurationDialog() : CDialog("Velocity and Duration", 200, 92) {}

// "05" stands because one digit is not zero, while "0" and "00" do not, so a number cannot be
// begun with a zero in an empty edit.
bool CMidiVelocityDurationDialog::IsTypedPercent(const std::string& text) {
    if (text.empty()) return true;
    bool nonZero = false;
    for (const char c : text) {
        // The cast matters: isdigit is undefined for negative values, which bytes of non-ASCII
        // text can be where char is signed.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
        nonZero |= c != '0';
    }
    return nonZero;
}

std::optional<int> CMidiVelocityDurationDialog::FinishedPercent(const std::string& text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])) == 0) return std::nullopt;
    // Longer numbers than a percentage needs are taken at the largest an int holds.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // strtol saturates on overflow, so a very long number ends at 1000000 here, and "0" becomes 1.
    return static_cast<int>(std::clamp(value, 1L, 1000000L));
}

void CMidiVelocityDurationDialog::OnCreateControls() {
    int top = 8;
    for (TPercent* percent : {&m_velocityControls, &m_durationControls}) {
        AddStatic(0xFFFF, percent == &m_velocityControls ? "&Velocity" : "&Duration", {7, top + 2, 40, 10});
        percent->edit = AddEdit(percent->editId, {48, top, 30, 12});
        AddStatic(0xFFFF, "%", {80, top + 2, 10, 10});
        percent->bar = new QScrollBar(Qt::Horizontal);
        percent->bar->setRange(0, kBarMaximum);
        percent->bar->setPageStep(10);
        percent->bar->setSingleStep(1);
        AddControl(percent->barId, percent->bar, {92, top, 100, 11});
        // The marks stand 24 units apart along the 100-unit bar, from x 92 for "1" to 188 for
        // "200", each shifted 4 left.
        int x = 92;
        for (const char* mark : {"1", "50", "100", "150", "200"}) {
            AddStatic(0xFFFF, mark, {x - 4, top + 13, 14, 8});
            x += 24;
        }
        top += 28;
    }
    AddButton(IDOK, "OK", {88, 70, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {142, 70, 50, 14});
}

bool CMidiVelocityDurationDialog::OnInitDialog() {
    for (TPercent* percent : {&m_velocityControls, &m_durationControls}) {
        SetPercent(*percent, *percent->value);
        Connect(*percent);
    }
    return true;
}

void CMidiVelocityDurationDialog::Connect(TPercent& percent) {
    // textEdited fires for the user's typing only, not for setText. A refused text is replaced by
    // the last one that stood: "12" followed by "x" beeps and shows "12" again, selected.
    QObject::connect(percent.edit, &QLineEdit::textEdited, percent.edit, [&percent](const QString& text) {
        const std::string typed = text.toStdString();
        if (IsTypedPercent(typed)) {
            percent.lastText = typed;
            return;
        }
        QApplication::beep();
        const QSignalBlocker block(percent.edit);
        percent.edit->setText(QString::fromStdString(percent.lastText));
        percent.edit->selectAll();
    });
    QObject::connect(percent.edit, &QLineEdit::editingFinished, percent.edit, [this, &percent]() { FinishEdit(percent); });
    // The bar's range starts at 0, but SetPercent raises that to 1 and moves the bar along.
    QObject::connect(percent.bar, &QScrollBar::valueChanged, percent.bar, [this, &percent](int value) { SetPercent(percent, value); });
}

// An emptied edit passes the typing filter but gives no number, so it beeps and shows the stored
// percentage again.
void CMidiVelocityDurationDialog::FinishEdit(TPercent& percent) {
    if (const std::optional<int> value = FinishedPercent(percent.edit->text().toStdString())) {
        SetPercent(percent, *value);
        return;
    }
    QApplication::beep();
    SetPercent(percent, *percent.value);
}

void CMidiVelocityDurationDialog::SetPercent(TPercent& percent, int value) {
    value = std::max(1, value);
    *percent.value = value;
    if (percent.bar != nullptr) {
        const QSignalBlocker block(percent.bar);
        // The maximum must grow before setValue, which would otherwise cut 350 down to 200. It is
        // not lowered again for smaller values.
        if (value > percent.bar->maximum()) percent.bar->setMaximum(value);
        percent.bar->setValue(value);
    }
    if (percent.edit != nullptr) {
        percent.lastText = std::to_string(value);
        // lastText is brought up to date as well, so a later refused key restores this number and
        // not an older text.
        const QSignalBlocker block(percent.edit);
        percent.edit->setText(QString::fromStdString(percent.lastText));
    }
}

void CMidiVelocityDurationDialog::OnOK() {
    // Takes over text still being typed. An empty edit falls back to its stored percentage and
    // does not keep the dialog open.
    for (TPercent* percent : {&m_velocityControls, &m_durationControls}) FinishEdit(*percent);
    EndDialog(IDOK);
}

// The null pointers make SetPercent skip the widgets once the window goes; the numbers stay
// readable in the dialog object.
void CMidiVelocityDurationDialog::OnDestroy() {
    for (TPercent* percent : {&m_velocityControls, &m_durationControls}) {
        percent->edit = nullptr;
        percent->bar = nullptr;
    }
}
