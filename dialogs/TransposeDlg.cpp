/*
 * Lets the user choose how to transpose a score and over which part of it, on two tabs of one
 * sheet, and keeps the choices in the internal settings of an owner. The sheet's constructor
 * copies the settings into the Type page, the controls edit them, and OnOK copies them back once
 * both pages have read acceptable input. Clicks reach the pages through the sheet's
 * OnControlCommand. The pages depend on each other through the sheet: a change of mode also resets
 * the part and may disable the voice on the Limits page. The measure limits and staff names have
 * to be set before the controls are created, because the spin bars and lists are built from them.
 */
#include "dialogs/TransposeDlg.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPaintEvent>
#include <QPalette>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "edit/PropertySet.h"
#include "platform/core/LogFont.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/qt/QtDC.h"
#include "platform/qt/QtText.h"

namespace {

using TP = CTransposeTypePage;
using RP = CTransposeRangePage;

// Keys count accidentals, negative for flats and positive for sharps. Clef numbers start at 1.
// These bounds also protect the table lookups below, so a change to them needs a matching change
// to the tables.
constexpr unsigned kIdsTranspose = 24609;
constexpr int kMinKey = -7;
constexpr int kMaxKey = 7;
constexpr int kMinClef = 1;
constexpr int kMaxClef = 9;
constexpr int kMaxHalfSteps = 12;
constexpr int kMaxOctaves = 2;

// Indexed by key - kMinKey: key -3 gives index 4, "Eb", and key 0 gives index 7, "C".
constexpr std::array<const char*, 15> kMajorNames = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                                      "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
// The relative minors in the same order, so one key value indexes both tables: key 0 is "C" above
// and "A" here.
constexpr std::array<const char*, 15> kMinorNames = {"Ab", "Eb", "Bb", "F", "C",  "G",  "D", "A",
                                                      "E",  "B",  "F#", "C#", "G#", "D#", "A#"};

// Tells a setting that was stored from one that is absent, which the integer alone can't show. A
// null owner or an owner without internal settings counts as absent.
bool HasSetting(const IPropertiesOwner* owner, int32_t id) {
    return owner != nullptr && owner->GetInternalSettings() != nullptr &&
           owner->GetInternalSettings()->FindItem(id) != nullptr;
}

// Answers null when the id has no control or the control is of another class. The same holds for
// Combo, whose callers test the pointer before use.
QAbstractButton* Button(const CDialog& dialog, int id) { return dynamic_cast<QAbstractButton*>(dialog.GetDlgItem(id)); }
QComboBox* Combo(const CDialog& dialog, int id) { return dynamic_cast<QComboBox*>(dialog.GetDlgItem(id)); }

// Staff positions (offset from the bottom line's 0x8000) of the sharps and flats of a signature,
// by clef type.
struct TKeyPlaces {
    // In the order in which a signature adds its accidentals, so the first n entries draw a
    // signature of n.
    std::array<int, 7> sharps;
    std::array<int, 7> flats;
};
// Positions count lines and spaces upward from the bottom line at 0: the first treble sharp, 8, is
// on the top line, and -1 is the space below the staff. Clefs 8 and 9 share the bass places; 1, 6,
// 7 and anything unlisted use the treble places.
const TKeyPlaces& KeyPlaces(int clef) {
    static const TKeyPlaces kTreble{{8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}};
    static const TKeyPlaces kBass{{6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}};
    static const TKeyPlaces kSoprano{{5, 2, 6, 3, 7, 4, 8}, {8, 4, 7, 3, 6, 2, 5}};
    static const TKeyPlaces kAlto{{7, 4, 8, 5, 9, 6, 3}, {3, 6, 2, 5, 1, 4, 0}};
    static const TKeyPlaces kTenor{{2, 6, 3, 7, 4, 8, 5}, {5, 8, 4, 7, 3, 6, 2}};
    switch (clef) {
        case 2: case 8: case 9: return kBass;
        case 3: return kSoprano;
        case 4: return kAlto;
        case 5: return kTenor;
        default: return kTreble;
    }
}

COLORREF ColourRef(const QColor& colour) {
    return MakeRgb(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue()));
}

}  // namespace

// ---- settings

void TTransposeSettings::Load(const IPropertiesOwner* owner) {
    // A field whose setting is absent keeps the value it had before Load, so the defaults of the
    // structure survive a first use.
    const auto read = [owner](int32_t id, int32_t& field) {
        if (HasSetting(owner, id)) field = owner->GetInternalInt(id);
    };
    read(kSettingMode, mode);
    read(kSettingDirection, direction);
    read(kSettingHalfSteps, halfSteps);
    read(kSettingOctaves, octaves);
    if (HasSetting(owner, kSettingStrategy)) {
        const int32_t stored = owner->GetInternalInt(kSettingStrategy);
        // Every positive stored value becomes 1, while zero and negative values pass unchanged;
        // OnInitDialog clamps again before it picks a list row.
        strategy = stored > 0 ? 1 : stored;
    }
    if (HasSetting(owner, kSettingFlags)) {
        const int32_t flags = owner->GetInternalInt(kSettingFlags);
        // The five switches share one integer, so they are either all replaced or, when the
        // setting is absent, all left alone.
        enharmonically = (flags & kFlagEnharmonically) != 0;
        adjustStems = (flags & kFlagAdjustStems) != 0;
        transposeSymbols = (flags & kFlagTransposeSymbols) != 0;
        ask = (flags & kFlagAsk) != 0;
        moveRests = (flags & kFlagMoveRests) != 0;
    }
}

