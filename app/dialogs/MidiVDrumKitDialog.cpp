/*
 * Lets the user assign computer keys to drum notes and hear the result while editing. The list
 * holds the kit as packed key and note pairs; a changed row is followed by RebuildKit, which hands
 * the whole list to m_keyboard, so the keys play the edit at once. An event filter on the
 * application feeds key events to OnKitKey, whose effect depends on m_state: play when idle,
 * record a key while capturing, stand aside while a sound is chosen. OnOK stores the kit after
 * Validate; OnCancel loads the stored one back.
 */
#include "app/dialogs/MidiVDrumKitDialog.h"

#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidgetItem>
#include <QModelIndex>
#include <QPainter>
#include <QPalette>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <utility>
#include <vector>

#include "app/playback/PcKeyboardHook.h"
#include "midi/playback/PcMidiKeyboard.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"
#include "score/tables/InstrumentNames.h"

namespace {

// These two tell ChangePair which half of a pair to leave as it is. 255 lies outside the notes 0
// to 127 offered here.
constexpr uint16_t kKeepKey = 0xFFFF;
constexpr int kKeepNote = 255;
constexpr int kKeyA = 0x41;
constexpr int kKeyEscape = 0x1B;
constexpr int kKeySpace = 0x20;
// The list's tab stops in dialog units: the key's name starts at the second.
constexpr int kKeyColumnUnits = 80;

// Names a Windows virtual key code, or returns an empty string for one not listed. Digit and
// letter codes equal their ASCII characters. Function keys count up from 0x70, so 0x7B gives 0x7B
// - 0x70 + 1 = 12, which is F12. The codes from 0xBA on are named by their US layout characters.
std::string VirtualKeyName(int key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, char(key));
    if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x70 + 1);
    switch (key) {
    case 0x08: return "Backspace";
    case 0x09: return "Tab";
    case 0x0D: return "Enter";
    case 0x20: return "Space";
    case 0x21: return "Page Up";
    case 0x22: return "Page Down";
    case 0x23: return "End";
    case 0x24: return "Home";
    case 0x25: return "Left";
    case 0x26: return "Up";
    case 0x27: return "Right";
    case 0x28: return "Down";
    case 0x2D: return "Insert";
    case 0x2E: return "Delete";
    case 0xBA: return ";";
    case 0xBB: return "=";
    case 0xBC: return ",";
    case 0xBD: return "-";
    case 0xBE: return ".";
    case 0xBF: return "/";
    case 0xDB: return "[";
    case 0xDC: return "\\";
    case 0xDD: return "]";
    case 0xDE: return "'";
    default: return {};
    }
}

std::string ItemText(uint16_t keyCode, int note) {
    return GetInstrumentOrDrumName(unsigned(note), CMidiVDrumKitDialog::kDrumNameSet) + "\t" + GetKitKeyName(keyCode);
}

