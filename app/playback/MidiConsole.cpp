/*
 * Shows a document's MIDI model in one floating console: transport, position, tempo and volume
 * above, a scrolling grid of instrument strips below. User actions go from the Qt signals through
 * the playback_console functions or the document into the model, and the widgets are then set
 * again from what the model holds. Changes made elsewhere arrive through a notify sink and a 100
 * ms timer. Because the widgets are both input and display, m_refreshing and signal blockers keep
 * a refresh from being taken for a user's change. Rebuild replaces the whole strip grid, so it
 * must not run inside a strip's own signal; closing from a control is deferred for the same
 * reason.
 */
#include "app/playback/MidiConsole.h"

// The document's header comes before Qt's widgets, whose "slots" keyword the score uses as a name.
#include "app/Quavertine4Doc.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QChar>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSize>
#include <QSlider>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/midiviews/MidiViewCommands.h"
#include "app/playback/DragAnywhere.h"
#include "app/playback/PopUpCombo.h"
#include "app/playback/RepeatSlider.h"
#include "app/playback/TransportButton.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/InstrumentSettingsDlg.h"
#include "dialogs/QVColorDlg.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiPortManager.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"
#include "score/tables/InstrumentNames.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace pc = playback_console;

namespace {

constexpr int kRefreshTimer = 1;
// Ten ticks a second move the position slider and the transport buttons; the strips do not follow
// the timer but the notifications.
constexpr int kRefreshMillis = 100;
constexpr int kGmNames = 0;
constexpr int kGmDrumNames = 6;

// Returned by reference, so that the constructor, the destructor and OnCloseButton can set it.
// Null means that no console is registered, which is also so while a closed one still waits for
// its deferred deletion.
CMidiConsole*& Instance() {
    static CMidiConsole* console = nullptr;
    return console;
}

// Without focus the slider takes no keys, so a click on it does not draw the keyboard away from
// the control that had it.
QSlider* MakeSlider(int minimum, int maximum, QWidget* parent = nullptr) {
    auto* slider = new CRepeatSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setFocusPolicy(Qt::NoFocus);
    return slider;
}

// The value travels as item data, since the index runs the other way: index 0 is 24, index 24 is 0
// and index 48 is -24. Handlers must read itemData, not the index.
void FillTranspositions(QComboBox* combo) {
    for (int value = 24; value >= -24; --value) combo->addItem(QString::number(value), value);
}

// A value that is not in the list leaves the selection as it was. Setting the index from code does
// not emit activated, which Qt keeps for the user's choices, so the handlers connected to that
// signal do not run.
void SelectData(QComboBox* combo, int value) {
    const int index = combo->findData(value);
    if (index >= 0) combo->setCurrentIndex(index);
}

// The port as a letter, "A" the MIDI Mapper.
QString PortLetter(int port) { return QString(QChar('A' + std::clamp(port, 0, 25))); }

// The fallback serves only when there is no application object; otherwise the application's answer
// is taken as it is.
int SettingOr(int32_t id, int fallback) {
    return g_pApp != nullptr ? g_pApp->GetInternalInt(id) : fallback;
}

// Runs an action on a left click released over the watched widget.
class CClickFilter : public QObject {
public:
    CClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Acts on the release, not the press, and swallows it, so the watched widget does not see
        // that event. The filter is a child of the widget it watches and goes with it.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_action();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

// Passes the moves and size changes of the watched window on.
class CMoveSizeFilter : public QObject {
public:
    CMoveSizeFilter(QObject* parent, std::function<void()> moved, std::function<void()> resized)
        : QObject(parent), m_moved(std::move(moved)), m_resized(std::move(resized)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Both events are still passed on, so the window handles them as usual. Qt sends them with
        // the new geometry already set, so the actions can read the window's position and size.
        if (event->type() == QEvent::Move) m_moved();
        if (event->type() == QEvent::Resize) m_resized();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_moved;
    std::function<void()> m_resized;
};

// The pixels at the top and bottom edges of the console that change its height.
constexpr int kSizingEdge = 4;

}  // namespace

// Builds one grid row for each strip, below the header in row 0. With a score the name is an
// editable list of part names, without one a plain line edit; exactly one of partName and nameEdit
// is set, and later code tests which. The strips are a snapshot of the model's instruments, so
// when tracks or instruments come or go the whole widget has to be made again.
CTrPlDlg::CTrPlDlg(CMidi& midi, QWidget* parent) : QWidget(parent), m_midi(midi) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    const bool score = m_midi.GetScore() != nullptr;
    const char* headers[] = {"Track", "Voice", score ? "Part Name" : "Track Name", "Chan", "Port", score ? "Lock" : "",
                             "Instrument", "Mute", "Solo", "Volume", "", "Pan", "", "Transp."};
    for (int c = 0; c < int(std::size(headers)); ++c) grid->addWidget(new QLabel(headers[c], this), 0, c);
    const std::vector<pc::TStrip> strips = pc::BuildStrips(m_midi);
    m_rows.reserve(strips.size());
    for (size_t i = 0; i < strips.size(); ++i) {
        TRow row;
        row.strip = strips[i];
        const int r = int(i) + 1;
        row.number = new QLabel(this);
        row.number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.voice = new QLabel(this);
        row.voice->setAlignment(Qt::AlignCenter);
        row.voice->setMinimumWidth(22);
        row.voice->setAutoFillBackground(true);
        row.voice->setCursor(Qt::PointingHandCursor);
        QWidget* name = nullptr;
        if (score) {
            row.partName = new CPopUpCombo(this);
            row.partName->setEditable(true);
            // Qt must not add typed names to the list itself; Refresh fills it from the model's
            // part names.
            row.partName->setInsertPolicy(QComboBox::NoInsert);
            row.partName->setMinimumWidth(120);
            name = row.partName;
        } else {
            row.nameEdit = new QLineEdit(this);
            row.nameEdit->setMinimumWidth(110);
            name = row.nameEdit;
        }
        row.channel = new CPopUpCombo(this);
        // Channels are shown from 1 to 16 but stored from 0 to 15: the entry "10" carries 9.
        for (int channel = 0; channel < 16; ++channel) row.channel->addItem(QString::asprintf("%2d", channel + 1), channel);
        row.port = new CPopUpCombo(this);
        FillPortList(row.port);
        row.lock = new QCheckBox(this);
        // The box exists without a score too, only hidden, so that Refresh can set it without a
        // test.
        row.lock->setVisible(score);
        row.program = new CPopUpCombo(this);
        row.program->setMinimumWidth(150);
        row.mute = new QCheckBox(this);
        row.solo = new QCheckBox(this);
        row.volume = MakeSlider(0, 127, this);
        row.volumeText = new QLabel(this);
        row.volumeText->setMinimumWidth(24);
        row.pan = MakeSlider(0, 127, this);
        row.panText = new QLabel(this);
        row.panText->setMinimumWidth(24);
        row.transposition = new CPopUpCombo(this);
        FillTranspositions(row.transposition);
        FillPrograms(row);
        // The order must match the headers above: 14 cells under 14 captions, with empty captions
        // over the two figures beside the sliders.
        QWidget* cells[] = {row.number, row.voice, name,        row.channel, row.port,    row.lock,         row.program,
                            row.mute,   row.solo,  row.volume, row.volumeText, row.pan, row.panText, row.transposition};
        for (int c = 0; c < int(std::size(cells)); ++c) {
            grid->addWidget(cells[c], r, c);
            // Typing a name takes the space bar; elsewhere it plays.
            if (cells[c] != name) cells[c]->installEventFilter(this);
        }
        // The handlers keep the row's index, not a reference to the local row, which is copied
        // into m_rows at the end of this pass and then gone. The index stays right because
        // push_back puts the row at just this place.
        const size_t at = m_rows.size();
        row.voice->installEventFilter(new CClickFilter(row.voice, [this, at]() { ChooseColour(at); }));
        // editingFinished also comes when the focus leaves the field, so it can arrive with the
        // name unchanged; RenameStrip compares the names and then opens no undo step.
        if (row.nameEdit != nullptr) {
            connect(row.nameEdit, &QLineEdit::editingFinished, this, [this, at]() {
                if (!m_refreshing) RenameStrip(at, m_rows[at].nameEdit->text().toStdString());
            });
        }
        if (row.partName != nullptr) {
            // A choice from the list or a name typed and confirmed.
            connect(row.partName, &QComboBox::activated, this, [this, at](int) {
                if (!m_refreshing) RenameStrip(at, m_rows[at].partName->currentText().toStdString());
            });
            connect(row.partName->lineEdit(), &QLineEdit::editingFinished, this, [this, at]() {
                if (!m_refreshing) RenameStrip(at, m_rows[at].partName->currentText().toStdString());
            });
        }
        // Only the channel changes here; the device is read from the instrument, not from the port
        // list. The port handler below does the reverse, and MoveStrip handles both.
        connect(row.channel, &QComboBox::activated, this, [this, at](int index) {
            if (m_refreshing) return;
            const TRow& r = m_rows[at];
            MoveStrip(at, r.strip.instrument->GetDevice(), r.channel->itemData(index).toInt());
        });
        connect(row.port, &QComboBox::activated, this, [this, at](int index) {
            if (m_refreshing) return;
            const TRow& r = m_rows[at];
            MoveStrip(at, r.port->itemData(index).toInt(), r.strip.instrument->GetChannel());
        });
        connect(row.lock, &QCheckBox::clicked, this, [this, at](bool checked) {
            if (m_refreshing) return;
            // Changing one instrument's lock can end the lock of the whole model, so the state is
            // compared before and after. When it has ended, the console's Lock button is cleared
            // and the lock boxes of all strips are read again.
            const bool wasLocked = m_midi.GetAssignmentLock();
            pc::SetInstrumentLock(m_midi, *m_rows[at].strip.instrument, checked);
            if (wasLocked && !m_midi.GetAssignmentLock()) {
                if (m_clearConsoleLock) m_clearConsoleLock();
                RefreshStrips(nullptr, pc::kColumnLock, pc::kColumnLock);
            }
        });
        // Mute and solo are read again together and on all strips, so that whatever the change
        // does to other instruments shows as well.
        connect(row.mute, &QCheckBox::clicked, this, [this, at](bool checked) {
            if (m_refreshing) return;
            pc::SetMute(m_midi, *m_rows[at].strip.instrument, checked);
            RefreshStrips(nullptr, pc::kColumnMute, pc::kColumnSolo);
        });
        connect(row.solo, &QCheckBox::clicked, this, [this, at](bool checked) {
            if (m_refreshing) return;
            pc::SetSolo(m_midi, *m_rows[at].strip.instrument, checked);
            RefreshStrips(nullptr, pc::kColumnMute, pc::kColumnSolo);
        });
        // Makes the handler for the volume or the pan slider. Qt emits actionTriggered when
        // sliderPosition() has already moved but value() has not, so the position has to be read
        // here; value() would give the state before the action.
        const auto sliderAction = [this, at](bool volume) {
            return [this, at, volume](int action) {
                if (m_refreshing) return;
                const TRow& r = m_rows[at];
                QSlider* slider = volume ? r.volume : r.pan;
                // Qt's actions become scroll codes: single steps are lines, page steps pages, the
                // two ends left and right. Whatever remains, a drag above all, counts as thumb
                // tracking.
                const int code = action == QAbstractSlider::SliderSingleStepSub   ? pc::kLineLeft
                                 : action == QAbstractSlider::SliderSingleStepAdd ? pc::kLineRight
                                 : action == QAbstractSlider::SliderPageStepSub   ? pc::kPageLeft
                                 : action == QAbstractSlider::SliderPageStepAdd   ? pc::kPageRight
                                 : action == QAbstractSlider::SliderToMinimum     ? pc::kLeft
                                 : action == QAbstractSlider::SliderToMaximum     ? pc::kRight
                                                                                   : pc::kThumbTrack;
                CMidiInstrument& instrument = *r.strip.instrument;
                const int value = volume ? pc::ScrollVolume(m_midi, instrument, code, slider->sliderPosition())
                                         : pc::ScrollPan(m_midi, instrument, code, slider->sliderPosition());
                // The slider shows the value at once, also where it is not stored yet.
                (volume ? r.volumeText : r.panText)->setNum(volume ? value : value - 64);
                // While the thumb is dragged no strip is refreshed: the instrument may not hold
                // the new value yet, and its old one would overwrite the figure just shown. After
                // the other actions all strips with the same output follow.
                if (code != pc::kThumbTrack) RefreshStrips(&instrument, volume ? pc::kColumnVolume : pc::kColumnPan,
                                                           volume ? pc::kColumnVolumeText : pc::kColumnPanText);
            };
        };
        connect(row.volume, &QSlider::actionTriggered, this, sliderAction(true));
        connect(row.pan, &QSlider::actionTriggered, this, sliderAction(false));
        // The drag's end stores the value where the thumb was let go.
        const auto released = [this, at](bool volume) {
            // The slider no longer counts as pressed when this signal comes, so the refresh below
            // may set the slider itself and not only the figure beside it.
            return [this, at, volume]() {
                const TRow& r = m_rows[at];
                CMidiInstrument& instrument = *r.strip.instrument;
                QSlider* slider = volume ? r.volume : r.pan;
                volume ? pc::ScrollVolume(m_midi, instrument, pc::kThumbPosition, slider->sliderPosition())
                       : pc::ScrollPan(m_midi, instrument, pc::kThumbPosition, slider->sliderPosition());
                RefreshStrips(&instrument, volume ? pc::kColumnVolume : pc::kColumnPan,
                              volume ? pc::kColumnVolumeText : pc::kColumnPanText);
            };
        };
        connect(row.volume, &QSlider::sliderReleased, this, released(true));
        connect(row.pan, &QSlider::sliderReleased, this, released(false));
        // The item data is the program number. Strips that share the output are refreshed with
        // this one, from the channel column through the program column.
        connect(row.program, &QComboBox::activated, this, [this, at](int index) {
            if (m_refreshing) return;
            const TRow& r = m_rows[at];
            pc::SetProgram(m_midi, *r.strip.instrument, r.strip.track, r.program->itemData(index).toInt());
            RefreshStrips(r.strip.instrument, pc::kColumnChannel, pc::kColumnProgram);
        });
        connect(row.transposition, &QComboBox::activated, this, [this, at](int index) {
            if (m_refreshing) return;
            const TRow& r = m_rows[at];
            pc::SetTransposition(m_midi, *r.strip.instrument, r.transposition->itemData(index).toInt());
            RefreshStrips(r.strip.instrument, pc::kColumnTransposition, pc::kColumnTransposition);
        });
        m_rows.push_back(row);
    }
    // The empty row after the last strip takes up spare height, so the strips stay together at the
    // top. Columns 9 and 11 hold the volume and pan sliders, which share the spare width.
    grid->setRowStretch(int(strips.size()) + 1, 1);
    grid->setColumnStretch(9, 1);
    grid->setColumnStretch(11, 1);
    RefreshStrips(nullptr, 0, pc::kColumnCount - 1);
}

// Null stands for all strips; otherwise those whose instrument has the same output as the given
// one are read again, since a change to one shows on the others. Both column bounds are inclusive,
// and the last is cut to 15.
void CTrPlDlg::RefreshStrips(const CMidiInstrument* instrument, int first, int last) {
    for (TRow& row : m_rows) {
        if (instrument == nullptr || row.strip.instrument->SameOutput(instrument)) Refresh(row, first, std::min(last, 15));
    }
}

// Not a silent test: a refusal shows the message box. It needs a score, an instrument bound to a
// staff and a colour mode whose low two bits are 2; a setting of 6 passes (6 & 3 = 2), a setting
// of 3 does not. Without an application the mode counts as 0 and the answer is no.
bool CTrPlDlg::CanChooseColour(size_t row) const {
    const CMidiInstrument* instrument = row < m_rows.size() ? m_rows[row].strip.instrument : nullptr;
    const uint32_t mode = g_pApp != nullptr ? g_pApp->GetInternalDword(kSettingColourMode) & 3 : 0;
    if (m_midi.GetScore() != nullptr && instrument != nullptr && instrument->GetStaffBinding() != nullptr && mode == 2) return true;
    QvMessageBox(kIdsColourNeedsPartMode, "Changing of voice color is available only when current color mode is Part/Color.",
                 qvmb::kOk | qvmb::kIconError);
    return false;
}

void CTrPlDlg::ChooseColour(size_t row) {
    if (!CanChooseColour(row)) return;
    const uint32_t current = m_rows[row].strip.instrument->GetColor();
    CQVColorDlg dialog(current, this);
    if (dialog.DoModal() && dialog.GetColor() != current) SetColour(row, dialog.GetColor());
}

// Takes the staff's instrument template from a local copy of the score's table, colours it there,
// and hands the changed table to an undoable operation, so that the change can be undone as one
// step. Returns false before any transaction is begun when the staff, score, undo manager or
// template is absent or the colour is the same. All strips are read again, as others may use the
// same template.
bool CTrPlDlg::SetColour(size_t row, uint32_t colour) {
    const CMidiInstrument* instrument = row < m_rows.size() ? m_rows[row].strip.instrument : nullptr;
    const CStaff* staff = instrument != nullptr ? instrument->GetStaffBinding() : nullptr;
    CScore* score = m_midi.GetScore();
    CUndoTransaction* transaction = m_midi.GetUndoManager();
    if (staff == nullptr || score == nullptr || transaction == nullptr) return false;
    CInstrumentTemplateTable table = score->GetInstrumentTemplates();
    TInstrumentTemplate* definition = table.GetTemplate(staff->GetInstrumentIndex());
    if (definition == nullptr || definition->colour == colour) return false;
    definition->colour = colour;
    transaction->Begin(kStepChangeScoreVoices);
    transaction->Add(std::make_unique<COpScoreVoicesChange>(score, table));
    transaction->Commit();
    if (m_updateAllViews) m_updateAllViews();
    RefreshStrips(nullptr, pc::kColumnColour, pc::kColumnColour);
    return true;
}

// Watches the cells other than the name. A plain space bar plays or pauses instead of ticking a
// box or opening a list, and is swallowed even when no action is set; with a modifier key it
// passes through.
bool CTrPlDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            if (m_playPause) m_playPause();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Fills the list with 128 entries whose data is the program number. A program without a name shows
// its number counted from 1, so program 0 appears as "1". Drum or instrument names are chosen by
// IsPercussion at the time of the call, so the list must be filled again when that changes. The
// earlier m_refreshing is put back, not simply cleared, so a caller that had set it keeps it.
void CTrPlDlg::FillPrograms(TRow& row) {
    const bool refreshing = m_refreshing;
    m_refreshing = true;
    row.program->clear();
    const bool percussion = row.strip.instrument->IsPercussion();
    for (unsigned p = 0; p < 128; ++p) {
        const std::string name = percussion ? GetInstrumentOrDrumName(p, kGmDrumNames) : GetInstrumentName(p, kGmNames);
        row.program->addItem(QString::fromStdString(name.empty() ? std::to_string(p + 1) : name), int(p));
    }
    SelectData(row.program, row.strip.instrument->GetCurrentProgram());
    m_refreshing = refreshing;
}

// Lists the ports open now. A port that an instrument uses but that is not open is added later by
// Refresh, when it finds no entry for it. Without an open output, port 0 is offered, so the list
// is not left empty.
void CTrPlDlg::FillPortList(QComboBox* combo) const {
    // The open outputs by letter, "A" the MIDI Mapper; the instrument's own port is offered too.
    if (const CMidiPortManager* manager = GetMidiPortManager()) {
        const uint32_t open = manager->GetOpenOutputs();
        for (const CMidiOutDevice& device : manager->GetOutputDevices()) {
            if (device.IsInMask(open)) combo->addItem(PortLetter(device.GetIndex()), device.GetIndex());
        }
    }
    if (combo->count() == 0) combo->addItem(PortLetter(0), 0);
}

// Moves the strip's instrument to a device and channel; both the port and the channel list end
// here. Returns false for a row out of range, for an unchanged place and for a refused move.
bool CTrPlDlg::MoveStrip(size_t row, int device, int channel) {
    if (row >= m_rows.size()) return false;
    CMidiInstrument& instrument = *m_rows[row].strip.instrument;
    if (instrument.GetDevice() == device && instrument.GetChannel() == channel) return false;
    // Read before the move, because the move can change it; the comparison below decides whether
    // the program names have to be filled again.
    const bool wasPercussion = instrument.IsPercussion();
    const CMidiPortManager* manager = GetMidiPortManager();
    // Without a port manager the move is checked against a list holding one default device, so
    // MoveInstrument still gets a list that is not empty.
    const std::vector<CMidiOutDevice> fallback{CMidiOutDevice()};
    if (!pc::MoveInstrument(m_midi, instrument, manager != nullptr ? manager->GetOutputDevices() : fallback, device,
                            channel)) {
        // The user's choice already stands in the list though the move was refused, so the lists
        // are set back to what the instrument really has.
        Refresh(m_rows[row], pc::kColumnChannel, pc::kColumnPort);
        return false;
    }
    if (m_updateAllViews) m_updateAllViews();
    const CMidiTrack* track = m_rows[row].strip.track;
    // Strips of the same track that now share the output are refreshed with this one. The program
    // list is filled before Refresh, which then selects the program in the new list.
    for (TRow& other : m_rows) {
        if (other.strip.track == track && other.strip.instrument->SameOutput(&instrument)) {
            if (wasPercussion != instrument.IsPercussion()) FillPrograms(other);
            Refresh(other, pc::kColumnName, pc::kColumnTransposition);
        }
    }
    // A solo instrument that moves can change which others sound, so mute and solo are read again
    // on all strips.
    if (instrument.IsSolo()) RefreshStrips(nullptr, pc::kColumnMute, pc::kColumnSolo);
    return true;
}

// With a score the part name is changed through the score; without one the track is renamed in an
// undo step of its own, and only if the name differs. Returns whether something changed, and only
// then are the other views updated.
bool CTrPlDlg::RenameStrip(size_t row, const std::string& name) {
    if (row >= m_rows.size()) return false;
    CMidiTrack* track = m_rows[row].strip.track;
    bool changed = false;
    if (m_midi.GetScore() != nullptr) {
        changed = pc::ChangePartName(m_midi, *track, name);
    } else if (CUndoTransaction* transaction = m_midi.GetUndoManager(); transaction != nullptr && name != track->GetName()) {
        transaction->Begin(kStepChangeStaffName);
        track->SetName(*transaction, name);
        transaction->Commit();
        changed = true;
    }
    // Done also when nothing changed, so a name that was not accepted gives way to the model's.
    // With a score the columns through the program are read again, not the name alone.
    RefreshStrips(nullptr, pc::kColumnName, m_midi.GetScore() != nullptr ? pc::kColumnProgram : pc::kColumnName);
    if (changed && m_updateAllViews) m_updateAllViews();
    return changed;
}

// Counts the changes of track from the first row down to this one. Rows of the tracks A, A, B, C
// give the bands 0, 0, 1, 2, which are painted light, light, dark, light.
int CTrPlDlg::BandOf(size_t row) const {
    int band = 0;
    for (size_t i = 1; i <= row && i < m_rows.size(); ++i) {
        if (m_rows[i].strip.track != m_rows[i - 1].strip.track) ++band;
    }
    return band;
}

void CTrPlDlg::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_rows.empty()) return;
    // The strips of one track share a band; the bands alternate, the lighter one first.
    const QColor face = palette().color(QPalette::Window);
    const QColor shades[] = {face.lighter(106), face.darker(108)};
    const auto* grid = static_cast<const QGridLayout*>(layout());
    const int spacing = grid != nullptr ? grid->verticalSpacing() : 0;
    QPainter painter(this);
    size_t first = 0;
    // Runs one step past the last row on purpose: there is no next row to show a change of track
    // there, so this extra step closes and paints the last band.
    for (size_t i = 1; i <= m_rows.size(); ++i) {
        if (i < m_rows.size() && m_rows[i].strip.track == m_rows[first].strip.track) continue;
        const int top = m_rows[first].mute->geometry().top();
        int rowTop = top;
        int rowBottom = m_rows[i - 1].mute->geometry().bottom();
        // The check box can be lower than the channel list beside it, so the band reaches from the
        // higher top to the lower bottom of the two.
        for (const QWidget* cell : {static_cast<const QWidget*>(m_rows[first].channel), static_cast<const QWidget*>(m_rows[i - 1].channel)}) {
            rowTop = std::min(rowTop, cell->geometry().top());
            rowBottom = std::max(rowBottom, cell->geometry().bottom());
        }
        // Each band takes half of the gap on either side, so neighbours meet without a seam. With
        // a spacing of 2, a row from y 10 to 29 is painted from 9 to 30, and the next row, which
        // begins at 32, from 31.
        painter.fillRect(QRect(0, rowTop - (spacing + 1) / 2, width(), rowBottom - rowTop + 1 + spacing), shades[BandOf(first) % 2]);
        first = i;
    }
}

