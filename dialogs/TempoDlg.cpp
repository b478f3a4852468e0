/*
 * Lets the user set a beat unit with a tempo, or the measure count of a multiple-measure rest, and
 * writes the result back to the score. In the tempo dialog the spin box, the slider and the
 * base-note list all end in OnTempoEdited, which keeps m_tempo, the slider and the preview in
 * step. The dialogs touch no score object themselves: their public members are filled before the
 * run and read after OK by the Apply functions at the end, which return false without opening a
 * step when the values are already there.
 */
#include "dialogs/TempoDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <string>

#include "edit/UndoTransaction.h"
#include "score/containers/System.h"
#include "score/ops/StepNames.h"
#include "score/symbols/marks/TempoMarkChunk.h"

namespace tempodlg {

// data packs the dots above the low byte: 0x104 is one dot over beat unit 4, and & 0xFF and >> 8
// take it apart again. A larger unit number means a shorter note.
struct TBaseNote {
    const char* text;
    int data;
};
constexpr TBaseNote kEntries[] = {{"eighth", 0x005}, {"quarter", 0x004}, {"dotted quarter", 0x104}, {"half", 0x003}};
constexpr int kQuarterEntry = 1;

// The preview of the metronome mark: the beat note and " = tempo".
class CTempoCtrl : public QWidget {
public:
    int beatUnit = 4;
    int dots = 0;
    int tempo = 120;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = rect().adjusted(1, 1, -1, -1);
        painter.fillRect(area, QApplication::palette().color(QPalette::Base));
        painter.setPen(QApplication::palette().color(QPalette::WindowText));
        QFont font = painter.font();
        font.setPixelSize(std::max(12, area.height() / 2));
        painter.setFont(font);
        const QString text = QString::fromUtf8(CTempoDlg::NoteGlyph(beatUnit, dots)) + QStringLiteral(" = %1").arg(tempo);
        painter.drawText(area.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
};

}  // namespace tempodlg

using namespace tempodlg;

CTempoDlg::CTempoDlg() : CDialog("Tempo", 180, 112) {}

// An index outside the table, such as the -1 of a combo box without a selection, gives the
// quarter. The 4 here and in EntryOf is the length of kEntries and has to grow with it.
int CTempoDlg::EntryData(int entry) { return entry >= 0 && entry < 4 ? kEntries[entry].data : kEntries[kQuarterEntry].data; }

int CTempoDlg::EntryOf(int beatUnit, int dots) {
    for (int e = 0; e < 4; ++e)
        if (kEntries[e].data == dots * 256 + beatUnit) return e;
    return kQuarterEntry;
}

// Scales by the ratio of the two beat lengths, adding half the divisor to round to nearest.
// Quarter = 120 becomes half = 60 or dotted quarter = 80. The clamp can lose the speed: quarter =
// 120 to eighth gives 240, cut to 200, and going back then gives 100.
int CTempoDlg::ConvertTempo(int tempo, int oldUnit, int oldDots, int newUnit, int newDots) {
    const int64_t from = CTempoMarkChunk::GetBeatDuration(oldUnit, oldDots);
    const int64_t to = CTempoMarkChunk::GetBeatDuration(newUnit, newDots);
    if (to <= 0) return std::clamp(tempo, kMinTempo, kMaxTempo);
    // Rounded as a multiply-then-divide with rounding.
    const int64_t converted = (int64_t(tempo) * from + to / 2) / to;
    return static_cast<int>(std::clamp<int64_t>(converted, kMinTempo, kMaxTempo));
}

// Returns UTF-8 bytes. Dots matter in the default branch alone, as kEntries has no dotted half or
// eighth.
const char* CTempoDlg::NoteGlyph(int beatUnit, int dots) {
    switch (beatUnit) {
        case 3: return "\xF0\x9D\x85\x9E";  // half note
        case 5: return "\xE2\x99\xAA";      // eighth note
        default: return dots > 0 ? "\xE2\x99\xA9." : "\xE2\x99\xA9";  // quarter note
    }
}

void CTempoDlg::OnCreateControls() {
    m_preview = new CTempoCtrl;
    AddControl(kPreview, m_preview, {7, 7, 166, 24});
    AddStatic(-1, "&Base note", {7, 37, 50, 10});
    QComboBox* combo = AddDropList(kBaseNote, {60, 35, 80, 12});
    // Items must stay in table order, since the handlers look up currentIndex() in kEntries.
    for (const TBaseNote& entry : kEntries) combo->addItem(QString::fromLatin1(entry.text), entry.data);
    AddStatic(-1, "&Tempo value", {7, 53, 50, 10});
    QSpinBox* spin = AddSpinEdit(kTempo, {60, 51, 40, 12}, kMinTempo, kMaxTempo);
    QObject::connect(spin, &QSpinBox::valueChanged, [this](int value) { OnTempoEdited(value); });
    auto* slider = new QSlider(Qt::Horizontal);
    // One slider step is 10 beats per minute, so 3 to 20 covers kMinTempo to kMaxTempo.
    slider->setRange(3, 20);
    slider->setTickPosition(QSlider::TicksBelow);
    AddControl(kSlider, slider, {7, 67, 166, 14});
    QObject::connect(slider, &QSlider::valueChanged, [this](int position) {
        if (auto* edit = dynamic_cast<QSpinBox*>(GetDlgItem(kTempo)); edit != nullptr && edit->value() != position * 10)
            edit->setValue(position * 10);
    });
    AddCheckBox(kVisibility, "&Metronome Mark Visibility", {7, 84, 110, 10});
    AddButton(IDOK, "OK", {68, 94, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {123, 94, 50, 14});
}

bool CTempoDlg::OnInitDialog() {
    // Edits arriving before this flag is set are ignored by OnTempoEdited, so filling the controls
    // for the first time can't overwrite m_tempo.
    m_valid = GetDlgItem(kVisibility) != nullptr && GetDlgItem(kTempo) != nullptr && GetDlgItem(kBaseNote) != nullptr;
    if (!m_valid) return true;
    GetDlgItem(kVisibility)->setVisible(m_showVisibility);
    const int entry = EntryOf(m_beatUnit, m_dots);
    if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kBaseNote))) combo->setCurrentIndex(entry);
    // Takes the unit and dots back from the chosen entry, so a unit outside the list really
    // becomes a quarter. The tempo number is kept, not converted.
    m_beatUnit = EntryData(entry) & 0xFF;
    m_dots = EntryData(entry) >> 8;
    m_tempo = std::clamp(m_tempo, kMinTempo, kMaxTempo);
    SetDlgItemInt(kTempo, m_tempo);
    // Called directly because the spin box signals only a changed number; otherwise the preview
    // could keep its old values.
    OnTempoEdited(m_tempo);
    return true;
}

