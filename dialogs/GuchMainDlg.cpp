/*
 * Runs the dialog in which a guitar chord is named, looked up in a library, previewed and edited,
 * along with its library-management window, preview control and timed notice. The shared state is
 * the chord being edited, the library and the index of the current entry, where -1 means none. A
 * label change searches for a matching entry, while a slider or index change loads an entry and
 * rewrites the label; the Show methods then refresh the controls. m_updating is set while code
 * fills controls, so that their signals are not taken for input. Library edits reach the user's
 * library file in Close.
 */
#include "dialogs/GuchMainDlg.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPoint>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QSlider>
#include <QString>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/GuchEditSheet.h"
#include "dialogs/GuchPictures.h"
#include "edit/PropertiesOwner.h"
#include "layout/PreferenceReads.h"
#include "painting/GuitarChordChunkDrawer.h"
#include "platform/core/LogFont.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/QtDC.h"
#include "platform/qt/QtText.h"
#include "score/settings/PreferenceIds.h"
#include "score/tables/GuitarChunkData.h"

namespace {

using GD = CGuchMainDlg;

constexpr int kPrefChordColourId = 8193;
constexpr int kPrefChordFaceId = 8197;
constexpr int kPrefChordItalicId = 8198;
constexpr int kPrefChordBoldId = 8200;
constexpr int kPrefChordSizeId = 8201;
constexpr int kReadyTimer = 18;
// Marker put in the augmentation field of the remembered chord until a real chord replaces it;
// OnInitDialog tests for it.
constexpr const char* kUndefined = "undefined";

using GuchItems::kAugmentations;
using GuchItems::kTonalities;
// The order matters: an entry's place in this list is the display mode stored in the chord, so the
// first string stands for mode 0.
constexpr std::array<unsigned, 4> kDisplayIds = {55016, 55002, 55003, 55004};

// Gives null when the id is absent or belongs to another kind of control, so callers test the
// result.
QComboBox* Combo(const CDialog& dialog, int id) { return dynamic_cast<QComboBox*>(dialog.GetDlgItem(id)); }

// The chord record's fields as text (they need not be terminated within their size).
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The properties owner is not copied. Code that hands the copy to an editor sets the owner itself,
// as AddChords and ChangeFingering do.
void CopyChord(CGuitarChordChunk& to, const CGuitarChordChunk& from) {
    to.SetChord(from.GetChord());
    to.SetDisplayMode(from.GetDisplayMode());
    to.SetScalePercent(from.GetScalePercent());
    to.SetFlags(-1, from.GetFlags());
}

// The alpha of the colour is dropped.
COLORREF ColourRef(const QColor& colour) {
    return MakeRgb(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue()));
}

// The "Ready" notice: ends itself when its timer fires.
class CGuchPopupDlg : public CDialog {
public:
    explicit CGuchPopupDlg(int milliseconds) : CDialog("", 80, 30), m_time(milliseconds) {}

protected:
    void OnCreateControls() override {
        QLabel* icon = AddStatic(-1, "", {8, 7, 16, 16});
        // The standard icon comes from the application's style, so it is fetched only when an
        // application object exists; otherwise the label stays blank.
        if (QApplication::instance() != nullptr) {
            const int side = icon->height();
            icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(side, side));
        }
        AddStatic(-1, "Ready", {30, 10, 40, 10});
    }
    bool OnInitDialog() override {
        // The notice has no button of its own, so without a timer nothing here would end it; it
        // then closes at once with IDCANCEL.
        if (!SetTimer(kReadyTimer, m_time)) EndDialog(IDCANCEL);
        return true;
    }
    void OnTimer(int id) override {
        if (id != kReadyTimer) return;
        // Stopped before the dialog ends, so that the timer cannot fire again while it closes.
        KillTimer(kReadyTimer);
        EndDialog(IDOK);
    }

private:
    int m_time;
};

// A small vertical scroll bar used as a spin: each arrow calls the step (-1 the upper arrow, +1
// the lower) and the bar springs back to its middle.
QScrollBar* StepSpin(std::function<void(int)> step) {
    auto* spin = new QScrollBar(Qt::Vertical);
    // With three positions and the value resting at 1, there is one step of room in either
    // direction, so both arrows always have an action to report.
    spin->setRange(0, 2);
    spin->setValue(1);
    QObject::connect(spin, &QAbstractSlider::actionTriggered, [spin, step = std::move(step)](int action) {
        if (action == QAbstractSlider::SliderSingleStepSub) step(-1);
        else if (action == QAbstractSlider::SliderSingleStepAdd) step(1);
        // Qt sends actionTriggered before the slider position becomes the value, so putting the
        // position back to 1 here cancels the move. Page steps and drags are cancelled as well,
        // without calling the step.
        spin->setSliderPosition(1);
    });
    return spin;
}

}  // namespace

// The chord remembered between openings of the dialog. It is made on the first call and never
// deleted, so the reference stays valid until the program ends. It starts with the marker text as
// its augmentation, and Close overwrites it with the dialog's chord.
CGuitarChordChunk& LastGuitarChord() {
    static CGuitarChordChunk* const chord = [] {
        auto* made = new CGuitarChordChunk;
        CGuitarChunkData record = made->GetChord();
        std::snprintf(record.augmentation, sizeof(record.augmentation), "%s", kUndefined);
        made->SetChord(record);
        return made;
    }();
    return *chord;
}

int ShowReadyNotice(int milliseconds) {
    // A modal notice holds up the caller until it ends, so the time is kept between a tenth of a
    // second and five seconds: 20 becomes 100 and 9000 becomes 5000.
    CGuchPopupDlg notice(std::clamp(milliseconds, 100, 5000));
    return notice.DoModal();
}

