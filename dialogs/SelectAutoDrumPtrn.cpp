/*
 * Lets the user place drum styles on ranges of measures: style files are listed on one side, the
 * ranges of m_styles on the other. An edit changes m_styles first, then FillRanges rebuilds the
 * range list and ends in UpdateControls, which sets the spin boxes and buttons to suit the
 * selected range. m_updating is set while code writes to the controls, so that their change
 * handlers do not take it for user input. Styles count measures from 0, the controls from 1, and
 * the methods convert at that border.
 */
#include "dialogs/SelectAutoDrumPtrn.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLatin1Char>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QSpinBox>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/core/DataFiles.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"

namespace {

constexpr unsigned kIdsColumnPattern = 61498;
constexpr unsigned kIdsColumnStyle = 61497;
constexpr unsigned kIdsColumnBeats = 61496;
constexpr unsigned kIdsColumnMeasures = 61495;
constexpr unsigned kIdsStyleFileDamaged = 63670;

// Only the tail of the file name is lowered, so kExtension itself must be lower case to match. A
// name consisting of nothing but the extension is refused.
bool EndsWithQvd(const std::string& file) {
    const std::string extension = CDrumStyle::kExtension;
    if (file.size() <= extension.size()) return false;
    std::string tail = file.substr(file.size() - extension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == extension;
}

// Works byte by byte and serves only as a sort key; the listed names keep their case. The unsigned
// char parameter matters, as tolower is undefined for negative values.
std::string Lower(const std::string& text) {
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Range lines are separated by tabs, which become four spaces for the list widget. GetRangeLines
// returns them with the tabs intact.
QString Shown(const std::string& line) {
    QString text = QString::fromStdString(line);
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    return text;
}

}  // namespace

// A part number outside the names falls back to 0. The check reads the member m_partNames, since
// the parameter has been moved from, so that member must be declared before m_drumPart.
CSelectAutoDrumPtrn::CSelectAutoDrumPtrn(const CDrumStyleList& styles, std::vector<std::string> partNames, int drumPart)
    : CDialog("Automatic Drum Track", 386, 250),
      m_styles(styles),
      m_partNames(std::move(partNames)),
      m_drumPart(drumPart >= 0 && drumPart < static_cast<int>(m_partNames.size()) ? drumPart : 0) {}

// The user's folder is searched before the data folders, and OrderStyleFiles relies on that order
// for entries that tie. Files that fail to load are left out; their paths are collected only when
// damaged is not null.
std::vector<CSelectAutoDrumPtrn::TStyleFile> CSelectAutoDrumPtrn::GatherStyleFiles(std::vector<std::string>* damaged) {
    std::vector<std::string> folders{qv::GetUserDataPath(CDrumStyle::kFolderName) + "/"};
    for (const std::string& folder : qv::GetDataFolders()) folders.push_back(folder + CDrumStyle::kFolderName + "/");
    std::vector<TStyleFile> found;
    for (const std::string& folder : folders) {
        for (const std::string& file : qv::ListFiles(folder)) {
            if (!EndsWithQvd(file)) continue;
            CDrumStyle style;
            style.SetNameFromFileName(file);
            if (style.GetName().empty()) continue;
            if (!style.LoadFile(false)) {
                if (damaged != nullptr) damaged->push_back(folder + file);
                continue;
            }
            found.push_back({style.GetName(), style.GetBeats(), style.GetMeasures(), style.GetGenre()});
        }
    }
    return found;
}

// Sorts by falling beats, then falling name: A with 4 beats, B with 3 and C with 4 become C, A, B.
// Of several entries with one name the first after sorting stays, so the one with the most beats
// wins, and on equal beats the stable sort keeps the one found first.
std::vector<CSelectAutoDrumPtrn::TStyleFile> CSelectAutoDrumPtrn::OrderStyleFiles(std::vector<TStyleFile> files) {
    std::stable_sort(files.begin(), files.end(), [](const TStyleFile& a, const TStyleFile& b) {
        if (a.beats != b.beats) return a.beats > b.beats;
        return a.name > b.name;
    });
    std::vector<TStyleFile> listed;
    for (TStyleFile& file : files) {
        const bool known = std::any_of(listed.begin(), listed.end(), [&](const TStyleFile& l) { return l.name == file.name; });
        if (!known) listed.push_back(std::move(file));
    }
    return listed;
}

void CSelectAutoDrumPtrn::OnCreateControls() {
    m_styleList = new QTreeWidget;
    m_styleList->setRootIsDecorated(false);
    m_styleList->setColumnCount(4);
    m_styleList->setHeaderLabels({QString::fromStdString(QvLoadString(kIdsColumnPattern)),
                                  QString::fromStdString(QvLoadString(kIdsColumnStyle)),
                                  QString::fromStdString(QvLoadString(kIdsColumnBeats)),
                                  QString::fromStdString(QvLoadString(kIdsColumnMeasures))});
    m_styleList->setSelectionMode(QAbstractItemView::SingleSelection);
    AddControl(kIdcStyles, m_styleList, {7, 7, 226, 150});
    m_styleList->header()->resizeSection(0, 130);
    m_styleList->header()->resizeSection(1, 100);
    m_styleList->header()->resizeSection(2, 50);
    m_styleList->header()->resizeSection(3, 58);
    // The header reports sectionClicked only while its sections are clickable.
    m_styleList->header()->setSectionsClickable(true);
    QObject::connect(m_styleList->header(), &QHeaderView::sectionClicked, [this](int column) { SortStylesByColumn(column); });

    AddStatic(-1, "from measure no.", {7, 164, 60, 10});
    AddSpinEdit(kIdcFrom, {70, 162, 40, 13}, 1, kMaxMeasure);
    AddButton(kIdcInsert, "Insert", {115, 162, 48, 14});
    AddButton(kIdcInsertSilents, "Insert Silents", {167, 162, 50, 14});

    m_rangeList = new QListWidget;
    AddControl(kIdcRanges, m_rangeList, {241, 7, 138, 100});
    QObject::connect(m_rangeList, &QListWidget::currentRowChanged, [this](int row) {
        // FillRanges and OnBeginChanged set the current row themselves; without this test each of
        // those would come back here and refresh the controls in the middle of a rebuild.
        if (m_updating) return;
        m_styles.SelectIndex(row);
        UpdateControls();
    });
    AddButton(kIdcDelete, "X", {241, 111, 20, 14});
    AddButton(kIdcDeleteAll, "Delete all", {265, 111, 50, 14});
    AddStatic(-1, "Begin:", {241, 131, 25, 10});
    m_begin = AddSpinEdit(kIdcBegin, {268, 129, 40, 13}, 1, kMaxMeasure);
    AddStatic(-1, "End:", {313, 131, 20, 10});
    m_end = AddSpinEdit(kIdcEnd, {334, 129, 40, 13}, 1, kMaxMeasure);
    // The values move by the arrows only.
    for (QSpinBox* spin : {m_begin, m_end}) {
        spin->setKeyboardTracking(false);
        if (auto* edit = spin->findChild<QLineEdit*>()) edit->setReadOnly(true);
    }
    QObject::connect(m_begin, &QSpinBox::valueChanged, [this](int value) { OnBeginChanged(value); });
    QObject::connect(m_end, &QSpinBox::valueChanged, [this](int value) { OnEndChanged(value); });
    AddButton(kIdcSwapPrevious, "Swap with prev.", {241, 147, 65, 14});
    AddButton(kIdcSwapNext, "Swap with next", {310, 147, 65, 14});

    AddStatic(kIdcPartLabel, "Add automatic drum track to part", {7, 186, 120, 10});
    m_parts = AddDropList(kIdcPart, {130, 184, 120, 14});
    QObject::connect(m_parts, &QComboBox::currentIndexChanged, [this](int index) {
        if (m_updating) return;
        // An empty box reports index -1, which is stored as part 0.
        m_drumPart = index >= 0 && index < static_cast<int>(m_partNames.size()) ? index : 0;
    });

    AddButton(kIdModify, "Modify", {7, 229, 55, 14});
    AddButton(kIdNewPattern, "New Pattern", {66, 229, 55, 14});
    AddButton(IDOK, "OK", {274, 229, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {329, 229, 50, 14});
}

bool CSelectAutoDrumPtrn::OnInitDialog() {
    // Keeps OnBeginChanged and OnEndChanged idle until the lists and controls below are filled.
    m_initialised = false;
    std::vector<std::string> damaged;
    // The folders are scanned only if no file list was given beforehand; a given list is still
    // ordered and freed of duplicate names.
    if (!m_filesGiven) m_files = GatherStyleFiles(&damaged);
    m_files = OrderStyleFiles(std::move(m_files));
    FillStyleList();

    m_styles.Normalize(true);
    FillRanges(0);

    m_updating = true;
    for (size_t p = 0; p < m_partNames.size(); ++p) {
        char number[16];
        std::snprintf(number, sizeof(number), "%u", static_cast<unsigned>(p + 1));
        // Parts are numbered from 1: the third part shows as "3: Bass" when named Bass and as "3"
        // when its name is empty.
        const std::string text = m_partNames[p].empty() ? number : std::string(number) + ": " + m_partNames[p];
        m_parts->addItem(QString::fromStdString(text));
    }
    m_parts->setCurrentIndex(m_drumPart);
    m_updating = false;
    // With fewer than two parts there is nothing to choose, so label and box are hidden;
    // m_drumPart keeps its value.
    const bool choice = m_partNames.size() >= 2;
    if (QWidget* label = GetDlgItem(kIdcPartLabel)) label->setVisible(choice);
    m_parts->setVisible(choice);
    SetDlgItemInt(kIdcFrom, 1);
    m_initialised = true;
    // Reported last, one message for each file, when the dialog's contents are already complete.
    // If the text has no %1, it is shown without the path.
    for (const std::string& path : damaged) {
        std::string text = QvLoadString(kIdsStyleFileDamaged);
        const size_t at = text.find("%1");
        if (at != std::string::npos) text.replace(at, 2, path);
        QvMessageBox(kIdsStyleFileDamaged, text, qvmb::kOk | qvmb::kIconWarning);
    }
    return true;
}

// The methods that refill or query these controls test for null, so they do nothing once the
// pointers are cleared.
void CSelectAutoDrumPtrn::OnDestroy() {
    m_styleList = nullptr;
    m_rangeList = nullptr;
    m_begin = nullptr;
    m_end = nullptr;
    m_parts = nullptr;
}

void CSelectAutoDrumPtrn::FillStyleList() {
    if (m_styleList == nullptr) return;
    m_styleList->clear();
    for (size_t i = 0; i < m_files.size(); ++i) {
        const TStyleFile& file = m_files[i];
        auto* item = new QTreeWidgetItem(m_styleList, {QString::fromStdString(file.name),
                                                       QString::fromStdString(GetDrumGenreName(file.genre)),
                                                       QString::number(file.beats), QString::number(file.measures)});
        // Ties the row to its place in m_files; SelectedStyleName turns this index back into a
        // name. The rows therefore match only the order m_files had when they were filled.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        for (int c = 1; c < 4; ++c) item->setTextAlignment(c, Qt::AlignHCenter);
    }
}

// Text columns compare without regard to case, numbers by value, always ascending. Because the
// sort is stable, clicking the style column and then the beats column lists styles in order within
// each beat count.
void CSelectAutoDrumPtrn::SortStylesByColumn(int column) {
    std::stable_sort(m_files.begin(), m_files.end(), [column](const TStyleFile& a, const TStyleFile& b) {
        switch (column) {
            case 0: return Lower(a.name) < Lower(b.name);
            case 1: return Lower(GetDrumGenreName(a.genre)) < Lower(GetDrumGenreName(b.genre));
            case 2: return a.beats < b.beats;
            default: return a.measures < b.measures;
        }
    });
    const std::string selected = SelectedStyleName();
    FillStyleList();
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (!selected.empty() && m_files[i].name == selected) SelectStyle(static_cast<int>(i));
    }
}

std::vector<std::string> CSelectAutoDrumPtrn::GetListedStyles() const {
    std::vector<std::string> names;
    for (const TStyleFile& file : m_files) names.push_back(file.name);
    return names;
}

// A row outside the list has no item and leaves the selection as it is.
void CSelectAutoDrumPtrn::SelectStyle(int row) {
    if (m_styleList == nullptr) return;
    if (QTreeWidgetItem* item = m_styleList->topLevelItem(row)) {
        m_styleList->setCurrentItem(item);
        item->setSelected(true);
    }
}

// An empty result means that no style is selected; callers use it to ignore the command.
std::string CSelectAutoDrumPtrn::SelectedStyleName() const {
    if (m_styleList == nullptr) return {};
    const QList<QTreeWidgetItem*> selected = m_styleList->selectedItems();
    if (selected.isEmpty()) return {};
    const int index = selected.front()->data(0, Qt::UserRole).toInt();
    return index >= 0 && index < static_cast<int>(m_files.size()) ? m_files[index].name : std::string();
}

std::vector<std::string> CSelectAutoDrumPtrn::GetRangeLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < m_styles.GetCount(); ++i) lines.push_back(m_styles.GetAt(i)->FormatRange());
    return lines;
}