void CTrPlDlg::EnableTranspositions(bool enable) {
    for (TRow& row : m_rows) row.transposition->setEnabled(enable);
}

// Sets the cells of the columns first to last, both included, from the model. m_refreshing is up
// meanwhile, so the handlers ignore signals caused here. It is cleared at the end whatever it was
// before, so a caller cannot rely on it staying set across this call.
void CTrPlDlg::Refresh(TRow& row, int first, int last) {
    m_refreshing = true;
    const CMidiInstrument& instrument = *row.strip.instrument;
    const auto in = [&](int column) { return column >= first && column <= last; };
    if (in(pc::kColumnNumber)) row.number->setText(QString::fromStdString(pc::StripNumber(m_midi, *row.strip.track)));
    if (in(pc::kColumnColour)) {
        const uint32_t colour = instrument.GetColor();
        // The colour is packed with red in the lowest byte: 0xFF8040 gives red 64, green 128 and
        // blue 255.
        const QColor background(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF));
        // Chooses a readable text colour, with green counted twice. Pure red gives 255, below 385,
        // and takes white text; pure green gives 510 and takes black. For greys the change lies
        // between 96 (384, white) and 97 (388, black).
        const bool dark = 2 * background.green() + background.red() + background.blue() < 385;
        row.voice->setStyleSheet(QStringLiteral("background:%1;color:%2;border:1px solid gray")
                                     .arg(background.name(), dark ? QStringLiteral("white") : QStringLiteral("black")));
        row.voice->setText(QString::asprintf("%2d", instrument.GetVoiceOrChannel() + 1));
    }
    if (in(pc::kColumnName)) {
        const QString name = QString::fromStdString(row.strip.track->GetName());
        if (row.nameEdit != nullptr) row.nameEdit->setText(name);
        if (row.partName != nullptr) {
            // The list is made again: staff names change.
            row.partName->clear();
            for (const std::string& each : pc::PartNames(m_midi)) row.partName->addItem(QString::fromStdString(each));
            // A name missing from the list gives index -1, which empties the field; the name is
            // then put in as free text, so the strip still shows it.
            const int index = row.partName->findText(name);
            row.partName->setCurrentIndex(index);
            if (index < 0) row.partName->setEditText(name);
        }
    }
    if (in(pc::kColumnChannel)) SelectData(row.channel, instrument.GetChannel());
    if (in(pc::kColumnPort)) {
        // An instrument can be set to a port that is not open. It gets an entry of its own here,
        // as SelectData would otherwise leave another port selected.
        if (row.port->findData(instrument.GetDevice()) < 0) row.port->addItem(PortLetter(instrument.GetDevice()), instrument.GetDevice());
        SelectData(row.port, instrument.GetDevice());
    }
    if (in(pc::kColumnLock)) row.lock->setChecked(instrument.IsFixedAssignment());
    if (in(pc::kColumnProgram)) SelectData(row.program, instrument.GetCurrentProgram());
    if (in(pc::kColumnMute)) row.mute->setChecked(instrument.IsMuted());
    if (in(pc::kColumnSolo)) row.solo->setChecked(instrument.IsSolo());
    // A slider held by the user is left alone, or a refresh would pull the thumb from under the
    // mouse. The figures are set in any case; pan is shown around its middle, so 0 reads -64, 64
    // reads 0 and 127 reads 63.
    if (in(pc::kColumnVolume) && !row.volume->isSliderDown()) row.volume->setValue(instrument.GetVolume());
    if (in(pc::kColumnVolumeText)) row.volumeText->setNum(instrument.GetVolume());
    if (in(pc::kColumnPan) && !row.pan->isSliderDown()) row.pan->setValue(instrument.GetPan());
    if (in(pc::kColumnPanText)) row.panText->setNum(instrument.GetPan() - 64);
    if (in(pc::kColumnTransposition)) SelectData(row.transposition, instrument.GetTransposition());
    m_refreshing = false;
}

