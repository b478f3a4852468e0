/*
 * Gathers image pages for a recognition run and edits its options in one dialog with a preview tab
 * and an options tab. Files come in by chooser, by drop or from a pending list, are counted, and
 * become one entry per page; entries can be reordered, grouped into parts or saved as one TIFF.
 * The entry vector owns the pages and the list widget mirrors it row by row, so the two change
 * together. OK moves the pages into the caller's list, and both OK and Cancel store the options.
 * Hooks supply the PDF converter and preview.
 */
#include "dialogs/RecognitionDlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMimeData>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabBar>
#include <QUrl>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>

#include "edit/PropertiesOwner.h"
#include "image/DibImage.h"
#include "image/Gear.h"
#include "image/ImageFiles.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/WinApp.h"
#include "recognition/driver/RecogJob.h"

namespace {

constexpr unsigned kIdsPartPrefix = 24620;
constexpr unsigned kIdsSelectFolder = 24621;
constexpr unsigned kIdsPreviewTab = 63030;
constexpr unsigned kIdsOptionsTab = 63031;
constexpr unsigned kIdsUnsupportedImage = 63041;
constexpr unsigned kIdsCompressedBitmap = 63057;
constexpr int32_t kSettingFolder = 269;
constexpr int32_t kSettingStrings = 513;
// ExchangeOptions finds an item by the digits it starts with and stores it through atoi, so each
// text must begin with its number; the trailing space in the first one does no harm to either.
constexpr const char* kStringItems[] = {"10 ", "8", "6", "5", "4"};

// The check boxes of the options and their settings, in the order they are stored.
struct TOptionCheck {
    int control;
    int32_t setting;
    bool loaded;  // false: the box opens unchecked whatever is stored
};
constexpr int kJoinVoicesSetting = 525;
constexpr int kPartLinkingSetting = 524;
constexpr int kDictionarySetting = 526;
// The two boxes marked false open unchecked, yet their state is still written when the dialog
// closes, which replaces the stored value.
constexpr TOptionCheck kChecks[] = {
    {CRecognitionDlg::kIdcHeavyBeams, 521, false},   {CRecognitionDlg::kIdcTuplets, 517, true},
    {CRecognitionDlg::kIdcText, 515, true},          {CRecognitionDlg::kIdcLyricsOutside, 516, true},
    {CRecognitionDlg::kIdcSuppressLyrics, 534, true}, {CRecognitionDlg::kIdcSuppressChords, 535, true},
    {CRecognitionDlg::kIdcTripletsOnly, 533, true},  {CRecognitionDlg::kIdcHymnal, 520, false},
    {CRecognitionDlg::kIdcPedals, 522, true},        {CRecognitionDlg::kIdcBowings, 523, true},
    {CRecognitionDlg::kIdcOssias, 529, true},        {CRecognitionDlg::kIdcTablature, 531, true},
};

// Accepts both separators, so "a/b\c.tif" gives "c.tif"; a path without one is returned whole.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}


CRecognitionDlg::TModifiersQuery& ModifiersQuery() {
    static CRecognitionDlg::TModifiersQuery query;
    return query;
}

// An installed query answers in place of the real keyboard; an empty one leaves the question to
// Qt.
bool ShiftAndCtrlHeld() {
    const Qt::KeyboardModifiers held = ModifiersQuery() ? ModifiersQuery()() : QApplication::keyboardModifiers();
    return (held & Qt::ShiftModifier) && (held & Qt::ControlModifier);
}

constexpr unsigned kIdsFirstInstrument = 22001;
constexpr int kInstrumentNames = 128;

// Hands the local files dropped on a window to its dialog.
class CFileDropFilter : public QObject {
public:
    // The parent owns the filter, so it is deleted together with the window it watches.
    CFileDropFilter(QObject* parent, std::function<void(const std::vector<std::string>&)> dropped)
        : QObject(parent), m_dropped(std::move(dropped)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Qt derives the drag enter and drag move events from QDropEvent, which makes this one
            // cast valid for both.
            auto* drag = static_cast<QDropEvent*>(event);
            // Returning false leaves a drag without local files to the window's normal handling;
            // returning true ends the event here.
            if (LocalFiles(drag->mimeData()).empty()) return false;
            drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> paths = LocalFiles(drop->mimeData());
            if (paths.empty()) return false;
            drop->acceptProposedAction();
            m_dropped(paths);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static std::vector<std::string> LocalFiles(const QMimeData* data) {
        std::vector<std::string> paths;
        if (data == nullptr) return paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(url.toLocalFile().toStdString());
        return paths;
    }

    std::function<void(const std::vector<std::string>&)> m_dropped;
};

}  // namespace

// Compares the text after the last dot without regard to case, so "a.PDF" matches and a name
// without a dot does not. The lambda takes unsigned char because tolower is undefined for negative
// values.
bool EndsWithPdf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == "pdf";
}

namespace {

TPdfImporter& PdfImporter() {
    static TPdfImporter importer;
    return importer;
}

}  // namespace