// Draws an item's two tab-separated texts in their columns.
class CTabDelegate : public QStyledItemDelegate {
public:
    explicit CTabDelegate(int keyColumn, QObject* parent) : QStyledItemDelegate(parent), m_keyColumn(keyColumn) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStringList parts = item.text.split(u'\t');
        // With the text cleared, the style draws the item's background and selection only, and the
        // two column texts are painted over it. Left in, the text would be drawn a second time,
        // outside the columns.
        item.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : nullptr;
        if (style != nullptr) style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        painter->save();
        painter->setPen(item.palette.color((item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        QRect first = option.rect.adjusted(2, 0, 0, 0);
        // The instrument name ends short of the key column and is elided, so a long one cannot run
        // into the key's name.
        first.setRight(option.rect.left() + m_keyColumn - 4);
        painter->drawText(first, Qt::AlignVCenter | Qt::AlignLeft, item.fontMetrics.elidedText(parts.value(0), Qt::ElideRight, first.width()));
        painter->drawText(option.rect.adjusted(m_keyColumn, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, parts.value(1));
        painter->restore();
    }

private:
    int m_keyColumn;
};

}  // namespace

std::string GetKitKeyName(uint16_t keyCode) {
    // The low 14 bits hold the virtual key; the modifier flags are tested apart from them. A key
    // without a name shows its number, so code 0x5B becomes "Key 91".
    std::string name = VirtualKeyName(keyCode & 0x3FFF);
    if (name.empty()) name = "Key " + std::to_string(keyCode & 0x3FFF);
    if (keyCode & CPcMidiKeyboard::kShift) name += " + " + QvLoadString(CMidiVDrumKitDialog::kIdsShift);
    if (keyCode & CPcMidiKeyboard::kCtrl) name += " + " + QvLoadString(CMidiVDrumKitDialog::kIdsCtrl);
    return name;
}

// Keeps the list sorted by falling note, with equal notes in the order they were added: in a list
// of 40, 38, 36 a new 38 goes to index 2. The pair is packed into one number with the note above
// the key code, so note 38 with key 0x41 is stored as 0x260041.
int CVDKListBox::AddPair(uint16_t keyCode, int note) {
    int at = 0;
    while (at < count() && (item(at)->data(Qt::UserRole).toUInt() >> 16) >= unsigned(note)) ++at;
    auto* entry = new QListWidgetItem(QvText(ItemText(keyCode, note)));
    entry->setData(Qt::UserRole, unsigned(note) << 16 | keyCode);
    insertItem(at, entry);
    return at;
}

bool CVDKListBox::GetPair(int index, uint16_t& keyCode, int& note) const {
    if (index < 0 || index >= count()) return false;
    const unsigned data = item(index)->data(Qt::UserRole).toUInt();
    keyCode = uint16_t(data & 0xFFFF);
    note = int(data >> 16);
    return true;
}

// A changed note takes the row out and inserts it again, because the order depends on the note.
// The returned index can therefore differ from the one given, and the caller has to select it
// anew. With the same note the row is rewritten in place; -1 means there was no such row.
int CVDKListBox::ChangePair(int index, uint16_t keyCode, int note) {
    uint16_t oldKey = 0;
    int oldNote = 0;
    if (!GetPair(index, oldKey, oldNote)) return -1;
    if (keyCode == kKeepKey) keyCode = oldKey;
    if (note == kKeepNote) note = oldNote;
    if (note != oldNote) {
        delete takeItem(index);
        return AddPair(keyCode, note);
    }
    item(index)->setText(QvText(ItemText(keyCode, note)));
    item(index)->setData(Qt::UserRole, unsigned(note) << 16 | keyCode);
    return index;
}

namespace {

// Hands the dialog every key press and release of its window before the window's own handling.
class CKitKeyFilter : public QObject {
public:
    CKitKeyFilter(CMidiVDrumKitDialog& dialog) : m_dialog(dialog) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != m_dialog.GetWindow()) return false;
        // A key a control leaves passes on to its parents: the same event, taken once.
        if (event == m_last && m_lastWidget != nullptr && widget != m_lastWidget && widget->isAncestorOf(m_lastWidget)) return false;
        // The address alone does not identify an event, as a later one can reuse it, which is why
        // the test above also asks for a parent of the last widget. The event pointer is only
        // compared, never followed.
        m_last = event;
        m_lastWidget = widget;
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const Qt::KeyboardModifiers modifiers = key.modifiers();
        return m_dialog.OnKitKey(event->type() == QEvent::KeyPress, VirtualKeyOf(key), (modifiers & Qt::ShiftModifier) != 0,
                                 (modifiers & Qt::ControlModifier) != 0, key.isAutoRepeat());
    }

private:
    CMidiVDrumKitDialog& m_dialog;
    const QEvent* m_last = nullptr;
    QPointer<QWidget> m_lastWidget;
};

}  // namespace

CMidiVDrumKitDialog::CMidiVDrumKitDialog(CPcMidiKeyboard& keyboard)
    : CDialog("Virtual Drum Kit Definition", 300, 200), m_keyboard(keyboard) {}

CMidiVDrumKitDialog::~CMidiVDrumKitDialog() = default;

