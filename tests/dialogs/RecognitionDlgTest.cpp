// Begin Recognition: the page entries of the files added, grouping into score parts, the page list
// handed over on Begin Recognition, the options stored even on Cancel; the part name's limit; the
// two-button warning; the System Report's lines.
#include "dialogs/RecognitionDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QPointF>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/SummaryAfterRecogDlg.h"
#include "edit/PropertiesOwner.h"
#include "image/DibImage.h"
#include "image/TiffFile.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/WinApp.h"
#include "recognition/driver/RecogJob.h"
#include "tests/support/SettingsSandbox.h"

namespace {

namespace fs = std::filesystem;

// The recognition options with the program's defaults, kept for the run only.
class CRecognitionSettings : public IPropertiesOwner {
public:
    CRecognitionSettings() {
        CreateInternalSettings(false);
        // The tests below tie several ids to controls: 513 is the fretboard strings, 525 Join
        // Offset Voices, 524 part linking, 515 text, 520 hymnal fonts, 522 pedals and 529 ossias.
        AddInt(513, false, 6);
        AddInt(525, false, 1);
        AddInt(526, false, 0);
        AddInt(524, false, 0);
        for (int32_t id : {515, 517, 533, 522}) AddBool(id, false, true);
        for (int32_t id : {516, 534, 535, 520, 521, 523, 529, 531}) AddBool(id, false, false);
        // The folder Add Files starts in.
        AddString(269, false, "");
    }
};

class RecognitionDlgTest : public SettingsSandbox {
protected:
    void SetUp() override {
        // The base comes first, because the directory made on the next line is the base's m_dir.
        SettingsSandbox::SetUp();
        fs::create_directories(m_dir);
        EnsureQtApplication();
        // Message boxes are recorded instead of shown and get the default answer for their flags,
        // so a test never waits for a click and can count what was said.
        QvSetMessageBoxSink([this](unsigned id, const std::string& text, unsigned flags) {
            messages.push_back(text);
            (void)id;
            return QvDefaultMessageBoxAnswer(flags);
        });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it is removed before the fixture goes away.
        QvSetMessageBoxSink({});
        SettingsSandbox::TearDown();
    }
    // A TIFF file of blank 1-bit pages.
    std::string Tiff(const std::string& name, int pages) {
        const std::string path = (m_dir / name).string();
        auto file = CreateTiffFile(path);
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and would not
        // compile in a function that returns a string.
        EXPECT_NE(file, nullptr);
        for (int i = 0; i < pages; ++i) {
            auto image = CreateBlankDibImage(40, 64);
            SetDibXDpi(image.get(), 300);
            SetDibYDpi(image.get(), 300);
            // Writing a page and closing the file both answer 0 on success. A failed write is
            // reported here, not later as a wrong number of entries.
            EXPECT_EQ(WriteTiffPage(file.get(), image.get(), kTiffGroup4), 0);
        }
        EXPECT_EQ(CloseTiffFile(file), 0);
        return path;
    }