// Hands back the importer that was in place, so a caller can restore it later. An empty importer
// switches the conversion off.
TPdfImporter SetPdfImporter(TPdfImporter importer) {
    TPdfImporter previous = std::move(PdfImporter());
    PdfImporter() = std::move(importer);
    return previous;
}

// Gives the path of the TIFF to read instead of the PDF, "score.pdf" becoming "score.tif", or an
// empty string when the importer reports failure. A path without a dot would yield just "tif",
// since npos + 1 wraps to 0; AddFile calls this after EndsWithPdf has found the dot.
std::string ImportPdfPagesAsTiff(const std::string& path) {
    // The text after the last '.' becomes "tif".
    const std::string target = path.substr(0, path.find_last_of('.') + 1) + "tif";
    // Without an importer nothing converts the file, as without the converter: the pages of the
    // target are counted next, and a missing one is reported as unreadable.
    if (!PdfImporter()) return target;
    return PdfImporter()(path, target) ? target : std::string();
}

namespace {

// The page preview without the program's: the page scaled into a label.
class CLabelPagePreview : public QLabel, public IPagePreview {
public:
    CLabelPagePreview() {
        setAlignment(Qt::AlignCenter);
        setFrameShape(QFrame::Box);
    }
    QWidget* GetControl() override { return this; }
    // Answers 1 when a page was drawn and 0 for an empty path or a page that cannot be opened. The
    // label is cleared first, so those cases leave it blank; ShowPreview uses the empty path for
    // just that.
    int ShowImageFile(const std::string& path, int page) override {
        clear();
        if (path.empty()) return 0;
        int code = 0;
        int pages = 0;
        std::unique_ptr<TDibImage> image = OpenImageFilePageBilevel(path, page, nullptr, &code, &pages);
        if (!image) return 0;
        const int width = GetDibWidth(image.get());
        const int height = GetDibHeight(image.get());
        QImage picture(width, height, QImage::Format_Mono);
        // One bit per pixel rounded up to whole bytes: a width of 10 takes 2. Rows are copied one
        // at a time because QImage pads its scan lines to 32 bits, which the source rows need not
        // match.
        const int bytes = (width + 7) / 8;
        uint64_t set = 0;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = GetDibRow(image.get(), y);
            std::copy_n(row, bytes, picture.scanLine(y));
            for (int b = 0; b < bytes; ++b) set += uint64_t(std::popcount(row[b]));
        }
        // The ink is the minority of the pixels, whichever bit the file gives it.
        const bool inkIsSet = set * 2 < uint64_t(width) * uint64_t(height);
        picture.setColor(inkIsSet ? 0 : 1, qRgb(255, 255, 255));
        picture.setColor(inkIsSet ? 1 : 0, qRgb(0, 0, 0));
        // The picture is fitted to the label's size at this moment; a later resize does not scale
        // it again.
        setPixmap(QPixmap::fromImage(picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        return 1;
    }
    void ShowText(const std::string& text) override {
        clear();
        setText(QString::fromStdString(text));
    }
    std::string GetText() const override { return text().toStdString(); }
};

TPagePreviewFactory& PagePreviewFactory() {
    static TPagePreviewFactory factory;
    return factory;
}

}  // namespace

TPagePreviewFactory SetPagePreviewFactory(TPagePreviewFactory factory) {
    TPagePreviewFactory previous = std::move(PagePreviewFactory());
    PagePreviewFactory() = std::move(factory);
    return previous;
}

// Falls back to the label when no factory is set or the factory answers null, so the caller gets a
// preview in either case.
IPagePreview* CreatePagePreview() {
    if (PagePreviewFactory()) {
        if (IPagePreview* preview = PagePreviewFactory()()) return preview;
    }
    return new CLabelPagePreview;
}

// A list entry: one page, or a score part with its pages.
struct CRecognitionDlg::TEntry {
    std::string text;
    // Set for a page and null for a part. IsPart rests on this pointer alone, so moving the page
    // out makes the entry look like a part until it is erased.
    std::unique_ptr<CRecogItem> page;
    // The bare name without the prefix shown in the list; OnOK passes this one on.
    std::string partName;
    // A part's pages in list order; it stays empty for a page entry.
    std::vector<std::unique_ptr<CRecogItem>> group;
    bool IsPart() const { return page == nullptr; }
};

// Both pointers may be null: without settings the options are neither loaded nor stored, and
// without a page list OK simply drops the entries.
CRecognitionDlg::CRecognitionDlg(IPropertiesOwner* settings, CRecogList* pages)
    : CDialog("Begin Recognition", 420, 250), m_settings(settings), m_pages(pages) {}

// Defined here because destroying the entries needs the complete TEntry, which the header does not
// have.
CRecognitionDlg::~CRecognitionDlg() = default;

// Cuts at the last dot, which also removes a page suffix: "sonata.tif p  2" gives "sonata".
std::string CRecognitionDlg::PartNameOf(const std::string& text) {
    const size_t dot = text.find_last_of('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

// The suffix appears for files of several pages: page 3 of 12 in "song.tif" reads "song.tif p  3".
// The width of 2 pads single digits so that they line up with two-digit pages.
std::string CRecognitionDlg::PageEntryText(const std::string& path, int page, int pageCount) {
    std::string text = FileNameOf(path);
    if (pageCount > 1) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " p %2d", page);
        text += suffix;
    }
    return text;
}

// The preview and the option controls are laid over the same area on the right; SelectTab decides
// which of them is visible. The item order in the drop lists matters, because ExchangeOptions
// stores the index for all but the strings list, which stores its number.
void CRecognitionDlg::OnCreateControls() {
    m_list = new QListWidget;
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    AddControl(kIdcPages, m_list, {7, 7, 150, 196});
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, [this]() {
        UpdateControls();
        ShowPreview();
    });
    QObject::connect(m_list, &QListWidget::itemDoubleClicked, [this](QListWidgetItem*) { ShowPreview(); });
    AddButton(kIdcAdd, "&Add Files to List...", {7, 208, 74, 14});
    AddButton(kIdcRemove, "&Remove Files from List", {83, 208, 74, 14});
    AddButton(kIdcUp, "Move &Up", {7, 227, 36, 14});
    AddButton(kIdcDown, "Move &Down", {45, 227, 36, 14});
    AddButton(kIdcSaveAs, "&Save As...", {83, 227, 36, 14});
    AddButton(kIdcGroup, "&Group to Score-Part...", {165, 227, 90, 14});