void CMidiVDrumKitDialog::OnCreateControls() {
    AddStatic(0xFFFF, "Instrument", {7, 7, 80, 9});
    m_keyHeading = AddStatic(kKeyHeading, "Key", {7 + kKeyColumnUnits, 7, 60, 9});
    m_list = new CVDKListBox;
    AddControl(kList, m_list, {7, 18, 220, 175});
    // Converted to pixels, the column lines up with the key heading, which stands the same 80
    // units to the right of the list's edge.
    m_list->setItemDelegate(new CTabDelegate(MapDialogRect({0, 0, kKeyColumnUnits, 0}).width(), m_list));
    AddButton(kChangeKey, "Change &Key", {235, 18, 58, 14});
    AddButton(kChangeInstrument, "Change &Instrument", {235, 36, 58, 14});
    AddButton(kAdd, "&Add", {235, 54, 58, 14});
    AddButton(kDelete, "&Delete", {235, 72, 58, 14});
    AddButton(kDefault, "De&fault", {235, 90, 58, 14});
    AddButton(IDOK, "OK", {235, 161, 58, 14}, true);
    AddButton(IDCANCEL, "Cancel", {235, 179, 58, 14});
    m_prompt = AddStatic(kPrompt, "Press the key which will assigned to the instrument. You can use SHIFT or CTRL as modifiers.",
                         {7, 40, 220, 20});
    m_prompt->setWordWrap(true);
    m_prompt->setAutoFillBackground(true);
    m_prompt->setFrameShape(QFrame::Box);
    m_instrument = AddDropList(kInstrument, {7, 40, 150, 12});
}

bool CMidiVDrumKitDialog::OnInitDialog() {
    Fill();
    m_keyboard.StartKitPlay(0);
    // There is one entry per note from 0 to 127, so an entry's index is its note number;
    // StartChoosing and ChooseSound rely on that.
    for (int note = 0; note < 128; ++note) m_instrument->addItem(QvText(GetInstrumentOrDrumName(unsigned(note), kDrumNameSet)));
    // activated fires for the user's choice only, even when the same entry is picked again. So
    // setCurrentIndex in StartChoosing does not end the choice, while picking the present sound
    // does.
    QObject::connect(m_instrument, &QComboBox::activated, m_instrument, [this](int index) { ChooseSound(index); });
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, m_list, [this]() { ApplyStates(); });
    QObject::connect(m_list, &QListWidget::itemDoubleClicked, m_list, [this](QListWidgetItem* item) {
        OnDoubleClick(item, m_list->viewport()->mapFromGlobal(QCursor::pos()).x());
    });
    m_keyFilter = std::make_unique<CKitKeyFilter>(*this);
    qApp->installEventFilter(m_keyFilter.get());
    ApplyStates();
    return true;
}

void CMidiVDrumKitDialog::OnDestroy() {
    // The filter sits on the application and holds a reference to this dialog, so it must go
    // before the controls are given up.
    if (m_keyFilter) qApp->removeEventFilter(m_keyFilter.get());
    m_keyFilter.reset();
    m_keyboard.Stop();
    m_list = nullptr;
    m_instrument = nullptr;
    m_prompt = nullptr;
    m_keyHeading = nullptr;
}

void CMidiVDrumKitDialog::Fill() {
    m_list->clear();
    for (const auto& [key, note] : m_keyboard.GetKit()) m_list->AddPair(key, note);
}

void CMidiVDrumKitDialog::RebuildKit() {
    std::vector<std::pair<uint16_t, uint8_t>> entries;
    uint16_t key = 0;
    int note = 0;
    for (int i = 0; m_list->GetPair(i, key, note); ++i) entries.emplace_back(key, uint8_t(note));
    m_keyboard.SetKit(entries);
}

void CMidiVDrumKitDialog::SetState(EState state) {
    m_state = state;
    ApplyStates();
}

void CMidiVDrumKitDialog::ApplyStates() {
    if (m_list == nullptr) return;
    const bool idle = m_state == EState::Idle;
    const bool selected = m_list->currentRow() >= 0 && !m_list->selectedItems().empty();
    // Cancel is in neither list: it stays usable in each state, as the way out of a pending
    // capture or choice.
    for (int id : {int(IDOK), int(kList), int(kAdd), int(kDefault)}) EnableDlgItem(id, idle);
    for (int id : {int(kDelete), int(kChangeInstrument), int(kChangeKey)}) EnableDlgItem(id, idle && selected);
    EnableDlgItem(kPrompt, m_state == EState::CapturingKey);
    m_prompt->setVisible(m_state == EState::CapturingKey);
    EnableDlgItem(kInstrument, m_state == EState::ChoosingSound);
    m_instrument->setVisible(m_state == EState::ChoosingSound);
    if (m_state == EState::ChoosingSound) {
        m_instrument->setFocus();
    } else if (QDialog* window = GetWindow()) {
        // The list is disabled during capture, so the window takes the focus itself and key
        // presses still arrive for the filter to see.
        if (m_state == EState::CapturingKey) window->setFocus();
    }
}

