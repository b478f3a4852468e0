#include "dialogs/ENFSpacingDlg.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kUnitsPerMillimetre = 360.0;
constexpr double kUnitsPerInch = 9144.0;
// No distance on a page reaches a metre; a longer one is a typing slip (and would not fit a length).
constexpr double kMaxLength = 1000 * kUnitsPerMillimetre;

double RoundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::floor(value * scale + 0.5) / scale;
}

}  // namespace

CENFSpacingDlg::CENFSpacingDlg(ITarget& target, bool metric)
    : CDialog("Spacing", 300, 200), m_target(target), m_metric(metric) {}

double CENFSpacingDlg::ToDisplay(int32_t length) const {
    return m_metric ? length / kUnitsPerMillimetre : length * 10.0 / kUnitsPerInch;
}

int32_t CENFSpacingDlg::FromDisplay(double value) const {
    const double length = m_metric ? value * kUnitsPerMillimetre : value * kUnitsPerInch / 10.0;
    return static_cast<int32_t>(std::clamp(length, -kMaxLength, kMaxLength));
}

void CENFSpacingDlg::OnCreateControls() {
    AddStatic(-1, "Part Name    &&    Abbr", {7, 7, 150, 10});
    m_list = new QTreeWidget;
    m_list->setColumnCount(6);
    m_list->setHeaderLabels({"", "Name", "Abbr.", "Top distance", "Bottom distance", "Line distance"});
    m_list->setRootIsDecorated(false);
    m_list->header()->setStretchLastSection(false);
    AddControl(kIdcList, m_list, {7, 18, 286, 80});
    QObject::connect(m_list, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (m_initialized && item != nullptr) SelectRow(m_list->indexOfTopLevelItem(item));
    });
    AddStatic(-1, "Top distance", {7, 104, 60, 10});
    AddEdit(kIdcTop, {70, 102, 40, 13});
    AddStatic(-1, "Bottom distance", {115, 104, 60, 10});
    AddEdit(kIdcBottom, {175, 102, 40, 13});
    AddStatic(-1, "Line distance", {7, 121, 60, 10});
    AddEdit(kIdcLine, {70, 119, 40, 13});
    AddStatic(-1, "System Spacing:", {7, 142, 60, 10});
    AddEdit(kIdcSystemSpacing, {70, 140, 40, 13});
    AddStatic(-1, "System Top offset:", {115, 142, 60, 10});
    AddEdit(kIdcTopOffset, {175, 140, 40, 13});
    AddStatic(-1, "Copy settings to:", {7, 163, 60, 10});
    QComboBox* copyTarget = AddDropList(kIdcCopyTarget, {70, 161, 80, 14});
    copyTarget->addItems({"Next systems", "All systems"});
    AddButton(kIdcCopy, "Copy", {155, 161, 40, 14});
    AddButton(IDOK, "OK", {189, 180, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {243, 180, 50, 14});
    for (const int id : {kIdcTop, kIdcBottom, kIdcLine, kIdcSystemSpacing, kIdcTopOffset}) {
        if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(id)))
            QObject::connect(edit, &QLineEdit::textEdited, [this, id](const QString&) { OnEdited(id); });
    }
}

bool CENFSpacingDlg::OnInitDialog() {
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcCopyTarget))) combo->setCurrentIndex(kAllSystems);
    Refill();
    m_initialized = true;
    return true;
}

void CENFSpacingDlg::Refill() {
    m_original = m_target.Read();
    m_values = m_original;
    SetNumber(kIdcSystemSpacing, RoundTo(ToDisplay(m_values.systemSpacing), 1), 1);
    SetNumber(kIdcTopOffset, RoundTo(ToDisplay(m_values.topOffset), 0), 0);
    FillRows();
    SelectRow(m_selected >= 0 && m_selected < int(m_values.rows.size()) ? m_selected : -1);
}