    m_tabs = new QTabBar;
    m_tabs->addTab(QString::fromStdString(QvLoadString(kIdsPreviewTab)));
    m_tabs->addTab(QString::fromStdString(QvLoadString(kIdsOptionsTab)));
    AddControl(kIdcTabs, m_tabs, {165, 7, 248, 14});
    QObject::connect(m_tabs, &QTabBar::currentChanged, [this](int tab) { SelectTab(tab); });
    m_preview = CreatePagePreview();
    AddControl(kIdcPreview, m_preview->GetControl(), {165, 24, 248, 196});

    AddStatic(kIdcOptionsBox, "Recognize:", {170, 26, 100, 10});
    QAbstractButton* text = AddCheckBox(kIdcText, "&Text", {170, 38, 110, 10});
    // The lyrics boxes and the dictionary follow this box, so a click must recompute what is
    // enabled; the tuplets box below does the same for the triplet limit.
    QObject::connect(text, &QAbstractButton::clicked, [this]() { UpdateControls(); });
    AddCheckBox(kIdcLyricsOutside, "Recognize lyrics outside of systems", {180, 50, 230, 10});
    AddCheckBox(kIdcSuppressLyrics, "Supress Lyrics", {180, 62, 110, 10});
    AddCheckBox(kIdcSuppressChords, "Supress Chord Symbols", {290, 62, 120, 10});
    QAbstractButton* tuplets = AddCheckBox(kIdcTuplets, "Tu&plets", {170, 74, 110, 10});
    QObject::connect(tuplets, &QAbstractButton::clicked, [this]() { UpdateControls(); });
    AddCheckBox(kIdcTripletsOnly, "Limit to Triplets", {180, 86, 110, 10});
    AddCheckBox(kIdcHymnal, "&Hymnal Fonts", {290, 74, 110, 10});
    AddCheckBox(kIdcHeavyBeams, "Heavy &beams", {290, 86, 110, 10});
    AddCheckBox(kIdcPedals, "&Pedals", {170, 98, 110, 10});
    AddCheckBox(kIdcBowings, "&Bowings", {290, 98, 110, 10});
    AddCheckBox(kIdcOssias, "Ossias", {170, 110, 110, 10});
    AddCheckBox(kIdcTablature, "Recognize tablature, percussion and/or split systems (coda fragments)", {170, 122, 240, 10});
    AddStatic(kIdcStringsLabel, "Fretboard Strings", {170, 138, 80, 10});
    QComboBox* strings = AddDropList(kIdcStrings, {255, 136, 50, 12});
    for (const char* item : kStringItems) strings->addItem(QString::fromLatin1(item));
    AddStatic(kIdcJoinVoicesLabel, "Join Offset Voices", {170, 154, 80, 10});
    QComboBox* join = AddDropList(kIdcJoinVoices, {255, 152, 130, 12});
    for (const char* item : {"Never", "Within 1/8 of a notehead", "Within 1/4 of a notehead", "Within 1/2 of a notehead",
                             "Within 3/4 of a notehead"})
        join->addItem(QString::fromLatin1(item));
    AddStatic(kIdcPartLinkingLabel, "Part Linking", {170, 170, 80, 10});
    QComboBox* linking = AddDropList(kIdcPartLinking, {255, 168, 130, 12});
    for (const char* item : {"Add new parts to top", "Add new parts to bottom"}) linking->addItem(QString::fromLatin1(item));
    QComboBox* dictionary = AddDropList(kIdcDictionary, {255, 184, 130, 12});
    for (const char* item : {"English Dictionary", "German Dictionary", "---------", "No Dictionary"})
        dictionary->addItem(QString::fromLatin1(item));