void TTransposeSettings::Save(IPropertiesOwner* owner) const {
    if (owner == nullptr) return;
    // The flags are zero while the other settings are written; the last write puts in the real
    // value. A new switch needs its bit both here and in Load.
    owner->SetInternalInt(kSettingFlags, 0);
    owner->SetInternalInt(kSettingMode, mode);
    owner->SetInternalInt(kSettingDirection, direction);
    owner->SetInternalInt(kSettingHalfSteps, halfSteps);
    owner->SetInternalInt(kSettingOctaves, octaves);
    owner->SetInternalInt(kSettingStrategy, strategy);
    int32_t flags = 0;
    if (enharmonically) flags |= kFlagEnharmonically;
    if (adjustStems) flags |= kFlagAdjustStems;
    if (transposeSymbols) flags |= kFlagTransposeSymbols;
    if (ask) flags |= kFlagAsk;
    if (moveRests) flags |= kFlagMoveRests;
    owner->SetInternalInt(kSettingFlags, flags);
}

std::string TransposeMajorKeyName(int32_t key) {
    // The clamp keeps the index within 0 to 14. Key 2 gives index 9, "D Major"; key 9 is treated
    // as 7 and gives "C# Major".
    return std::string(kMajorNames[size_t(std::clamp(key, kMinKey, kMaxKey) - kMinKey)]) + " Major";
}

std::string TransposeMinorKeyName(int32_t key) {
    // Same index as for the major name, so key 2 gives "B Minor".
    return std::string(kMinorNames[size_t(std::clamp(key, kMinKey, kMaxKey) - kMinKey)]) + " Minor";
}

// ---- the preview

void CThumbKey::Show(int32_t mode, int32_t clef, int32_t key) {
    // Clamping here lets paintEvent index its clef and signature tables without further checks.
    // The call of update asks Qt for a repaint later; nothing is drawn at once.
    m_mode = mode;
    m_clef = std::clamp(clef, kMinClef, kMaxClef);
    m_key = std::clamp(key, kMinKey, kMaxKey);
    update();
}

// Draws from the three stored values only. Mode 2 has neither clef nor key to choose, so the area
// is just filled with the window colour.
void CThumbKey::paintEvent(QPaintEvent*) {
    CQtDC dc(*this, true);
    const QRect area = rect();
    const TRect client{0, 0, area.width(), area.height()};
    if (m_mode == 2) {
        dc.FillSolidRect(client, ColourRef(palette().color(QPalette::Window)));
        return;
    }
    dc.FillSolidRect(client, ColourRef(palette().color(QPalette::Base)));
    const COLORREF text = ColourRef(palette().color(QPalette::Text));
    const COLORREF grey = ColourRef(palette().color(QPalette::Disabled, QPalette::Text));
    // Despite its name this is the y of the top staff line. The five lines are 10 pixels apart and
    // so span 40; subtracting 20 centres them. In an area 100 high the lines lie at 30, 40, 50, 60
    // and 70.
    const int middle = (client.top + client.bottom) / 2 - 20;
    const CPen pen(0, 1, text);
    const CPen oldPen = dc.SelectObject(pen);
    for (int line = 0; line < 5; ++line) {
        dc.MoveTo(client.left + 2, middle + 10 * line);
        dc.LineTo(client.right - 2, middle + 10 * line);
    }
    dc.SelectObject(oldPen);

    // Glyphs stand on their baseline at a staff position (0 the bottom line, one step 5 pixels).
    const int bottom = middle + 40;
    // Place 8 gives bottom - 40, the top line. It relies on the baseline text alignment set below:
    // with top alignment each glyph would hang below its position.
    const auto placeY = [bottom](int place) { return bottom - 5 * place; };
    TLogFont logFont;
    logFont.SetFaceName("Notane11");
    logFont.height = 62;
    logFont.charSet = 2;
    CFont font;
    font.CreateFontIndirect(logFont);
    const CFont oldFont = dc.SelectObject(font);
    dc.SetBkMode(1);
    dc.SetTextAlign(kTextAlignBaseline | kTextAlignLeft);

    // The clef: G on the second line, F on the fourth, C on the second, third or fourth line; the
    // octave clefs with a small 8 above or below.
    struct TClefGlyph {
        char glyph;
        int place;
        int octave;  // 1 above, -1 below
    };
    // Indexed directly by the clef number. Entry 0 only fills the gap, as Show never lets the clef
    // fall below 1.
    static const std::array<TClefGlyph, 10> kClefs = {{{'o', 2, 0}, {'o', 2, 0}, {'p', 6, 0}, {'q', 2, 0}, {'q', 4, 0},
                                                       {'q', 6, 0}, {'o', 2, 1}, {'o', 2, -1}, {'p', 6, 1}, {'p', 6, -1}}};
    const TClefGlyph& clefGlyph = kClefs[size_t(m_clef)];
    // Only the element the mode can change is drawn in the text colour: the clef in mode 0, the
    // signature in mode 1. The other is grey.
    dc.SetTextColor(m_mode == 0 ? text : grey);
    dc.TextOut(client.left + 2, placeY(clefGlyph.place), std::string(1, clefGlyph.glyph));
    if (clefGlyph.octave != 0) {
        TLogFont small;
        small.SetFaceName("Liberation Sans");
        small.height = 12;
        CFont octaveFont;
        octaveFont.CreateFontIndirect(small);
        dc.SelectObject(octaveFont);
        // Place 14 is 70 pixels above the bottom line and place -5 is 25 below it, which puts the
        // 8 clear of the staff on either side.
        dc.TextOut(client.left + 10, clefGlyph.octave > 0 ? placeY(14) : placeY(-5), "8");
        // The signature below needs the music font again, and the small font is about to go out of
        // scope.
        dc.SelectObject(font);
    }

    // The key signature.
    dc.SetTextColor(m_mode == 1 ? text : grey);
    // The signature starts further right after clefs 3, 8 and 9, and slightly less so after 4 and
    // 5.
    int x = client.left + 32;
    if (m_clef == 3 || m_clef == 8 || m_clef == 9) x = client.left + 38;
    else if (m_clef == 4 || m_clef == 5) x = client.left + 36;
    const TKeyPlaces& places = KeyPlaces(m_clef);
    // At most 7 because Show clamps the key, which matches the length of the place tables. Key 0
    // draws nothing.
    const int count = m_key < 0 ? -m_key : m_key;
    for (int i = 0; i < count; ++i) {
        const int place = m_key < 0 ? places.flats[size_t(i)] : places.sharps[size_t(i)];
        // Key -2 in the treble clef draws "t" at places 4 and 7, with x at left + 32 and then left
        // + 42. Sharps use "r" and advance by 12 instead of 10.
        dc.TextOut(x, placeY(place), m_key < 0 ? "t" : "r");
        x += m_key < 0 ? 10 : 12;
    }
    dc.SelectObject(oldFont);
}