// Goes through the widget, so its row handler also moves the selection in m_styles and refreshes
// the controls.
void CSelectAutoDrumPtrn::SelectRange(int row) {
    if (m_rangeList != nullptr) m_rangeList->setCurrentRow(row);
}

int CSelectAutoDrumPtrn::GetSelectedRange() const { return m_styles.GetSelectedIndex(); }

// Rebuilds the range list and moves the selection by step, kept within the list. Deleting the last
// of three rows leaves row 2 with a last index of 1, so row 1 is selected; a swap with the
// previous range passes -1 to follow the moved one.
void CSelectAutoDrumPtrn::FillRanges(int step) {
    if (m_rangeList == nullptr) return;
    m_updating = true;
    // Has to be read before clear(), which drops the current row.
    int selection = std::max(m_rangeList->currentRow(), 0);
    m_rangeList->clear();
    for (int i = 0; i < m_styles.GetCount(); ++i) m_rangeList->addItem(Shown(m_styles.GetAt(i)->FormatRange()));
    const int last = m_rangeList->count() - 1;
    // std::clamp needs an upper bound not below the lower one, hence the max for an empty list,
    // whose last is -1. The next line then turns the selection into -1, meaning none.
    selection = std::clamp(std::min(selection, last) + step, 0, std::max(last, 0));
    if (last < 0) selection = -1;
    m_rangeList->setCurrentRow(selection);
    // The row handler is silenced by m_updating, so the selection in m_styles has to be set by
    // hand.
    m_styles.SelectIndex(selection);
    m_updating = false;
    UpdateControls();
}