    AddButton(IDOK, "&Begin Recognition", {280, 227, 70, 14}, true);
    AddButton(IDCANCEL, "Cancel", {355, 227, 58, 14});
}

CRecognitionDlg::TModifiersQuery CRecognitionDlg::SetModifiersQuery(TModifiersQuery query) {
    TModifiersQuery previous = std::move(ModifiersQuery());
    ModifiersQuery() = std::move(query);
    return previous;
}

// Prepares the drop filter, the tab, the options and the queued files, in that order. The options
// are loaded before UpdateControls because it reads the check boxes to decide what to enable.
bool CRecognitionDlg::OnInitDialog() {
    // Files dropped anywhere on the dialog are added to the list.
    GetWindow()->setAcceptDrops(true);
    GetWindow()->installEventFilter(
        new CFileDropFilter(GetWindow(), [this](const std::vector<std::string>& paths) { AddDroppedFiles(paths); }));
    // No real tab has this value, so the SelectTab call below cannot return early, whether or not
    // setCurrentIndex emitted a change.
    m_tab = -1;
    m_tabs->setCurrentIndex(kTabOptions);
    SelectTab(kTabOptions);
    ExchangeOptions(0);
    UpdateControls();
    std::vector<std::string> pending;
    // The swap empties the member before the files are added, so a queued path is handled once.
    // The second UpdateControls is needed since AddFile does not call it.
    pending.swap(m_pending);
    for (const std::string& path : pending) AddFile(path);
    UpdateControls();
    return true;
}

// Drops the pointers without deleting the widgets. Methods that work on the entries test m_list
// for null and can still run afterwards.
void CRecognitionDlg::OnDestroy() {
    m_preview = nullptr;
    m_list = nullptr;
    m_tabs = nullptr;
}

// Works on whichever dialog uses these control ids and skips those it does not have.
void ShowOptionsPage(CDialog& dialog, bool show) {
    using D = CRecognitionDlg;
    for (int id : {D::kIdcOptionsBox, D::kIdcText, D::kIdcTuplets, D::kIdcHymnal, D::kIdcPedals, D::kIdcBowings,
                   D::kIdcLyricsOutside, D::kIdcSuppressLyrics, D::kIdcHeavyBeams, D::kIdcOssias, D::kIdcTablature,
                   D::kIdcSuppressChords, D::kIdcTripletsOnly, D::kIdcJoinVoices, D::kIdcPartLinking, D::kIdcStrings,
                   D::kIdcDictionary, D::kIdcJoinVoicesLabel, D::kIdcPartLinkingLabel, D::kIdcStringsLabel}) {
        if (QWidget* control = dialog.GetDlgItem(id)) control->setVisible(show);
    }
}

// m_tab is set before the tab bar is moved, because the bar's signal calls this method again; that
// inner call then finds the same tab and returns.
void CRecognitionDlg::SelectTab(int tab) {
    if (tab == m_tab) return;
    m_tab = tab;
    if (m_tabs != nullptr && m_tabs->currentIndex() != tab) m_tabs->setCurrentIndex(tab);
    if (QWidget* preview = GetDlgItem(kIdcPreview)) preview->setVisible(tab == kTabPreview);
    ShowOptionsPage(*this, tab == kTabOptions);
    if (tab == kTabPreview) ShowPreview();
}