    // Texts in the order they were raised. Tests that go through several cases clear it before
    // each one.
    std::vector<std::string> messages;
    // gtest builds a new fixture for each test, so options stored by one dialog do not reach the
    // next test. Within a test the dialogs share them, as the loop over fretboard strings does.
    CRecognitionSettings settings;
};

TEST_F(RecognitionDlgTest, EveryPageOfAFileIsAnEntryNamedAfterItsFile) {
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.AddFile(Tiff("song.tif", 3)), 3);
    EXPECT_EQ(dialog.AddFile(Tiff("alone.tif", 1)), 1);
    ASSERT_EQ(dialog.GetEntryCount(), 4);
    // The page number starts at 1 and is padded to two places, so that 1 and 12 line up. A file
    // with a single page is listed by its name alone.
    EXPECT_EQ(dialog.GetEntryText(0), "song.tif p  1");
    EXPECT_EQ(dialog.GetEntryText(2), "song.tif p  3");
    EXPECT_EQ(dialog.GetEntryText(3), "alone.tif");
    // The arguments are path, page and number of pages; the number of pages decides whether a page
    // is named but is not shown itself.
    EXPECT_EQ(CRecognitionDlg::PageEntryText("/a/b.tif", 12, 20), "b.tif p 12");
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecognitionDlgTest, AFileThatIsNoPageImageSaysSoAndAddsNothing) {
    const std::string damaged = (m_dir / "damaged.tif").string();
    // The length is given because the bytes contain nulls; without it the string would end at the
    // first one, after three characters, and the file would be a different case.
    std::ofstream(damaged, std::ios::binary) << std::string("II*\0\x08\0\0\0\xFF\xFF", 10);
    const std::string text = (m_dir / "notes.tif").string();
    std::ofstream(text) << "not an image";
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    ASSERT_TRUE(dialog.Create(false));
    // Damaged content, content that is no image and a file that does not exist all end the same
    // way: one message that names the path, and no entry.
    for (const std::string& path : {damaged, text, (m_dir / "missing.tif").string()}) {
        messages.clear();
        EXPECT_EQ(dialog.AddFile(path), 0) << path;
        ASSERT_EQ(messages.size(), 1u) << path;
        EXPECT_NE(messages[0].find("unsupported format"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(path), std::string::npos);
    }
    EXPECT_EQ(dialog.GetEntryCount(), 0);
    // With no entries there is nothing to recognise, so Begin Recognition stays disabled.
    EXPECT_FALSE(dialog.IsDlgItemEnabled(IDOK));
}

// A PDF file goes through the installed importer into the TIFF of the same name, whose pages are
// then listed; a refused import adds nothing, and without an importer the missing TIFF is reported.
TEST_F(RecognitionDlgTest, APdfFileIsListedWithThePagesItsImporterWrites) {
    // The extension in capitals shows that a PDF is known by its extension whatever the case.
    const std::string pdf = (m_dir / "Score.PDF").string();
    std::ofstream(pdf) << "%PDF-1.4";
    const struct {
        const char* name;
        bool installed;
        bool agrees;
        int added;
        size_t messages;
    } cases[] = {{"converted", true, true, 2, 0}, {"refused", true, false, 0, 0}, {"no importer", false, false, 0, 1}};
    for (const auto& c : cases) {
        // The TIFF written in the first case would otherwise still be there in the last one, and
        // its pages would be listed although no importer is installed. Removing a file that does
        // not exist is no error.
        fs::remove(m_dir / "Score.tif");
        messages.clear();
        std::vector<std::pair<std::string, std::string>> asked;
        TPdfImporter previous = SetPdfImporter(c.installed ? TPdfImporter([&](const std::string& from, const std::string& to) {
            asked.emplace_back(from, to);
            // Plays the importer's part by putting a two page TIFF at the path the dialog asked
            // for. The copy would fail if that path were taken, another reason for the removal
            // above.
            if (c.agrees) fs::copy_file(Tiff("rendered.tif", 2), to);
            return c.agrees;
        })
                                                              : TPdfImporter());
        CRecogList list;
        CRecognitionDlg dialog(&settings, &list);
        ASSERT_TRUE(dialog.Create(false));
        EXPECT_EQ(dialog.AddFile(pdf), c.added) << c.name;
        // The importer refers to asked and c, which end with this loop turn, so the previous one
        // is put back as soon as AddFile has returned.
        SetPdfImporter(previous);
        EXPECT_EQ(dialog.GetEntryCount(), c.added) << c.name;
        // A refusal is silent: the dialog adds no message of its own when the importer returns
        // false.
        EXPECT_EQ(messages.size(), c.messages) << c.name;
        if (c.installed) {
            ASSERT_EQ(asked.size(), 1u) << c.name;
            EXPECT_EQ(asked[0].first, pdf);
            EXPECT_EQ(asked[0].second, (m_dir / "Score.tif").string());
        }
        // The entries carry the name of the TIFF, not of the PDF that was added.
        if (c.added > 0) EXPECT_EQ(dialog.GetEntryText(1), "Score.tif p  2");
    }
}

// Local files dropped on the dialog add their pages, as Add Files does; a drag of anything else is
// not taken.
TEST_F(RecognitionDlgTest, FilesDroppedOnTheDialogAddTheirPages) {
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    ASSERT_TRUE(dialog.Create(false));
    // A drag event keeps a pointer to its data and does not own it, so the data is declared before
    // the events that use it.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/page.tif"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.GetWindow(), &refused);
    // The web address ends in .tif as well, so it is being remote that decides, not the extension.
    EXPECT_FALSE(refused.isAccepted());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(Tiff("one.tif", 1))),
                   QUrl::fromLocalFile(QString::fromStdString(Tiff("two.tif", 2)))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.GetWindow(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.GetWindow(), &drop);
    // One page and two pages, listed in the order of the dropped files.
    ASSERT_EQ(dialog.GetEntryCount(), 3);
    EXPECT_EQ(dialog.GetEntryText(0), "one.tif");
    EXPECT_EQ(dialog.GetEntryText(2), "two.tif p  2");
    EXPECT_TRUE(dialog.IsDlgItemEnabled(IDOK));
    EXPECT_TRUE(dialog.IsDlgItemEnabled(CRecognitionDlg::kIdcSaveAs));
}