CMidiConsole* CMidiConsole::Get() { return Instance(); }

// The document alone is not enough: when it has since got another MIDI model, the console still
// shows the former one. Toggle then loads the document again instead of closing.
bool CMidiConsole::IsShowing(const CQuavertine4Doc& document) {
    return Instance() != nullptr && Instance()->m_document == &document && document.GetMidi() != nullptr &&
           Instance()->m_midi == document.GetMidi();
}

// Without a MIDI model nothing happens. An open console closes if it shows this document and
// otherwise changes over to it; with none open, one is made.
void CMidiConsole::Toggle(CQuavertine4Doc& document) {
    if (document.GetMidi() == nullptr) return;
    if (CMidiConsole* console = Instance()) {
        if (IsShowing(document)) {
            console->OnCloseButton();
        } else {
            console->SetDocument(&document);
            console->ShowWindow(true);
        }
        return;
    }
    auto* console = new CMidiConsole(&document);
    // When the window cannot be made, the destructor also takes the console out of Instance.
    // Otherwise the object lives on until CloseNow or OnCloseButton deletes it.
    if (!console->Create(true)) delete console;
}

void CMidiConsole::DocumentClosing(const CQuavertine4Doc& document) {
    if (Instance() != nullptr && Instance()->m_document == &document) CloseNow();
}