// Zero loads the settings into the controls and other values store the controls into the settings.
// Without settings neither happens.
void CRecognitionDlg::ExchangeOptions(int store) {
    if (m_settings == nullptr) return;
    auto* strings = dynamic_cast<QComboBox*>(GetDlgItem(kIdcStrings));
    auto combo = [this](int id) { return dynamic_cast<QComboBox*>(GetDlgItem(id)); };
    if (store == 0) {
        for (const TOptionCheck& check : kChecks)
            CheckDlgButton(check.control, check.loaded && m_settings->GetInternalBool(check.setting));
        // The clamp keeps a stored number outside the list from selecting nothing: 5 becomes 1.
        if (QComboBox* box = combo(kIdcPartLinking))
            box->setCurrentIndex(std::clamp(m_settings->GetInternalInt(kPartLinkingSetting), 0, 1));
        // This list opens on "Within 1/8 of a notehead" whatever is stored, and storing writes the
        // index shown.
        if (QComboBox* box = combo(kIdcJoinVoices)) box->setCurrentIndex(1);
        if (QComboBox* box = combo(kIdcDictionary))
            box->setCurrentIndex(std::clamp(m_settings->GetInternalInt(kDictionarySetting), 0, 3));
        const int32_t count = m_settings->GetInternalInt(kSettingStrings);
        if (strings != nullptr) {
            // Looks for the first item that starts with the stored number: 6 finds "6" at index 2
            // and 10 finds "10 " at index 0. A count such as 7 finds none, leaving the list
            // without a choice, and storing then keeps the old value.
            int found = -1;
            const std::string number = std::to_string(count);
            for (int i = 0; i < strings->count() && found < 0; ++i)
                if (strings->itemText(i).toStdString().rfind(number, 0) == 0) found = i;
            strings->setCurrentIndex(found);
        }
        EnableDlgItem(kIdcStrings, count >= 1);
        EnableDlgItem(kIdcStringsLabel, count >= 1);
        return;
    }
    // A combo's index, or -1 when nothing is chosen (the setting is then left alone).
    auto chosen = [&](int id) {
        QComboBox* box = combo(id);
        return box != nullptr ? box->currentIndex() : -1;
    };
    // Looks up the setting through kChecks, so a box missing from that table is silently not
    // stored.
    auto storeCheck = [&](int id) {
        for (const TOptionCheck& check : kChecks)
            if (check.control == id) m_settings->SetInternalBool(check.setting, IsDlgButtonChecked(id));
    };
    if (chosen(kIdcJoinVoices) >= 0) m_settings->SetInternalInt(kJoinVoicesSetting, chosen(kIdcJoinVoices));
    storeCheck(kIdcHeavyBeams);
    storeCheck(kIdcTuplets);
    storeCheck(kIdcText);
    if (chosen(kIdcDictionary) >= 0) m_settings->SetInternalInt(kDictionarySetting, chosen(kIdcDictionary));
    for (int id : {kIdcLyricsOutside, kIdcSuppressLyrics, kIdcSuppressChords, kIdcTripletsOnly, kIdcHymnal, kIdcPedals,
                   kIdcBowings})
        storeCheck(id);
    if (chosen(kIdcPartLinking) >= 0) m_settings->SetInternalInt(kPartLinkingSetting, chosen(kIdcPartLinking));
    storeCheck(kIdcOssias);
    storeCheck(kIdcTablature);
    // The number is written just when the stored one is at least 1, the same condition that
    // enabled the list on loading. atoi stops at the space in "10 ".
    if (strings != nullptr && m_settings->GetInternalInt(kSettingStrings) >= 1 && strings->currentIndex() >= 0)
        m_settings->SetInternalInt(kSettingStrings, std::atoi(strings->currentText().toStdString().c_str()));
}

int CRecognitionDlg::GetEntryCount() const { return int(m_entries.size()); }

std::string CRecognitionDlg::GetEntryText(int index) const {
    return index >= 0 && index < GetEntryCount() ? m_entries[size_t(index)]->text : std::string();
}

// Row numbers come out in ascending order. Callers depend on it: front() is taken as the topmost
// row, back() as the lowest, and removal walks the result backwards.
std::vector<int> CRecognitionDlg::GetSelection() const {
    std::vector<int> selected;
    if (m_list == nullptr) return selected;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected()) selected.push_back(i);
    return selected;
}

// Selects these rows in place of the current ones, ignoring those out of range. The list's signals
// are blocked so that its handler does not run for each intermediate change; the two calls at the
// end do that work once.
void CRecognitionDlg::SelectEntries(const std::vector<int>& indexes) {
    if (m_list == nullptr) return;
    const QSignalBlocker quiet(m_list);
    m_list->clearSelection();
    for (int index : indexes)
        if (index >= 0 && index < m_list->count()) m_list->item(index)->setSelected(true);
    if (!indexes.empty() && indexes.front() >= 0 && indexes.front() < m_list->count())
        m_list->setCurrentRow(indexes.front(), QItemSelectionModel::NoUpdate);
    UpdateControls();
    ShowPreview();
}

std::vector<int> CRecognitionDlg::AllIndexes() const {
    std::vector<int> all;
    for (int i = 0; i < GetEntryCount(); ++i) all.push_back(i);
    return all;
}

// Combines the kinds found with OR, while callers compare the result for equality with one kind.
// The page and part values must therefore remain separate bits, so that a mixture equals neither.
// Indexes out of range are ignored.
int CRecognitionDlg::Classify(const std::vector<int>& indexes) const {
    int kind = kNoEntries;
    for (int index : indexes) {
        if (index < 0 || index >= GetEntryCount()) continue;
        kind |= m_entries[size_t(index)]->IsPart() ? kPartsOnly : kPagesOnly;
    }
    return kind;
}

// Keeps the widget row and the vector index the same. The widget comes first because it reads the
// text of the entry, which is moved away on the next line.
void CRecognitionDlg::InsertEntry(int index, std::unique_ptr<TEntry> entry) {
    index = std::clamp(index, 0, GetEntryCount());
    if (m_list != nullptr) m_list->insertItem(index, QString::fromStdString(entry->text));
    m_entries.insert(m_entries.begin() + index, std::move(entry));
}

// Appends one entry per page and returns how many were added: a file of 3 pages gives 3 entries,
// with pages counted from 1. A failed PDF conversion adds nothing without a message, while an
// unreadable image shows one. The buttons are not refreshed here; callers do that after their last
// file.
int CRecognitionDlg::AddFile(const std::string& given) {
    std::string path = given;
    if (EndsWithPdf(path)) {
        path = ImportPdfPagesAsTiff(path);
        if (path.empty()) return 0;
    }
    int count = 0;
    const int result = CountImageFilePages(path, &count);
    if (result != 0 || count < 1) {
        const unsigned id = result == kCompressedBmpPages ? kIdsCompressedBitmap : kIdsUnsupportedImage;
        QvMessageBox(id, path + "\n\n" + QvLoadString(id), qvmb::kIconWarning);
        return 0;
    }
    for (int page = 1; page <= count; ++page) {
        auto entry = std::make_unique<TEntry>();
        entry->text = PageEntryText(path, page, count);
        entry->page = std::make_unique<CRecogItem>(path, page);
        InsertEntry(GetEntryCount(), std::move(entry));
    }
    return count;
}

