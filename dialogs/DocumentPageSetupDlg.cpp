/*
 * Lets the user choose how a document's pages are laid out and keeps a library of page layouts in
 * a file. The choices depend on each other in one direction: the layout kind decides which papers
 * and page boxes are offered, paper and orientation decide which library entries are listed, and
 * the listed row decides whether Edit and Remove work. The handlers refresh in that order. Edits
 * to the library stay in m_library, and the choices stay in the controls, until Finish copies them
 * to m_record and writes the file. Boxes are read by their displayed text, which is turned back
 * into a code or a library index.
 */
#include "dialogs/DocumentPageSetupDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>

#include <algorithm>
#include <array>
#include <cstdio>

#include "dialogs/PageTemplateSettings.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/DataFiles.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WinApp.h"
#include "platform/qt/Frames.h"
#include "score/settings/PreferenceIds.h"

namespace {

// Layout texts by layout kind (0 to 5), the separator, papers by paper code (0 to 3) and
// orientations by orientation code.
constexpr std::array<unsigned, 6> kLayoutTexts = {46000, 46001, 46002, 46003, 46004, 46032};
// Not part of kLayoutTexts, so CodeOfText gives -1 for the separator row.
constexpr unsigned kSeparatorText = 46036;
constexpr std::array<unsigned, 4> kPaperTexts = {46008, 46007, 46009, 46021};
constexpr std::array<unsigned, 2> kOrientationTexts = {46005, 46006};
// Captions of the available group by paper code.
constexpr std::array<unsigned, 4> kAvailableCaptions = {46023, 46022, 46024, 46025};
constexpr unsigned kCaption = 46027;
constexpr unsigned kNewLayoutName = 46034;
constexpr unsigned kRemoveQuestion = 46026;

constexpr uint16_t kVersionNew = 585;  // the stream version of "VER 008" records
constexpr const char* kHeaderOld = "VER 007";
constexpr const char* kHeaderNew = "VER 008";

// The code whose text is the given one; -1 when none.
template <size_t N>
int CodeOfText(const std::array<unsigned, N>& texts, const std::string& text) {
    for (size_t i = 0; i < N; ++i) {
        // An empty text stands for no selection. Without this test it could match a resource text
        // that is empty itself.
        if (!text.empty() && QvLoadString(texts[i]) == text) return static_cast<int>(i);
    }
    return -1;
}

// Gives 0 when there are no program properties, so callers still have to check the range of what
// they get.
int ProgramPref(int32_t id) {
    const IPropertiesOwner* program = GetProgramProperties();
    return program != nullptr ? program->GetPrefInt(id) : 0;
}

// A text that is not in the box clears the selection, since findText then gives -1. OnInitDialog
// relies on this for pages that are not in the library.
void SelectText(QComboBox* combo, const std::string& text) {
    if (combo != nullptr) combo->setCurrentIndex(text.empty() ? -1 : combo->findText(QvText(text)));
}

std::string CurrentText(const QComboBox* combo) {
    return combo != nullptr && combo->currentIndex() >= 0 ? QvFromQt(combo->currentText()) : std::string();
}

}  // namespace

CDialogDocumentPageSetup::CDialogDocumentPageSetup() : CDialog(QvLoadString(kCaption), 330, 236) {}

std::string CDialogDocumentPageSetup::GetLibraryPath() {
    return qv::GetUserDataPath("Pages") + "/pages.qvp";
}

std::vector<CPageFormat> CDialogDocumentPageSetup::BuiltInLibrary() {
    std::vector<CPageFormat> library(CPageFormat::kBuiltInCount);
    for (int32_t n = 0; n < CPageFormat::kBuiltInCount; ++n) library[size_t(n)].LoadBuiltIn(n);
    return library;
}