// Deletes the console at once and offers no conversion, which suits a document that is about to
// go. It must not be called from one of the console's own controls, whose handler would still be
// running; OnCloseButton is for those.
void CMidiConsole::CloseNow() {
    CMidiConsole* console = Instance();
    if (console == nullptr) return;
    console->DestroyWindow();
    delete console;
}

CMidiConsole::CMidiConsole(CQuavertine4Doc* document) : CDialog("PLAYBACK CONSOLE", 556, 266) {
    Instance() = this;
    m_document = document;
    m_midi = document != nullptr ? document->GetMidi() : nullptr;
    if (m_midi != nullptr) m_midi->UpdateInstrumentAssignments();
    // The sink reads m_midi when news comes, so it follows SetDocument without being set again,
    // and news of other models is dropped. It holds a bare pointer to the console and must be
    // cleared before the console is deleted.
    pc::SetNotifySink([this](const CMidi* midi, int code) {
        if (midi != nullptr && midi == m_midi) HandleNotification(code);
    });
}

CMidiConsole::~CMidiConsole() {
    // After OnCloseButton this console is no longer the registered one, and a new console may have
    // been opened before the deferred deletion. Its registration and its sink must then stay as
    // they are.
    if (Instance() == this) {
        pc::SetNotifySink(nullptr);
        Instance() = nullptr;
    }
}