// ---- the Type page

void CTransposeTypePage::Apply(const TTransposeSettings& settings) {
    // Only the mode is limited here, since it selects branches throughout the page. The key and
    // clef are not part of the settings; the sheet's constructor sets them.
    mode = std::clamp(settings.mode, 0, 2);
    direction = settings.direction;
    halfSteps = settings.halfSteps;
    enharmonically = settings.enharmonically;
    octaves = settings.octaves;
    adjustStems = settings.adjustStems;
    transposeSymbols = settings.transposeSymbols;
    ask = settings.ask;
    moveRests = settings.moveRests;
    strategy = settings.strategy;
}

void CTransposeTypePage::ReadBack(TTransposeSettings& settings) const {
    // Copies the page's fields, not the controls, so ReadControls must have succeeded first for
    // the result to match what the user sees.
    settings.mode = mode;
    settings.direction = direction;
    settings.halfSteps = halfSteps;
    settings.enharmonically = enharmonically;
    settings.octaves = octaves;
    settings.adjustStems = adjustStems;
    settings.transposeSymbols = transposeSymbols;
    settings.ask = ask;
    settings.moveRests = moveRests;
    settings.strategy = strategy;
}

void CTransposeTypePage::AddControls(CTransposeSheet& sheet) {
    // Set before anything else because the handlers and the reading methods reach the controls,
    // and the Limits page, through this pointer.
    m_sheet = &sheet;
    sheet.AddRadio(kIdcClef, "&Clef", {12, 28, 56, 10}, 0);
    sheet.AddRadio(kIdcKey, "&Key", {12, 40, 56, 10}, 0);
    sheet.AddRadio(kIdcPitch, "Change &Pitch", {12, 52, 56, 10}, 0);
    m_preview = new CThumbKey;
    sheet.AddControl(kIdcPreview, m_preview, {74, 26, 84, 54});
    m_chooser = new QScrollBar(Qt::Vertical);
    m_chooser->setPageStep(1);
    // Qt emits this signal after it has moved the slider position but before it changes the value.
    // Resetting the position cancels Qt's own step, and Scroll then works out the new one from the
    // key or clef.
    QObject::connect(m_chooser, &QAbstractSlider::actionTriggered, [this](int action) {
        // The bar moves only as the page decides.
        m_chooser->setSliderPosition(m_chooser->value());
        Scroll(action);
    });
    sheet.AddControl(kIdcChooser, m_chooser, {159, 26, 9, 54});
    sheet.AddStatic(kIdcMajorName, "", {174, 36, 74, 10});
    sheet.AddStatic(kIdcMinorName, "", {174, 52, 74, 10});

    sheet.AddCheckBox(kIdcMoveNotes, "&Move notes", {12, 88, 70, 10});
    sheet.AddRadio(kIdcClosest, "&Closest", {22, 100, 50, 10}, 1);
    sheet.AddRadio(kIdcUp, "&Up", {22, 112, 50, 10}, 1);
    sheet.AddRadio(kIdcDown, "&Down", {22, 124, 50, 10}, 1);

    sheet.AddStatic(-1, "No. of 1/2 &Steps\n(from -12 to 12)", {96, 88, 72, 18});
    sheet.AddEdit(kIdcHalfSteps, {172, 89, 28, 12});
    sheet.AddSpin(kIdcHalfStepSpin, kIdcHalfSteps, {200, 89, 8, 12}, -kMaxHalfSteps, kMaxHalfSteps);
    sheet.AddCheckBox(kIdcEnharmonically, "&Enharmonically", {96, 106, 100, 10});
    sheet.AddStatic(-1, "No. of &Octaves\n(from -2 to 2)", {96, 120, 72, 18});
    sheet.AddEdit(kIdcOctaves, {172, 121, 28, 12});
    sheet.AddSpin(kIdcOctaveSpin, kIdcOctaves, {200, 121, 8, 12}, -kMaxOctaves, kMaxOctaves);

    sheet.AddCheckBox(kIdcAdjustStems, "&Adjust Stems", {12, 144, 100, 10});
    sheet.AddCheckBox(kIdcMoveRests, "Move &Rests", {12, 156, 100, 10});
    sheet.AddCheckBox(kIdcTransposeSymbols, "&Transpose Symbols", {120, 144, 120, 10});
    sheet.AddCheckBox(kIdcAsk, "Ask for &New Chord Symbol", {130, 156, 120, 10});
    sheet.AddStatic(-1, "Accidentals:", {12, 172, 50, 10});
    QComboBox* strategies = sheet.AddDropList(kIdcStrategy, {66, 170, 120, 60});
    // The row number is the strategy value itself, 0 or 1, so the order of these two entries must
    // not change.
    strategies->addItem(QStringLiteral("Keep Line-Space"));
    strategies->addItem(QStringLiteral("Link Accidentals to Key"));
    // Both boxes decide whether other controls are enabled, so their clicks have to reach the
    // sheet at once and not only on OK.
    for (const int id : {kIdcMoveNotes, kIdcTransposeSymbols}) {
        QObject::connect(Button(sheet, id), &QAbstractButton::clicked, [this, id]() { m_sheet->OnControlCommand(id); });
    }
}