// Reads the library of either header version. A file that cannot be loaded or has an unknown
// header gives the built-in layouts, while a valid file with a count of 0 gives an empty library.
std::vector<CPageFormat> CDialogDocumentPageSetup::LoadLibrary(const std::string& path) {
    qv::CreateFolders(qv::GetUserDataPath("Pages"));
    CEnfReader reader(path);
    if (!reader.LoadFile()) return BuiltInLibrary();
    // Every string of the file carries its encoding byte, the header included.
    reader.SetVersion(kVersionNew);
    const std::string header = reader.ReadStdString(1);
    if (reader.HasFailed() || (header != kHeaderOld && header != kHeaderNew)) return BuiltInLibrary();
    const bool sideAdjustments = header == kHeaderNew;
    const int count = reader.ReadU8();
    std::vector<CPageFormat> library;
    for (int i = 0; i < count && !reader.HasFailed(); ++i) {
        CPageFormat layout;
        if (sideAdjustments) {
            layout.Read(reader);
        } else {
            // The older record stops before the side adjustments, which stay 0.
            layout.width = static_cast<int32_t>(reader.ReadU32());
            layout.height = static_cast<int32_t>(reader.ReadU32());
            // The order of this list is the order of the margins in the file, like that of the
            // reads around it, and must not be changed.
            for (int32_t* margin : {&layout.topMargin, &layout.bottomMargin, &layout.leftMargin, &layout.rightMargin})
                *margin = static_cast<int32_t>(reader.ReadU32());
            layout.paperKind = reader.ReadU8();
            layout.orientation = reader.ReadU8();
            layout.name = reader.ReadStdString(1);
            layout.templateKind = reader.ReadU8();
            layout.topAdjust = static_cast<int32_t>(reader.ReadU32());
            layout.bottomAdjust = static_cast<int32_t>(reader.ReadU32());
            layout.CheckRanges(reader);
        }
        // A file cut short keeps the layouts it held in full.
        if (!reader.HasFailed()) library.push_back(layout);
    }
    return library;
}

// Writes the new header whatever version was read, so an older library is converted the first time
// it is saved.
bool CDialogDocumentPageSetup::SaveLibrary(const std::string& path, const std::vector<CPageFormat>& library) {
    qv::CreateFolders(qv::GetUserDataPath("Pages"));
    CEnfWriter writer(path);
    writer.WriteStdString(kHeaderNew, 1);
    // The count is one byte: a larger library keeps its first 255 layouts.
    const size_t count = std::min<size_t>(library.size(), 255);
    writer.WriteBigEndian(static_cast<uint32_t>(count), 1);
    for (size_t i = 0; i < count; ++i) library[i].Write(writer);
    return writer.SaveToFile();
}

// Builds the text that stands for a layout in every list. FindLibraryLayout and FillAvailable
// compare against it, so boxes and lookups must all use this one method. A layout named "Wide" of
// 9 by 12 inches on custom paper starts with "Wide (9.0 x 12.0 in.", then come the orientation and
// the closing bracket.
std::string CDialogDocumentPageSetup::LayoutListName(const CPageFormat& layout) {
    std::string text = layout.name;
    switch (layout.paperKind) {
    case CPageFormat::kPaperA4: text += " (A4"; break;
    case CPageFormat::kPaperLetter: text += " (Letter"; break;
    case CPageFormat::kPaperLegal: text += " (Legal"; break;
    default: {
        char size[64];
        std::snprintf(size, sizeof size, " (%.1lf x %.1lf in.", layout.width / double(CPageFormat::kUnitsPerInch),
                      layout.height / double(CPageFormat::kUnitsPerInch));
        text += size;
        break;
    }
    }
    // Other orientation codes add nothing, which also keeps the index inside the table of two
    // texts.
    if (layout.orientation == CPageFormat::kPortrait || layout.orientation == CPageFormat::kLandscape)
        text += ", " + QvLoadString(kOrientationTexts[size_t(layout.orientation)]);
    return text + ")";
}

// ---- controls