void CMidiConsole::OnCreateControls() {
    using ESymbol = CTransportButton::ESymbol;
    for (const auto& [id, symbol, text, x] : {std::tuple{kRewind, ESymbol::kRewind, "Rewind", 8}, std::tuple{kPlay, ESymbol::kPlay, "Play", 50},
                                              std::tuple{kStop, ESymbol::kStop, "Stop", 92}, std::tuple{kRecord, ESymbol::kRecord, "Record", 134}}) {
        auto* button = new CTransportButton(symbol);
        button->setText(QString::fromLatin1(text));
        button->setToolTip(button->text());
        // The capture id = id makes a copy under the same name, because C++17 does not let a
        // lambda capture a structured binding directly.
        QObject::connect(button, &QAbstractButton::clicked, button, [this, id = id]() { OnControlCommand(id); });
        AddControl(id, button, {x, 6, 40, 16});
    }
    AddStatic(1127, "Measure/Beat:", {182, 9, 50, 10});
    AddStatic(kPositionText, "0 : 0", {234, 9, 30, 10});
    // The range is a provisional one; Rebuild sets it from the model's play range.
    m_position = MakeSlider(0, 1);
    AddControl(kPosition, m_position, {268, 7, 144, 12});
    AddStatic(1117, "General Volume:", {8, 30, 56, 10});
    m_volume = MakeSlider(0, 100);
    AddControl(kVolume, m_volume, {64, 28, 80, 12});
    AddStatic(kVolumeText, "100%", {146, 30, 24, 10});
    AddStatic(1119, "of MIDI port:", {172, 30, 44, 10});
    m_ports = new CPopUpCombo;
    AddControl(kPortList, m_ports, {218, 28, 70, 13});
    AddStatic(1121, "General transposition by:", {8, 48, 86, 10});
    m_transposition = new CPopUpCombo;
    AddControl(kTranspositionList, m_transposition, {96, 46, 34, 13});
    AddStatic(1122, "halftones", {134, 48, 40, 10});
    AddStatic(1124, "Tempo:", {182, 48, 26, 10});
    m_tempo = MakeSlider(20, 300);
    AddControl(kTempo, m_tempo, {210, 46, 100, 12});
    AddStatic(kTempoText, "00", {312, 48, 20, 10});
    AddButton(kDefaultTempo, "Default Tempo", {334, 45, 78, 14});
    AddButton(kDefault, "Default", {300, 26, 54, 14}, true);
    AddButton(kClose, "Close", {358, 26, 54, 14});
    m_stripArea = new QScrollArea;
    m_stripArea->setWidgetResizable(true);
    m_stripArea->setFrameShape(QFrame::StyledPanel);
    AddControl(kStrips, m_stripArea, {6, 66, 544, 178});
    AddButton(kSetInstrument, "Set Instrument ...", {6, 248, 78, 14});
    AddButton(kLock, "Lock", {88, 248, 40, 14});
    m_lock = static_cast<QAbstractButton*>(GetDlgItem(kLock));
    m_lock->setCheckable(true);
}

