/*
 * Pairs loaded image pages with the pages of a score. The records in m_rows and m_images match the
 * items of the two list widgets index by index, so a change to one must be made to the other.
 * AddImageFile appends image entries, Associate moves the selected one into the selected row, and
 * ShowPreview follows the image selection. The rows change at once, not at OK, which is why the
 * caller should take them only after OK.
 */
#include "dialogs/AssociateDlg.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPoint>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>

#include <cstdio>

#include "dialogs/RecognitionDlg.h"
#include "edit/PropertiesOwner.h"
#include "image/ImageFiles.h"
#include "platform/core/StringTable.h"
#include "platform/qt/FileDialog.h"

namespace {

constexpr unsigned kIdsLoadTitle = 25;
constexpr unsigned kIdsEnfColumn = 66;
constexpr unsigned kIdsImageColumn = 68;
constexpr unsigned kIdsPartPage = 24731;
constexpr unsigned kIdsPage = 24732;
constexpr int32_t kSettingPreview = 96;

// The loaded text serves as the format, so it may hold at most two integer placeholders. A text
// with one ignores the second number, and anything beyond 127 characters is cut off.
std::string Format(unsigned id, int first, int second = 0) {
    char text[128];
    std::snprintf(text, sizeof text, QvLoadString(id).c_str(), first, second);
    return text;
}

// Draws the Associate button's arrow over the dialog's background, before its controls.
class CArrowPainter : public QObject {
public:
    // The window is also the parent: Qt deletes the filter along with it, and eventFilter
    // recognizes its window through parent().
    CArrowPainter(QWidget* window, QWidget* button) : QObject(window), m_button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == parent()) {
            auto* window = static_cast<QWidget*>(watched);
            // The painter ends with this block, before the window's own paint handler gets the
            // event.
            QPainter painter(window);
            // Mapped at every paint, so the arrow follows the button when the layout moves it.
            const QRect button(m_button->mapTo(window, QPoint(0, 0)), m_button->size());
            for (const QRect& run : CAssociateDlg::AssociateArrow(button)) painter.fillRect(run, window->palette().windowText());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_button;
};

}  // namespace

CAssociateDlg::CAssociateDlg(IPropertiesOwner* settings) : CDialog("Associate Image Files", 360, 220), m_settings(settings) {}

CAssociateDlg::~CAssociateDlg() = default;

std::string CAssociateDlg::ImageText(const TImageRecord& record) {
    // Disassociate clears the path but leaves the page count, so the path test is what blanks such
    // a row. Otherwise page 2 of a three-page scans/a.tif gives "a.tif, p. 2", and a single-page
    // file just "a.tif".
    if (record.pageCount < 1 || record.path.empty()) return {};
    const size_t slash = record.path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? record.path : record.path.substr(slash + 1);
    return record.pageCount == 1 ? name : name + ", p. " + std::to_string(record.page);
}

// For a button at (100, 100) of 80 by 20, the upright runs at x 186 from y 80 to 110, the level
// line at y 80 from x 140 to 185, and the head from y 81 to 90, ending 9 clear pixels above the
// button.
std::vector<QRect> CAssociateDlg::AssociateArrow(const QRect& button) {
    const int side = button.x() + button.width() + 6;
    const int middleY = button.y() + button.height() / 2;
    const int middleX = button.x() + button.width() / 2;
    const int over = button.y() - 20;
    std::vector<QRect> runs;
    runs.emplace_back(side, over, 1, middleY - over + 1);
    runs.emplace_back(middleX, over, side - middleX, 1);
    // The head: 10 rows below the line, 9 pixels wide at the line and 1 at the tip.
    constexpr int kHeadRows = 10;
    // Integer halving makes the widths 9, 9, 7, 7, 5, 5, 3, 3, 1, 1; being odd, they keep each row
    // centred on middleX.
    for (int row = 0; row < kHeadRows; ++row) {
        const int half = (kHeadRows - 1 - row) / 2;
        runs.emplace_back(middleX - half, over + 1 + row, 2 * half + 1, 1);
    }
    return runs;
}