// With Shift and Ctrl held, Add Files first asks for the folder to start in, and Remove removes
// nothing but shows the next instrument name in the preview's place.
TEST_F(RecognitionDlgTest, ShiftAndCtrlGiveAddAFolderAndRemoveTheInstrumentNames) {
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    // Files set before Create are listed when the dialog is created, so an entry is there from the
    // start.
    dialog.SetPendingFiles({Tiff("kept.tif", 1)});
    ASSERT_TRUE(dialog.Create(false));
    // Stored after the dialog was created and still used below: the folder is read when Add Files
    // is clicked, not when the dialog opens.
    settings.SetInternalString(269, "/stored");
    Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier;
    // The query reads held by reference, so assigning to held further down changes the keys the
    // dialog sees without installing another query.
    CRecognitionDlg::TModifiersQuery previous = CRecognitionDlg::SetModifiersQuery([&]() { return held; });
    std::vector<TFileDialogRequest> asked;
    // Answers the folder request and cancels the file request by returning false, so Add Files
    // runs through both dialogs without adding an entry.
    SetFileDialogHook([&](TFileDialogRequest& request) {
        asked.push_back(request);
        if (request.folder) request.chosen = {(m_dir / "chosen").string()};
        return request.folder;
    });
    dialog.ClickDlgButton(CRecognitionDlg::kIdcAdd);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].folder);
    EXPECT_EQ(asked[0].title, "Select Folder");
    EXPECT_EQ(asked[0].initialPath, "/stored");
    EXPECT_FALSE(asked[1].folder);
    // The chosen folder becomes the starting point of the file request that follows it.
    EXPECT_EQ(asked[1].initialPath, (m_dir / "chosen").string());

    dialog.SelectEntries({0});
    ASSERT_NE(dialog.GetPreview(), nullptr);
    // Each click moves on by one name, so two clicks show two different instruments while the
    // selected entry stays in the list.
    for (const char* name : {"Grand Piano", "Bright Piano"}) {
        dialog.ClickDlgButton(CRecognitionDlg::kIdcRemove);
        EXPECT_EQ(dialog.GetPreview()->GetText(), name);
    }
    EXPECT_EQ(dialog.GetEntryCount(), 1);

    // Shift alone is not enough: Add Files goes straight to the file request and Remove removes.
    held = Qt::ShiftModifier;
    asked.clear();
    dialog.ClickDlgButton(CRecognitionDlg::kIdcAdd);
    ASSERT_EQ(asked.size(), 1u);
    // Back to the stored folder: the one chosen with both keys served that single request and was
    // not written to the settings.
    EXPECT_EQ(asked[0].initialPath, "/stored");
    dialog.ClickDlgButton(CRecognitionDlg::kIdcRemove);
    EXPECT_EQ(dialog.GetEntryCount(), 0);
    SetFileDialogHook({});
    CRecognitionDlg::SetModifiersQuery(previous);
}