// Makes the scroll bar follow the page's key or clef, never the reverse. Without a scroll bar it
// returns before ShowChoice, so the names and preview aren't refreshed either.
void CTransposeTypePage::ConfigureChooser() {
    if (m_chooser == nullptr) return;
    const bool keyMode = mode != 0;
    m_chooser->blockSignals(true);
    if (keyMode) {
        m_chooser->setRange(kMinKey, kMaxKey);
        // Negated because the top of a vertical bar is its minimum: moving up then adds sharps.
        // The range -7 to 7 is symmetric, so it serves the negated value too.
        m_chooser->setValue(-key);
    } else {
        m_chooser->setRange(kMinClef, kMaxClef);
        m_chooser->setValue(clef);
    }
    // Signals stay blocked while range and value change, so no listener sees a half-configured
    // bar.
    m_chooser->blockSignals(false);
    ShowChoice();
}

void CTransposeTypePage::ShowChoice() {
    // The page's fields may be changed while no window exists; the display is then filled in by
    // OnInitDialog through ConfigureChooser.
    if (m_sheet == nullptr || m_sheet->GetWindow() == nullptr) return;
    m_sheet->SetDlgItemText(kIdcMajorName, TransposeMajorKeyName(key));
    m_sheet->SetDlgItemText(kIdcMinorName, TransposeMinorKeyName(key));
    if (m_preview != nullptr) m_preview->Show(mode, clef, key);
}

void CTransposeTypePage::Scroll(int action) {
    if (mode == 2) return;
    const bool keyMode = mode == 1;
    const int minimum = keyMode ? kMinKey : kMinClef;
    const int maximum = keyMode ? kMaxKey : kMaxClef;
    const int middle = (minimum + maximum) / 2;
    // Works in bar positions, where a key is negated. With key 3 the position is -3; a single step
    // up gives -4, and so key 4.
    int position = keyMode ? -key : clef;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: position -= 1; break;
        case QAbstractSlider::SliderSingleStepAdd: position += 1; break;
        // A page step stops at the middle before it goes on to the end. For clefs the middle is 5,
        // so from 7 it goes to 5 and then to 1; for keys the middle is 0, no accidentals.
        case QAbstractSlider::SliderPageStepSub: position = position > middle ? middle : minimum; break;
        case QAbstractSlider::SliderPageStepAdd: position = position < middle ? middle : maximum; break;
        case QAbstractSlider::SliderMove:
            if (m_chooser != nullptr) position = m_chooser->sliderPosition();
            break;
        default: return;
    }
    position = std::clamp(position, minimum, maximum);
    if (keyMode) key = -position;
    else clef = position;
    ConfigureChooser();
}