void CENFSpacingDlg::FillRows() {
    if (m_list == nullptr) return;
    const bool wasInitialized = m_initialized;
    m_initialized = false;
    m_list->clear();
    for (const TRow& row : m_values.rows) {
        QStringList cells{QString::number(row.number) + ".", QString::fromStdString(row.name),
                          QString::fromStdString(row.abbreviation),
                          QString::number(ToDisplay(row.top), 'f', 1), QString::number(ToDisplay(row.bottom), 'f', 1),
                          QString::number(ToDisplay(row.line), 'f', 2)};
        m_list->addTopLevelItem(new QTreeWidgetItem(cells));
    }
    for (int c = 0; c < 6; ++c) m_list->resizeColumnToContents(c);
    if (m_selected >= 0 && m_selected < m_list->topLevelItemCount()) m_list->setCurrentItem(m_list->topLevelItem(m_selected));
    m_initialized = wasInitialized;
}

void CENFSpacingDlg::SetNumber(int id, double value, int decimals) {
    SetDlgItemText(id, QString::number(value, 'f', decimals).toStdString());
}

void CENFSpacingDlg::SelectRow(int row) {
    m_selected = row >= 0 && row < int(m_values.rows.size()) ? row : -1;
    for (const int id : {kIdcTop, kIdcBottom, kIdcLine}) EnableDlgItem(id, m_selected >= 0);
    if (m_selected < 0) return;
    const TRow& values = m_values.rows[size_t(m_selected)];
    SetNumber(kIdcTop, RoundTo(ToDisplay(values.top), 1), 1);
    SetNumber(kIdcBottom, RoundTo(ToDisplay(values.bottom), 1), 1);
    SetNumber(kIdcLine, RoundTo(ToDisplay(values.line), 2), 2);
    if (m_list != nullptr && m_list->currentItem() != m_list->topLevelItem(m_selected)) {
        const bool wasInitialized = m_initialized;
        m_initialized = false;
        m_list->setCurrentItem(m_list->topLevelItem(m_selected));
        m_initialized = wasInitialized;
    }
}

// A field that does not read as a number, or as one beyond a metre, keeps the value it had; so
// does one still showing its value as the dialog wrote it (its rounding is no edit); line
// distances stay positive.
void CENFSpacingDlg::ReadEdits() {
    const auto read = [this](int id, int32_t& length, int decimals, bool positive) {
        const QString text = QString::fromStdString(GetDlgItemText(id)).trimmed();
        if (text == QString::number(RoundTo(ToDisplay(length), decimals), 'f', decimals)) return;
        bool ok = false;
        const double typed = text.toDouble(&ok);
        if (!ok || !std::isfinite(typed)) return;
        const int32_t value = FromDisplay(typed);
        if ((positive && value < 1) || std::abs(value) >= int32_t(kMaxLength)) return;
        length = value;
    };
    if (m_selected >= 0) {
        TRow& row = m_values.rows[size_t(m_selected)];
        read(kIdcTop, row.top, 1, false);
        read(kIdcBottom, row.bottom, 1, false);
        read(kIdcLine, row.line, 2, true);
    }
    read(kIdcSystemSpacing, m_values.systemSpacing, 1, false);
    read(kIdcTopOffset, m_values.topOffset, 0, false);
}

void CENFSpacingDlg::Preview(bool toEnd, bool all) {
    ReadEdits();
    m_target.Restart();
    m_target.Apply(m_values, m_original, toEnd, all);
}

void CENFSpacingDlg::OnEdited(int id) {
    if (!m_initialized) return;
    if ((id == kIdcTop || id == kIdcBottom || id == kIdcLine) && m_selected < 0) return;
    Preview(false, false);
}

void CENFSpacingDlg::OnControlCommand(int id) {
    if (id == kIdcCopy) {
        ReadEdits();
        auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kIdcCopyTarget));
        const bool all = combo != nullptr && combo->currentIndex() == kAllSystems;
        Preview(!all, all);
        m_target.Commit();
        m_target.Restart();
        Refill();
        return;
    }
    CDialog::OnControlCommand(id);
}

void CENFSpacingDlg::OnOK() {
    Preview(false, false);
    m_target.Commit();
    EndDialog(IDOK);
}

void CENFSpacingDlg::OnCancel() {
    m_target.Rollback();
    EndDialog(IDCANCEL);
}