int CRecognitionDlg::AddDroppedFiles(const std::vector<std::string>& paths) {
    int added = 0;
    for (const std::string& path : paths) added += AddFile(path);
    UpdateControls();
    return added;
}

// Exchanges two entries and rewrites the two row texts. The selection stays on the old rows, so
// the caller has to move it. False means one index was outside the list, which the move methods
// use as their stop.
bool CRecognitionDlg::SwapEntries(int a, int b) {
    if (a < 0 || b < 0 || a >= GetEntryCount() || b >= GetEntryCount()) return false;
    std::swap(m_entries[size_t(a)], m_entries[size_t(b)]);
    if (m_list != nullptr) {
        m_list->item(a)->setText(QString::fromStdString(m_entries[size_t(a)]->text));
        m_list->item(b)->setText(QString::fromStdString(m_entries[size_t(b)]->text));
    }
    return true;
}

// Recomputes the enabled state from the selection, the entries and the check boxes, so it must run
// after a change to one of them. With 4 entries and rows 1 and 3 selected, Up is enabled as 1 >=
// 1, and Down is disabled as 3 < 3 fails.
void CRecognitionDlg::UpdateControls() {
    const std::vector<int> selected = GetSelection();
    const bool any = !selected.empty();
    EnableDlgItem(kIdcRemove, any);
    EnableDlgItem(kIdcUp, any && selected.front() >= 1);
    EnableDlgItem(kIdcDown, any && selected.back() < GetEntryCount() - 1);
    EnableDlgItem(kIdcSaveAs, GetEntryCount() > 0);
    EnableDlgItem(kIdcGroup, any && Classify(selected) == kPagesOnly);
    const int kind = Classify(AllIndexes());
    // Recognition needs a list made purely of pages or purely of parts; an empty or mixed list
    // disables the button, and OnOK tests the same thing again.
    EnableDlgItem(IDOK, kind == kPartsOnly || kind == kPagesOnly);
    const bool text = IsDlgButtonChecked(kIdcText);
    EnableDlgItem(kIdcLyricsOutside, text);
    EnableDlgItem(kIdcSuppressLyrics, text);
    EnableDlgItem(kIdcDictionary, text);
    EnableDlgItem(kIdcTripletsOnly, IsDlgButtonChecked(kIdcTuplets));
}

// Blanks the preview first, then draws a page if the preview tab is showing and exactly one page
// entry is selected. Several rows, or a part, leave it blank.
void CRecognitionDlg::ShowPreview() {
    if (m_preview == nullptr) return;
    m_preview->ShowImageFile({}, 0);
    if (m_tab != kTabPreview) return;
    const std::vector<int> selected = GetSelection();
    if (selected.size() != 1 || m_entries[size_t(selected.front())]->IsPart()) return;
    const CRecogItem& item = *m_entries[size_t(selected.front())]->page;
    m_preview->ShowImageFile(item.GetPath(), item.GetPage());
}

void CRecognitionDlg::OnControlCommand(int id) {
    switch (id) {
    case kIdcAdd:
        AddFiles();
        return;
    case kIdcRemove:
        RemoveSelected();
        return;
    case kIdcUp:
        MoveUp();
        return;
    case kIdcDown:
        MoveDown();
        return;
    case kIdcGroup:
        GroupSelected();
        return;
    case kIdcSaveAs:
        SaveAsOneFile();
        return;
    default:
        break;
    }
    // Commands not handled above must reach the base class, or its own handling of them would be
    // lost.
    CDialog::OnControlCommand(id);
}

// Asks for files, starting in the folder used last. With Shift and Ctrl held, a folder chooser
// comes first, and cancelling that one keeps the stored folder as the start.
void CRecognitionDlg::AddFiles() {
    TFileDialogRequest request;
    request.multiple = true;
    request.title = "Open";
    request.filters = {{"Image Files", "*.tif;*.tiff;*.pdf;*.bmp"}, {"All files (*.*)", "*.*"}};
    request.initialPath = m_settings != nullptr ? m_settings->GetInternalString(kSettingFolder) : std::string();
    if (ShiftAndCtrlHeld()) {
        QApplication::beep();
        TFileDialogRequest folder;
        folder.folder = true;
        folder.title = QvLoadString(kIdsSelectFolder);
        folder.initialPath = request.initialPath;
        if (RunFileDialog(folder) && !folder.chosen.empty()) request.initialPath = folder.chosen.front();
    }
    if (!RunFileDialog(request) || request.chosen.empty()) return;
    CWinApp* app = CWinApp::Get();
    for (const std::string& path : request.chosen) {
        AddFile(path);
        // The path the user chose is remembered, so a PDF is listed under its own name and not
        // that of its TIFF.
        if (app != nullptr) app->AddToRecentFileList(path);
    }
    UpdateControls();
    const std::string& first = request.chosen.front();
    const size_t slash = first.find_last_of("\\/");
    // The folder of the first file is kept for next time, "C:\scores\a.tif" leaving "C:\scores"; a
    // name without a separator changes nothing.
    if (m_settings != nullptr && slash != std::string::npos) m_settings->SetInternalString(kSettingFolder, first.substr(0, slash));
}