// The preview is the installed page preview: on the Preview tab one selected page is shown, a
// score-part entry or several entries clear it.
TEST_F(RecognitionDlgTest, TheInstalledPreviewShowsTheOneSelectedPage) {
    // The interface hands out its control through GetControl, so the class is the widget and the
    // recorder in one.
    class CRecordingPreview : public QWidget, public IPagePreview {
    public:
        explicit CRecordingPreview(std::vector<std::string>& shown) : m_shown(shown) {}
        QWidget* GetControl() override { return this; }
        int ShowImageFile(const std::string& path, int page) override {
            // An empty path is the request to clear the preview and is recorded as "-"; a page is
            // recorded as its file name and number, such as "song.tif:2".
            m_shown.push_back(path.empty() ? std::string("-") : fs::path(path).filename().string() + ":" + std::to_string(page));
            return path.empty() ? 0 : 1;
        }
        void ShowText(const std::string&) override {}
        std::string GetText() const override { return {}; }

    private:
        std::vector<std::string>& m_shown;
    };
    // Declared before the dialog, so it is destroyed after it; the preview keeps a reference to it
    // for as long as it lives.
    std::vector<std::string> shown;
    TPagePreviewFactory previous = SetPagePreviewFactory([&]() { return new CRecordingPreview(shown); });
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    dialog.SetPendingFiles({Tiff("song.tif", 2)});
    ASSERT_TRUE(dialog.Create(false));
    // The factory is used while the dialog is created, so it can be put back at once; the dialog
    // keeps the preview it was given.
    SetPagePreviewFactory(previous);
    ASSERT_NE(dynamic_cast<CRecordingPreview*>(dialog.GetPreview()), nullptr);
    dialog.SelectTab(CRecognitionDlg::kTabPreview);
    // Drops what opening and switching the tab recorded, so the next check sees the effect of the
    // selection alone.
    shown.clear();
    dialog.SelectEntries({1});
    // A new selection first clears the preview and then shows the page. Entry 1 is page 2, since
    // entries count from 0 and pages from 1.
    EXPECT_EQ(shown, (std::vector<std::string>{"-", "song.tif:2"}));
    shown.clear();
    dialog.SelectEntries({0, 1});
    EXPECT_EQ(shown, (std::vector<std::string>{"-"}));
    // Removing every page leaves no page shown.
    dialog.SelectEntries({1});
    dialog.ClickDlgButton(CRecognitionDlg::kIdcRemove);
    // Works without selecting again because removing the last entry moves the selection to the one
    // before it.
    dialog.ClickDlgButton(CRecognitionDlg::kIdcRemove);
    EXPECT_EQ(dialog.GetEntryCount(), 0);
    EXPECT_EQ(shown.back(), "-");
}

TEST_F(RecognitionDlgTest, PlainPagesGoToTheListAsOnePartNamedAfterTheFirstPage) {
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    dialog.SetPendingFiles({Tiff("a.tif", 1), Tiff("b.tif", 1)});
    ASSERT_TRUE(dialog.Create(false));
    ASSERT_EQ(dialog.GetEntryCount(), 2);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(IDOK));
    dialog.ClickDlgButton(IDOK);
    // The two pages and a header in front of them: pages that were never grouped are handed over
    // as one score part.
    ASSERT_EQ(list.GetCount(), 3u);
    auto it = list.Items().begin();
    EXPECT_TRUE((*it)->IsHeader());
    EXPECT_EQ((*it)->GetPath(), "a");
    // The increment inside the expression moves the iterator on, so this line looks at the first
    // page, the next one at the second, and the page number after that belongs to b.tif.
    EXPECT_EQ(fs::path((*++it)->GetPath()).filename(), "a.tif");
    EXPECT_EQ(fs::path((*++it)->GetPath()).filename(), "b.tif");
    EXPECT_EQ((*it)->GetPage(), 1);
}