// A range with an empty name, the silent kind, shows neither spin box; an open range shows only
// its begin. m_updating is a plain flag and is cleared at the end, so a caller that still needs it
// has to set it again.
void CSelectAutoDrumPtrn::UpdateControls() {
    if (m_begin == nullptr || m_end == nullptr) return;
    m_updating = true;
    const CDrumStyle* selected = m_styles.GetSelection();
    const bool named = selected != nullptr && !selected->GetName().empty();
    m_begin->setEnabled(named);
    m_begin->setVisible(named);
    const bool closed = named && !selected->IsOpen();
    m_end->setEnabled(closed);
    m_end->setVisible(closed);
    if (named) {
        const int maxEnd = std::min<int32_t>(m_styles.GetSelectionMaxEnd() + 1, kMaxMeasure);
        const int minBegin = m_styles.GetSelectionMinBegin() + 1;
        const int begin = std::clamp<int32_t>(selected->GetBegin() + 1, 1, kMaxMeasure);
        // QSpinBox forces a value into its range, so the limits are widened to hold the current
        // begin; otherwise merely showing a range could alter the number.
        m_begin->setRange(std::min(minBegin, begin), std::max(maxEnd, begin));
        m_begin->setValue(begin);
        if (closed) {
            // Widened to 64 bits because adding 1 to the largest 32-bit end would overflow.
            const int end = static_cast<int>(std::clamp<int64_t>(int64_t(selected->GetEnd()) + 1, 1, kMaxMeasure));
            m_end->setRange(std::min(begin, end), std::max(maxEnd, end));
            m_end->setValue(end);
        }
    }
    EnableDlgItem(kIdcSwapPrevious, selected != nullptr && !m_styles.IsSelectionFirst());
    EnableDlgItem(kIdcSwapNext, selected != nullptr && !m_styles.IsSelectionLast());
    m_updating = false;
}

