/*
 * Builds the conversion dialog, keeps its quantization controls consistent while the user changes
 * them, and copies them into the options on OK. Signals from the grids, the mode buttons and the
 * None box all arrive at OnControlCommand, which picks the rule to apply. The rules set other
 * controls, and those changes can raise signals that enter the same handler again, so each rule
 * has to settle on values that need no further change. The option members are written in OnOK
 * alone, so a cancelled dialog leaves them as they were.
 */
#include "dialogs/Midi2ScoreDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QObject>
#include <QRadioButton>
#include <QString>

#include <algorithm>
#include <string>

#include "midi/convert/MidiQuantizer.h"
#include "midi/model/Midi.h"

namespace {

// The list index is the stored grid choice, so the order matters: entries 1 to 9 run from coarse
// to fine, while entry 0, the finest, stands apart. OnGridChanged compares and steps these
// indices, and kGridCount must match the length.
const char* const kGrids[] = {"1/128", "1/1", "1/2", "1/4", "1/8", "1/8 Triplet", "1/16", "1/16 Triplet", "1/32", "1/32 Triplet"};

}  // namespace

CMidi2ScoreDialog::CMidi2ScoreDialog(const CMidi& root) : CDialog("MIDI To ENF", 262, 166) {
    // A root already split by channel counts as format 1.
    m_formatZero = root.GetSmfFormat() == 0;
}