// ---- Advanced Library Management

CGuchAdvancedDlg::CGuchAdvancedDlg(CGuchLibrary& library)
    : CDialog("Advanced Library Management", 262, 150), m_library(library) {}

// Lays out one row per action: a picture, a button and an explanation. Rows start at 7, 37, 67 and
// 97, so the last ends at 121, just above the closing buttons at 129. A further row would need a
// taller dialog.
void CGuchAdvancedDlg::OnCreateControls() {
    const struct {
        int id;
        int picture;
        const char* button;
        const char* text;
    } actions[] = {
        {kIdcExport, GuchPictures::kExportLibrary, "&Export Library...", "This operation will save library on disk."},
        {kIdcImport, GuchPictures::kImportLibrary, "&Import Library...",
         "This operation will load library from disk. All data from active library will be overwritten."},
        {kIdcReset, GuchPictures::kResetLibrary, "&Reset to Default",
         "This operation will reset all library data to default. Your changes will be lost."},
        {kIdcClear, GuchPictures::kClearLibrary, "&Clear All Chords",
         "This operation will clear all library data. Your changes will be lost."},
    };
    int y = 7;
    int pictureId = kIdcFirstPicture;
    for (const auto& action : actions) {
        GuchPictures::AttachToStatic(*AddStatic(pictureId++, "", {7, y, 22, 24}), action.picture);
        AddButton(action.id, action.button, {33, y + 5, 76, 14});
        QLabel* text = AddStatic(-1, action.text, {115, y, 140, 24});
        text->setWordWrap(true);
        y += 30;
    }
    AddButton(IDOK, "Close", {150, 129, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {205, 129, 50, 14});
}

// The action is also the dialog's result, by which ManageLibrary learns whether the library was
// replaced.
void CGuchAdvancedDlg::Finish(int action) {
    m_action = action;
    EndDialog(m_action);
}

// Carries out the action on the caller's library directly, so there is nothing to undo once it has
// run. Dismissing a file dialog leaves both the library and this window as they were.
void CGuchAdvancedDlg::OnControlCommand(int id) {
    TFileDialogRequest request;
    request.filters = {{"Guitar Chord Library (*.gcl)", "*.GCL"}};
    request.defaultExtension = "GCL";
    switch (id) {
        case kIdcExport:
            request.save = true;
            // Writes only when the first filter is the one selected, the list of filters being
            // counted from 1.
            if (RunFileDialog(request) && request.filterIndex == 1 && !request.chosen.empty()) {
                m_library.WriteLibraryFile(request.chosen.front());
                if (m_action == kNone) Finish(kExported);
            }
            return;
        case kIdcImport:
            if (RunFileDialog(request) && !request.chosen.empty()) {
                m_library.ReadLibraryFile(request.chosen.front());
                Finish(kImported);
            }
            return;
        case kIdcReset:
            m_library.LoadInstalled();
            Finish(kReset);
            return;
        case kIdcClear:
            m_library.RemoveAllChords();
            Finish(kCleared);
            return;
        default: CDialog::OnControlCommand(id);
    }
}

// ---- the preview

void CGuchCtrl::SetChord(const CGuitarChordChunk* chord) {
    // Only the pointer is kept. The chord must outlive its use here, and later changes to it
    // appear at the next repaint, which its owner has to request.
    m_chord = chord;
    update();
}

// Turns a pixel into a string and a row using the coordinates saved by the last paint. Before the
// first paint, or without a chord, it answers false and leaves both outputs untouched.
bool CGuchCtrl::HitTest(int x, int y, int& string, int& row) const {
    if (m_chord == nullptr || m_stringX.empty() || m_rowY.empty()) return false;
    const int strings = m_chord->GetChord().GetStringCount();
    const int rows = m_chord->GetChord().GetRowCount();
    string = static_cast<int>(m_stringX.size()) - 1;
    for (size_t i = 0; i + 1 < m_stringX.size(); ++i) {
        // The border between two strings lies halfway between them. With strings at 10, 20 and 30
        // the borders are 15 and 25, so x = 17 gives string 1 and x = 26 falls through to the
        // last, 2.
        if (x < (m_stringX[i] + m_stringX[i + 1]) / 2) {
            string = static_cast<int>(i);
            break;
        }
    }
    row = static_cast<int>(m_rowY.size()) - 1;
    for (size_t i = 0; i < m_rowY.size(); ++i) {
        // A row belongs to the first line below the point. With lines at 10, 20 and 30, y = 15
        // gives row 1, and anything from 30 down keeps the last row.
        if (m_rowY[i] > y) {
            row = static_cast<int>(i);
            break;
        }
    }
    // The saved coordinates date from the last paint and may not match the chord's present size,
    // so both answers are limited to its strings and rows. The inner max keeps the clamp's bounds
    // in order when a count is 0.
    string = std::clamp(string, 0, std::max(0, strings - 1));
    row = std::clamp(row, 0, std::max(0, rows - 1));
    return true;
}

// Both buttons are reported on being pressed, but only the left one on release, so a drag can be
// followed with the left button alone.
void CGuchCtrl::mousePressEvent(QMouseEvent* event) {
    if (!m_mouse) return;
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) m_mouse(kLeftDown, at.x(), at.y());
    else if (event->button() == Qt::RightButton) m_mouse(kRightDown, at.x(), at.y());
}

void CGuchCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!m_mouse) return;
    const QPoint at = event->position().toPoint();
    m_mouse(kMove, at.x(), at.y());
}

void CGuchCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_mouse || event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    m_mouse(kLeftUp, at.x(), at.y());
}

// Draws the chord, or a hint when there is none, and records where the strings and rows landed for
// HitTest. The size starts from the scale preference and is then reduced until the diagram fits,
// first in height and then, if a fret label is shown, in width.
void CGuchCtrl::paintEvent(QPaintEvent*) {
    m_labelRect = TRect();
    if (m_chord == nullptr) {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QString::fromLatin1(kNoEntryText));
        return;
    }
    CQtDC dc(*this, true);
    const TRect client{1, 1, width() - 1, height() - 1};
    dc.FillSolidRect({0, 0, width(), height()}, ColourRef(palette().color(QPalette::Base)));
    const IPropertiesOwner* owner = m_chord->GetPropertiesOwner();
    TLogFont font;
    MakeChordFont(font, PreferenceString(owner, kPrefChordFaceId, "Times New Roman"),
                  PreferenceBool(owner, kPrefChordBoldId, false), PreferenceBool(owner, kPrefChordItalicId, false),
                  PreferenceInt(owner, kPrefChordSizeId, 100), 0);
    CGuitarChunkData record = m_chord->GetChord();
    CGuitarChordChunkDrawer drawer(record, std::string(), font, PreferenceDword(owner, kPrefChordColourId, 0));
    // The preview draws at 70 percent of the score's scale: a preference of 100 gives 70, and 50
    // gives 35.
    int size = PreferenceInt(owner, kPrefChordScale, 100) * 70 / 100;
    m_stringX.clear();
    m_rowY.clear();
    // The fret lines with the row of open and muted marks above the nut, a fret space each: a
    // diagram taller than the preview is drawn smaller.
    drawer.MeasureWidth(&dc, size, 200);
    // Counts at least two rows, so that a very short diagram still reserves that much height.
    const int rows = std::max(2, record.GetRowCount());
    const int height = client.bottom - client.top - 4;
    // The spacing is read again after each new measurement. With 94 pixels free and a diagram 120
    // tall, size 70 becomes 70 * 94 / 120 = 54. Taking at most size - 1 forces progress when
    // rounding would leave the size unchanged, and the lower bound of 1 ends the loop.
    for (int tall = drawer.GetFretSpacing() * rows; tall > height && size > 1; tall = drawer.GetFretSpacing() * rows) {
        size = std::max(1, std::min(size - 1, size * height / tall));
        drawer.MeasureWidth(&dc, size, 200);
    }
    // The position byte also carries the primary flag, which must be masked off before comparing.
    // Positions 0 and 1 get no fret label.
    if ((record.position & ~CGuitarChunkData::kPrimary) > 1) {
        // The fret label stands right of the strings: a diagram too wide for it is drawn smaller.
        const int left = client.left + 9, room = client.right - 4 - left;
        // The same reduction by width: with 85 pixels of room and a diagram 110 wide, size 70
        // becomes 54.
        for (int width = drawer.MeasureWidth(&dc, size, 200); width > room && size > 1;
             width = drawer.MeasureWidth(&dc, size, 200)) {
            size = std::max(1, std::min(size - 1, size * room / width));
        }
    }
    // The fret lines half a fret space below the centre, so that the marks above them show too.
    drawer.MeasureWidth(&dc, size, 200);
    const int middle = (client.top + client.bottom) / 2 + drawer.GetFretSpacing() / 2;
    if ((record.position & ~CGuitarChunkData::kPrimary) > 1) {
        const int left = client.left + 9;
        // Both ways of drawing fill the two coordinate lists, which were emptied above so that
        // nothing from an earlier paint remains.
        drawer.DrawFromLeft(&dc, nullptr, left, middle, size, 200, &m_stringX, &m_rowY, 0x800000, 0x000080, 0);
    } else {
        drawer.DrawCentered(&dc, nullptr, (client.left + client.right) / 2, middle, size, 200, &m_stringX, &m_rowY,
                            0x800000, 0x000080, 0);
    }
    m_labelRect = drawer.GetFretLabelRect();
}

// ---- the dialog

CGuchMainDlg::CGuchMainDlg(int command) : CGuchLabelDialog("Guitar Chord", 306, 212), m_command(command) {
    std::string path;
    // The path stays empty when no user library is found, and Close then skips saving.
    if (GetUserLibraryPath(path) > 0) m_libraryPath = path;
}