void CMidiVDrumKitDialog::SelectItem(int index) {
    if (m_list == nullptr) return;
    m_list->setCurrentRow(index);
    ApplyStates();
}

void CMidiVDrumKitDialog::StartChoosing() {
    uint16_t key = 0;
    int note = 0;
    if (!m_list->GetPair(m_list->currentRow(), key, note)) return;
    m_instrument->setCurrentIndex(note);
    const QRect item = m_list->visualItemRect(m_list->currentItem());
    const QPoint at = m_list->viewport()->mapTo(GetWindow(), item.topLeft());
    m_instrument->move(m_list->geometry().left() + 2, at.y());
    SetState(EState::ChoosingSound);
}

void CMidiVDrumKitDialog::StartCapturing() {
    if (m_list->currentRow() < 0) return;
    const QRect item = m_list->visualItemRect(m_list->currentItem());
    const QPoint top = m_list->viewport()->mapTo(GetWindow(), item.topLeft());
    const int below = top.y() + item.height();
    const int listBottom = m_list->geometry().bottom();
    // The prompt goes under the row, or above it where it would pass the list's bottom. With a row
    // at 300 that is 16 high, a prompt of 40 and a bottom of 350, 316 + 40 = 356 is too low, so it
    // stands at 300 - 40 = 260.
    const int y = below + m_prompt->height() <= listBottom ? below : top.y() - m_prompt->height();
    m_prompt->move(m_list->geometry().left() + 2, y);
    m_prompt->raise();
    SetState(EState::CapturingKey);
}

void CMidiVDrumKitDialog::ChooseSound(int index) {
    if (m_state != EState::ChoosingSound) return;
    if (index >= 0 && index < 128) {
        // A new note can move the row, so the selection follows the returned index.
        const int row = m_list->ChangePair(m_list->currentRow(), kKeepKey, index);
        m_list->setCurrentRow(row);
        RebuildKit();
    }
    m_adding = false;
    SetState(EState::Idle);
}

void CMidiVDrumKitDialog::OnDoubleClick(QListWidgetItem* item, int x) {
    if (item == nullptr || m_state != EState::Idle) return;
    m_list->setCurrentItem(item);
    // The heading starts where the key column does, so its distance from the list's left edge
    // divides the row: a double click left of it changes the instrument, one further right the
    // key.
    const int keyColumn = m_keyHeading->geometry().left() - m_list->geometry().left();
    OnControlCommand(x < keyColumn ? kChangeInstrument : kChangeKey);
}

// Returns true to swallow the key. While a sound is being chosen, keys are left to the drop list.
// When idle they play the kit and still pass on. During capture they are all swallowed, so Enter
// becomes a kit key instead of pressing OK.
bool CMidiVDrumKitDialog::OnKitKey(bool down, int virtualKey, bool shift, bool ctrl, bool autoRepeat) {
    if (m_state == EState::ChoosingSound) return false;
    if (m_state == EState::Idle) {
        if (virtualKey == 0) return false;
        if (down) {
            m_keyboard.KeyDown(virtualKey, autoRepeat ? CPcMidiKeyboard::kRepeatFlag : 0, shift, ctrl);
        } else if (virtualKey != kKeyEscape) {
            m_keyboard.KeyUp(virtualKey, shift, ctrl);
        }
        // Escape, Enter and the rest go on to the dialog.
        return false;
    }
    // Capturing: Shift or Ctrl alone and the space bar are no kit keys.
    if (!down || autoRepeat || virtualKey == 0 || virtualKey == kKeySpace) return true;
    if (virtualKey == kKeyEscape) {
        m_adding = false;
        SetState(EState::Idle);
        return true;
    }
    const int row = m_list->ChangePair(m_list->currentRow(), CPcMidiKeyboard::MakeKeyCode(virtualKey, shift, ctrl), kKeepNote);
    m_list->setCurrentRow(row);
    RebuildKit();
    // Adding takes two steps, the key and then the sound; changing a key ends here.
    if (m_adding) {
        StartChoosing();
    } else {
        SetState(EState::Idle);
    }
    return true;
}