// Gives a measure counted from 1 and inside the allowed range; an unreadable field counts as 1.
int CSelectAutoDrumPtrn::FromMeasure() const {
    int from = 1;
    if (!GetDlgItemInt(kIdcFrom, from)) from = 1;
    return std::clamp(from, 1, kMaxMeasure);
}

// An empty name inserts a silent range. The start is converted to a count from 0.
void CSelectAutoDrumPtrn::Insert(const std::string& name) {
    m_styles.AppendStyleFrom(name, FromMeasure() - 1);
    FillRanges(0);
}

void CSelectAutoDrumPtrn::OnBeginChanged(int value) {
    if (!m_initialised || m_updating) return;
    CDrumStyle* selected = m_styles.GetSelection();
    if (selected == nullptr || selected->GetName().empty()) return;
    const int32_t begin = value - 1;
    selected->SetBegin(begin);
    // The end follows a begin that moves past it. For measures 5 to 8, choosing 9 sets begin to 8
    // counted from 0; the stored end 7 is smaller and becomes 8, a range of one measure.
    if (selected->GetEnd() < begin) selected->SetEnd(begin);
    CDrumStyle* next = m_styles.IsSelectionLast() ? nullptr : m_styles.GetNextOfSelection();
    // When the new begin lands on the first measure of the next range, that range starts one
    // later. Choosing 9 while the next stores 8 (measure 9) moves it to 9, which is measure 10.
    if (next != nullptr && int64_t(value) == int64_t(next->GetBegin()) + 1) next->SetBegin(value);
    m_styles.Normalize(true);
    // Normalize may change which row the range stands on, so it is looked up again by its begin.
    // Row 0 is the fallback.
    int row = 0;
    for (int i = 0; i < m_styles.GetCount(); ++i) {
        if (m_styles.GetAt(i)->GetBegin() == begin) row = i;
    }
    if (m_rangeList != nullptr) {
        m_updating = true;
        // FillRanges takes its selection from the widget's current row, so that row has to be set
        // before the call.
        m_rangeList->setCurrentRow(row);
        m_updating = false;
    }
    FillRanges(0);
}

