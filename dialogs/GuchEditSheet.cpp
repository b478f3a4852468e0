/*
 * Edits one guitar chord, m_chord, as a fretboard diagram and, when given a library, also as a
 * label on a page of its own, adding the result to that library. Lists, buttons and mouse events
 * on the previews change m_chord; Changed then repaints the previews and decides whether Add is
 * enabled. m_updating is set while code fills the controls, so that their signals are not taken
 * for the user's edits. OnInitDialog needs the controls from OnCreateControls, and OnDestroy drops
 * the pointers to them.
 */
#include "dialogs/GuchEditSheet.h"

#include <QAbstractButton>
#include <QChar>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLatin1Char>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <string>

#include "dialogs/GuchMainDlg.h"
#include "dialogs/GuchPictures.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/QtText.h"
#include "score/settings/PreferenceIds.h"
#include "score/tables/GuchLibrary.h"
#include "score/tables/GuitarChunkData.h"

namespace {

// A list entry and the frame code stored in the chord record; the place in kFrames is also the
// item's place in the list.
struct TFrameItem {
    const char* label;
    int frame;
};
constexpr std::array<TFrameItem, 16> kFrames = {{{"6 x 3", 0x64}, {"6 x 4", 0x65}, {"6 x 5", 0x66}, {"6 x 6", 0x67},
                                                 {"4 x 4", 0x45}, {"4 x 5", 0x46}, {"4 x 6", 0x47}, {"5 x 4", 0x55},
                                                 {"5 x 5", 0x56}, {"5 x 6", 0x57}, {"7 x 4", 0x75}, {"7 x 5", 0x76},
                                                 {"7 x 6", 0x77}, {"8 x 4", 0x85}, {"8 x 5", 0x86}, {"8 x 6", 0x87}}};
// Indexed by list item. There is no entry for 11, so the last item, 10, stands for position 12.
constexpr std::array<int, 11> kPositions = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
constexpr uint8_t kPositionMask = 0x7F;

// The last copied diagram (frame 0: nothing copied), for every sheet of the run.
CGuitarChunkData& Clipboard() {
    static CGuitarChunkData copied;
    return copied;
}

// The question asked before a label already in the library is added with another diagram.
constexpr unsigned kIdsChordLabelExists = 104;
// AddToLibrary puts the label in place of %1, which must stay in the text: std::string::replace
// throws when find has found nothing.
constexpr const char* kLabelExistsText =
    "The guitar chord with label '%1' already exists in the library.\nIt differs from the selected one only with "
    "graphical symbol.\n\nDo you wish to add the selected chord to the library?";
constexpr int kReadyMilliseconds = 500;

void CopyDiagram(CGuitarChunkData& to, const CGuitarChunkData& from) {
    to.frame = from.frame;
    to.position = from.position;
    to.strings = from.strings;
}

}  // namespace

// The clamp also covers the -1 a combo box gives with nothing selected, which yields the first
// frame.
int CGuchEditSheet::FrameOfItem(int item) { return kFrames[size_t(std::clamp(item, 0, int(kFrames.size()) - 1))].frame; }

// Item 0, listed as Open, gives position 1, and item 10 gives 12; an index outside the table goes
// to the nearest end.
int CGuchEditSheet::PositionOfItem(int item) {
    return kPositions[size_t(std::clamp(item, 0, int(kPositions.size()) - 1))];
}

CGuchEditSheet::CGuchEditSheet() : CGuchLabelDialog("Change Guitar Chord", 220, 200) {}

// A null library gives the title and size of the plain form. The pointer is kept and used while
// the dialog runs, so the library must live at least as long.
CGuchEditSheet::CGuchEditSheet(CGuchLibrary* library)
    : CGuchLabelDialog(library != nullptr ? "Add Guitar Chords" : "Change Guitar Chord", 220, library != nullptr ? 264 : 200),
      m_library(library) {}