bool CMidiConsole::OnInitDialog() {
    if (QDialog* window = GetWindow()) {
        // No caption and no system menu: the window is dragged by any free spot; its top and bottom
        // edges still change its height.
        window->setWindowFlags(window->windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
        // Reads the place that SavePlace stored, or 100, 100 without an application.
        window->move(SettingOr(kSettingLeft, 100), SettingOr(kSettingTop, 100));
        CDragAnywhere::Install(window, kSizingEdge);
        window->installEventFilter(new CMoveSizeFilter(
            window,
            [this]() {
                if (m_initialised) SavePlace();
            },
            [this]() { LayOutStrips(); }));
    }
    // Must come after the controls have their first places, since the row is centred on where the
    // four buttons are now.
    LayOutTransport();
    FillTranspositions(m_transposition);
    if (const CMidiPortManager* manager = GetMidiPortManager()) {
        const uint32_t open = manager->GetOpenOutputs();
        int count = 0;
        for (const CMidiOutDevice& device : manager->GetOutputDevices()) count += device.IsInMask(open) ? 1 : 0;
        // The entry for all devices carries -1 and appears only with more than one open output.
        // With devices 0 and 2 open the list reads "All devices", "A", "C"; with one open, its
        // letter alone.
        if (count > 1) m_ports->addItem(QStringLiteral("All devices"), -1);
        for (const CMidiOutDevice& device : manager->GetOutputDevices()) {
            if (device.IsInMask(open)) m_ports->addItem(PortLetter(device.GetIndex()), device.GetIndex());
        }
    }
    if (m_ports->count() == 0) m_ports->addItem(PortLetter(0), 0);
    QObject::connect(m_position, &QSlider::sliderMoved, m_position, [this](int tick) {
        // From the first move to the release, RefreshPosition leaves the slider alone, so the
        // timer does not drag it back. The text shows where the thumb points, while playback goes
        // on from its old place until the release.
        m_dragging = true;
        if (m_midi != nullptr) SetDlgItemText(kPositionText, pc::FormatMeasureBeat(*m_midi, tick));
    });
    QObject::connect(m_position, &QSlider::sliderReleased, m_position, [this]() {
        m_dragging = false;
        MovePlayback(m_position->value());
    });
    // A click beside the thumb or a key moves the playback at once; a drag moves it when let go.
    QObject::connect(m_position, &QSlider::actionTriggered, m_position, [this](int action) {
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction || m_midi == nullptr) return;
        // The signal comes before value() is updated, so the new place has to be taken from
        // sliderPosition().
        const int tick = m_position->sliderPosition();
        MovePlayback(tick);
        SetDlgItemText(kPositionText, pc::FormatMeasureBeat(*m_midi, tick));
    });
    QObject::connect(m_volume, &QSlider::valueChanged, m_volume, [this](int percent) {
        // Rebuild sets m_refreshing while it loads the sliders, so a value set there is not
        // written back into the model as the user's. ShowVolume afterwards shows the percentage
        // the model really holds.
        if (m_refreshing || m_midi == nullptr) return;
        const CMidiPortManager* manager = GetMidiPortManager();
        pc::SetPortVolumePercent(*m_midi, SelectedPort(), manager != nullptr ? manager->GetOpenOutputs() : 1, percent);
        ShowVolume();
    });
    QObject::connect(m_tempo, &QSlider::valueChanged, m_tempo, [this](int bpm) {
        if (m_refreshing || m_midi == nullptr) return;
        // The figure shows what SetTempo returns, not the slider's own value.
        SetDlgItemInt(kTempoText, pc::SetTempo(*m_midi, bpm));
    });
    QObject::connect(m_ports, &QComboBox::activated, m_ports, [this](int) { ShowVolume(); });
    // The Lock keeps the device and channel of every instrument of the model.
    QObject::connect(m_lock, &QAbstractButton::clicked, m_lock, [this](bool checked) {
        if (m_refreshing || m_midi == nullptr) return;
        m_midi->SetAssignmentLock(checked);
        if (m_strips != nullptr) m_strips->OnLockChanged();
    });
    QObject::connect(m_transposition, &QComboBox::activated, m_transposition, [this](int index) {
        if (m_midi != nullptr) pc::SetGeneralTransposition(*m_midi, m_transposition->itemData(index).toInt());
    });
    Rebuild();
    SetTimer(kRefreshTimer, kRefreshMillis);
    return true;
}

// Null is allowed and leaves the strip area empty. The strips keep working on the model they were
// made with, so Rebuild must follow a change of model; before the window exists there are none,
// and OnInitDialog does the first Rebuild.
void CMidiConsole::SetDocument(CQuavertine4Doc* document) {
    m_document = document;
    m_midi = document != nullptr ? document->GetMidi() : nullptr;
    // The strips show the channels the instruments will play on.
    if (m_midi != nullptr) m_midi->UpdateInstrumentAssignments();
    if (IsWindow()) Rebuild();
}

void CMidiConsole::LayOutTransport() {
    // Side by side at their natural sizes, the row centred where the four buttons were.
    QRect row;
    int width = 0;
    for (const int id : {kRewind, kPlay, kStop, kRecord}) {
        auto* button = static_cast<CTransportButton*>(GetDlgItem(id));
        row = row.united(button->geometry());
        width += button->GetNaturalSize().width();
    }
    // QRect::center() rounds down for an even width, and the 1 makes up for it. A row from x 12 to
    // 211 has its centre at 111; with natural widths of 160 in total the buttons begin at 112 - 80
    // = 32 and end at 191, leaving 20 free on both sides.
    int x = row.center().x() + 1 - width / 2;
    for (const int id : {kRewind, kPlay, kStop, kRecord}) {
        auto* button = static_cast<CTransportButton*>(GetDlgItem(id));
        button->setGeometry(QRect(QPoint(x, row.top()), button->GetNaturalSize()));
        button->show();
        x += button->width();
    }
}

// Loads everything from the current model and makes the strips anew. m_initialised is down until
// the end, so window moves meanwhile are not stored as the user's; m_refreshing is up while the
// upper controls are set, because changing a range or value can emit valueChanged.
void CMidiConsole::Rebuild() {
    m_initialised = false;
    m_refreshing = true;
    RefreshTransport();
    const bool score = m_midi != nullptr && m_midi->GetScore() != nullptr;
    if (m_midi != nullptr) {
        SelectData(m_transposition, m_midi->GetTransposition());
        // The lower limits keep the range valid for an empty model: a play range of 0 to 0 becomes
        // 0 to 1.
        m_position->setRange(std::max(0, m_midi->GetPlayRangeStartTick()), std::max(1, m_midi->GetPlayRangeEndTick()));
        // An arrow step is a quarter note and a page step eight of them: at 480 ticks per quarter,
        // 480 and 3840 ticks.
        m_position->setSingleStep(m_midi->GetTicksPerQuarter());
        m_position->setPageStep(8 * m_midi->GetTicksPerQuarter());
    }
    // The Lock is a score's only.
    m_lock->setVisible(score);
    m_lock->setChecked(m_midi != nullptr && m_midi->GetAssignmentLock());
    // A score's tempo comes from its marks: the slider is hidden and Default Tempo offered.
    m_tempo->setVisible(!score);
    if (QWidget* button = GetDlgItem(kDefaultTempo)) {
        button->setVisible(score);
        // The figure and the button take the hidden slider's place, beside "Tempo:".
        button->setGeometry(MapDialogRect(score ? TDialogRect{236, 45, 78, 14} : TDialogRect{334, 45, 78, 14}));
    }
    if (QWidget* figure = GetDlgItem(kTempoText)) {
        figure->setGeometry(MapDialogRect(score ? TDialogRect{210, 48, 24, 10} : TDialogRect{312, 48, 20, 10}));
    }
    ReloadTempo();
    ShowVolume();
    RefreshPosition();
    m_refreshing = false;
    // takeWidget hands the old strips over to the caller, so they have to be deleted here. This
    // destroys the controls of the strips at once, which is why HandleNotification queues its
    // Rebuild instead of calling it.
    QWidget* old = m_stripArea->takeWidget();
    delete old;
    m_strips = nullptr;
    if (m_midi != nullptr) {
        m_strips = new CTrPlDlg(*m_midi, nullptr);
        m_strips->SetUpdateAllViews([this]() {
            if (m_document != nullptr) m_document->UpdateAllViews(nullptr, 0, nullptr);
        });
        m_strips->SetClearConsoleLock([this]() { m_lock->setChecked(false); });
        m_strips->SetPlayPause([this]() {
            if (m_document != nullptr) {
                m_document->OnPlayPause();
                RefreshTransport();
            }
        });
        m_stripArea->setWidget(m_strips);
    }
    FitToStrips();
    m_initialised = true;
    if (QDialog* window = GetWindow()) {
        const std::string title = m_document != nullptr ? m_document->GetTitle() : std::string();
        window->setWindowTitle(QString::fromStdString("PLAYBACK CONSOLE" + (title.empty() ? "" : " - " + title)));
    }
}