// Each call shows the following name and wraps after 128 of them: a counter of 127 loads string
// 22128, and 128 loads 22001 again.
void CRecognitionDlg::ShowNextInstrumentName() {
    std::string name = QvLoadString(kIdsFirstInstrument + unsigned(m_instrumentNames % kInstrumentNames));
    ++m_instrumentNames;
    if (m_preview != nullptr) m_preview->ShowText(name);
}

void CRecognitionDlg::RemoveSelected() {
    if (ShiftAndCtrlHeld()) {
        ShowNextInstrumentName();
        return;
    }
    const std::vector<int> selected = GetSelection();
    if (selected.empty()) return;
    // Working from the last row upwards keeps the remaining indexes valid. takeItem passes
    // ownership of the row to the caller, hence the delete.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        m_entries.erase(m_entries.begin() + *it);
        if (m_list != nullptr) delete m_list->takeItem(*it);
    }
    // Selects the row that moved into the gap, or the new last one: removing rows 3 and 4 of 5
    // leaves 3 entries, and min(3, 2) selects row 2.
    if (GetEntryCount() > 0) SelectEntries({std::min(selected.front(), GetEntryCount() - 1)});
    UpdateControls();
}

// Goes from the top so that adjacent rows move as a block: rows 1 and 2 swap with 0 and then 1,
// ending as 0 and 1. If row 0 is selected, the first swap fails and the whole selection stays put.
void CRecognitionDlg::MoveUp() {
    std::vector<int> selected = GetSelection();
    for (int& a : selected) {
        if (!SwapEntries(a - 1, a)) break;
        --a;
    }
    SelectEntries(selected);
}

// The mirror of MoveUp, starting from the lowest row; in the other direction, neighbouring
// selected rows would swap with each other. Rows 1 and 2 of 4 end as 2 and 3.
void CRecognitionDlg::MoveDown() {
    std::vector<int> selected = GetSelection();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (!SwapEntries(*it, *it + 1)) break;
        ++*it;
    }
    SelectEntries(selected);
}

void CRecognitionDlg::GroupSelected() {
    const std::vector<int> selected = GetSelection();
    if (selected.empty() || Classify(selected) != kPagesOnly) return;
    // The name offered comes from the first selected page; cancelling leaves the list untouched.
    CPartNameDlg ask(PartNameOf(m_entries[size_t(selected.front())]->text));
    if (ask.DoModal() != IDOK) return;
    auto part = std::make_unique<TEntry>();
    part->partName = ask.GetName();
    part->text = QvLoadString(kIdsPartPrefix) + part->partName;
    // The pages must be moved out before their entries are erased, as the entries own them.
    for (int index : selected) part->group.push_back(std::move(m_entries[size_t(index)]->page));
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        m_entries.erase(m_entries.begin() + *it);
        if (m_list != nullptr) delete m_list->takeItem(*it);
    }
    // Erased rows were at or below the first selected one, so its index still holds: grouping rows
    // 1 and 3 puts the part at row 1.
    InsertEntry(selected.front(), std::move(part));
    SelectEntries({selected.front()});
}