void CGuchEditSheet::OnCreateControls() {
    if (IsAddMode()) {
        // The pages: the label controls first, then the fretboard's, each laid out within its page.
        m_pages = new QTabWidget;
        AddControl(kIdcPages, m_pages, {4, 4, 212, 236});
        CreateLabelPage();
    }
    // Captions have no id of their own to be found by, so they are remembered here for the move to
    // the second page.
    m_fretCaptions.push_back(AddStatic(-1, "Strings \xD7 Frets:", {7, 7, 60, 9}));
    QComboBox* frames = AddDropList(kIdcFrame, {7, 17, 60, 120});
    for (const TFrameItem& item : kFrames) frames->addItem(QString::fromUtf8(item.label).replace(QLatin1Char('x'), QChar(0xD7)));
    m_fretCaptions.push_back(AddStatic(-1, "Position Selector:", {74, 7, 70, 9}));
    QComboBox* positions = AddDropList(kIdcPosition, {74, 17, 60, 120});
    positions->addItem(QStringLiteral("Open"));
    for (size_t i = 1; i < kPositions.size(); ++i) positions->addItem(QStringLiteral("%1 Fr").arg(kPositions[i]));
    // Picture buttons, with their names as tool tips; a button whose picture did not load shows
    // its name.
    namespace GP = GuchPictures;
    const struct {
        int id;
        const char* tip;
        int up, down, disabled;
    } buttons[] = {{kToolString, "String Marker", GP::kStringUp, GP::kStringDown, 0},
                   {kToolMute, "Mute String Marker", GP::kMuteUp, GP::kMuteDown, 0},
                   {kToolBarre, "Barre Marker", GP::kBarreUp, GP::kBarreDown, 0},
                   {kIdcClearAll, "Clear all", GP::kClearUp, GP::kClearDown, 0},
                   {kIdcCopy, "Copy", GP::kCopyUp, GP::kCopyDown, 0},
                   {kIdcPaste, "Paste", GP::kPasteUp, GP::kPasteDown, GP::kPasteDisabled}};
    // Right of the preview: the tools in one column, the diagram's commands in the next, each button
    // below the one before, and the fretboard picture under both; within the page of the Add mode,
    // which is narrower than the dialog.
    const QRect area = MapDialogRect({156, 7, 48, 0});
    constexpr int kGap = 3;
    constexpr int kColumns = 2;
    constexpr int kRows = 3;
    int below = area.top();
    for (size_t i = 0; i < std::size(buttons); ++i) {
        const auto& button = buttons[i];
        QPushButton* made = AddButton(button.id, button.tip, {156, 7, 24, 14});
        // The three tools stay pressed while chosen. The test goes by number, so it depends on the
        // tool ids being at most kToolBarre and the command ids above it.
        made->setCheckable(button.id <= kToolBarre);
        made->setToolTip(QString::fromLatin1(button.tip));
        made->setAccessibleName(QString::fromLatin1(button.tip));
        GP::AttachToButton(*made, button.up, button.down, 0, button.disabled);
        // Fills downward by columns: button 4, Copy, gets column 1 and row 1.
        const int column = int(i) / kRows;
        const int row = int(i) % kRows;
        // The second column is aligned by its right edge; QRect::right() is the last pixel inside,
        // hence the 1.
        const int x = column == 0 ? area.left() : area.right() + 1 - made->width();
        made->move(x, area.top() + row * (made->height() + kGap));
        below = std::max(below, made->geometry().bottom() + 1);
    }
    static_assert(std::size(buttons) == size_t(kColumns * kRows));
    QLabel* picture = AddStatic(kIdcPicture, "", {156, 7, 48, 24});
    GP::AttachToStatic(*picture, GP::kFretboard);
    // Resized before the move, since centring uses the picture's width.
    if (!picture->pixmap().isNull()) picture->resize(picture->pixmap().size());
    picture->move(area.center().x() + 1 - picture->width() / 2, below + 3 * kGap);
    m_fretCaptions.push_back(AddStatic(-1, "Label Preview", {7, 36, 60, 9}));
    AddEdit(kIdcLabel, {7, 46, 127, 12})->setReadOnly(true);
    m_preview = new CGuchCtrl;
    // Reads m_preview when the event comes, so after OnDestroy the handler passes null and nothing
    // happens.
    m_preview->SetMouseHandler([this](int event, int x, int y) { OnPreviewMouse(m_preview, event, x, y); });
    AddControl(kIdcPreview, m_preview, {7, 64, 146, 108});
    if (m_pages != nullptr) {
        // The fretboard's controls go on the second page, where their places are the page's.
        auto* frets = new QWidget;
        // The controls were made on the dialog and are moved here by id; a new fretboard control
        // has to be listed too, or it stays outside the page.
        for (const int id : {kIdcFrame, kIdcPosition, kToolString, kToolMute, kToolBarre, kIdcClearAll, kIdcCopy,
                             kIdcPaste, kIdcPicture, kIdcLabel, kIdcPreview}) {
            if (QWidget* control = GetDlgItem(id)) control->setParent(frets);
        }
        for (QWidget* caption : m_fretCaptions) caption->setParent(frets);
        m_pages->addTab(frets, QStringLiteral("Frets"));
        // The name may have changed on the label page, where OnLabelControl updates only that
        // page's own field.
        QObject::connect(m_pages, &QTabWidget::currentChanged,
                         [this](int) { SetDlgItemText(kIdcLabel, m_chord.FormatName()); });
    }
    const int bottom = IsAddMode() ? 244 : 180;
    AddButton(IDOK, IsAddMode() ? "Add" : "OK", {108, bottom, 50, 14}, true);
    AddButton(IDCANCEL, IsAddMode() ? "Done" : "Cancel", {162, bottom, 50, 14});
}