// Mode 0 changes the clef, 1 the key and 2 the pitch. The clef and key modes each remember their
// own value and part, so switching away and back restores them; the pitch mode remembers neither.
void CTransposeTypePage::ChangeMode(int32_t newMode) {
    if (newMode == mode) return;
    CTransposeRangePage& range = m_sheet->m_range;
    if (mode == 0) {
        // Must be saved before the mode changes, since the code below overwrites the clef, the key
        // and the shown part.
        m_rememberedClef = clef;
        m_clefModePart = range.part;
    } else if (mode == 1) {
        m_rememberedKey = key;
        m_keyModePart = range.part;
    }
    mode = newMode;
    if (mode == 0) {
        // The value that the new mode can't change goes back to the starting one, so the preview
        // shows the real key beside the clef being chosen.
        key = startingKey;
        clef = m_rememberedClef;
        range.ShowPart(m_clefModePart);
    } else if (mode == 1) {
        clef = startingClef;
        key = m_rememberedKey;
        range.ShowPart(m_keyModePart);
    } else {
        range.ShowPart(0);
    }
    ConfigureChooser();
    Enable();
    // The Limits page reads the mode to decide about its voice list, so this has to follow the
    // assignment of the new mode.
    range.Enable();
}

// Brings the radio buttons and the enabled state in line with the mode. It reads the Move notes
// and Transpose Symbols boxes, so those must be set before the first call.
void CTransposeTypePage::Enable() {
    if (m_sheet == nullptr || m_sheet->GetWindow() == nullptr) return;
    CDialog& d = *m_sheet;
    d.CheckDlgButton(kIdcClef, mode == 0);
    d.CheckDlgButton(kIdcKey, mode == 1);
    d.CheckDlgButton(kIdcPitch, mode == 2);
    const bool chooser = mode != 2;
    for (const int id : {kIdcMajorName, kIdcMinorName, kIdcChooser, kIdcPreview}) d.EnableDlgItem(id, chooser);
    for (const int id : {kIdcOctaves, kIdcOctaveSpin}) d.EnableDlgItem(id, mode == 0);
    d.EnableDlgItem(kIdcMoveNotes, mode == 1);
    // Closest, Up and Down need both the key mode and a checked Move notes box.
    const bool moving = mode == 1 && d.IsDlgButtonChecked(kIdcMoveNotes);
    for (const int id : {kIdcClosest, kIdcUp, kIdcDown}) d.EnableDlgItem(id, moving);
    for (const int id : {kIdcHalfSteps, kIdcHalfStepSpin, kIdcEnharmonically}) d.EnableDlgItem(id, mode == 2);
    d.EnableDlgItem(kIdcAsk, d.IsDlgButtonChecked(kIdcTransposeSymbols));
}

// Codes the choice as 0 for no movement, 1 up, -1 down and 2 closest. With Move notes checked but
// neither Up nor Down, it settles on closest and shows that in the control.
void CTransposeTypePage::ReadDirection() {
    CDialog& d = *m_sheet;
    if (!d.IsDlgButtonChecked(kIdcMoveNotes)) {
        direction = 0;
    } else if (d.IsDlgButtonChecked(kIdcUp)) {
        direction = 1;
    } else if (d.IsDlgButtonChecked(kIdcDown)) {
        direction = -1;
    } else {
        direction = 2;
        d.CheckDlgButton(kIdcClosest, true);
    }
}

// The reverse of ReadDirection. A stored value outside the four codes, such as 5, checks Move
// notes and none of the three buttons, and ReadDirection later turns it into 2.
void CTransposeTypePage::ShowDirection() {
    CDialog& d = *m_sheet;
    d.CheckDlgButton(kIdcMoveNotes, direction != 0);
    d.CheckDlgButton(kIdcClosest, direction == 2);
    d.CheckDlgButton(kIdcUp, direction == 1);
    d.CheckDlgButton(kIdcDown, direction == -1);
}

// Both numbers go into locals first, so a refused entry leaves all fields of the page as they
// were. Numbers out of range are clamped rather than refused: 20 half steps become 12.
bool CTransposeTypePage::ReadControls() {
    CTransposeSheet& d = *m_sheet;
    int steps = 0;
    int eights = 0;
    if (!d.IntOf(kIdcHalfSteps, steps, -kMaxHalfSteps, kMaxHalfSteps, true)) return false;
    if (!d.IntOf(kIdcOctaves, eights, -kMaxOctaves, kMaxOctaves, true)) return false;
    halfSteps = steps;
    octaves = eights;
    ReadDirection();
    enharmonically = d.IsDlgButtonChecked(kIdcEnharmonically);
    adjustStems = d.IsDlgButtonChecked(kIdcAdjustStems);
    transposeSymbols = d.IsDlgButtonChecked(kIdcTransposeSymbols);
    ask = d.IsDlgButtonChecked(kIdcAsk);
    moveRests = d.IsDlgButtonChecked(kIdcMoveRests);
    // A list without a selection answers -1, which becomes strategy 0.
    if (QComboBox* box = Combo(d, kIdcStrategy)) strategy = std::max(0, box->currentIndex());
    return true;
}

// ---- the Limits page