void CAssociateDlg::OnCreateControls() {
    AddStatic(0xFFFF, "Select ENF page to associate:", {7, 7, 150, 10});
    m_rowList = new QTreeWidget;
    m_rowList->setRootIsDecorated(false);
    m_rowList->setColumnCount(2);
    m_rowList->setHeaderLabels({QString::fromStdString(QvLoadString(kIdsEnfColumn)),
                                QString::fromStdString(QvLoadString(kIdsImageColumn))});
    AddControl(kIdcRows, m_rowList, {7, 19, 150, 150});
    m_rowList->header()->resizeSection(0, 80);
    AddButton(kIdcAssociate, "&Associate", {162, 60, 50, 14});
    // The caption wraps, as it does on its two-line button.
    AddButton(kIdcDisassociate, "Disassociate image to ENF", {162, 100, 50, 24})->setText(QStringLiteral("Disassociate\nimage to ENF"));
    AddStatic(0xFFFE, "Select image page to associate:", {217, 7, 136, 10});
    m_imageList = new QListWidget;
    AddControl(kIdcImages, m_imageList, {217, 19, 136, 80});
    // A selection made by code, as in SelectImage, triggers this as well as one made by the user.
    QObject::connect(m_imageList, &QListWidget::itemSelectionChanged, [this]() { ShowPreview(); });
    AddButton(kIdcLoad, "&Load Image ->", {162, 19, 50, 14});
    m_preview = CreatePagePreview();
    AddControl(kIdcPreview, m_preview->GetControl(), {217, 104, 136, 70});
    QAbstractButton* show = AddCheckBox(kIdcShowPreview, "&Preview", {7, 180, 60, 10});
    // Unlike toggled, clicked is not emitted when code merely sets the state of the box.
    QObject::connect(show, &QAbstractButton::clicked, [this]() { ShowPreview(); });
    AddButton(IDOK, "OK", {248, 199, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {303, 199, 50, 14});
}

bool CAssociateDlg::OnInitDialog() {
    if (QWidget* button = GetDlgItem(kIdcAssociate)) GetWindow()->installEventFilter(new CArrowPainter(GetWindow(), button));
    // Without settings the preview starts switched on.
    CheckDlgButton(kIdcShowPreview, m_settings == nullptr || m_settings->GetInternalBool(kSettingPreview));
    for (const TImageRecord& row : m_rows) {
        // Stored numbers count from 0 and shown ones from 1: part 1, page 0 appears as part 2,
        // page 1. SetPartCount must therefore be called before the dialog opens.
        const std::string name = m_partCount < 2 ? Format(kIdsPage, row.pageIndex + 1)
                                                 : Format(kIdsPartPage, row.part + 1, row.pageIndex + 1);
        // Constructing the item with the tree as parent appends it and hands it over, so it needs
        // no delete here.
        auto* item = new QTreeWidgetItem(m_rowList, {QString::fromStdString(name), QString::fromStdString(ImageText(row))});
        (void)item;
    }
    SelectRow(0);
    return true;
}

// The records outlive the widgets: with these pointers null the selections read as -1 and
// ShowPreview returns at once, while m_rows can still be read.
void CAssociateDlg::OnDestroy() {
    m_preview = nullptr;
    m_rowList = nullptr;
    m_imageList = nullptr;
}

std::string CAssociateDlg::GetRowText(int row, int column) const {
    if (m_rowList == nullptr || row < 0 || row >= m_rowList->topLevelItemCount()) return {};
    return m_rowList->topLevelItem(row)->text(column).toStdString();
}

std::string CAssociateDlg::GetImageText(int index) const {
    return index >= 0 && index < GetImageCount() ? ImageText(m_images[size_t(index)]) : std::string();
}

void CAssociateDlg::SelectRow(int row) {
    if (m_rowList == nullptr || row < 0 || row >= m_rowList->topLevelItemCount()) return;
    m_rowList->setCurrentItem(m_rowList->topLevelItem(row));
}

int CAssociateDlg::GetSelectedRow() const {
    return m_rowList != nullptr && m_rowList->currentItem() != nullptr ? m_rowList->indexOfTopLevelItem(m_rowList->currentItem()) : -1;
}

void CAssociateDlg::SelectImage(int index) {
    if (m_imageList == nullptr || index < 0 || index >= m_imageList->count()) return;
    m_imageList->setCurrentRow(index);
}

int CAssociateDlg::GetSelectedImage() const { return m_imageList != nullptr ? m_imageList->currentRow() : -1; }

int CAssociateDlg::AddImageFile(const std::string& given) {
    std::string path = given;
    if (EndsWithPdf(path)) {
        // From here on the entries refer to the converted file, so their texts show its name and
        // not that of the PDF.
        path = ImportPdfPagesAsTiff(path);
        if (path.empty()) return 0;
    }
    int count = 0;
    if (CountImageFilePages(path, &count) != 0 || count < 1) return 0;
    // A three-page file gives three entries with pages 1 to 3, each with page count 3.
    for (int page = 1; page <= count; ++page) {
        TImageRecord record{path, page, count, 0, 0};
        // The text must be made before the record is moved from.
        if (m_imageList != nullptr) m_imageList->addItem(QString::fromStdString(ImageText(record)));
        m_images.push_back(std::move(record));
    }
    return count;
}

void CAssociateDlg::LoadImages() {
    TFileDialogRequest request;
    request.multiple = true;
    request.title = QvLoadString(kIdsLoadTitle);
    request.filters = {{"Image Files", "*.tif;*.tiff;*.pdf;*.bmp"}, {"All files (*.*)", "*.*"}};
    if (!RunFileDialog(request)) return;
    const int first = GetImageCount();
    for (const std::string& path : request.chosen) AddImageFile(path);
    // Files that give no image add nothing; if all fail, the former selection stays.
    if (GetImageCount() > first) SelectImage(first);
    ShowPreview();
}

void CAssociateDlg::Associate() {
    const int image = GetSelectedImage();
    const int row = GetSelectedRow();
    if (image < 0 || image >= GetImageCount() || row < 0 || row >= int(m_rows.size())) return;
    TImageRecord& target = m_rows[size_t(row)];
    const TImageRecord& source = m_images[size_t(image)];
    // Only the image fields are copied; part and pageIndex say which score page the row is and
    // must stay.
    target.path = source.path;
    target.page = source.page;
    target.pageCount = source.pageCount;
    if (m_rowList != nullptr) m_rowList->topLevelItem(row)->setText(1, QString::fromStdString(ImageText(target)));
    // The image leaves the list, so an entry is used for one row only. The source reference is
    // invalid after this.
    m_images.erase(m_images.begin() + image);
    if (m_imageList != nullptr) {
        // takeItem gives up ownership, hence the delete. The record is already gone, and the
        // ShowPreview at the end settles the preview after any selection signals sent meanwhile.
        delete m_imageList->takeItem(image);
        // Taking the last of three images selects index 1; an emptied list gives -1, which
        // SelectImage ignores.
        SelectImage(std::min(image, m_imageList->count() - 1));
    }
    // Moves on to the next score page, so repeated presses fill the rows in order; on the last row
    // the selection stays.
    SelectRow(row + 1);
    ShowPreview();
}

// Clears all rows, not just the selected one; their images do not return to the image list.
void CAssociateDlg::Disassociate() {
    for (size_t row = 0; row < m_rows.size(); ++row) {
        m_rows[row].page = 0;
        m_rows[row].path.clear();
        if (m_rowList != nullptr) m_rowList->topLevelItem(int(row))->setText(1, QString());
    }
    ShowPreview();
}

void CAssociateDlg::ShowPreview() {
    if (m_preview == nullptr) return;
    // Cleared first, so that the early return below does not leave the former page showing.
    m_preview->ShowImageFile({}, 0);
    const int image = GetSelectedImage();
    if (image < 0 || image >= GetImageCount() || !IsDlgButtonChecked(kIdcShowPreview)) return;
    m_preview->ShowImageFile(m_images[size_t(image)].path, m_images[size_t(image)].page);
}

void CAssociateDlg::OnControlCommand(int id) {
    switch (id) {
    case kIdcLoad:
        LoadImages();
        return;
    case kIdcAssociate:
        Associate();
        return;
    case kIdcDisassociate:
        Disassociate();
        return;
    default:
        CDialog::OnControlCommand(id);
    }
}

void CAssociateDlg::OnOK() {
    m_images.clear();
    // The preview choice is stored here alone, so leaving by Cancel does not change the setting.
    if (m_settings != nullptr) m_settings->SetInternalBool(kSettingPreview, IsDlgButtonChecked(kIdcShowPreview));
    EndDialog(IDOK);
}
