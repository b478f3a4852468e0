/*
 * Edits a page layout's size, orientation and margins in a modal dialog with a live preview. The
 * dialog keeps a working copy: typing, arrows and combo choices change it and push it to the
 * preview, while dragging a margin line changes the preview's own copy first and reports back
 * through onMarginsDragged. Lengths are held in whole internal units and converted to centimetres
 * or inches only for the edit fields. Two bits in m_updating mute the change handlers while the
 * dialog fills its own controls. The caller's layout is written only after OK.
 */
#include "dialogs/PageTemplateSettings.h"

#include <QColor>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dialogs/UpDown.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

constexpr int32_t kPrefPageUnits = 48;
// Both factors describe the same unit, since 3600 × 2.54 = 9144, so a stored length means the same
// whichever unit is displayed.
constexpr double kUnitsPerCentimetre = 3600.0;
constexpr double kUnitsPerInch = 9144.0;
constexpr int kEdits[] = {CPageTemplateSettings::kIdcWidth, CPageTemplateSettings::kIdcHeight,
                          CPageTemplateSettings::kIdcTop,   CPageTemplateSettings::kIdcBottom,
                          CPageTemplateSettings::kIdcLeft,  CPageTemplateSettings::kIdcRight};
// Parallel to kEdits: OnCreateControls pairs the two arrays by index, so their order and length
// must match.
constexpr int kUnitLabels[] = {1088, 1089, 1090, 1092, 1093, 1094};

// The slot also indexes m_spin. An id that is not one of the six edits gives -1, which callers
// must not use as an index.
int EditSlot(int editId) {
    for (int i = 0; i < 6; ++i)
        if (kEdits[i] == editId) return i;
    return -1;
}

}  // namespace

// ---- preview

CPagePreviewWnd::CPagePreviewWnd(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is down, and the cursor would not
    // change when hovering over a margin line.
    setMouseTracking(true);
}

void CPagePreviewWnd::SetPage(const CPageFormat& layout) {
    m_layout = layout;
    update();
}