void CTransposeRangePage::Start(bool selection, int32_t lowest, int32_t highest, int32_t first, int32_t last) {
    // Call before the controls are created, because the spin bars keep the measure limits they are
    // given then. A last measure before the first is raised to it: 1 and 0 give 1 and 1. With a
    // selection, from and through take its bounds; otherwise they cover all measures.
    hasSelection = selection;
    firstMeasure = first;
    lastMeasure = std::max(first, last);
    if (selection) {
        range = kSelectedArea;
        from = lowest;
        through = highest;
    } else {
        range = kEntireScore;
        from = firstMeasure;
        through = lastMeasure;
    }
}

void CTransposeRangePage::AddControls(CTransposeSheet& sheet) {
    m_sheet = &sheet;
    sheet.AddRadio(kIdcEntire, "&Entire Score", {12, 28, 90, 10}, 2);
    sheet.AddRadio(kIdcSelected, "&Selected Area", {12, 42, 90, 10}, 2);
    sheet.AddRadio(kIdcMeasure, "&Measure", {12, 56, 50, 10}, 2);
    sheet.AddStatic(-1, "from", {66, 57, 20, 10});
    sheet.AddEdit(kIdcFrom, {88, 55, 32, 12});
    sheet.AddSpin(kIdcFromSpin, kIdcFrom, {120, 55, 8, 12}, firstMeasure, lastMeasure);
    sheet.AddStatic(-1, "through", {134, 57, 30, 10});
    sheet.AddEdit(kIdcThrough, {166, 55, 32, 12});
    sheet.AddSpin(kIdcThroughSpin, kIdcThrough, {198, 55, 8, 12}, firstMeasure, lastMeasure);
    sheet.AddStatic(-1, "&Part", {12, 82, 50, 10});
    QComboBox* parts = sheet.AddDropList(kIdcPart, {66, 80, 140, 80});
    // Row 0 stands for all parts, so a staff numbered from 0 is at row staff + 1. The part field
    // holds this row, and the voice field works alike with 0 for all voices.
    parts->addItem(QStringLiteral("All Parts"));
    for (const std::string& name : staffNames) parts->addItem(QvText(name));
    sheet.AddStatic(-1, "Part &Voice", {12, 100, 50, 10});
    QComboBox* voices = sheet.AddDropList(kIdcVoice, {66, 98, 140, 80});
    voices->addItem(QStringLiteral("All Voices"));
    for (int v = 1; v <= 4; ++v) voices->addItem(QStringLiteral("Voice %1").arg(v));
}

void CTransposeRangePage::ShowPart(int newPart) {
    // With three staves the part lies between 0 and 3. It is stored even without a window, so a
    // later OnInitDialog can show it.
    part = std::clamp(newPart, 0, static_cast<int>(staffNames.size()));
    if (m_sheet == nullptr || m_sheet->GetWindow() == nullptr) return;
    if (QComboBox* box = Combo(*m_sheet, kIdcPart)) box->setCurrentIndex(part);
}

void CTransposeRangePage::Enable() {
    if (m_sheet == nullptr || m_sheet->GetWindow() == nullptr) return;
    CDialog& d = *m_sheet;
    // The selected area can't stay chosen when there is no selection, so it falls back to the
    // entire score before the buttons are set.
    if (range == kSelectedArea && !hasSelection) range = kEntireScore;
    d.CheckDlgButton(kIdcEntire, range == kEntireScore);
    d.CheckDlgButton(kIdcSelected, range == kSelectedArea);
    d.CheckDlgButton(kIdcMeasure, range == kMeasures);
    d.EnableDlgItem(kIdcSelected, hasSelection);
    for (const int id : {kIdcFrom, kIdcThrough, kIdcFromSpin, kIdcThroughSpin}) d.EnableDlgItem(id, range == kMeasures);
    d.EnableDlgItem(kIdcPart, range != kSelectedArea);
    // A single voice can be chosen only for one part and only in the pitch mode. Otherwise the
    // voice returns to 0, so that a disabled list can't leave an old choice in effect.
    const bool voices = part > 0 && m_sheet->m_type.mode == 2;
    if (!voices) {
        voice = 0;
        if (QComboBox* box = Combo(d, kIdcVoice)) box->setCurrentIndex(0);
    }
    d.EnableDlgItem(kIdcVoice, voices);
}

bool CTransposeRangePage::ReadControls() {
    CTransposeSheet& d = *m_sheet;
    if (QComboBox* box = Combo(d, kIdcPart)) part = std::max(0, box->currentIndex());
    if (QComboBox* box = Combo(d, kIdcVoice)) voice = std::max(0, box->currentIndex());
    // The range comes from OnControlCommand and isn't read here. Outside the measure range, from
    // and through keep their earlier values and the edit fields aren't checked.
    if (range != kMeasures) return true;
    int first = 0;
    int last = 0;
    if (!d.IntOf(kIdcFrom, first, firstMeasure, lastMeasure, false)) return false;
    // The first measure just read is the lower limit, so from 5 through 3 is refused. Nothing is
    // clamped here, and both fields are stored only when both numbers pass.
    if (!d.IntOf(kIdcThrough, last, first, lastMeasure, false)) return false;
    from = first;
    through = last;
    return true;
}