void CSelectAutoDrumPtrn::OnEndChanged(int value) {
    if (!m_initialised || m_updating) return;
    CDrumStyle* selected = m_styles.GetSelection();
    if (selected == nullptr || selected->GetName().empty() || selected->IsOpen()) return;
    const int32_t end = value - 1;
    // Must be worked out before SetEnd overwrites the old end.
    const bool grew = end > selected->GetEnd();
    selected->SetEnd(end);
    CDrumStyle* next = m_styles.IsSelectionLast() ? nullptr : m_styles.GetNextOfSelection();
    // value counts from 1, so taken as a count from 0 it is the measure right after the new end:
    // an end moved to measure 9 is stored as 8 and the next range starts at 9, measure 10. When
    // the end shrinks, the next begin is not touched here.
    if (grew && next != nullptr) next->SetBegin(value);
    m_styles.Normalize(true);
    FillRanges(0);
}

void CSelectAutoDrumPtrn::OnControlCommand(int id) {
    switch (id) {
        case kIdcInsert: {
            const std::string name = SelectedStyleName();
            if (!name.empty()) Insert(name);
            return;
        }
        case kIdcInsertSilents:
            Insert({});
            return;
        case kIdcDelete:
            m_styles.DeleteSelected();
            FillRanges(0);
            return;
        case kIdcDeleteAll:
            m_styles.RemoveAll();
            FillRanges(0);
            return;
        case kIdcSwapPrevious:
            // The step keeps the selection on the range that was moved; a refused swap leaves the
            // list as it is.
            if (m_styles.SwapWithPrevious()) FillRanges(-1);
            return;
        case kIdcSwapNext:
            if (m_styles.SwapWithNext()) FillRanges(1);
            return;
        case kIdModify: {
            const std::string name = SelectedStyleName();
            if (name.empty()) return;
            // The style is inserted as a range as well, before its pattern is loaded and the
            // dialog closes with this button's id as result.
            Insert(name);
            m_pattern = CDrumStyle();
            // LoadFile takes no name, so the name has to be set on the fresh style first.
            m_pattern.SetName(name);
            m_pattern.LoadFile(true);
            EndDialog(kIdModify);
            return;
        }
        case kIdNewPattern:
            // Closes without inserting a range and without touching m_pattern; the result code
            // alone tells the caller what was chosen.
            EndDialog(kIdNewPattern);
            return;
        default:
            // OK and Cancel have no case above and are left to the base class.
            CDialog::OnControlCommand(id);
    }
}