void CRecognitionDlg::SaveAsOneFile() {
    if (m_entries.empty()) return;
    TFileDialogRequest request;
    request.save = true;
    request.title = "Save As";
    request.defaultExtension = "TIF";
    request.filters = {{"Tiff Uncompressed (*.tif)", "*.tif"}, {"Tiff CCITT G4 (*.tif)", "*.tif"}};
    // The filter index counts from 1, so this preselects Group 4, and 1 coming back means
    // uncompressed.
    request.filterIndex = 2;
    if (!RunFileDialog(request) || request.chosen.empty()) return;
    namespace fs = std::filesystem;
    fs::path target = request.chosen.front();
    // Replaces whatever extension was typed: "out.tiff" becomes "out.TIF".
    target.replace_extension(".TIF");
    const int format = request.filterIndex == 1 ? kSaveTiffNone : kSaveTiffGroup4;
    // Over an existing file the pages go to a free name beside it first: the file may be one of the
    // pages being written.
    fs::path writing = target;
    std::error_code error;
    // The error_code overloads report trouble through the variable instead of throwing.
    if (fs::exists(target, error)) {
        // Tries QVT00001.TIF, QVT00002.TIF and so on, up to five hexadecimal digits, until a name
        // is free in the target's folder.
        for (unsigned counter = 1; counter < 0x100000; ++counter) {
            char name[32];
            std::snprintf(name, sizeof name, "QVT%05X.TIF", counter);
            writing = target.parent_path() / name;
            if (!fs::exists(writing, error)) break;
        }
    }
    bool ok = true;
    int written = 0;
    // Loads one page and writes it out. The last argument is 0 until a page has been written and 1
    // from then on. One failure marks the whole save as failed, though the loop still goes through
    // the remaining pages.
    auto write = [&](CRecogItem& item) {
        CGear gear;
        if (gear.LoadImage(item.GetPath(), item.GetPage(), nullptr) != 0 ||
            gear.SaveImage(writing.string(), format, written > 0 ? 1 : 0) != 0)
            ok = false;
        else
            ++written;
    };
    // An entry takes one of the two branches: a page has an empty group, and a part has no page of
    // its own.
    for (auto& entry : m_entries) {
        if (entry->page) write(*entry->page);
        for (auto& page : entry->group) write(*page);
    }
    // On failure the temporary file is removed and the entries are kept, so the user can try
    // again.
    if (!ok || written == 0) {
        if (writing != target) fs::remove(writing, error);
        QvMessageBox(0, "Cannot write " + target.string(), qvmb::kIconWarning);
        return;
    }
    // The old file may be replaced just now, because the loop above could still have been reading
    // pages from it.
    if (writing != target) {
        fs::remove(target, error);
        fs::rename(writing, target, error);
    }
    // The list now shows the pages of the saved file instead of the old entries, so parts that
    // were grouped become single pages again.
    m_entries.clear();
    if (m_list != nullptr) m_list->clear();
    AddFile(target.string());
    if (CWinApp* app = CWinApp::Get()) app->AddToRecentFileList(target.string());
    UpdateControls();
}

// Passes the pages on and closes, unless the list is empty or mixed, in which case the dialog
// stays open.
void CRecognitionDlg::OnOK() {
    const int kind = Classify(AllIndexes());
    if (kind != kPartsOnly && kind != kPagesOnly) return;
    if (m_pages != nullptr) {
        // Each part becomes a header item with page 0 and an empty list, followed by its pages:
        // part A with two pages and B with one append A, a1, a2, B, b1.
        if (kind == kPartsOnly) {
            for (auto& entry : m_entries) {
                m_pages->Append(std::make_unique<CRecogItem>(entry->partName, 0, std::make_unique<CRecogList>()));
                for (auto& page : entry->group) m_pages->Append(std::move(page));
            }
        } else {
            // Loose pages form a single part, named after the first entry's text without its
            // extension.
            m_pages->Append(std::make_unique<CRecogItem>(PartNameOf(m_entries.front()->text), 0,
                                                         std::make_unique<CRecogList>()));
            for (auto& entry : m_entries) m_pages->Append(std::move(entry->page));
        }
    }
    // The entries no longer hold their pages once these were passed on, so the list is emptied
    // before the controls are updated.
    m_entries.clear();
    if (m_list != nullptr) m_list->clear();
    UpdateControls();
    ExchangeOptions(1);
    EndDialog(IDOK);
}

// Drops the entries without touching the caller's list, but stores the options just as OK does.
void CRecognitionDlg::OnCancel() {
    m_entries.clear();
    if (m_list != nullptr) m_list->clear();
    ExchangeOptions(1);
    EndDialog(IDCANCEL);
}

// The caller supplies both button texts; the first answers IDOK and the second IDCANCEL.
CRecognitionWarningDlg::CRecognitionWarningDlg(std::string text, std::string first, std::string second)
    : CDialog("Warning", 220, 80), m_text(std::move(text)), m_first(std::move(first)), m_second(std::move(second)) {}

void CRecognitionWarningDlg::OnCreateControls() {
    QLabel* text = AddStatic(kIdcText, m_text, {7, 7, 206, 44});
    text->setWordWrap(true);
    AddButton(IDOK, m_first, {50, 58, 75, 14}, true);
    AddButton(IDCANCEL, m_second, {133, 58, 75, 14});
}

CPartNameDlg::CPartNameDlg(std::string name) : CDialog("Part Name", 180, 60), m_name(std::move(name)) {}

void CPartNameDlg::OnCreateControls() {
    AddStatic(0xFFFF, "Part &Name", {7, 9, 45, 10});
    AddEdit(kIdcName, {55, 7, 118, 12});
    AddButton(IDOK, "OK", {68, 38, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {123, 38, 50, 14});
}

bool CPartNameDlg::OnInitDialog() {
    SetDlgItemText(kIdcName, m_name);
    return true;
}

// A name that is too long shows a message and leaves the dialog open with the text in place. A
// name of exactly kMaxName passes, and so does an empty one.
void CPartNameDlg::OnOK() {
    const std::string name = GetDlgItemText(kIdcName);
    if (name.size() > kMaxName) {
        QvMessageBox(0, "Please enter no more than " + std::to_string(kMaxName) + " characters.", qvmb::kIconWarning);
        return;
    }
    // The member changes on an accepted name alone, so after a cancel it still holds the name the
    // dialog was given.
    m_name = name;
    EndDialog(IDOK);
}