// Gives the strip area the height its strips want, between 30 dialog units and half the available
// screen. On a screen of 1000 pixels, strips that want 700 get 500 and scroll.
void CMidiConsole::FitToStrips() {
    QDialog* window = GetWindow();
    if (window == nullptr || m_stripArea == nullptr) return;
    const QRect area = m_stripArea->geometry();
    int height = 2 * m_stripArea->frameWidth();
    if (m_strips != nullptr) {
        const QSize wanted = m_strips->sizeHint();
        height += wanted.height();
        // Strips wider than the area bring up the horizontal scroll bar; without room for it the
        // bar would cover the end of the last strip.
        if (wanted.width() > area.width() - 2 * m_stripArea->frameWidth()) height += m_stripArea->horizontalScrollBar()->sizeHint().height();
    }
    // Many strips scroll within half the screen; the window never covers more than it needs.
    const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    const int most = screen != nullptr ? screen->availableGeometry().height() / 2 : 600;
    // The upper limit is raised to at least the lower one, because std::clamp is undefined when
    // the two are reversed.
    height = std::clamp(height, MapDialogRect({0, 0, 0, 30}).height(), std::max(most, MapDialogRect({0, 0, 0, 30}).height()));
    m_stripArea->setGeometry(area.x(), area.y(), area.width(), height);
    const int least = MapDialogRect({0, 0, 0, 30}).height();
    // The width is fixed; the height may grow, or shrink to the upper part and a few strips.
    window->setFixedWidth(window->width());
    window->setMinimumHeight(area.y() + least + BelowStrips());
    window->resize(window->width(), area.y() + height + BelowStrips());
    // Called directly as well, because a resize to the same size sends no resize event and the
    // area and the buttons would then keep their old places.
    LayOutStrips();
}

// The button row with a margin of 4 dialog units above and below. FitToStrips adds this height and
// LayOutStrips takes it off again, so both must use the same figure or the area would change size
// between them.
int CMidiConsole::BelowStrips() const {
    const QWidget* button = GetDlgItem(kSetInstrument);
    return 2 * MapDialogRect({0, 0, 4, 4}).height() + (button != nullptr ? button->height() : 0);
}

// Runs on each resize of the window and after FitToStrips. With a window height of 500, the area
// at y 130 and 40 below it, the area becomes 330 high and the buttons stand one margin under y
// 460. The height is kept at 1 or more.
void CMidiConsole::LayOutStrips() {
    QDialog* window = GetWindow();
    if (window == nullptr || m_stripArea == nullptr) return;
    // The strip area follows the window's bottom; the buttons below it follow the area.
    const QRect area = m_stripArea->geometry();
    const int height = std::max(1, window->height() - area.y() - BelowStrips());
    m_stripArea->setGeometry(area.x(), area.y(), area.width(), height);
    for (const int id : {kSetInstrument, kLock}) {
        if (QWidget* button = GetDlgItem(id)) button->move(button->x(), area.y() + height + MapDialogRect({0, 0, 4, 4}).height());
    }
}

// Receives the news of the model shown, and refreshes just the columns a code concerns; codes for
// added or removed tracks, parts and instruments need new strips. News that comes without a window
// or a model is ignored.
void CMidiConsole::HandleNotification(int code) {
    if (!IsWindow() || m_midi == nullptr) return;
    switch (code) {
    case pc::kCodeRefreshAll:
        m_lock->setChecked(m_midi->GetAssignmentLock());
        if (m_strips != nullptr) m_strips->RefreshStrips(nullptr, 0, 15);
        break;
    case pc::kCodeTrackRemoved:
    case pc::kCodeTrackInserted:
    case pc::kCodePartRemoved:
    case pc::kCodePartInserted:
    case pc::kCodeNewInstrument:
        // Not under the control whose change made the news: its strip is rebuilt.
        if (!m_rebuildPosted) {
            // One change can bring several such codes; the flag joins them into a single Rebuild,
            // and is lowered before that runs so that later news can post the next one.
            m_rebuildPosted = true;
            // Bound to the strip area, so Qt drops the queued call when that widget is destroyed
            // first. The model is tested again inside, as it may have been taken away in the
            // meantime.
            QMetaObject::invokeMethod(
                m_stripArea,
                [this]() {
                    m_rebuildPosted = false;
                    if (m_midi != nullptr) Rebuild();
                },
                Qt::QueuedConnection);
        }
        break;
    case pc::kCodeTransport:
        RefreshTransport();
        RefreshPosition();
        ReloadTempo();
        if (m_strips != nullptr) {
            m_strips->RefreshStrips(nullptr, pc::kColumnVolume, pc::kColumnTransposition);
            m_strips->RefreshStrips(nullptr, pc::kColumnChannel, pc::kColumnProgram);
        }
        break;
    case pc::kCodeTempo: ReloadTempo(); break;
    case pc::kCodeVolume:
        if (m_strips != nullptr) m_strips->RefreshStrips(nullptr, pc::kColumnVolume, pc::kColumnVolumeText);
        break;
    case pc::kCodePan:
        if (m_strips != nullptr) m_strips->RefreshStrips(nullptr, pc::kColumnPan, pc::kColumnPanText);
        break;
    case pc::kCodeTransposition:
        if (m_strips != nullptr) m_strips->RefreshStrips(nullptr, pc::kColumnTransposition, pc::kColumnTransposition);
        break;
    case pc::kCodeProgram:
        if (m_strips != nullptr) m_strips->RefreshStrips(nullptr, pc::kColumnChannel, pc::kColumnProgram);
        break;
    default: break;
    }
}