void CDialogDocumentPageSetup::OnCreateControls() {
    AddStatic(kLayoutGroup, "Document Layout", {7, 5, 150, 10});
    AddDropList(kLayoutList, {7, 16, 150, 14});
    AddStatic(kPaperGroup, "Page Dimensions", {7, 36, 150, 10});
    AddDropList(kPaperList, {7, 47, 150, 14});
    AddStatic(kOrientationGroup, "Page Orientation", {7, 67, 150, 10});
    AddDropList(kOrientationList, {7, 78, 150, 14});
    AddStatic(kAvailableGroup, "Available Page Layouts", {7, 98, 150, 10});
    auto* available = new QListWidget;
    AddControl(kAvailableList, available, {7, 109, 150, 70});
    // This can also run while FillAvailable clears and refills the list, so UpdateButtons has to
    // cope with having no current row.
    QObject::connect(available, &QListWidget::currentRowChanged, [this](int) { UpdateButtons(); });
    AddButton(kAdd, "Add", {7, 183, 46, 14});
    AddButton(kEdit, "Edit", {59, 183, 46, 14});
    AddButton(kRemove, "Remove", {111, 183, 46, 14});
    AddStatic(kLayoutsGroup, "Page Layouts for Document", {170, 5, 150, 10});
    AddStatic(kFrontLabel, "Front Page", {170, 18, 150, 10});
    AddDropList(kFrontList, {170, 29, 150, 14});
    AddStatic(kCentreLabel, "Center Page", {170, 49, 150, 10});
    AddDropList(kCentreList, {170, 60, 150, 14});
    AddStatic(kLeftLabel, "Left Page", {170, 80, 150, 10});
    AddDropList(kLeftList, {170, 91, 150, 14});
    AddStatic(kRightLabel, "Right Page", {170, 111, 150, 10});
    AddDropList(kRightList, {170, 122, 150, 14});
    AddButton(kFormatScore, "Format Score", {170, 145, 70, 14});
    AddCheckBox(kAllParts, "Set these settings in all score-parts.", {7, 203, 200, 10});
    AddButton(kApply, "Apply", {163, 216, 50, 14});
    AddButton(IDOK, "OK", {217, 216, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {271, 216, 50, 14});
}

QComboBox* CDialogDocumentPageSetup::Combo(int id) const {
    return dynamic_cast<QComboBox*>(GetDlgItem(id));
}

QListWidget* CDialogDocumentPageSetup::Available() const {
    return dynamic_cast<QListWidget*>(GetDlgItem(kAvailableList));
}

std::string CDialogDocumentPageSetup::SelectedLayoutText() const {
    return CurrentText(Combo(kLayoutList));
}

bool CDialogDocumentPageSetup::OnInitDialog() {
    SetCaption(QvLoadString(kCaption));
    // The choice to apply the settings to all parts is offered only when there is more than one.
    if (QWidget* box = GetDlgItem(kAllParts)) box->setVisible(m_partCount > 1);
    const std::pair<int, unsigned> statics[] = {{kLayoutGroup, 46017}, {kAvailableGroup, 46019}, {kPaperGroup, 46018},
                                                {kLayoutsGroup, 46020}, {kFrontLabel, 46013},    {kCentreLabel, 46014},
                                                {kLeftLabel, 46015},    {kRightLabel, 46016}};
    for (const auto& [id, text] : statics) SetDlgItemText(id, QvLoadString(text));

    QComboBox* layouts = Combo(kLayoutList);
    layouts->clear();
    // The first two kinds need pages that the score already has. Without them neither they nor the
    // separator are offered, and the list starts with the loose leaf kind.
    if (!m_record.pageFormats.empty()) {
        for (unsigned id : {kLayoutTexts[kFromRecognition], kLayoutTexts[kCentred], kSeparatorText})
            layouts->addItem(QvText(QvLoadString(id)));
    }
    for (int kind = kLooseLeaf; kind <= kFacingHeader; ++kind) layouts->addItem(QvText(QvLoadString(kLayoutTexts[size_t(kind)])));
    // A layout mode outside the table selects nothing instead of indexing past its end.
    const bool knownKind = m_record.layoutMode >= 0 && m_record.layoutMode < int(kLayoutTexts.size());
    SelectText(layouts, knownKind ? QvLoadString(kLayoutTexts[size_t(m_record.layoutMode)]) : std::string());
    // Both calls look at the selected layout, so they come after the selection above.
    FillPaperAndOrientation();
    SetVisibility();

    m_library = LoadLibrary(GetLibraryPath());
    FillAvailable();

    if (m_record.layoutMode >= kFromRecognition && m_record.layoutMode <= kFacingHeader)
        SelectText(layouts, QvLoadString(kLayoutTexts[size_t(m_record.layoutMode)]));
    // Goes through the same steps as a choice by the user, now that the library is loaded. The
    // four page boxes get their entries here, before the loop below selects in them.
    OnLayoutChanged();
    OnPaperOrOrientationChanged();
    const std::pair<int, int> slots[] = {{kFrontList, CPageTemplates::kSlotHeader},
                                         {kCentreList, CPageTemplates::kSlotCentred},
                                         {kLeftList, CPageTemplates::kSlotLeft},
                                         {kRightList, CPageTemplates::kSlotRight}};
    for (const auto& [id, slot] : slots) {
        // A page that is no layout of the library (made elsewhere, or read with its own size) is
        // selected nowhere; the empty box names it, and OK keeps it.
        const CPageFormat& format = m_record.GetDefaultFormat(slot);
        QComboBox* list = Combo(id);
        list->setPlaceholderText(QvText(format.name.empty() ? format.GetSizeText(false) : LayoutListName(format)));
        // FillAvailable has already picked entries by position. This replaces them with the
        // record's own page, or with no selection when the library lacks it, so that OK does not
        // swap that page for a default.
        SelectText(list, LayoutListName(format));
    }
    UpdateButtons();
    return true;
}

// Refills both boxes from m_record, not from what they showed before; a choice by the user reaches
// the record only in ReadBack. With the recognised layout both stay empty, and later lookups of
// their texts give -1.
void CDialogDocumentPageSetup::FillPaperAndOrientation() {
    const int layout = CodeOfText(kLayoutTexts, SelectedLayoutText());
    QComboBox* paper = Combo(kPaperList);
    QComboBox* orientation = Combo(kOrientationList);
    paper->clear();
    orientation->clear();
    if (layout == kFromRecognition) return;
    for (int code : {CPageFormat::kPaperA4, CPageFormat::kPaperLetter, CPageFormat::kPaperLegal})
        paper->addItem(QvText(QvLoadString(kPaperTexts[size_t(code)])));
    // Custom paper is not offered for the centred layout. A record with that paper then selects
    // nothing in the box.
    if (layout != kCentred) paper->addItem(QvText(QvLoadString(kPaperTexts[CPageFormat::kPaperScaled])));
    // The program's preference is written into the record itself, not just shown. It is checked
    // against the table afterwards because the stored number may be out of range.
    if (m_record.paperKind == CPageFormat::kPaperNone) m_record.paperKind = ProgramPref(kPrefPaperKind);
    const bool knownPaper = m_record.paperKind >= 0 && m_record.paperKind < int(kPaperTexts.size());
    SelectText(paper, knownPaper ? QvLoadString(kPaperTexts[size_t(m_record.paperKind)]) : std::string());
    for (unsigned id : kOrientationTexts) orientation->addItem(QvText(QvLoadString(id)));
    if (m_record.orientation == CPageFormat::kOrientationNone) m_record.orientation = ProgramPref(kPrefPaperOrientation);
    const bool knownOrientation = m_record.orientation >= 0 && m_record.orientation < int(kOrientationTexts.size());
    SelectText(orientation, knownOrientation ? QvLoadString(kOrientationTexts[size_t(m_record.orientation)]) : std::string());
}

// Everything is enabled first and then switched off for the selected kind, so a restriction from
// the kind before does not linger. Loose leaf shows the centre box and facing pages show left and
// right; the header variants add the front box. The hiding also matters to ReadBack, which skips
// hidden boxes.
void CDialogDocumentPageSetup::SetVisibility() {
    const int layout = CodeOfText(kLayoutTexts, SelectedLayoutText());
    const int all[] = {kPaperList, kPaperGroup,   kOrientationList, kOrientationGroup, kAvailableList, kAvailableGroup,
                       kLayoutsGroup, kAdd, kEdit, kRemove};
    for (int id : all) EnableDlgItem(id, true);
    const bool front = layout == kLooseLeafHeader || layout == kFacingHeader;
    const bool centre = layout == kLooseLeaf || layout == kLooseLeafHeader;
    const bool sides = layout == kFacing || layout == kFacingHeader;
    const std::pair<int, bool> shown[] = {{kFrontList, front}, {kFrontLabel, front}, {kCentreList, centre},
                                          {kCentreLabel, centre}, {kLeftList, sides}, {kLeftLabel, sides},
                                          {kRightList, sides}, {kRightLabel, sides}};
    for (const auto& [id, visible] : shown) {
        if (QWidget* control = GetDlgItem(id)) control->setVisible(visible);
    }
    // The recognised layout leaves no choice of paper or orientation; the centred one, below,
    // still allows it.
    if (layout == kFromRecognition) {
        for (int id : {kPaperList, kPaperGroup, kOrientationList, kOrientationGroup}) EnableDlgItem(id, false);
    }
    if (layout == kFromRecognition || layout == kCentred) {
        for (int id : {kAvailableList, kAvailableGroup, kLayoutsGroup, kAdd, kEdit, kRemove}) EnableDlgItem(id, false);
    }
}

// Rebuilds the list and the four page boxes from the library entries with the selected paper and
// orientation. The old choices are noted before the boxes are cleared and restored by text
// afterwards.
void CDialogDocumentPageSetup::FillAvailable() {
    QListWidget* available = Available();
    available->clear();
    const int lists[] = {kFrontList, kCentreList, kLeftList, kRightList};
    const int layout = CodeOfText(kLayoutTexts, SelectedLayoutText());
    const int paper = CodeOfText(kPaperTexts, CurrentText(Combo(kPaperList)));
    const int orientation = CodeOfText(kOrientationTexts, CurrentText(Combo(kOrientationList)));
    // A layout chosen in a list stays chosen while it is offered (after Add, Edit or Remove); a
    // list that chose none (the score's own page) keeps choosing none while the paper stays.
    const bool samePaper = paper == m_filledPaper && orientation == m_filledOrientation;
    // Stored before the early return below, so that coming back from a layout without paper counts
    // as a change of paper and the defaults apply.
    m_filledPaper = paper;
    m_filledOrientation = orientation;
    QString chosen[4];
    bool none[4] = {};
    for (int i = 0; i < 4; ++i) {
        QComboBox* combo = Combo(lists[i]);
        if (combo->currentIndex() >= 0) chosen[i] = combo->currentText();
        // The count tells a filled box in which nothing is chosen from one that has not been
        // filled yet. Only the first keeps its empty choice.
        none[i] = samePaper && combo->count() > 0 && combo->currentIndex() < 0;
        combo->clear();
    }
    if (layout < 0 || layout == kFromRecognition || layout == kCentred || paper < 0 || orientation < 0) return;
    for (const CPageFormat& entry : m_library) {
        if (entry.paperKind != paper || entry.orientation != orientation) continue;
        const QString text = QvText(LayoutListName(entry));
        available->addItem(text);
        // All four boxes get the same entries, the hidden ones too, so a change of layout kind
        // finds them ready.
        for (int id : lists) Combo(id)->addItem(text);
    }
    SetDlgItemText(kAvailableGroup, QvLoadString(kAvailableCaptions[size_t(paper)]));
    for (int i = 0; i < 4; ++i) {
        QComboBox* combo = Combo(lists[i]);
        const int kept = chosen[i].isEmpty() ? -1 : combo->findText(chosen[i]);
        // A box whose choice is gone takes the entry at its own position: front 0, centre 1, left
        // 2, right 3. With two matching entries nothing is set here for left and right.
        if (kept >= 0) combo->setCurrentIndex(kept);
        else if (!none[i] && combo->count() > i) combo->setCurrentIndex(i);
    }
}

void CDialogDocumentPageSetup::UpdateButtons() {
    const int row = Available() != nullptr ? Available()->currentRow() : -1;
    const bool custom = CodeOfText(kPaperTexts, CurrentText(Combo(kPaperList))) == CPageFormat::kPaperScaled;
    // The first four rows of a standard paper, the positions FillAvailable uses as defaults,
    // cannot be edited or removed: row 3 disables both buttons and row 4 enables them. On custom
    // paper any selected row will do.
    const bool enable = row >= 0 && (row > 3 || custom);
    EnableDlgItem(kEdit, enable);
    EnableDlgItem(kRemove, enable);
}

void CDialogDocumentPageSetup::OnLayoutChanged() {
    QComboBox* layouts = Combo(kLayoutList);
    // The separator is no layout, so choosing it moves to the first row, the recognised layout,
    // which is present whenever the separator is.
    if (SelectedLayoutText() == QvLoadString(kSeparatorText)) layouts->setCurrentIndex(0);
    // The order matters: FillAvailable reads the paper and orientation boxes filled here, and
    // UpdateButtons reads the list that FillAvailable builds.
    FillPaperAndOrientation();
    SetVisibility();
    FillAvailable();
    UpdateButtons();
}

void CDialogDocumentPageSetup::OnPaperOrOrientationChanged() {
    // The program remembers the row of the paper box, not the paper code; with no selection that
    // is -1.
    if (IPropertiesOwner* program = GetProgramProperties(); program != nullptr && program->GetInternalSettings() != nullptr)
        program->SetInternalInt(kSettingPaperPosition, Combo(kPaperList)->currentIndex());
    FillAvailable();
    UpdateButtons();
}

// Chooses a layout from code by its displayed text and then runs the handler directly, so the
// dependent controls are up to date on return. A text that is not offered gives false and changes
// nothing.
bool CDialogDocumentPageSetup::ChooseLayout(const std::string& text) {
    QComboBox* layouts = Combo(kLayoutList);
    if (layouts == nullptr) return false;
    const int index = layouts->findText(QvText(text));
    if (index < 0) return false;
    layouts->setCurrentIndex(index);
    OnControlCommand(kLayoutList);
    return true;
}

// Applies the centred layout without showing the dialog. It presses OK in a hidden window, so the
// record and the library file are handled as after a real OK. The result is false when the window
// cannot be created or the score has no pages of its own, since the centred kind is then not
// offered.
bool CDialogDocumentPageSetup::ChooseCentredSilently() {
    if (!Create(false)) return false;
    if (!ChooseLayout(QvLoadString(kLayoutTexts[kCentred]))) {
        DestroyWindow();
        return false;
    }
    ClickDlgButton(IDOK);
    return true;
}

// Finds the library index behind a displayed text, or -1. If several layouts share a text, the
// first one is returned.
int CDialogDocumentPageSetup::FindLibraryLayout(const std::string& text) const {
    for (size_t i = 0; i < m_library.size(); ++i) {
        if (LayoutListName(m_library[i]) == text) return static_cast<int>(i);
    }
    return -1;
}

// Moves the paper and orientation boxes to those of a layout just added or edited, so that the
// following FillAvailable lists it. A code outside the tables leaves its box alone.
void CDialogDocumentPageSetup::SelectPaperAndOrientationOf(const CPageFormat& layout) {
    if (layout.paperKind >= 0 && layout.paperKind < int(kPaperTexts.size()))
        SelectText(Combo(kPaperList), QvLoadString(kPaperTexts[size_t(layout.paperKind)]));
    if (layout.orientation >= 0 && layout.orientation < int(kOrientationTexts.size()))
        SelectText(Combo(kOrientationList), QvLoadString(kOrientationTexts[size_t(layout.orientation)]));
}

void CDialogDocumentPageSetup::OnAdd() {
    int paper = CodeOfText(kPaperTexts, CurrentText(Combo(kPaperList)));
    int orientation = CodeOfText(kOrientationTexts, CurrentText(Combo(kOrientationList)));
    CPageFormat layout;
    layout.paperKind = paper < 0 ? CPageFormat::kPaperLetter : paper;
    layout.orientation = orientation < 0 ? CPageFormat::kPortrait : orientation;
    int32_t width = 0;
    int32_t height = 0;
    // Custom paper starts from the Letter size, which the user then changes in the editor.
    CPageFormat::GetPaperSize(layout.paperKind == CPageFormat::kPaperScaled ? CPageFormat::kPaperLetter : layout.paperKind,
                              width, height);
    // Landscape swaps the sides: a sheet 8.5 wide and 11 high becomes 11 wide and 8.5 high.
    layout.width = layout.orientation == CPageFormat::kLandscape ? height : width;
    layout.height = layout.orientation == CPageFormat::kLandscape ? width : height;
    layout.name = QvLoadString(kNewLayoutName);
    if (CPageLayoutEditorDlg::EditLayout(layout)) {
        m_library.push_back(layout);
        SelectPaperAndOrientationOf(layout);
    }
    FillAvailable();
    UpdateButtons();
}

void CDialogDocumentPageSetup::OnEdit() {
    QListWidget* available = Available();
    if (available->currentItem() == nullptr) return;
    const int index = FindLibraryLayout(QvFromQt(available->currentItem()->text()));
    if (index < 0) return;
    // The editor works on a copy, so a cancelled edit leaves the library entry as it was.
    CPageFormat layout = m_library[size_t(index)];
    if (CPageLayoutEditorDlg::EditLayout(layout)) {
        m_library[size_t(index)] = layout;
        SelectPaperAndOrientationOf(layout);
    }
    // If the edit changed the displayed text, a page box that had chosen the old text no longer
    // finds it and takes the entry at its position.
    FillAvailable();
    UpdateButtons();
}

void CDialogDocumentPageSetup::OnRemove() {
    QListWidget* available = Available();
    if (available->currentItem() == nullptr) return;
    const std::string text = QvFromQt(available->currentItem()->text());
    const int index = FindLibraryLayout(text);
    if (index < 0) return;
    std::string question = QvLoadString(kRemoveQuestion);
    if (const size_t at = question.find("%s"); at != std::string::npos) question.replace(at, 2, text);
    if (QvMessageBox(kRemoveQuestion, question, qvmb::kOkCancel) != qvmb::kIdOk) return;
    // A copy is needed because erase_if moves entries while it compares; a reference into the
    // vector would change its value on the way. Entries equal to this one go with it.
    const CPageFormat removed = m_library[size_t(index)];
    std::erase_if(m_library, [&](const CPageFormat& entry) { return entry == removed; });
    FillAvailable();
    UpdateButtons();
}

void CDialogDocumentPageSetup::OnControlCommand(int id) {
    switch (id) {
    case kLayoutList: OnLayoutChanged(); break;
    case kPaperList:
    case kOrientationList: OnPaperOrOrientationChanged(); break;
    case kAdd: OnAdd(); break;
    case kEdit: OnEdit(); break;
    case kRemove: OnRemove(); break;
    case kFormatScore:
        // The command is posted and the dialog then ends as cancelled. Neither ReadBack nor
        // SaveLibrary runs, so changes made in the dialog, library edits included, are dropped.
        if (CWinApp::Get() != nullptr && CWinApp::Get()->GetMainWnd() != nullptr)
            CWinApp::Get()->GetMainWnd()->PostCommand(kCmdFormatScore);
        EndDialog(IDCANCEL);
        break;
    // Stores everything as OK does; only the result differs, which lets the caller tell the two
    // apart.
    case kApply: Finish(kResultApply); break;
    default: CDialog::OnControlCommand(id); break;
    }
}

void CDialogDocumentPageSetup::ReadBack() {
    const std::pair<int, int> lists[] = {{kCentreList, CPageTemplates::kSlotCentred},
                                         {kFrontList, CPageTemplates::kSlotHeader},
                                         {kLeftList, CPageTemplates::kSlotLeft},
                                         {kRightList, CPageTemplates::kSlotRight}};
    for (const auto& [id, slot] : lists) {
        QComboBox* combo = Combo(id);
        // A hidden box belongs to a page the layout does not use, and an empty one stands for the
        // score's own page; both keep the old format. isHidden looks at the box's own state,
        // whereas isVisible would be false for every box in the unshown window of
        // ChooseCentredSilently.
        if (combo == nullptr || combo->isHidden() || combo->currentIndex() < 0) continue;
        const int index = FindLibraryLayout(CurrentText(combo));
        // A text without its layout stops the reading: what follows keeps its old values.
        if (index < 0) return;
        m_record.SetDefaultFormat(slot, m_library[size_t(index)]);
    }
    // Each value is taken only when its box has a known text. Under the recognised layout the
    // paper and orientation boxes are empty, so the record keeps what it had.
    if (const int layout = CodeOfText(kLayoutTexts, SelectedLayoutText()); layout >= 0) m_record.layoutMode = layout;
    if (const int paper = CodeOfText(kPaperTexts, CurrentText(Combo(kPaperList))); paper >= 0) m_record.paperKind = paper;
    if (const int orientation = CodeOfText(kOrientationTexts, CurrentText(Combo(kOrientationList))); orientation >= 0)
        m_record.orientation = orientation;
}

// The shared end of OK and Apply. ReadBack looks up the chosen layouts in m_library and the check
// box is read from its control, so both happen before the dialog ends.
void CDialogDocumentPageSetup::Finish(int result) {
    ReadBack();
    SaveLibrary(GetLibraryPath(), m_library);
    m_allParts = IsDlgButtonChecked(kAllParts) ? 1 : 0;
    EndDialog(result);
}

void CDialogDocumentPageSetup::OnOK() {
    Finish(IDOK);
}