TEST_F(RecognitionDlgTest, GroupedPagesBecomeAScorePartEntryThatOwnsThem) {
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    ASSERT_TRUE(dialog.Create(false));
    dialog.AddFile(Tiff("page01.tif", 2));
    dialog.AddFile(Tiff("solo.tif", 1));
    dialog.SelectEntries({0, 1});
    EXPECT_TRUE(dialog.IsDlgItemEnabled(CRecognitionDlg::kIdcGroup));
    // The proposed name is the first selected page's text up to its last '.'.
    std::string proposed;
    // Reads the proposed name and accepts it without creating the dialog, so the part gets exactly
    // the name the group command suggested.
    CDialog::SetModalHook([&proposed](CDialog& asked, int& result) {
        auto* name = dynamic_cast<CPartNameDlg*>(&asked);
        if (name == nullptr) return false;
        proposed = name->GetName();
        result = IDOK;
        return true;
    });
    dialog.ClickDlgButton(CRecognitionDlg::kIdcGroup);
    CDialog::SetModalHook({});
    // From the entry text "page01.tif p  1" the part up to the last '.' remains, which drops the
    // page number together with the extension.
    EXPECT_EQ(proposed, "page01");
    // The two grouped pages have given way to one entry, so three entries have become two; the
    // pages now belong to the part and are no longer listed themselves.
    ASSERT_EQ(dialog.GetEntryCount(), 2);
    EXPECT_EQ(dialog.GetEntryText(0), "PART: page01");
    // A score part beside plain pages cannot begin; grouping the last page as well can.
    EXPECT_EQ(dialog.Classify(dialog.AllIndexes()), CRecognitionDlg::kMixed);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(IDOK));
    dialog.SelectEntries({1});
    // This hook accepts whichever dialog opens, and the proposed name is left as it is.
    CDialog::SetModalHook([](CDialog&, int& result) {
        result = IDOK;
        return true;
    });
    dialog.ClickDlgButton(CRecognitionDlg::kIdcGroup);
    CDialog::SetModalHook({});
    EXPECT_EQ(dialog.GetEntryText(1), "PART: solo");
    EXPECT_TRUE(dialog.IsDlgItemEnabled(IDOK));
    dialog.ClickDlgButton(IDOK);
    // Writes the list as plain text so that its order can be compared in one step: "#" marks a
    // header, and a page is its file name and number.
    std::vector<std::string> shape;
    for (auto& item : list.Items())
        shape.push_back(item->IsHeader() ? "#" + item->GetPath() : fs::path(item->GetPath()).filename().string() + ":" +
                                                                      std::to_string(item->GetPage()));
    // Each header is followed directly by its own pages, in the order they had before grouping.
    EXPECT_EQ(shape, (std::vector<std::string>{"#page01", "page01.tif:1", "page01.tif:2", "#solo", "solo.tif:1"}));
}

TEST_F(RecognitionDlgTest, MovingEntriesKeepsTheirSelectionAndStopsAtTheEnds) {
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    ASSERT_TRUE(dialog.Create(false));
    dialog.AddFile(Tiff("three.tif", 3));
    dialog.SelectEntries({0});
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CRecognitionDlg::kIdcUp));
    dialog.ClickDlgButton(CRecognitionDlg::kIdcDown);
    dialog.ClickDlgButton(CRecognitionDlg::kIdcDown);
    // The selection follows the entry and not the position: after two moves down from 0 the same
    // page is selected at 2.
    EXPECT_EQ(dialog.GetSelection(), std::vector<int>{2});
    EXPECT_EQ(dialog.GetEntryText(2), "three.tif p  1");
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CRecognitionDlg::kIdcDown));
    // Index 3 is one past the last of three entries; the swap is turned down and nothing moves.
    EXPECT_FALSE(dialog.SwapEntries(2, 3));
    dialog.ClickDlgButton(CRecognitionDlg::kIdcRemove);
    EXPECT_EQ(dialog.GetEntryCount(), 2);
    // The removed entry was the last one, so the selection falls back to the new last entry, now
    // at 1.
    EXPECT_EQ(dialog.GetSelection(), std::vector<int>{1});
}

TEST_F(RecognitionDlgTest, FretboardStringsSelectTheirItemOrAreLeftAlone) {
    // The item does not equal the number of strings: 6 is item 2 and 10 is item 0. A stored 0
    // matches no item, which leaves the combo box without a choice and disabled.
    const struct {
        int stored;
        int item;
        bool enabled;
        int storedAfter;
    } cases[] = {{6, 2, true, 6}, {10, 0, true, 10}, {0, -1, false, 0}};
    for (const auto& c : cases) {
        settings.SetInternalInt(513, c.stored);
        CRecogList list;
        CRecognitionDlg dialog(&settings, &list);
        ASSERT_TRUE(dialog.Create(false));
        auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CRecognitionDlg::kIdcStrings));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentIndex(), c.item) << c.stored;
        EXPECT_EQ(dialog.IsDlgItemEnabled(CRecognitionDlg::kIdcStrings), c.enabled) << c.stored;
        EXPECT_EQ(dialog.IsDlgItemEnabled(CRecognitionDlg::kIdcStringsLabel), c.enabled) << c.stored;
        // Forces a choice into the disabled combo box. The stored 0 must survive it, so storing
        // has to leave this option alone while the control is disabled.
        if (!c.enabled) combo->setCurrentIndex(1);
        // Cancel is enough here, because it stores the options too.
        dialog.ClickDlgButton(IDCANCEL);
        EXPECT_EQ(settings.GetInternalInt(513), c.storedAfter) << c.stored;
    }
}