void CGuchEditSheet::CreateLabelPage() {
    auto* page = new QWidget;
    std::vector<QWidget*> made;
    // Collects each widget as it is made and passes it through, so that all of them can be moved
    // onto the page at the end.
    const auto keep = [&made](QWidget* widget) {
        made.push_back(widget);
        return widget;
    };
    QComboBox* augmentations =
        AddLabelControls(kLabelPage, {{118, 7, 60, 9}, {118, 17, 62, 14}, {118, 34, 60, 9}, {118, 44, 62, 14},
                                      {7, 61, 70, 9}, {7, 71, 80, 14}},
                         keep);
    for (const char* text : GuchItems::kAugmentations) augmentations->addItem(QString::fromLatin1(text));
    keep(AddStatic(-1, "Label Preview", {96, 61, 80, 9}));
    static_cast<QLineEdit*>(keep(AddEdit(kIdcLabelLabel, {96, 71, 110, 12})))->setReadOnly(true);
    keep(AddCheckBox(kIdcLongTonality, "&Long Tonality Form", {7, 89, 110, 10}));
    m_labelPreview = new CGuchCtrl;
    m_labelPreview->SetMouseHandler(
        [this](int event, int x, int y) { OnPreviewMouse(m_labelPreview, event, x, y); });
    AddControl(kIdcLabelPreview, m_labelPreview, {7, 102, 198, 112});
    keep(m_labelPreview);
    for (QWidget* widget : made) widget->setParent(page);
    m_pages->addTab(page, QStringLiteral("Label"));
}

bool CGuchEditSheet::LongNames() const {
    const IPropertiesOwner* owner = m_chord.GetPropertiesOwner();
    return owner != nullptr && owner->GetPrefBool(kPrefChordLongNames);
}

void CGuchEditSheet::ShowLabel() {
    if (!IsAddMode()) return;
    // Setting the controls may send the signals a user's change sends; the flag makes
    // OnLabelControl return at once instead of reading half-filled controls back into m_chord.
    m_updating = true;
    GuchLabel::Show(*this, kLabelPage, m_chord, LongNames());
    m_updating = false;
}

void CGuchEditSheet::FillTonalityList() {
    auto* box = dynamic_cast<QComboBox*>(GetDlgItem(kIdcTonality));
    if (box == nullptr) return;
    m_updating = true;
    // Taken before clear() drops it and put back as text at the end, because the refilled list may
    // spell its entries differently and findText then gives -1, no selection.
    const QString current = box->currentText();
    box->clear();
    for (const char* text : GuchItems::kTonalities)
        box->addItem(QvText(CGuitarChordChunk::NormalizeSuffix(text, LongNames())));
    box->setCurrentIndex(box->findText(current));
    box->setEditText(current);
    m_updating = false;
}