void CTempoDlg::OnDestroy() { m_preview = nullptr; }

void CTempoDlg::OnTempoEdited(int value) {
    if (!m_valid) return;
    m_tempo = std::clamp(value, kMinTempo, kMaxTempo);
    if (auto* slider = dynamic_cast<QSlider*>(GetDlgItem(kSlider)); slider != nullptr && slider->value() != (m_tempo + 5) / 10) {
        // Without the blocker the slider would write its rounded value back: typing 124 moves it
        // to 12, and its handler would then set the spin box to 120.
        const QSignalBlocker block(slider);
        slider->setValue((m_tempo + 5) / 10);
    }
    RefreshPreview();
}

void CTempoDlg::OnControlCommand(int id) {
    if (id == kBaseNote && m_valid) {
        auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kBaseNote));
        const int data = EntryData(combo != nullptr ? combo->currentIndex() : kQuarterEntry);
        const int unit = data & 0xFF, dots = data >> 8;
        // Must come before m_beatUnit and m_dots are overwritten, as it needs the old beat to
        // convert from.
        const int tempo = ConvertTempo(m_tempo, m_beatUnit, m_dots, unit, dots);
        m_beatUnit = unit;
        m_dots = dots;
        SetDlgItemInt(kTempo, tempo);
        OnTempoEdited(tempo);
        return;
    }
    CDialog::OnControlCommand(id);
}

void CTempoDlg::RefreshPreview() {
    auto* preview = dynamic_cast<CTempoCtrl*>(m_preview);
    if (preview == nullptr) return;
    preview->beatUnit = m_beatUnit;
    preview->dots = m_dots;
    preview->tempo = m_tempo;
    preview->update();
}

void CTempoDlg::OnOK() {
    if (!m_valid) return;
    auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(kBaseNote));
    const int data = EntryData(combo != nullptr ? combo->currentIndex() : kQuarterEntry);
    m_beatUnit = data & 0xFF;
    m_dots = data >> 8;
    int tempo = m_tempo;
    // Reads the field once more; when it holds no number, the last tempo from OnTempoEdited
    // stands.
    if (GetDlgItemInt(kTempo, tempo)) m_tempo = std::clamp(tempo, kMinTempo, kMaxTempo);
    EndDialog(IDOK);
}

// ---- multiple-measure rest

// Any count a column holds is shown and kept as it is.
static_assert(CPalCustomRestDlg::kMaxCount == CSystem::kMaxMultiRestCount);

CPalCustomRestDlg::CPalCustomRestDlg() : CDialog("Multiple-measure Rest", 150, 52) {}

void CPalCustomRestDlg::OnCreateControls() {
    AddStatic(-1, "Measure &Count:", {7, 9, 60, 10});
    AddSpinEdit(kCount, {70, 7, 40, 12}, kMinCount, kMaxCount);
    AddButton(IDOK, "OK", {38, 31, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {93, 31, 50, 14});
}

bool CPalCustomRestDlg::OnInitDialog() {
    // A count outside the range is shown as the nearest limit, so 0 opens as 1; m_count itself
    // changes only on OK.
    SetDlgItemInt(kCount, std::clamp(m_count, kMinCount, kMaxCount));
    return true;
}

void CPalCustomRestDlg::OnOK() {
    int count = 0;
    // A count outside the range is refused: the dialog stays open.
    if (!GetDlgItemInt(kCount, count) || count < kMinCount || count > kMaxCount) return;
    m_count = count;
    EndDialog(IDOK);
}

// ---- applying

bool ApplyTempoMarkProperties(CUndoTransaction* transaction, CTempoMarkChunk& mark, const CTempoDlg& dialog) {
    const int unit = dialog.m_beatUnit, dots = dialog.m_dots;
    const int tempo = std::clamp(dialog.m_tempo, CTempoDlg::kMinTempo, CTempoDlg::kMaxTempo);
    if (mark.GetBeatUnit() == unit && mark.GetDots() == dots && mark.GetBeatsPerMinute() == tempo) return false;
    return mark.SetTempoUndoable(transaction, unit, dots, tempo);
}

bool ApplyMultiRestProperties(CUndoTransaction* transaction, CSystem& column, int count) {
    if (count < CPalCustomRestDlg::kMinCount || count > CSystem::kMaxMultiRestCount) return false;
    // Checked before Begin, so an unchanged count opens no undo step. Without a transaction the
    // count is set directly and can't be undone through one.
    if (column.GetMultiRestCount() == count) return false;
    if (transaction == nullptr) return column.SetMultiRest(nullptr, count);
    transaction->Begin(kStepProperties);
    column.SetMultiRest(transaction, count);
    return transaction->Commit();
}