TEST_F(RecognitionDlgTest, OptionsAreStoredEvenWhenTheDialogIsCancelled) {
    // Both values differ from what the dialog opens with, so the checks after Cancel can tell that
    // it wrote its own state over them: true becomes false and 3 becomes 1.
    settings.SetInternalBool(520, true);
    settings.SetInternalInt(525, 3);
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    dialog.SetPendingFiles({Tiff("kept.tif", 1)});
    ASSERT_TRUE(dialog.Create(false));
    // Hymnal fonts always open unchecked, Join Offset Voices at its second item.
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CRecognitionDlg::kIdcHymnal));
    EXPECT_EQ(dynamic_cast<QComboBox*>(dialog.GetDlgItem(CRecognitionDlg::kIdcJoinVoices))->currentIndex(), 1);
    dialog.CheckDlgButton(CRecognitionDlg::kIdcPedals, false);
    dialog.CheckDlgButton(CRecognitionDlg::kIdcOssias, true);
    dynamic_cast<QComboBox*>(dialog.GetDlgItem(CRecognitionDlg::kIdcPartLinking))->setCurrentIndex(1);
    // Text clicked off disables what depends on it.
    dialog.ClickDlgButton(CRecognitionDlg::kIdcText);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CRecognitionDlg::kIdcDictionary));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CRecognitionDlg::kIdcSuppressLyrics));
    dialog.ClickDlgButton(IDCANCEL);
    // Cancel withholds the page, although the options were written.
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(settings.GetInternalBool(522));
    EXPECT_TRUE(settings.GetInternalBool(529));
    EXPECT_FALSE(settings.GetInternalBool(515));
    EXPECT_FALSE(settings.GetInternalBool(520));
    EXPECT_EQ(settings.GetInternalInt(524), 1);
    EXPECT_EQ(settings.GetInternalInt(525), 1);
}

TEST_F(RecognitionDlgTest, TheTabsSwitchBetweenPreviewAndOptions) {
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    dialog.SetPendingFiles({Tiff("seen.tif", 1)});
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.GetTab(), CRecognitionDlg::kTabOptions);
    // isVisibleTo tells whether the control would show if the window did, so it works for a window
    // that is not on screen, where isVisible is false for every child.
    EXPECT_FALSE(dialog.GetDlgItem(CRecognitionDlg::kIdcPreview)->isVisibleTo(dialog.GetWindow()));
    EXPECT_TRUE(dialog.GetDlgItem(CRecognitionDlg::kIdcTablature)->isVisibleTo(dialog.GetWindow()));
    dialog.SelectTab(CRecognitionDlg::kTabPreview);
    EXPECT_TRUE(dialog.GetDlgItem(CRecognitionDlg::kIdcPreview)->isVisibleTo(dialog.GetWindow()));
    // Labels are separate controls and have to be hidden along with the fields they belong to.
    for (int id : {CRecognitionDlg::kIdcTablature, CRecognitionDlg::kIdcDictionary, CRecognitionDlg::kIdcStringsLabel,
                   CRecognitionDlg::kIdcJoinVoicesLabel})
        EXPECT_FALSE(dialog.GetDlgItem(id)->isVisibleTo(dialog.GetWindow())) << id;
}