void CMidiVDrumKitDialog::OnControlCommand(int id) {
    if (m_list == nullptr) return CDialog::OnControlCommand(id);
    const int row = m_list->currentRow();
    switch (id) {
    case kChangeInstrument:
        if (row >= 0) StartChoosing();
        return;
    case kChangeKey:
        if (row >= 0) StartCapturing();
        return;
    case kAdd: {
        // A new row starts as key A with note 0, which the falling order puts at the end. It has
        // to be in the list and selected first, since capture and choice both work on the current
        // row.
        m_list->setCurrentRow(m_list->AddPair(CPcMidiKeyboard::MakeKeyCode(kKeyA, false, false), 0));
        m_adding = true;
        RebuildKit();
        StartCapturing();
        return;
    }
    case kDelete:
        if (row < 0) return;
        delete m_list->takeItem(row);
        // The row that moved up is selected, or else the new last one: deleting index 4 of five
        // rows selects index 3. An emptied list gives -1, which means no selection.
        m_list->setCurrentRow(std::min(row, m_list->count() - 1));
        ApplyStates();
        RebuildKit();
        return;
    case kDefault:
        // Here the keyboard changes first and the list is filled from it, so no RebuildKit is
        // needed.
        m_keyboard.SetDefaultKit();
        Fill();
        ApplyStates();
        return;
    default:
        CDialog::OnControlCommand(id);
    }
}

bool CMidiVDrumKitDialog::Validate() {
    std::vector<uint16_t> keys;
    std::vector<uint16_t> notes;
    uint16_t key = 0;
    int note = 0;
    for (int i = 0; m_list->GetPair(i, key, note); ++i) {
        keys.push_back(key);
        notes.push_back(uint16_t(note));
    }
    // A repeat is overwritten with this mark so that it is not named again: with keys A, B, A, A
    // the first A marks the other two and is listed once. Notes are held in 16 bits so that the
    // mark lies outside their range.
    constexpr uint16_t kMarked = 0xFFFF;
    std::string duplicatedKeys;
    std::string duplicatedSounds;
    for (size_t i = 0; i < keys.size(); ++i) {
        bool keyListed = false;
        bool soundListed = false;
        for (size_t j = i + 1; j < keys.size(); ++j) {
            if (keys[i] != kMarked && keys[j] == keys[i]) {
                keys[j] = kMarked;
                if (!keyListed) duplicatedKeys += "   " + GetKitKeyName(keys[i]);
                keyListed = true;
            }
            if (notes[i] != kMarked && notes[j] == notes[i]) {
                notes[j] = kMarked;
                if (!soundListed) duplicatedSounds += "\n   " + GetInstrumentOrDrumName(notes[i], kDrumNameSet);
                soundListed = true;
            }
        }
    }
    // Puts the names in place of the text's %s and returns false, which Validate passes on as its
    // own result. One message appears at a time, repeated keys before repeated sounds.
    const auto show = [](unsigned id, const std::string& list) {
        std::string text = QvLoadString(id);
        const size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, list);
        QvMessageBox(id, text, qvmb::kOk | qvmb::kIconError);
        return false;
    };
    if (!duplicatedKeys.empty()) return show(kIdsDuplicatedKeys, duplicatedKeys);
    if (!duplicatedSounds.empty()) return show(kIdsDuplicatedSounds, duplicatedSounds);
    return true;
}

void CMidiVDrumKitDialog::OnOK() {
    // A pending capture or choice blocks OK, and so does a repeated key or sound; the dialog then
    // stays open and nothing is stored.
    if (m_state != EState::Idle || !Validate()) return;
    RebuildKit();
    m_keyboard.SaveKit();
    EndDialog(IDOK);
}

void CMidiVDrumKitDialog::OnCancel() {
    // During a pending step Cancel ends only that step; closing the dialog takes a second one.
    if (m_state != EState::Idle) {
        m_adding = false;
        SetState(EState::Idle);
        return;
    }
    // The keys play the stored kit again, not the edit just dropped.
    m_keyboard.LoadKit();
    EndDialog(IDCANCEL);
}

void EditVirtualDrumKit() {
    CPcMidiKeyboard* keyboard = GetPcMidiKeyboard();
    if (keyboard == nullptr) return;
    CMidiVDrumKitDialog dialog(*keyboard);
    dialog.DoModal();
}