// ---- the sheet

CTransposeSheet::CTransposeSheet(const TTransposeSettings& settings, int32_t startingKey, int32_t startingClef,
                                 int currentStaff)
    : CDialog(QvLoadString(kIdsTranspose), 256, 212), m_settings(settings) {
    // A key out of range moves to the nearest limit, 9 to 7, but an unknown clef becomes 1, as the
    // nearest clef number would mean nothing.
    m_type.startingKey = std::clamp(startingKey, kMinKey, kMaxKey);
    m_type.startingClef = startingClef >= kMinClef && startingClef <= kMaxClef ? startingClef : 1;
    m_type.key = m_type.startingKey;
    m_type.clef = m_type.startingClef;
    m_type.Apply(settings);
    // The first switch to another mode restores these values, so they start out equal to the
    // current ones.
    m_type.m_rememberedKey = m_type.key;
    m_type.m_rememberedClef = m_type.clef;
    m_type.m_keyModePart = 0;
    // Adds 1 because part 0 means all parts. A negative staff selects the first one.
    m_type.m_clefModePart = currentStaff >= 0 ? currentStaff + 1 : 1;
}

void CTransposeSheet::AddRadio(int id, const std::string& text, TDialogRect rect, int group) {
    auto* radio = new QRadioButton(QvText(text));
    // Each group is exclusive on its own; the groups belong to the window.
    auto* groups = GetWindow()->findChild<QButtonGroup*>(QStringLiteral("group%1").arg(group));
    // Radio buttons with a common parent would exclude one another across all groups. The group is
    // looked up by name, so the first button of a number creates it and later ones join; the
    // window must already exist.
    if (groups == nullptr) {
        groups = new QButtonGroup(GetWindow());
        groups->setObjectName(QStringLiteral("group%1").arg(group));
    }
    groups->addButton(radio);
    AddControl(id, radio, rect);
    // Qt emits clicked for the user's clicks but not for setChecked, so checking a button from
    // code doesn't start a command.
    QObject::connect(radio, &QAbstractButton::clicked, [this, id]() { OnControlCommand(id); });
}

void CTransposeSheet::AddSpin(int id, int editId, TDialogRect rect, int minimum, int maximum) {
    auto* spin = new QScrollBar(Qt::Vertical);
    // Resting at 1 between 0 and 2 leaves room for a step either way; the bar never holds the
    // number itself.
    spin->setRange(0, 2);
    spin->setValue(1);
    QObject::connect(spin, &QAbstractSlider::actionTriggered, [this, spin, editId, minimum, maximum](int action) {
        int value = 0;
        // Text that isn't a number counts as 0. Up then adds 1 and the limits apply: with limits
        // of 1 to 40, an empty field becomes 1, and 40 stays 40.
        if (!GetDlgItemInt(editId, value)) value = 0;
        if (action == QAbstractSlider::SliderSingleStepSub) ++value;
        else if (action == QAbstractSlider::SliderSingleStepAdd) --value;
        SetDlgItemInt(editId, std::clamp(value, minimum, maximum));
        // The bar only steps: its position stays in the middle.
        spin->setSliderPosition(1);
    });
    AddControl(id, spin, rect);
}

void CTransposeSheet::OnCreateControls() {
    m_tabs = new QTabBar;
    m_tabs->addTab(QStringLiteral("Type"));
    m_tabs->addTab(QStringLiteral("Limits"));
    AddControl(kIdcTabs, m_tabs, {4, 4, 248, 14});
    // Connected after the tabs are added, so the change to the first tab doesn't call SelectTab
    // before the page widgets exist.
    QObject::connect(m_tabs, &QTabBar::currentChanged, [this](int tab) {
        if (!m_updating) SelectTab(tab);
    });
    // The widgets each page adds are shown only on its tab.
    const auto collect = [this](std::vector<QWidget*>& widgets, auto build) {
        // Compares the window's direct children before and after a page is built; the difference
        // is that page's widgets, unnamed labels included. The tab bar, OK and Cancel are added
        // outside these calls and so stay visible on both tabs.
        const QList<QWidget*> before = GetWindow()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        build();
        for (QWidget* widget : GetWindow()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!before.contains(widget)) widgets.push_back(widget);
        }
    };
    collect(m_typeWidgets, [this]() { m_type.AddControls(*this); });
    collect(m_rangeWidgets, [this]() { m_range.AddControls(*this); });
    AddButton(IDOK, "OK", {142, 192, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {198, 192, 50, 14});
}