// Takes the smaller of the two ratios so the whole page fits, then 95% of it to leave a border,
// and centres the result. A 1000 × 2000 page in a 200 × 200 client gets min(0.1, 0.2) × 0.95 =
// 0.095, about 95 × 190 pixels. An empty page or client returns the default fit, which also avoids
// dividing by zero.
CPagePreviewWnd::TFit CPagePreviewWnd::Fit(int clientWidth, int clientHeight, int32_t pageWidth, int32_t pageHeight) {
    TFit fit;
    if (pageWidth <= 0 || pageHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return fit;
    fit.scale = std::min(double(clientHeight) / pageHeight, double(clientWidth) / pageWidth) * 0.95;
    const int width = int(fit.scale * pageWidth);
    const int height = int(fit.scale * pageHeight);
    fit.page = QRect((clientWidth - width) / 2, (clientHeight - height) / 2, width, height);
    return fit;
}

CPagePreviewWnd::TFit CPagePreviewWnd::GetFit() const {
    return Fit(width(), height(), m_layout.width, m_layout.height);
}

// Inverts Fit, from pixels to page units. A point beside the page gives coordinates below zero or
// past the page size, so callers clamp where that matters.
QPoint CPagePreviewWnd::ToPage(QPoint client) const {
    const TFit fit = GetFit();
    if (fit.scale <= 0) return {};
    return {int((client.x() - fit.page.left()) / fit.scale), int((client.y() - fit.page.top()) / fit.scale)};
}

// The grab distance is an eighth of the page width on both axes: with width 8000 and left margin
// 1000, any x from 0 to 2000 grabs the left line, provided y lies within the top and bottom
// margins widened by the same 1000. Near a corner both tests succeed and the two bits combine, so
// one drag moves two margins.
int CPagePreviewWnd::HitTest(const CPageFormat& layout, int32_t x, int32_t y) {
    const int32_t t = layout.width / 8;
    const int32_t right = layout.width - layout.rightMargin;
    const int32_t bottom = layout.height - layout.bottomMargin;
    int mode = 0;
    const bool yBand = y >= layout.topMargin - t && y <= bottom + t;
    if (yBand && std::abs(x - layout.leftMargin) <= t) mode = kDragLeft;
    else if (yBand && std::abs(x - right) <= t) mode = kDragRight;
    const bool xBand = x >= layout.leftMargin - t && x <= right + t;
    if (xBand && std::abs(y - layout.topMargin) <= t) mode |= kDragTop;
    else if (xBand && std::abs(y - bottom) <= t) mode |= kDragBottom;
    return mode;
}

void CPagePreviewWnd::paintEvent(QPaintEvent*) {
    QPixmap buffer(size());
    QPainter painter(&buffer);
    const QColor face = palette().color(QPalette::Button);
    const QColor shadow = palette().color(QPalette::Dark);
    const TFit fit = GetFit();
    if (m_background) {
        painter.fillRect(rect(), face);
        painter.fillRect(fit.page.translated(4, 4), shadow);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height;
    // the adjustment keeps the outline inside fit.page.
    painter.drawRect(fit.page.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(shadow, 1));
    // An empty QRect has right() below left(), and std::clamp is undefined when the upper bound is
    // under the lower, hence the max. Margins larger than the page are drawn at its edge.
    const auto inside = [](int v, int low, int high) { return std::clamp(v, low, std::max(low, high)); };
    const QRect& p = fit.page;
    const int left = inside(p.left() + int(fit.scale * m_layout.leftMargin), p.left(), p.right());
    const int right = inside(p.right() - int(fit.scale * m_layout.rightMargin), p.left(), p.right());
    const int top = inside(p.top() + int(fit.scale * m_layout.topMargin), p.top(), p.bottom());
    const int bottom = inside(p.bottom() - int(fit.scale * m_layout.bottomMargin), p.top(), p.bottom());
    painter.drawLine(left, p.top(), left, p.bottom());
    painter.drawLine(right, p.top(), right, p.bottom());
    painter.drawLine(p.left(), top, p.right(), top);
    painter.drawLine(p.left(), bottom, p.right(), bottom);
    painter.end();
    QPainter(this).drawPixmap(0, 0, buffer);
}

void CPagePreviewWnd::ShowCursorOf(int mode) {
    switch (mode) {
    case kDragTop:
    case kDragBottom: setCursor(Qt::SizeVerCursor); break;
    case kDragLeft:
    case kDragRight: setCursor(Qt::SizeHorCursor); break;
    case kDragTop | kDragLeft:
    case kDragBottom | kDragRight: setCursor(Qt::SizeFDiagCursor); break;
    case kDragTop | kDragRight:
    case kDragBottom | kDragLeft: setCursor(Qt::SizeBDiagCursor); break;
    default: unsetCursor(); break;
    }
}

void CPagePreviewWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = ToPage(event->position().toPoint());
    // The mode is fixed here for the whole drag; moves do not hit-test again, so the grabbed line
    // stays grabbed even when it passes another one.
    m_dragMode = HitTest(m_layout, at.x(), at.y());
    m_dragging = m_dragMode != 0;
}

void CPagePreviewWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = ToPage(event->position().toPoint());
    if (!m_dragging) {
        m_dragMode = rect().contains(event->position().toPoint()) ? HitTest(m_layout, at.x(), at.y()) : 0;
        ShowCursorOf(m_dragMode);
        return;
    }
    // Outside the widget the drag pauses and the margin stays at its last position; coming back
    // with the button still down resumes it.
    if (!rect().contains(event->position().toPoint())) return;
    // Held to the page: a margin beyond it would leave nothing to print on.
    const int32_t x = std::clamp<int32_t>(at.x(), 0, m_layout.width);
    const int32_t y = std::clamp<int32_t>(at.y(), 0, m_layout.height);
    CPageFormat changed = m_layout;
    if ((m_dragMode & kDragTop) != 0) changed.topMargin = y;
    else if ((m_dragMode & kDragBottom) != 0) changed.bottomMargin = m_layout.height - y;
    if ((m_dragMode & kDragLeft) != 0) changed.leftMargin = x;
    else if ((m_dragMode & kDragRight) != 0) changed.rightMargin = m_layout.width - x;
    // Several pixels of movement can give the same margins, for instance when clamped at the page
    // edge; then there is no repaint and no callback.
    if (changed == m_layout) return;
    SetPage(changed);
    if (onMarginsDragged) onMarginsDragged(changed);
}

void CPagePreviewWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = false;
    if (!rect().contains(event->position().toPoint())) {
        m_dragMode = 0;
        unsetCursor();
    }
}

void CPagePreviewWnd::leaveEvent(QEvent*) {
    if (m_dragging) return;
    m_dragMode = 0;
    unsetCursor();
}

// ---- dialog

CPageTemplateSettings::CPageTemplateSettings(const CPageFormat& layout, bool metric)
    : CDialog("Page Setup", 280, 176), m_layout(layout), m_metric(metric) {
    // Both fields serve directly as combo indexes in Refresh, so unknown values are brought into
    // range here: an unknown paper becomes custom and keeps its size.
    if (m_layout.paperKind < CPageFormat::kPaperLetter || m_layout.paperKind > CPageFormat::kPaperScaled)
        m_layout.paperKind = CPageFormat::kPaperScaled;
    if (m_layout.orientation != CPageFormat::kLandscape) m_layout.orientation = CPageFormat::kPortrait;
}

double CPageTemplateSettings::Unit() const {
    return m_metric ? kUnitsPerCentimetre : kUnitsPerInch;
}

int32_t& CPageTemplateSettings::Field(int editId) {
    switch (editId) {
    case kIdcWidth: return m_layout.width;
    case kIdcHeight: return m_layout.height;
    case kIdcTop: return m_layout.topMargin;
    case kIdcBottom: return m_layout.bottomMargin;
    case kIdcLeft: return m_layout.leftMargin;
    default: return m_layout.rightMargin;
    }
}

void CPageTemplateSettings::GetSpinRange(int editId, int& low, int& high) const {
    const bool size = editId == kIdcWidth || editId == kIdcHeight;
    low = size ? (m_metric ? 100 : 40) : 0;
    high = m_metric ? 400 : 160;
}

int CPageTemplateSettings::GetSpinPosition(int editId) const {
    const int slot = EditSlot(editId);
    return slot >= 0 ? m_spin[slot] : 0;
}