// Sets the button states from the model. Playing gives Stop 1 and Play 2, paused gives 1 and 1,
// and at rest both are 0; playing wins when both conditions hold.
void CMidiConsole::RefreshTransport() {
    const bool playing = m_midi != nullptr && m_midi->IsPlaying();
    const bool recording = m_midi != nullptr && m_midi->IsRecording();
    const bool paused = m_midi != nullptr && m_midi->IsSessionIdle();
    // Stop rises while there is something to stop; Play shows paused and playing.
    if (auto* stop = static_cast<CTransportButton*>(GetDlgItem(kStop))) stop->SetState(playing || paused ? 1 : 0);
    if (auto* play = static_cast<CTransportButton*>(GetDlgItem(kPlay))) {
        play->SetState(playing ? 2 : paused ? 1 : 0);
        play->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    }
    if (auto* record = static_cast<CTransportButton*>(GetDlgItem(kRecord))) record->SetState(recording ? 1 : 0);
    // The strips' transpositions are locked only while playing and recording go on together; plain
    // playback leaves them open.
    if (m_strips != nullptr) m_strips->EnableTranspositions(!(playing && recording));
}

void CMidiConsole::RefreshPosition() {
    // isSliderDown covers the time between the press and the first move, when m_dragging is not
    // yet set.
    if (m_midi == nullptr || m_dragging || m_position->isSliderDown()) return;
    const int32_t tick = pc::GetPosition(*m_midi);
    const QSignalBlocker block(m_position);
    m_position->setValue(tick);
    SetDlgItemText(kPositionText, pc::FormatMeasureBeat(*m_midi, tick));
}

void CMidiConsole::MovePlayback(int32_t tick) {
    if (m_midi == nullptr) return;
    // Before the first Play there is no playback object yet to keep the position for it.
    GetMidiPlayback(true);
    pc::SetPosition(*m_midi, tick);
}

void CMidiConsole::ReloadTempo() {
    if (m_midi == nullptr) return;
    const int tempo = pc::GetTempo(*m_midi);
    // The slider stops at 20 and 300, but a tempo may lie outside. At 320 the slider stands at 300
    // and the figure says 320; without the blocker the slider's 300 would be written back into the
    // model.
    const QSignalBlocker block(m_tempo);
    m_tempo->setValue(tempo);
    SetDlgItemInt(kTempoText, tempo);
}

// The result is -1 for "All devices", and 0 when nothing is selected.
int CMidiConsole::SelectedPort() const {
    return m_ports->currentIndex() >= 0 ? m_ports->currentData().toInt() : 0;
}

void CMidiConsole::ShowVolume() {
    if (m_midi == nullptr) return;
    const CMidiPortManager* manager = GetMidiPortManager();
    const int percent = pc::GetPortVolumePercent(*m_midi, SelectedPort(), manager != nullptr ? manager->GetOpenOutputs() : 1);
    // The percentage comes from the model, so showing it must not set the port volume again.
    const QSignalBlocker block(m_volume);
    m_volume->setValue(percent);
    SetDlgItemText(kVolumeText, std::to_string(percent) + "%");
}

void CMidiConsole::OnTimer(int id) {
    if (id != kRefreshTimer || m_midi == nullptr) return;
    RefreshTransport();
    RefreshPosition();
}

void CMidiConsole::OnControlCommand(int id) {
    // Closing comes first, so that it works without a document or model too. The commands below
    // need both, and go to the base class when one is missing.
    if (id == kClose) {
        OnCloseButton();
        return;
    }
    if (m_document == nullptr || m_midi == nullptr) {
        CDialog::OnControlCommand(id);
        return;
    }
    switch (id) {
    case kPlay: m_document->OnPlayPause(); break;
    case kRewind: m_document->OnRewind(); break;
    case kStop: m_document->OnPlaybackStop(); break;
    case kRecord: m_document->OnRecord(); break;
    case kDefault: {
        SavePlace();
        // Unlocked instruments take new channels; locked ones keep theirs.
        pc::AssignDefaultChannels(*m_midi);
        ReloadTempo();
        m_lock->setChecked(m_midi->GetAssignmentLock());
        if (m_strips != nullptr) m_strips->RefreshStrips(nullptr, 0, 15);
        break;
    }
    case kDefaultTempo: m_document->OnCmdMsg(qvmidiwindow::kCmdDefaultTempo, nullptr); break;
    // The bank settings name the programs and choose the drum channels: the strips follow them.
    case kSetInstrument:
        // The strips are made again only when the settings dialog reports a change.
        if (CMidiPortManager* ports = GetMidiPortManager(); ports != nullptr && EditInstrumentSettings(*ports)) Rebuild();
        break;
    default: CDialog::OnControlCommand(id); return;
    }
    // Shows the new state at once instead of at the next timer tick. Commands passed to the base
    // class return before this.
    RefreshTransport();
}

// A cancel takes the same way out as the Close button, with its deferred deletion and the offer of
// conversion.
void CMidiConsole::OnCancel() { OnCloseButton(); }

void CMidiConsole::SavePlace() {
    QDialog* window = GetWindow();
    if (window == nullptr || g_pApp == nullptr) return;
    g_pApp->SetInternalInt(kSettingLeft, window->x());
    g_pApp->SetInternalInt(kSettingTop, window->y());
}

void CMidiConsole::OnDestroy() {
    KillTimer(kRefreshTimer);
    SavePlace();
    // The widgets go with the window, so the pointers are cleared here; LayOutStrips and
    // HandleNotification test them and do nothing if they are called during or after the teardown.
    m_strips = nullptr;
    m_stripArea = nullptr;
}

// Detaches the console first and deletes it later. Registration, sink, timer and model are let go
// at once, so that nothing reaches the hidden console and Toggle may already open a new one; the
// queued call then destroys the window and the object.
void CMidiConsole::OnCloseButton() {
    // Closed by the user on a plain MIDI file: its conversion into a score is offered next.
    CQuavertine4Doc* convert =
        m_document != nullptr && m_document->GetScore() == nullptr && m_document->GetMidi() != nullptr ? m_document : nullptr;
    // Called from the console's own controls too: the window goes once their handlers are done.
    if (Instance() == this) Instance() = nullptr;
    // Has to be done here: the destructor leaves the sink alone once the console is no longer
    // registered, and the sink would keep a pointer to a deleted object.
    pc::SetNotifySink(nullptr);
    KillTimer(kRefreshTimer);
    SavePlace();
    m_document = nullptr;
    m_midi = nullptr;
    ShowWindow(false);
    // Queued on the application, not on a widget of the console, so the call is not lost with the
    // window it destroys. After the deletion it uses just the captured document pointer and the
    // application.
    QMetaObject::invokeMethod(
        qApp,
        [this, convert]() {
            DestroyWindow();
            delete this;
            if (convert == nullptr || g_pApp == nullptr) return;
            // Unless the file was closed meanwhile.
            const std::vector<CDocument*> open = g_pApp->GetOpenDocuments();
            // The pointer is only compared until it is found among the open documents, since the
            // document may have been deleted by now. The score is tested again because the file
            // may have got one in the meantime.
            if (std::find(open.begin(), open.end(), convert) != open.end() && convert->GetScore() == nullptr) {
                convert->OnCmdMsg(qvmidiwindow::kCmdConvertMidiToEnf, nullptr);
            }
        },
        Qt::QueuedConnection);
}