void CGuchEditSheet::OnLabelControl(int id) {
    if (m_updating) return;
    // A negative id is an edit of the box's text; a positive one a choice from its list.
    const bool edited = id < 0;
    id = edited ? -id : id;
    if (!edited && (id == kIdcTonality || id == kIdcExtension || id == kIdcAugmentation)) {
        if (auto* box = dynamic_cast<QComboBox*>(GetDlgItem(id))) box->setEditText(box->currentText());
    }
    // Sharp and flat exclude each other for the root and for the bass. Only checking a box clears
    // its partner; both may be clear.
    const std::pair<int, int> partners[] = {{kIdcRootSharp, kIdcRootFlat}, {kIdcBassSharp, kIdcBassFlat}};
    for (const auto& [a, b] : partners) {
        if (id == a && IsDlgButtonChecked(a)) CheckDlgButton(b, false);
        if (id == b && IsDlgButtonChecked(b)) CheckDlgButton(a, false);
    }
    // The preference is stored before the list is refilled, as FillTonalityList reads it through
    // LongNames.
    if (id == kIdcLongTonality) {
        if (IPropertiesOwner* owner = m_chord.GetPropertiesOwner())
            owner->SetPrefBool(kPrefChordLongNames, IsDlgButtonChecked(kIdcLongTonality));
        FillTonalityList();
    }
    const bool changed = GuchLabel::Read(*this, kLabelPage, m_chord);
    SetDlgItemText(kIdcLabelLabel, m_chord.FormatName());
    if (changed) Changed();
}

void CGuchEditSheet::OnOK() {
    if (IsAddMode()) AddToLibrary();
    else EndDialog(IDOK);
}

// Clears what OnCreateControls stored, so that nothing points to widgets of a closed dialog and
// the captions do not pile up if it is opened again.
void CGuchEditSheet::OnDestroy() {
    m_preview = nullptr;
    m_labelPreview = nullptr;
    m_pages = nullptr;
    m_fretCaptions.clear();
}

void CGuchEditSheet::AddToLibrary() {
    const std::string label = m_chord.FormatName();
    if (label.empty() || m_library == nullptr) return;
    if (m_library->FindChord(m_chord.GetChord(), 0) >= 0) {
        std::string text = kLabelExistsText;
        text.replace(text.find("%1"), 2, label);
        if (QvMessageBox(kIdsChordLabelExists, text, qvmb::kYesNo | qvmb::kIconQuestion) != qvmb::kIdYes) return;
    }
    m_library->AddChord(m_chord.GetChord());
    ++m_added;
    // Runs after AddChord, so that the search by FindExact covers the new chord when it decides on
    // the Add button.
    Changed();
    ShowReadyNotice(kReadyMilliseconds);
}

bool CGuchEditSheet::OnInitDialog() {
    m_barreStart = -1;
    // The previews get the address of m_chord, which is why later edits need only repaint them.
    if (m_preview != nullptr) m_preview->SetChord(&m_chord);
    if (m_labelPreview != nullptr) m_labelPreview->SetChord(&m_chord);
    FillTonalityList();
    ShowLabel();
    ShowLists();
    SetDlgItemText(kIdcLabel, m_chord.FormatName());
    EnableDlgItem(kIdcPaste, Clipboard().frame != 0);
    SelectTool(m_tool);
    Changed();
    return true;
}

// Selects the items that match the record, or none (-1) when its frame or position is not in the
// tables, as with position 11. A position of 0x85 is masked to 5 and selects item 4. The flag
// keeps these selections from coming back through OnControlCommand as edits.
void CGuchEditSheet::ShowLists() {
    const CGuitarChunkData& record = m_chord.GetChord();
    m_updating = true;
    if (QComboBox* frames = dynamic_cast<QComboBox*>(GetDlgItem(kIdcFrame))) {
        int chosen = -1;
        for (size_t i = 0; i < kFrames.size(); ++i) chosen = kFrames[i].frame == record.frame ? int(i) : chosen;
        frames->setCurrentIndex(chosen);
    }
    if (QComboBox* positions = dynamic_cast<QComboBox*>(GetDlgItem(kIdcPosition))) {
        int chosen = -1;
        for (size_t i = 0; i < kPositions.size(); ++i)
            chosen = kPositions[i] == (record.position & kPositionMask) ? int(i) : chosen;
        positions->setCurrentIndex(chosen);
    }
    m_updating = false;
}

void CGuchEditSheet::Changed() {
    if (m_preview != nullptr) m_preview->update();
    if (m_labelPreview != nullptr) m_labelPreview->update();
    // A chord the library holds already cannot be added again.
    if (m_library != nullptr) EnableDlgItem(IDOK, m_library->FindExact(m_chord.GetChord()) < 0);
}

void CGuchEditSheet::SelectTool(int tool) {
    m_tool = tool;
    for (const int id : {kToolString, kToolMute, kToolBarre}) {
        // Sets all three buttons, because a click toggles a checkable button by itself: clicking
        // the chosen tool again would otherwise release it.
        if (auto* button = dynamic_cast<QAbstractButton*>(GetDlgItem(id))) button->setChecked(id == m_tool);
    }
    ShowCursor(m_tool);
}