TEST_F(RecognitionDlgTest, SavingTheListOverAnExistingFileWritesEveryPageIntoIt) {
    // The file to be written is also one of the sources, so its page has to be read before the
    // file is replaced.
    const std::string existing = Tiff("book.TIF", 1);
    CRecogList list;
    CRecognitionDlg dialog(&settings, &list);
    dialog.SetPendingFiles({Tiff("a.tif", 1), Tiff("b.tif", 2), existing});
    ASSERT_TRUE(dialog.Create(false));
    ASSERT_EQ(dialog.GetEntryCount(), 4);
    std::vector<TFileDialogRequest> asked;
    SetFileDialogHook([&](TFileDialogRequest& request) {
        // Recorded before the answer is filled in, so the filter index checked below is the one
        // the dialog proposed, not the one chosen here.
        asked.push_back(request);
        request.chosen = {(m_dir / "book.tif").string()};
        request.filterIndex = 2;
        return true;
    });
    dialog.ClickDlgButton(CRecognitionDlg::kIdcSaveAs);
    SetFileDialogHook({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filterIndex, 2);
    // The four pages, the file's own first page among them, now in the one file, listed again.
    ASSERT_EQ(dialog.GetEntryCount(), 4);
    // The old entries are replaced by the pages of the saved file, numbered 1 to 4 because it now
    // holds more than one.
    EXPECT_EQ(dialog.GetEntryText(0), "book.TIF p  1");
    EXPECT_EQ(dialog.GetEntryText(3), "book.TIF p  4");
    // No working file may stay behind in the folder once the pages have been saved.
    EXPECT_FALSE(fs::exists(m_dir / "QVT00001.TIF"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecognitionDlgTest, APartNameLongerThanSixtyFourCharactersIsRefused) {
    CPartNameDlg dialog("page01");
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.GetDlgItemText(CPartNameDlg::kIdcName), "page01");
    dialog.SetDlgItemText(CPartNameDlg::kIdcName, std::string(65, 'x'));
    dialog.ClickDlgButton(IDOK);
    // 65 characters are one too many: OK raises a message, the name stays as it was and the dialog
    // remains usable, so the second try with exactly 64 goes through.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(dialog.GetName(), "page01");
    dialog.SetDlgItemText(CPartNameDlg::kIdcName, std::string(64, 'x'));
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetName(), std::string(64, 'x'));
}

TEST(RecognitionWarningDlg, ShowsItsQuestionOnItsTwoButtons) {
    EnsureQtApplication();
    CRecognitionWarningDlg dialog("Rescan?", "Rescan", "Continue");
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.GetDlgItemText(CRecognitionWarningDlg::kIdcText), "Rescan?");
    // The second argument labels the button that answers IDOK, the third the one that answers
    // IDCANCEL.
    EXPECT_EQ(dialog.GetDlgItemText(IDOK), "Rescan");
    EXPECT_EQ(dialog.GetDlgItemText(IDCANCEL), "Continue");
}

TEST(SummaryAfterRecogDlg, TheReportNamesTheLargestAndSmallestSystems) {
    TRecogStatistics statistics;
    statistics.systems = 12;
    statistics.pages = 4;
    statistics.largestParts = 3;
    statistics.largestCount = 2;
    statistics.largestPage = 2;
    statistics.smallestParts = 1;
    statistics.smallestCount = 1;
    statistics.smallestPage = 1;
    // The page is named just for a count of one. The largest size occurs in 2 systems, so its
    // page, 2, is left out, while the single smallest system is given with "on Page 1".
    EXPECT_EQ(CSummaryAfterRecogDlg::SummaryText(statistics),
              "Number of Systems Found = 12  system(s) found on 4 pages\r\n"
              "Largest System Found = 3 part(s) found in 2 systems\r\n"
              "Smallest System Found = 1 part(s) found in 1 system on Page 1\r\n");
    // The counts are turned round, so each line is seen in its other form: the largest now names
    // its page and the smallest does not.
    statistics.largestCount = 1;
    statistics.smallestCount = 5;
    const std::string text = CSummaryAfterRecogDlg::SummaryText(statistics);
    EXPECT_NE(text.find("Largest System Found = 3 part(s) found in 1 system on Page 2"), std::string::npos);
    EXPECT_NE(text.find("Smallest System Found = 1 part(s) found in 5 systems"), std::string::npos);
}

TEST(SummaryAfterRecogDlg, EachButtonAnswersItsResultWithTheCheckBox) {
    EnsureQtApplication();
    for (int button : {IDOK, IDCANCEL, CSummaryAfterRecogDlg::kIdImageEditor, CSummaryAfterRecogDlg::kIdSuperSystem}) {
        CSummaryAfterRecogDlg dialog;
        ASSERT_TRUE(dialog.Create(false));
        // Ticked for Cancel alone: the tick has to be taken over even on Cancel, and the other
        // three buttons must not set it by themselves.
        dialog.CheckDlgButton(CSummaryAfterRecogDlg::kIdcDoNotShow, button == IDCANCEL);
        dialog.ClickDlgButton(button);
        EXPECT_EQ(dialog.GetDoNotShow(), button == IDCANCEL);
    }
}

}  // namespace