// Creates the controls and connects them. The label controls use offset 0 and an empty callback,
// since they stand directly on the dialog and need no further placing.
void CGuchMainDlg::OnCreateControls() {
    AddLabelControls(0, {{7, 61, 60, 9}, {7, 71, 62, 14}, {7, 88, 60, 9}, {7, 98, 62, 14}, {7, 115, 70, 9}, {7, 125, 80, 14}},
                     [](QWidget*) {});
    AddStatic(-1, "Label Preview", {7, 144, 80, 9});
    QLineEdit* label = AddEdit(kIdcLabel, {7, 154, 110, 12});
    label->setReadOnly(true);
    AddCheckBox(kIdcLongTonality, "&Long Tonality Form", {7, 172, 110, 10});

    m_slider = new QSlider(Qt::Vertical);
    m_slider->setPageStep(10);
    // Movement is followed live through valueChanged, and the release is reported separately
    // because only then may the handle be corrected. Values set by ShowSlider are kept out by the
    // flag.
    QObject::connect(m_slider, &QSlider::valueChanged, [this](int position) {
        if (!m_updating) OnSliderMoved(position, false);
    });
    QObject::connect(m_slider, &QSlider::sliderReleased, [this]() { OnSliderMoved(m_slider->value(), true); });
    AddControl(kIdcSlider, m_slider, {128, 7, 12, 130});
    m_preview = new CGuchCtrl;
    AddControl(kIdcPreview, m_preview, {146, 7, 100, 96});

    AddButton(kIdcAdd, "&Add...", {252, 7, 48, 14});
    AddButton(kIdcChange, "C&hange...", {252, 25, 48, 14});
    AddButton(kIdcDelete, "&Delete", {252, 43, 48, 14});
    AddButton(kIdcReorder, "&Reorder", {252, 61, 48, 14});
    AddCheckBox(kIdcPrimary, "&Primary", {252, 80, 48, 10});
    AddButton(kIdcFile, "&File...", {252, 96, 48, 14});

    AddStatic(kIdcIndexCaption, "&Index (1..0)", {146, 106, 70, 9});
    QLineEdit* index = AddEdit(kIdcIndex, {146, 116, 36, 12});
    // Qt sends textEdited for typing but not for text set by code, so correcting the number from
    // within the handler does not call it again.
    QObject::connect(index, &QLineEdit::textEdited, [this](const QString&) { OnIndexEdited(); });
    AddControl(kIdcIndexSpin, StepSpin([this](int step) { OnIndexSpin(step); }), {182, 116, 8, 12});
    AddStatic(kIdcRank, "0/0", {196, 118, 40, 9});

    AddStatic(-1, "&Scale (in %)", {146, 134, 70, 9});
    QLineEdit* scale = AddEdit(kIdcScale, {146, 144, 36, 12});
    QObject::connect(scale, &QLineEdit::textEdited, [this](const QString&) { OnScaleEdited(); });
    // The scroll bar's upper arrow (a step back) raises the scale.
    AddControl(kIdcScaleSpin, StepSpin([this](int step) {
        int value = 0;
        // When the field holds no readable number, stepping starts from the stored scale.
        if (!GetDlgItemInt(kIdcScale, value)) value = PreferenceInt(Owner(), kPrefChordScale, 100);
        SetDlgItemInt(kIdcScale, std::clamp(value - step, kMinScale, kMaxScale));
        // Called by hand because setting the number from code sends no textEdited.
        OnScaleEdited();
    }), {182, 144, 8, 12});

    AddStatic(-1, "&Display", {146, 162, 60, 9});
    QComboBox* display = AddDropList(kIdcDisplay, {146, 172, 154, 80});
    for (const unsigned id : kDisplayIds) display->addItem(QvText(QvLoadString(id)));

    for (const int id : {kIdcRootSharp, kIdcRootFlat, kIdcBassSharp, kIdcBassFlat, kIdcLongTonality, kIdcPrimary}) {
        // The check boxes are looked up by id, so this must come after all of them are made. Their
        // clicked signal is not sent by setChecked, so ticking them from code does not come back
        // as a command.
        auto* box = dynamic_cast<QAbstractButton*>(GetDlgItem(id));
        QObject::connect(box, &QAbstractButton::clicked, [this, id]() { OnControlCommand(id); });
    }
    AddButton(IDOK, "OK", {196, 192, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {250, 192, 50, 14});

    const std::pair<int, const char*> tips[] = {
        {kIdcAdd, "Adds new chords (one or more) to the end of the library."},
        {kIdcChange, "Changes graphical symbol of current chord."},
        {kIdcDelete, "Deletes current chord from the library."},
        {kIdcReorder, "Reorders chords in the library."},
        {kIdcFile, "Advanced Library Management."},
        {kIdcIndex, "Index of current chord in the library."},
        {kIdcScale, "Scale of symbol. This affects all chord symbols in the score."},
    };
    for (const auto& [id, tip] : tips) {
        if (QWidget* control = GetDlgItem(id)) control->setToolTip(QString::fromLatin1(tip));
    }
}

// The stored preference decides, not the check box; OnLabelControl copies the box into the
// preference before anything reads it here.
bool CGuchMainDlg::LongNames() const { return PreferenceBool(Owner(), kPrefChordLongNames, false); }

// Chooses the starting entry, fills the controls, and last of all runs the command the dialog was
// opened with, since that may open the editor or end the dialog.
bool CGuchMainDlg::OnInitDialog() {
    m_libraryChanged = false;
    if (m_library.GetCount() == 0) m_library.LoadDefault();
    const CGuitarChunkData& record = m_chord.GetChord();
    // A chord with a root and a fingering is looked up exactly; one without a root starts at the
    // first entry, or at none in an empty library; a root without a fingering has no current
    // entry.
    if ((record.root & CGuitarChunkData::kLetterMask) != 0 && record.frame != 0) {
        m_current = m_library.FindExact(record);
    } else if ((record.root & CGuitarChunkData::kLetterMask) == 0) {
        m_current = m_library.GetCount() > 0 ? 0 : -1;
    } else {
        m_current = -1;
    }
    CGuitarChordChunk& last = LastGuitarChord();
    // The marker means that no chord has been remembered yet. The library's second entry, index 1,
    // is then used; with fewer than two entries nothing changes.
    if (FieldText(last.GetChord().augmentation, CGuitarChunkData::kAugmentationSize) == kUndefined) {
        CGuitarChunkData second;
        if (m_library.GetChord(1, second) >= 0) {
            last.SetChord(second);
            m_chord.SetChord(second);
        }
    }
    m_updating = true;
    // The mode doubles as list index, so a stored value past the end is limited to the last item:
    // with four items, mode 9 selects index 3.
    if (QComboBox* display = Combo(*this, kIdcDisplay))
        display->setCurrentIndex(std::clamp(int(m_chord.GetDisplayMode()), 0, int(kDisplayIds.size()) - 1));
    m_updating = false;
    const int scale = std::clamp(PreferenceInt(Owner(), kPrefChordScale, 100), kMinScale, kMaxScale);
    SetDlgItemInt(kIdcScale, scale);
    ShowAll();
    // The augmentations, with the chord's own when it is not among them.
    if (QComboBox* box = Combo(*this, kIdcAugmentation)) {
        m_updating = true;
        // Clearing an editable box also empties its text, so the chord's own augmentation is
        // selected again afterwards, being added first if the list lacks it.
        box->clear();
        for (const char* text : kAugmentations) box->addItem(QString::fromLatin1(text));
        const QString own = QvText(FieldText(m_chord.GetChord().augmentation, CGuitarChunkData::kAugmentationSize));
        int at = box->findText(own);
        if (at < 0) {
            box->addItem(own);
            at = box->count() - 1;
        }
        box->setCurrentIndex(at);
        m_updating = false;
    }
    // -1 stands for an opening without a command.
    if (m_command != -1) OnControlCommand(m_command);
    return true;
}

// Rebuilds the list in the short or long spelling that the preference asks for, keeping the text
// in the box even when it matches no item.
void CGuchMainDlg::FillTonalityList() {
    QComboBox* box = Combo(*this, kIdcTonality);
    if (box == nullptr) return;
    m_updating = true;
    const QString current = box->currentText();
    box->clear();
    int chosen = -1;
    for (const char* text : kTonalities) {
        const QString shown = QvText(CGuitarChordChunk::NormalizeSuffix(text, LongNames()));
        if (chosen < 0 && shown == current) chosen = box->count();
        box->addItem(shown);
    }
    box->setCurrentIndex(chosen);
    // Selecting an index replaces the text, and -1 empties it, so the kept text has to be put back
    // after the selection.
    box->setEditText(current);
    m_updating = false;
    SetDlgItemText(kIdcLabel, m_chord.FormatName());
}

// Builds the chord's name from the controls and passes on the answer of SetChordName;
// OnLabelControl goes no further when that is false. The same offset must be used as when the
// controls were made.
bool GuchLabel::Read(const CDialog& dialog, int offset, CGuitarChordChunk& chord) {
    const auto letter = [&dialog, offset](int comboId, int sharpId, int flatId, int first) {
        QComboBox* box = Combo(dialog, offset + comboId);
        // `first` makes up for the different lists. Root D is index 1 and gives 1 + 1 = 2; bass D
        // is index 2 because of the leading "none", and gives 2 + 0 = 2. With nothing selected
        // (-1) the value is 0 or less, which is stored as no letter.
        int value = box != nullptr ? box->currentIndex() + first : 0;
        if (value <= 0) return uint8_t(0);
        // The sharp wins if both boxes are ticked.
        if (dialog.IsDlgButtonChecked(offset + sharpId)) value |= CGuitarChunkData::kSharp;
        else if (dialog.IsDlgButtonChecked(offset + flatId)) value |= CGuitarChunkData::kFlat;
        return uint8_t(value);
    };
    const uint8_t root = letter(GD::kIdcRoot, GD::kIdcRootSharp, GD::kIdcRootFlat, 1);
    const uint8_t bass = letter(GD::kIdcBass, GD::kIdcBassSharp, GD::kIdcBassFlat, 0);
    // The texts are cut to 3, 5 and 9 characters, so a typed "major" is passed on as "maj".
    const std::string tonality = dialog.GetDlgItemText(offset + GD::kIdcTonality).substr(0, 3);
    const std::string extension = dialog.GetDlgItemText(offset + GD::kIdcExtension).substr(0, 5);
    const std::string augmentation = dialog.GetDlgItemText(offset + GD::kIdcAugmentation).substr(0, 9);
    return chord.SetChordName(root, bass, tonality.c_str(), extension.c_str(), augmentation.c_str());
}

// The reverse of Read: a root of 0 becomes index -1, which selects nothing, while a bass of 0
// selects "none". It does not set m_updating itself; ChordToLabel does so around the call.
void GuchLabel::Show(CDialog& dialog, int offset, const CGuitarChordChunk& chord, bool longNames) {
    const CGuitarChunkData& record = chord.GetChord();
    if (QComboBox* box = Combo(dialog, offset + GD::kIdcRoot))
        box->setCurrentIndex((record.root & CGuitarChunkData::kLetterMask) - 1);
    if (QComboBox* box = Combo(dialog, offset + GD::kIdcBass))
        box->setCurrentIndex(record.bass & CGuitarChunkData::kLetterMask);
    dialog.CheckDlgButton(offset + GD::kIdcRootSharp, (record.root & CGuitarChunkData::kSharp) != 0);
    dialog.CheckDlgButton(offset + GD::kIdcRootFlat, (record.root & CGuitarChunkData::kFlat) != 0);
    dialog.CheckDlgButton(offset + GD::kIdcBassSharp, (record.bass & CGuitarChunkData::kSharp) != 0);
    dialog.CheckDlgButton(offset + GD::kIdcBassFlat, (record.bass & CGuitarChunkData::kFlat) != 0);
    dialog.SetDlgItemText(offset + GD::kIdcTonality,
                          CGuitarChordChunk::NormalizeSuffix(
                              FieldText(record.tonality, CGuitarChunkData::kTonalitySize), longNames));
    dialog.SetDlgItemText(offset + GD::kIdcExtension, FieldText(record.extension, CGuitarChunkData::kExtensionSize));
    dialog.SetDlgItemText(offset + GD::kIdcAugmentation,
                          FieldText(record.augmentation, CGuitarChunkData::kAugmentationSize));
    // The box shows the setting it changes.
    dialog.CheckDlgButton(offset + GD::kIdcLongTonality, longNames);
    dialog.SetDlgItemText(offset + GD::kIdcLabel, chord.FormatName());
}

bool CGuchMainDlg::LabelToChord() { return GuchLabel::Read(*this, 0, m_chord); }

void CGuchMainDlg::ChordToLabel() {
    m_updating = true;
    GuchLabel::Show(*this, 0, m_chord, LongNames());
    m_updating = false;
}

// Fits the slider to the library. The range starts at -1 so that "no entry" has a position of its
// own: five entries give -1 to 4. An index past the end is pulled back to the last entry, or to -1
// when the library is empty.
void CGuchMainDlg::ShowSlider() {
    const int count = m_library.GetCount();
    m_current = std::min(m_current, count - 1);
    if (m_slider == nullptr) return;
    m_updating = true;
    m_slider->setRange(-1, count - 1);
    // A vertical Qt slider has its minimum at the bottom; inverted, the first entries stand at the
    // top.
    m_slider->setInvertedAppearance(true);
    m_slider->setValue(m_current);
    m_updating = false;
    EnableDlgItem(kIdcSlider, count > 0);
}

void CGuchMainDlg::ShowIndex() {
    const int count = m_library.GetCount();
    m_current = std::min(m_current, count - 1);
    EnableDlgItem(kIdcIndexSpin, count > 0);
    EnableDlgItem(kIdcIndex, count > 0);
    // Shown counting from 1, so having no current entry reads as 0.
    SetDlgItemInt(kIdcIndex, m_current + 1);
    std::string caption = GetDlgItemText(kIdcIndexCaption);
    // The caption is cut at its bracket and given the new count, so it can be rewritten any number
    // of times: "&Index (1..0)" becomes "&Index (1..12)" for twelve entries.
    caption = caption.substr(0, caption.find('('));
    SetDlgItemText(kIdcIndexCaption, caption + "(1.." + std::to_string(count) + ")");
}

void CGuchMainDlg::ShowPreview() {
    m_current = std::min(m_current, m_library.GetCount() - 1);
    // A symbol's own fingering shows though the library does not hold it; a label without an entry
    // has its fingering cleared and shows the hint.
    const bool fingered = m_chord.GetChord().frame != 0;
    if (m_preview != nullptr) m_preview->SetChord(m_current >= 0 || fingered ? &m_chord : nullptr);
}

// Shows which of the entries with the same label is current. The ordinal counts from 0, so 1 among
// 3 reads "2/3", and its starting value of -1 reads 0. The primary box is enabled only when there
// is more than one such entry to choose from.
void CGuchMainDlg::ShowRank() {
    int ordinal = -1;
    const int same = m_library.CountSameLabel(m_current, ordinal);
    SetDlgItemText(kIdcRank, std::to_string(ordinal + 1) + "/" + std::to_string(same));
    CGuitarChunkData entry;
    const bool primary = same >= 1 && m_library.GetChord(m_current, entry) >= 0 && entry.IsPrimary();
    CheckDlgButton(kIdcPrimary, primary);
    EnableDlgItem(kIdcPrimary, same > 1);
}

// Changing and deleting need a current entry; sorting needs at least two entries.
void CGuchMainDlg::ShowButtons() {
    const bool entry = m_current >= 0;
    EnableDlgItem(kIdcChange, entry);
    EnableDlgItem(kIdcDelete, entry);
    EnableDlgItem(kIdcReorder, m_library.GetCount() > 1);
}

// Removes the diagram but leaves root, bass and suffix texts, so the name survives. A frame of 0
// is what ShowPreview and AddChords take as having no fingering.
void CGuchMainDlg::ClearFingering() {
    CGuitarChunkData record = m_chord.GetChord();
    record.frame = 0;
    record.position = 0;
    record.strings.fill(0);
    m_chord.SetChord(record);
}

// Loads the current entry into the chord, or clears the fingering if there is none, and refreshes
// what depends on it. The slider and index field are left to the callers, one of which may be the
// control the user is moving.
void CGuchMainDlg::SelectCurrent() {
    CGuitarChunkData entry;
    if (m_library.GetChord(m_current, entry) >= 0) m_chord.SetChord(entry);
    else ClearFingering();
    ShowPreview();
    ShowRank();
    ChordToLabel();
    ShowButtons();
}

// Takes a change in the label controls into the chord and then into the choice of entry. The text
// boxes are not rewritten, only the label preview, so typing is not disturbed.
void CGuchMainDlg::OnLabelControl(int id) {
    if (m_updating) return;
    // A negative id is an edit of the box's text; a positive one a choice from its list.
    const bool edited = id < 0;
    id = edited ? -id : id;
    if (!edited && (id == kIdcTonality || id == kIdcExtension || id == kIdcAugmentation)) {
        if (QComboBox* box = Combo(*this, id)) box->setEditText(box->currentText());
    }
    if (id == kIdcDisplay) {
        if (QComboBox* box = Combo(*this, kIdcDisplay)) m_chord.SetDisplayMode(uint8_t(std::max(0, box->currentIndex())));
    }
    // Sharp and flat exclude each other: the box just ticked stays and its partner is cleared.
    // This has to happen before the label is read.
    const std::pair<int, int> partners[] = {{kIdcRootSharp, kIdcRootFlat}, {kIdcBassSharp, kIdcBassFlat}};
    for (const auto& [a, b] : partners) {
        if (id == a && IsDlgButtonChecked(a)) CheckDlgButton(b, false);
        if (id == b && IsDlgButtonChecked(b)) CheckDlgButton(a, false);
    }
    if (id == kIdcLongTonality) {
        // Stored before the list is refilled, because FillTonalityList takes the spelling from the
        // preference.
        if (IPropertiesOwner* owner = Owner()) owner->SetPrefBool(kPrefChordLongNames, IsDlgButtonChecked(kIdcLongTonality));
        FillTonalityList();
    }
    if (!LabelToChord()) return;
    // The search starts at index 0, so the earliest match becomes current and brings its fingering
    // along. Without a match the old fingering is cleared, as it would belong to a different name.
    m_current = m_library.FindChord(m_chord.GetChord(), 0);
    CGuitarChunkData entry;
    if (m_library.GetChord(m_current, entry) >= 0) m_chord.SetChord(entry);
    else ClearFingering();
    SetDlgItemText(kIdcLabel, m_chord.FormatName());
    ShowSlider();
    ShowIndex();
    ShowPreview();
    ShowRank();
    ShowButtons();
}

// Follows the typed number. With twelve entries, 0 becomes 1 and 99 becomes 12; the field is
// rewritten only when the number had to be corrected. Unreadable text, such as an empty field,
// changes nothing.
void CGuchMainDlg::OnIndexEdited() {
    const int count = m_library.GetCount();
    int value = 0;
    if (!GetDlgItemInt(kIdcIndex, value)) return;
    const int index = count == 0 ? -1 : std::clamp(value - 1, 0, count - 1);
    m_current = index;
    if (index != value - 1) SetDlgItemInt(kIdcIndex, index + 1);
    if (m_slider != nullptr) {
        // Without the flag, setting the slider would call OnSliderMoved and load the entry a
        // second time.
        m_updating = true;
        m_slider->setValue(index);
        m_updating = false;
    }
    SelectCurrent();
}

void CGuchMainDlg::OnIndexSpin(int step) {
    const int count = m_library.GetCount();
    if (count == 0) return;
    // Stops at either end instead of wrapping round. From no entry (-1) both arrows lead to the
    // first one.
    m_current = std::clamp(m_current + step, 0, count - 1);
    ShowIndex();
    ShowSlider();
    SelectCurrent();
}

void CGuchMainDlg::OnSliderMoved(int position, bool released) {
    // While being dragged, the handle may stand at -1, which shows no entry. On release it goes to
    // the first entry if there is one, and ShowSlider then moves the handle there.
    if (released && position == -1 && m_library.GetCount() > 0) position = 0;
    m_current = position;
    if (released) ShowSlider();
    ShowIndex();
    SelectCurrent();
}

// Stores the scale in the preference, which applies beyond this chord. The chord's own percentage
// is held between 1 and 100, so a preference above 100 leaves it at 100.
void CGuchMainDlg::OnScaleEdited() {
    int value = 0;
    if (!GetDlgItemInt(kIdcScale, value)) return;
    const int scale = std::clamp(value, kMinScale, kMaxScale);
    if (scale != value) SetDlgItemInt(kIdcScale, scale);
    if (IPropertiesOwner* owner = Owner()) owner->SetPrefInt(kPrefChordScale, scale);
    m_chord.SetScalePercent(std::clamp(scale, 1, 100));
    // A repaint is enough, because paintEvent reads the preference each time it draws a chord.
    if (m_preview != nullptr) m_preview->update();
}

// Removes the current entry and looks the chord up again under the same name, so another fingering
// for it, if found, takes its place. Otherwise the name remains with a cleared diagram.
void CGuchMainDlg::DeleteCurrent() {
    if (m_current < 0 || m_current >= m_library.GetCount()) return;
    m_library.RemoveChords(m_current, 1);
    m_libraryChanged = true;
    ClearFingering();
    m_current = m_library.FindChord(m_chord.GetChord(), 0);
    CGuitarChunkData entry;
    if (m_library.GetChord(m_current, entry) >= 0) m_chord.SetChord(entry);
    ShowSlider();
    ShowIndex();
    ShowPreview();
    ShowRank();
    ShowButtons();
}

void CGuchMainDlg::Reorder() {
    if (m_library.GetCount() == 0) return;
    m_library.SortChords();
    // Sorting moves entries, so the old index may now point to another chord; the current one is
    // found again by its full record. The chord itself has not changed, so neither label nor
    // preview needs refreshing.
    m_current = m_library.FindExact(m_chord.GetChord());
    m_libraryChanged = true;
    ShowReadyNotice(500);
    ShowSlider();
    ShowIndex();
    ShowRank();
}

// Runs after the click has already changed the box, so its state is the one wanted. Ticking it
// also sorts the library, while clearing it changes the entry in place.
void CGuchMainDlg::TogglePrimary() {
    if (m_current < 0 || m_current >= m_library.GetCount()) return;
    if (IsDlgButtonChecked(kIdcPrimary)) {
        m_library.SetPrimary(m_current);
        m_libraryChanged = true;
        CGuitarChunkData entry;
        // Read back from the library before sorting, so that Reorder searches for the record as it
        // is now stored.
        if (m_library.GetChord(m_current, entry) >= 0) m_chord.SetChord(entry);
        Reorder();
    } else {
        CGuitarChunkData entry;
        if (m_library.GetChord(m_current, entry) < 0) return;
        entry.SetPrimary(false);
        m_library.SetChordAt(m_current, entry);
        m_chord.SetChord(entry);
        m_libraryChanged = true;
    }
}

void CGuchMainDlg::ManageLibrary() {
    CGuchAdvancedDlg advanced(m_library);
    const int action = advanced.DoModal();
    // Exporting or closing the window leaves the library as it was, so the current entry and chord
    // are kept. After the other actions the old index means nothing, and selection restarts at the
    // first entry.
    if (action != CGuchAdvancedDlg::kImported && action != CGuchAdvancedDlg::kReset &&
        action != CGuchAdvancedDlg::kCleared)
        return;
    m_libraryChanged = true;
    CGuitarChunkData first;
    if (m_library.GetChord(0, first) >= 0) {
        m_chord.SetChord(first);
        m_current = 0;
    } else {
        m_current = -1;
        ClearFingering();
        m_chord.SetRootC();
    }
    ShowChord();
}

void CGuchMainDlg::TakeEditedChord(const CGuitarChordChunk& edited) {
    CopyChord(m_chord, edited);
    // The editors work on a copy set to 100 percent, so that value must not come back with the
    // chord; the preference, limited to 1 to 100, replaces it.
    m_chord.SetScalePercent(std::clamp(PreferenceInt(Owner(), kPrefChordScale, 100), 1, 100));
}

void CGuchMainDlg::ShowAll() {
    if (m_preview != nullptr) m_preview->update();
    // The list is filled first, since it keeps whatever text the box holds; ShowChord then writes
    // the chord's own tonality over it.
    FillTonalityList();
    ShowChord();
}

// The slider and index come before the rank and buttons because they pull an outdated m_current
// back into range, and the last two use it as it is.
void CGuchMainDlg::ShowChord() {
    ChordToLabel();
    ShowSlider();
    ShowIndex();
    ShowPreview();
    ShowRank();
    ShowButtons();
}

// Opens the editor on a copy of the chord, with the library itself handed over to be added to
// directly.
void CGuchMainDlg::AddChords() {
    CGuchEditSheet sheet(&m_library);
    CGuitarChordChunk& copy = sheet.GetChord();
    CopyChord(copy, m_chord);
    copy.SetOwner(Owner());
    copy.SetScalePercent(100);
    CGuitarChunkData record = copy.GetChord();
    if ((record.root & CGuitarChunkData::kLetterMask) == 0) {
        // The editor needs a chord to start from: a missing root becomes C (1) without a bass, and
        // a missing fingering becomes an empty diagram at position 1.
        record.root = 1;
        record.bass = 0;
    }
    if (record.frame == 0) {
        record.frame = 0x65;  // six strings, five rows
        record.position = 1;
        record.strings.fill(0);
    }
    copy.SetChord(record);
    sheet.DoModal();
    // The result of the sheet is not consulted, because chords are added while it is open; the
    // count tells whether there is anything to save.
    if (sheet.GetAddedCount() > 0) m_libraryChanged = true;
    const int found = m_library.FindExact(copy.GetChord());
    // The chord last shown in the sheet becomes current only if the library holds exactly that
    // record. Otherwise the previous chord and index remain.
    if (found >= 0) {
        TakeEditedChord(copy);
        m_current = found;
    }
    ShowAll();
}

void CGuchMainDlg::ChangeFingering() {
    // Remains IDCANCEL when there is no entry to edit, so a dialog opened just for this then ends
    // as cancelled.
    int result = IDCANCEL;
    if (m_current >= 0 && m_current < m_library.GetCount()) {
        CGuchEditSheet sheet;
        CGuitarChordChunk& copy = sheet.GetChord();
        CopyChord(copy, m_chord);
        copy.SetOwner(Owner());
        copy.SetScalePercent(100);
        result = sheet.DoModal();
        if (result == IDOK) {
            // The entry is replaced in place, so m_current stays valid without a new search.
            m_library.SetChordAt(m_current, copy.GetChord());
            TakeEditedChord(copy);
            m_libraryChanged = true;
            ShowAll();
        }
    }
    // Opened to change a fingering, the dialog ends as the editor did.
    if (m_command == kIdcChange) Close(result);
}

void CGuchMainDlg::OnControlCommand(int id) {
    switch (id) {
        case kIdcRoot:
        case kIdcBass:
        case kIdcTonality:
        case kIdcExtension:
        case kIdcAugmentation:
        case kIdcRootSharp:
        case kIdcRootFlat:
        case kIdcBassSharp:
        case kIdcBassFlat:
        case kIdcLongTonality:
        case kIdcDisplay: OnLabelControl(id); return;
        case kIdcDelete: DeleteCurrent(); return;
        case kIdcReorder: Reorder(); return;
        case kIdcPrimary: TogglePrimary(); return;
        case kIdcFile: ManageLibrary(); return;
        case kIdcAdd: AddChords(); return;
        case kIdcChange: ChangeFingering(); return;
        default: CDialog::OnControlCommand(id);
    }
}

// Common end of OK and Cancel. Either way a changed library is saved and the chord is remembered
// for the next opening; only the result differs.
void CGuchMainDlg::Close(int result) {
    if (m_libraryChanged && !m_libraryPath.empty()) {
        m_library.WriteLibraryFile(m_libraryPath);
        m_libraryChanged = false;
    }
    CopyChord(LastGuitarChord(), m_chord);
    EndDialog(result);
}

void CGuchMainDlg::OnOK() { Close(IDOK); }
void CGuchMainDlg::OnCancel() { Close(IDCANCEL); }

// The pointers are dropped as the window goes, and the methods that use them test for null first.
void CGuchMainDlg::OnDestroy() {
    m_preview = nullptr;
    m_slider = nullptr;
}