void CMidi2ScoreDialog::OnCreateControls() {
    AddControl(-1, new QGroupBox(QStringLiteral("Staff Voicing")), {7, 4, 120, 72});
    AddCheckBox(kIdcSmoothVoices, "Smooth &Voices", {14, 16, 100, 10});
    AddCheckBox(kIdcByChannel, "By MIDI &Channel", {14, 30, 100, 10});
    AddStatic(-1, "Maximum voices", {14, 46, 60, 10});
    QComboBox* voices = AddDropList(kIdcMaxVoices, {78, 44, 40, 12});
    for (const char* count : {"1", "2", "3", "4"}) voices->addItem(QString::fromLatin1(count));

    AddControl(-1, new QGroupBox(QStringLiteral("Density")), {7, 80, 120, 58});
    AddStatic(-1, "Measures per S&ystem", {14, 94, 66, 10});
    QComboBox* measures = AddDropList(kIdcMeasuresPerSystem, {82, 92, 38, 12});
    measures->addItem(QStringLiteral("Auto"));
    // The index equals the number of measures, with 0 for Auto.
    for (int n = 1; n <= 6; ++n) measures->addItem(QString::number(n));
    AddStatic(-1, "Systems per &Page", {14, 112, 66, 10});
    QComboBox* systems = AddDropList(kIdcSystemsPerPage, {82, 110, 38, 12});
    systems->addItem(QStringLiteral("Auto"));

    AddControl(-1, new QGroupBox(QStringLiteral("Quantization")), {133, 4, 122, 134});
    AddCheckBox(kIdcNone, "&None", {140, 16, 60, 10});
    AddStatic(kIdcNoteOnLabel, "NoteOn", {140, 32, 36, 10});
    QComboBox* on = AddDropList(kIdcNoteOnGrid, {180, 30, 68, 12});
    AddStatic(kIdcNoteOffLabel, "NoteOff", {140, 48, 40, 10});
    QComboBox* off = AddDropList(kIdcNoteOffGrid, {180, 46, 68, 12});
    for (const char* grid : kGrids) {
        on->addItem(QString::fromLatin1(grid));
        off->addItem(QString::fromLatin1(grid));
    }
    // Separate groups keep the mode and rounding choices independent; ungrouped radio buttons with
    // one parent would exclude each other.
    auto* modes = new QButtonGroup(GetWindow());
    auto* noteOff = new QRadioButton(QStringLiteral("NoteOn / Note&Off"));
    auto* duration = new QRadioButton(QStringLiteral("NoteOn / Note&Duration"));
    modes->addButton(noteOff);
    modes->addButton(duration);
    AddControl(kIdcNoteOffMode, noteOff, {140, 64, 110, 10});
    AddControl(kIdcDurationMode, duration, {140, 76, 110, 10});
    auto* rounding = new QButtonGroup(GetWindow());
    auto* shorten = new QRadioButton(QStringLiteral("S&horten"));
    auto* lengthen = new QRadioButton(QStringLiteral("&Lengthen"));
    auto* justify = new QRadioButton(QStringLiteral("&Justify"));
    for (QRadioButton* button : {shorten, lengthen, justify}) rounding->addButton(button);
    AddControl(kIdcShorten, shorten, {140, 92, 50, 10});
    AddControl(kIdcLengthen, lengthen, {194, 92, 56, 10});
    AddControl(kIdcJustify, justify, {140, 104, 50, 10});
    AddCheckBox(kIdcTuplets, "Interpret &Tuplets", {140, 120, 100, 10});
    AddCheckBox(kIdcDivideByBeats, "Divide by &Beats", {14, 124, 100, 10});

    AddButton(IDOK, "OK", {150, 146, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {205, 146, 50, 14});
    // Connected after the lists are filled, because Qt also emits currentIndexChanged when the
    // first item enters an empty list.
    QObject::connect(on, &QComboBox::currentIndexChanged, [this](int) { OnControlCommand(kIdcNoteOnGrid); });
    QObject::connect(off, &QComboBox::currentIndexChanged, [this](int) { OnControlCommand(kIdcNoteOffGrid); });
    // One button is enough: the pair is exclusive, so this one toggles whichever way the mode
    // changes.
    QObject::connect(noteOff, &QAbstractButton::toggled, [this](bool) { OnControlCommand(kIdcNoteOffMode); });
    auto* none = dynamic_cast<QAbstractButton*>(GetDlgItem(kIdcNone));
    // Qt emits clicked for a user's click but not for setChecked, so OnGridChanged calls
    // ApplyNoneRule itself after ticking the box.
    if (none != nullptr) QObject::connect(none, &QAbstractButton::clicked, [this]() { OnControlCommand(kIdcNone); });
}

bool CMidi2ScoreDialog::OnInitDialog() {
    CheckDlgButton(kIdcSmoothVoices, m_smoothVoices);
    // Splitting by channel is offered for format 0 only; otherwise the box is cleared and grey,
    // and OnOK reads false.
    CheckDlgButton(kIdcByChannel, m_formatZero);
    EnableDlgItem(kIdcByChannel, m_formatZero);
    CheckDlgButton(kIdcDivideByBeats, m_divideByBeats);
    CheckDlgButton(kIdcNone, false);
    SetComboIndex(kIdcNoteOnGrid, 6);
    SetComboIndex(kIdcNoteOffGrid, 6);
    SetComboIndex(kIdcMaxVoices, 0);
    SetComboIndex(kIdcMeasuresPerSystem, 3);
    SetComboIndex(kIdcSystemsPerPage, 0);
    CheckDlgButton(kIdcNoteOffMode, true);
    CheckDlgButton(kIdcJustify, true);
    // The tuplet box only tells whether the NoteOn grid is a triplet grid.
    EnableDlgItem(kIdcTuplets, false);
    OnControlCommand(kIdcNoteOnGrid);
    // Brings the enabled states in line with the defaults; in NoteOff mode the rounding buttons
    // start grey, although Justify is checked.
    OnControlCommand(kIdcNone);
    return true;
}

void CMidi2ScoreDialog::OnControlCommand(int id) {
    if (id == kIdcNoteOnGrid || id == kIdcNoteOffGrid) {
        OnGridChanged(id);
    } else if (id == kIdcNone) {
        ApplyNoneRule();
    } else if (id == kIdcNoteOffMode || id == kIdcDurationMode) {
        ApplyOffModeRule();
    } else {
        CDialog::OnControlCommand(id);
    }
}

void CMidi2ScoreDialog::OnGridChanged(int id) {
    const int on = ComboIndex(kIdcNoteOnGrid);
    const int off = ComboIndex(kIdcNoteOffGrid);
    if (on < 0 || off < 0) return;
    CheckDlgButton(kIdcTuplets, IsTripletGridChoice(on));
    // Choosing 1/128 in either list ticks None and sends both lists to entry 0. The box is ticked
    // first, so the signals raised by ApplyNoneRule stop here.
    if (ComboIndex(id) == 0) {
        if (!IsDlgButtonChecked(kIdcNone)) {
            CheckDlgButton(kIdcNone, true);
            ApplyNoneRule();
        }
        return;
    }
    // Without quantization the lists are grey and hold the finest grid: nothing to keep in step.
    if (IsDlgButtonChecked(kIdcNone)) return;
    const bool onTriplet = IsTripletGridChoice(on);
    const bool offTriplet = IsTripletGridChoice(off);
    // A changed list sets the other, whose own change runs this again the other way.
    if (id == kIdcNoteOnGrid) {
        // NoteOn leads: NoteOff must not end up finer, that is, at a higher index. Going from 1/16
        // to 1/8 Triplet (5) with NoteOff at 1/16 (6) gives min(5, 6 + 1) = 5; going to 1/8 (4)
        // instead pulls NoteOff down to 4.
        int wanted = off;
        if (onTriplet && !offTriplet) {
            wanted = std::min(on, off + 1);
        } else if (!onTriplet && offTriplet) {
            wanted = std::min(on, off - 1);
        } else if (on < off) {
            wanted = on;
        }
        if (wanted != off) SetComboIndex(kIdcNoteOffGrid, wanted);
    } else {
        // NoteOff leads, so NoteOn is raised where needed. With NoteOn at 1/16 (6), choosing 1/8
        // Triplet (5) for NoteOff gives max(6 + 1, 5) = 7, a 1/16 Triplet. The signal that follows
        // finds two triplet grids in order and changes nothing.
        int wanted = on;
        if (onTriplet && !offTriplet) {
            wanted = std::max(on - 1, off);
        } else if (!onTriplet && offTriplet) {
            wanted = std::max(on + 1, off);
        } else if (off > on) {
            wanted = off;
        }
        if (wanted != on) SetComboIndex(kIdcNoteOnGrid, wanted);
    }
}

void CMidi2ScoreDialog::ApplyNoneRule() {
    const bool quantized = !IsDlgButtonChecked(kIdcNone);
    for (const int control : {kIdcNoteOnGrid, kIdcNoteOffGrid, kIdcNoteOnLabel, kIdcNoteOffLabel, kIdcNoteOffMode,
                              kIdcDurationMode, kIdcShorten, kIdcLengthen, kIdcJustify}) {
        EnableDlgItem(control, quantized);
    }
    // Earlier grid choices are not remembered: clearing None gives 1/16 in both lists.
    const int grid = quantized ? 6 : 0;
    SetComboIndex(kIdcNoteOnGrid, grid);
    SetComboIndex(kIdcNoteOffGrid, grid);
    // The loop above enabled the rounding buttons too; this greys them again unless durations are
    // being rounded.
    if (quantized) ApplyOffModeRule();
}

void CMidi2ScoreDialog::ApplyOffModeRule() {
    const bool durations = IsDlgButtonChecked(kIdcDurationMode);
    SetDlgItemText(kIdcNoteOffLabel, durations ? "NoteDuration" : "NoteOff");
    const bool quantized = !IsDlgButtonChecked(kIdcNone);
    for (const int control : {kIdcShorten, kIdcLengthen, kIdcJustify}) EnableDlgItem(control, quantized && durations);
}

void CMidi2ScoreDialog::OnOK() {
    m_smoothVoices = IsDlgButtonChecked(kIdcSmoothVoices);
    m_divideByBeats = IsDlgButtonChecked(kIdcDivideByBeats);
    m_systemsPerPage = std::max(ComboIndex(kIdcSystemsPerPage), 0);
    m_options.none = IsDlgButtonChecked(kIdcNone);
    m_options.byChannel = IsDlgButtonChecked(kIdcByChannel);
    // A list without a selection reports -1, which the clamp turns into entry 0.
    m_options.noteOnGrid = std::clamp(ComboIndex(kIdcNoteOnGrid), 0, kGridCount - 1);
    m_options.noteOffGrid = std::clamp(ComboIndex(kIdcNoteOffGrid), 0, kGridCount - 1);
    m_options.offMode = IsDlgButtonChecked(kIdcDurationMode) ? 1 : 0;
    m_options.rounding = IsDlgButtonChecked(kIdcShorten) ? 0 : IsDlgButtonChecked(kIdcLengthen) ? 1 : 2;
    // Zero-based: choosing "3" voices stores 2.
    m_options.maxVoiceIndex = std::clamp(ComboIndex(kIdcMaxVoices), 0, 3);
    m_options.measuresPerSystem = std::clamp(ComboIndex(kIdcMeasuresPerSystem), 0, 6);
    EndDialog(IDOK);
}

int CMidi2ScoreDialog::ComboIndex(int id) const {
    const auto* box = dynamic_cast<const QComboBox*>(GetDlgItem(id));
    return box != nullptr ? box->currentIndex() : -1;
}

// A real change of index emits the list's signal at once, so for the grid lists OnGridChanged runs
// before this returns.
void CMidi2ScoreDialog::SetComboIndex(int id, int index) {
    if (auto* box = dynamic_cast<QComboBox*>(GetDlgItem(id))) box->setCurrentIndex(index);
}