// The order matters: the check boxes and the direction are set before Enable reads them, and the
// part is shown before the Limits page decides about the voice list.
bool CTransposeSheet::OnInitDialog() {
    CTransposeTypePage& t = m_type;
    SetDlgItemInt(CTransposeTypePage::kIdcHalfSteps, t.halfSteps);
    SetDlgItemInt(CTransposeTypePage::kIdcOctaves, t.octaves);
    CheckDlgButton(CTransposeTypePage::kIdcEnharmonically, t.enharmonically);
    CheckDlgButton(CTransposeTypePage::kIdcAdjustStems, t.adjustStems);
    CheckDlgButton(CTransposeTypePage::kIdcTransposeSymbols, t.transposeSymbols);
    CheckDlgButton(CTransposeTypePage::kIdcAsk, t.ask);
    CheckDlgButton(CTransposeTypePage::kIdcMoveRests, t.moveRests);
    // Load can pass on a negative strategy, which is shown as row 0.
    if (QComboBox* box = Combo(*this, CTransposeTypePage::kIdcStrategy))
        box->setCurrentIndex(std::clamp(t.strategy, 0, 1));
    t.ShowDirection();
    // The Limits page starts with the clef mode's staff, or all parts.
    m_range.part = t.mode == 0 ? t.m_clefModePart : 0;
    SetDlgItemInt(CTransposeRangePage::kIdcFrom, m_range.from);
    SetDlgItemInt(CTransposeRangePage::kIdcThrough, m_range.through);
    m_range.ShowPart(m_range.part);
    t.ConfigureChooser();
    t.Enable();
    m_range.Enable();
    SelectTab(0);
    return true;
}

void CTransposeSheet::SelectTab(int tab) {
    m_tab = std::clamp(tab, 0, 1);
    if (m_tabs != nullptr && m_tabs->currentIndex() != m_tab) {
        // Setting the tab emits currentChanged, whose handler calls this method; the flag stops
        // that second pass.
        m_updating = true;
        m_tabs->setCurrentIndex(m_tab);
        m_updating = false;
    }
    ShowPageControls();
}

void CTransposeSheet::ShowPageControls() {
    for (QWidget* widget : m_typeWidgets) widget->setVisible(m_tab == 0);
    for (QWidget* widget : m_rangeWidgets) widget->setVisible(m_tab == 1);
}

void CTransposeSheet::ScrollChooser(int action) { m_type.Scroll(action); }

// Translates control ids into changes of the page state, then has the page refresh its enabled
// controls. Ids not handled here go on to the base class.
void CTransposeSheet::OnControlCommand(int id) {
    using T = CTransposeTypePage;
    using R = CTransposeRangePage;
    switch (id) {
        case T::kIdcClef: m_type.ChangeMode(0); return;
        case T::kIdcKey: m_type.ChangeMode(1); return;
        case T::kIdcPitch: m_type.ChangeMode(2); return;
        case T::kIdcMoveNotes:
            // Checking Move notes with neither Up nor Down chosen selects Closest, so that the
            // group doesn't appear without a choice.
            if (IsDlgButtonChecked(T::kIdcMoveNotes) && !IsDlgButtonChecked(T::kIdcUp) &&
                !IsDlgButtonChecked(T::kIdcDown))
                CheckDlgButton(T::kIdcClosest, true);
            m_type.Enable();
            return;
        case T::kIdcTransposeSymbols: m_type.Enable(); return;
        case R::kIdcEntire: m_range.range = R::kEntireScore; m_range.Enable(); return;
        case R::kIdcSelected: m_range.range = R::kSelectedArea; m_range.Enable(); return;
        case R::kIdcMeasure: m_range.range = R::kMeasures; m_range.Enable(); return;
        case R::kIdcPart:
            if (QComboBox* box = Combo(*this, R::kIdcPart)) m_range.part = std::max(0, box->currentIndex());
            m_range.Enable();
            return;
        default: CDialog::OnControlCommand(id);
    }
}

// Reads a whole number within the limits. With clamp, only text that isn't a number fails; without
// it, a number out of range fails too. On failure the caller must not use the value, which may
// already hold the refused number.
bool CTransposeSheet::IntOf(int id, int& value, int minimum, int maximum, bool clamp) {
    const bool number = GetDlgItemInt(id, value);
    if (number && clamp) value = std::clamp(value, minimum, maximum);
    if (number && value >= minimum && value <= maximum) return true;
    // The ids of the Limits page start at its kIdBase, which tells the page of the field. The tab
    // is switched first so that the field is visible when it gets the focus.
    SelectTab(id >= CTransposeRangePage::kIdBase ? 1 : 0);
    QvMessageBox(0, "Please enter an integer between " + std::to_string(minimum) + " and " + std::to_string(maximum) + ".",
                 qvmb::kOk | qvmb::kIconWarning);
    if (QWidget* control = GetDlgItem(id)) control->setFocus();
    return false;
}

void CTransposeSheet::OnOK() {
    // If either page refuses its input, the dialog stays open and the settings remain untouched.
    // The Limits page isn't read after a failure on the first, so only one message appears.
    if (!m_type.ReadControls() || !m_range.ReadControls()) return;
    m_type.ReadBack(m_settings);
    EndDialog(IDOK);
}

// The widgets are children of the window and go with it. Clearing the pointers lets the null tests
// in ConfigureChooser, ShowChoice and SelectTab hold afterwards, while the pages' fields remain
// readable by the caller.
void CTransposeSheet::OnDestroy() {
    m_tabs = nullptr;
    m_type.m_chooser = nullptr;
    m_type.m_preview = nullptr;
    m_typeWidgets.clear();
    m_rangeWidgets.clear();
}