void CPageTemplateSettings::OnCreateControls() {
    const char* labels[] = {"Page &Width:", "Page &Height:", "&Top:", "&Bottom:", "&Left:", "&Right:"};
    AddStatic(-1, "&Name:", {7, 9, 50, 10});
    AddEdit(kIdcName, {60, 7, 100, 13});
    AddStatic(-1, "Type of &Page:", {7, 27, 50, 10});
    QComboBox* paper = AddDropList(kIdcPaper, {60, 25, 100, 14});
    // The item order must follow the paperKind values, because the index is stored as the kind and
    // the kind is set as the index.
    paper->addItems({QvText("Letter (8.5 \xD7 11 in.)"), QvText("A4 (210 \xD7 297 mm)"),
                     QvText("Legal (8.5 \xD7 14 in.)"), "Custom"});
    AddStatic(-1, "&Orientation:", {7, 45, 50, 10});
    QComboBox* orientation = AddDropList(kIdcOrientation, {60, 43, 100, 14});
    orientation->addItems({"Portrait", "Landscape"});
    for (int i = 0; i < 6; ++i) {
        const int y = 63 + i * 17;
        const int id = kEdits[i];
        AddStatic(-1, labels[i], {7, y + 2, 50, 10});
        QLineEdit* edit = AddEdit(id, {60, y, 40, 13});
        // Fires for text set by the program too. StepSpin depends on that to get its value stored,
        // while ShowValue mutes it.
        QObject::connect(edit, &QLineEdit::textChanged, [this, id](const QString&) { OnTyped(id); });
        AddControl(id + kSpinOffset, new CUpDown([this, id](int delta) { StepSpin(id, delta); }), {100, y, 9, 13});
        AddStatic(kUnitLabels[i], "", {112, y + 2, 40, 10});
    }
    m_preview = new CPagePreviewWnd;
    AddControl(kIdcPreview, m_preview, {165, 7, 108, 140});
    // Only the margins are taken over, and the preview is not refreshed because it already shows
    // them.
    m_preview->onMarginsDragged = [this](const CPageFormat& changed) {
        m_layout.topMargin = changed.topMargin;
        m_layout.bottomMargin = changed.bottomMargin;
        m_layout.leftMargin = changed.leftMargin;
        m_layout.rightMargin = changed.rightMargin;
        for (const int id : {kIdcTop, kIdcBottom, kIdcLeft, kIdcRight}) ShowValue(id);
        EnableDlgItem(IDOK, HasPrintableArea());
    };
    // Connected after the items are added: filling an empty combo selects index 0, which would
    // otherwise reach OnPaper and replace the layout's paper.
    QObject::connect(paper, &QComboBox::currentIndexChanged, [this](int index) { OnPaper(index); });
    QObject::connect(orientation, &QComboBox::currentIndexChanged, [this](int index) { OnOrientation(index); });
    AddButton(IDOK, "OK", {169, 155, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {223, 155, 50, 14});
}

void CPageTemplateSettings::OnDestroy() {
    m_preview = nullptr;
}

bool CPageTemplateSettings::OnInitDialog() {
    const std::string unit = QvLoadString(m_metric ? kStrCentimetres : kStrInches);
    for (const int id : kUnitLabels) SetDlgItemText(id, unit);
    // Needed separately, since Refresh fills the fields with their handlers muted and so never
    // updates the preview.
    UpdatePreview();
    Refresh();
    return true;
}

// The text is rounded to one decimal, so OnTyped must stay muted or the rounding would enter the
// layout: a width of 75600 shows as 8.3 inches, which read back would be 75895. The id must be one
// of kEdits, as the slot is used unchecked.
void CPageTemplateSettings::ShowValue(int editId) {
    const int slot = EditSlot(editId);
    const double shown = Field(editId) / Unit();
    m_updating |= 2;
    SetDlgItemText(editId, QString::number(shown, 'f', 1).toStdString());
    m_updating &= ~2;
    m_spin[slot] = int(std::lround(shown * 10));
}

void CPageTemplateSettings::Refresh() {
    for (const int id : kEdits) ShowValue(id);
    // Bit 4 mutes the combo handlers, which themselves call Refresh.
    m_updating |= 4;
    if (auto* paper = dynamic_cast<QComboBox*>(GetDlgItem(kIdcPaper))) paper->setCurrentIndex(m_layout.paperKind);
    if (auto* orientation = dynamic_cast<QComboBox*>(GetDlgItem(kIdcOrientation)))
        orientation->setCurrentIndex(m_layout.orientation);
    m_updating &= ~4;
    m_updating |= 2;
    SetDlgItemText(kIdcName, QString::fromStdString(m_layout.name).trimmed().toStdString());
    m_updating &= ~2;
    // Standard papers dictate their size, so width and height can be edited only for a custom one.
    const bool custom = m_layout.paperKind == CPageFormat::kPaperScaled;
    for (const int id : {kIdcWidth, kIdcHeight}) {
        EnableDlgItem(id, custom);
        EnableDlgItem(id + kSpinOffset, custom);
    }
    EnableDlgItem(IDOK, HasPrintableArea());
}

// The comparison is strict: margins that exactly add up to the page size leave no area and fail.
bool CPageTemplateSettings::HasPrintableArea() const {
    return m_layout.leftMargin + m_layout.rightMargin < m_layout.width &&
           m_layout.topMargin + m_layout.bottomMargin < m_layout.height;
}

// A typed value outside its spin's range, or not a number, is not taken: the layout keeps the
// value it had until the field reads right.
void CPageTemplateSettings::OnTyped(int editId) {
    if ((m_updating & 2) != 0 || EditSlot(editId) < 0) return;
    bool ok = false;
    const double typed = QString::fromStdString(GetDlgItemText(editId)).trimmed().toDouble(&ok);
    int low = 0;
    int high = 0;
    GetSpinRange(editId, low, high);
    if (!ok || !std::isfinite(typed) || typed * 10 < low - 0.5 || typed * 10 > high + 0.5) return;
    Field(editId) = int32_t(typed * Unit());
    // Keeps the arrows in step with typing: after 21.04 the position is 210, and the next step up
    // gives 21.1.
    m_spin[EditSlot(editId)] = int(std::lround(typed * 10));
    UpdatePreview();
    EnableDlgItem(IDOK, HasPrintableArea());
}

// Writes only the text; the resulting textChanged runs OnTyped, which updates the layout, m_spin
// and the preview. A step past either end is ignored, not clamped.
void CPageTemplateSettings::StepSpin(int editId, int delta) {
    const int slot = EditSlot(editId);
    if (slot < 0 || !IsDlgItemEnabled(editId)) return;
    int low = 0;
    int high = 0;
    GetSpinRange(editId, low, high);
    const int position = m_spin[slot] + delta;
    if (position < low || position > high) return;
    SetDlgItemText(editId, QString::number(position / 10.0, 'f', 1).toStdString());
}

// Orders the two sides by size instead of swapping them, so applying it twice changes nothing.
// Margins stay with their own edges.
void CPageTemplateSettings::ApplyOrientation() {
    const int32_t small = std::min(m_layout.width, m_layout.height);
    const int32_t large = std::max(m_layout.width, m_layout.height);
    m_layout.width = m_layout.orientation == CPageFormat::kLandscape ? large : small;
    m_layout.height = m_layout.orientation == CPageFormat::kLandscape ? small : large;
}

void CPageTemplateSettings::OnPaper(int index) {
    if ((m_updating & 4) != 0 || index < 0) return;
    m_layout.paperKind = index;
    // Custom keeps the current size as its starting point. ApplyOrientation must come after this,
    // as it may have to turn the size just fetched.
    if (index != CPageFormat::kPaperScaled) CPageFormat::GetPaperSize(index, m_layout.width, m_layout.height);
    ApplyOrientation();
    UpdatePreview();
    Refresh();
}

void CPageTemplateSettings::OnOrientation(int index) {
    if ((m_updating & 4) != 0 || index < 0) return;
    m_layout.orientation = index;
    ApplyOrientation();
    UpdatePreview();
    Refresh();
}

void CPageTemplateSettings::UpdatePreview() {
    if (m_preview != nullptr) m_preview->SetPage(m_layout);
}

void CPageTemplateSettings::OnOK() {
    if (!HasPrintableArea()) return;
    // The name has no change handler, so it is read from its control only here. The other values
    // are already in m_layout, each as last accepted.
    m_name = GetDlgItemText(kIdcName);
    EndDialog(IDOK);
}

bool CPageLayoutEditorDlg::EditLayout(CPageFormat& layout) {
    const IPropertiesOwner* program = GetProgramProperties();
    // Inches are used when there are no program properties or the preference is zero.
    CPageTemplateSettings dialog(layout, program != nullptr && program->GetPrefInt(kPrefPageUnits) != 0);
    if (dialog.DoModal() != IDOK) return false;
    layout = dialog.GetLayout();
    layout.name = dialog.GetNameText();
    return true;
}