// Leaves m_tool alone, so the drag cursor can be shown while the barre tool stays chosen.
void CGuchEditSheet::ShowCursor(int id) {
    const QCursor cursor = GuchPictures::ToolCursor(id);
    for (CGuchCtrl* preview : {m_preview, m_labelPreview}) {
        if (preview != nullptr) preview->setCursor(cursor);
    }
}

void CGuchEditSheet::OnControlCommand(int id) {
    // The cases work on this copy. Those that break have it written back and shown below the
    // switch; those that return leave the chord as it is or change it on their own.
    CGuitarChunkData record = m_chord.GetChord();
    switch (id) {
        case kToolString:
        case kToolMute:
        case kToolBarre: SelectTool(id); return;
        case kIdcFrame:
            if (m_updating) return;
            if (auto* box = dynamic_cast<QComboBox*>(GetDlgItem(kIdcFrame))) record.frame = uint8_t(FrameOfItem(box->currentIndex()));
            break;
        case kIdcPosition:
            if (m_updating) return;
            // Replaces the low seven bits only: 0x83 with position 5 chosen becomes 0x85.
            if (auto* box = dynamic_cast<QComboBox*>(GetDlgItem(kIdcPosition)))
                record.position = uint8_t((record.position & ~kPositionMask) | PositionOfItem(box->currentIndex()));
            break;
        case kIdcClearAll: record.strings.fill(0); break;
        case kIdcCopy:
            CopyDiagram(Clipboard(), record);
            EnableDlgItem(kIdcPaste, Clipboard().frame != 0);
            return;
        case kIdcPaste:
            if (Clipboard().frame == 0) return;
            CopyDiagram(record, Clipboard());
            break;
        case kIdcRoot:
        case kIdcRootSharp:
        case kIdcRootFlat:
        case kIdcBass:
        case kIdcBassSharp:
        case kIdcBassFlat:
        case kIdcTonality:
        case kIdcExtension:
        case kIdcAugmentation:
        case kIdcLongTonality: OnLabelControl(id); return;
        default: CDialog::OnControlCommand(id); return;
    }
    m_chord.SetChord(record);
    ShowLists();
    Changed();
}

void CGuchEditSheet::OnPreviewMouse(int event, int x, int y) { OnPreviewMouse(m_preview, event, x, y); }

void CGuchEditSheet::OnPreviewMouse(CGuchCtrl* preview, int event, int x, int y) {
    int string = 0;
    int row = 0;
    // Events that hit no string end here; string and row are used only after a hit.
    if (preview == nullptr || !preview->HitTest(x, y, string, row)) return;
    const int strings = m_chord.GetChord().GetStringCount();
    switch (event) {
        case CGuchCtrl::kLeftDown:
            // A mute mark sits above the nut: lower down the tool places a dot.
            if (row > 0 && m_tool == kToolMute) SelectTool(kToolString);
            if (m_tool == kToolBarre) {
                // A barre pressed on the last string starts one string earlier, so that it has
                // another string to reach: with 6 strings, 5 becomes 4. With a single string the
                // start is 0.
                m_barreStart = string >= strings - 1 ? std::max(0, strings - 2) : string;
                m_chord.SetBarreFret(m_barreStart, row);
                ShowCursor(GuchPictures::kCursorBarreDrag);
            } else {
                m_chord.SetString(string, row, m_tool == kToolMute ? CGuitarChunkData::kMuted : CGuitarChunkData::kMarker);
            }
            break;
        case CGuchCtrl::kMove:
            // Moves count only during a drag, and only on or after the string where it began.
            if (m_barreStart < 0 || string < m_barreStart) return;
            m_chord.SetBarreEnd(m_barreStart, string);
            break;
        case CGuchCtrl::kLeftUp:
            if (m_barreStart < 0) return;
            // Back to no drag, so that later moves do not change the chord; the cursor then
            // returns to the barre tool's.
            m_barreStart = -1;
            m_chord.ClearUnfinishedBarres();
            ShowCursor(kToolBarre);
            break;
        case CGuchCtrl::kRightDown: m_chord.ClearString(string); break;
        default: return;
    }
    Changed();
}
