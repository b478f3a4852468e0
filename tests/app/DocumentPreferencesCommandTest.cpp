// Edit/Document Preferences: the score menu opens the Properties dialog over the active document's
// own preferences; Apply and OK refresh the score (measures, layout, the rehearsal-mark style and
// the views), a change marks the document modified and goes into the score file. Program
// Preferences refreshes the active score on Apply as well; an activated score shows its own
// rehearsal-mark style.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/frames/MainFrame.h"
#include "app/jobs/ProgressJob.h"
#include "app/palettes/PaletteManager.h"
#include "dialogs/PropertiesManager.h"
#include "platform/core/SettingsStore.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/View.h"
#include "score/containers/Score.h"
#include "tests/app/AppTestSupport.h"

namespace {

constexpr int kCmdProgramPreferences = 35023;
constexpr int kCmdDocumentPreferences = 35024;
constexpr int kPrefRehearsalMarks = 8224;  // 0 numbers, 1 letters
// ChooseLetters selects this row of the category list before it looks for the rehearsal-mark box.
// If the dialog's categories are reordered, this index has to follow.
constexpr int kScoreSymbolsRow = 2;

// Fixture for the dialog tests. The direct-job flag and the palette's rehearsal style are globals
// that outlive a test, so both are set once the base class is up and put back before it is torn
// down.
class DocumentPreferencesCommand : public qvtest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_bDirectJobCall = true;
        g_PaletteManager.SetRehearsalLetters(false);
    }
    void TearDown() override {
        g_PaletteManager.SetRehearsalLetters(false);
        g_bDirectJobCall = false;
        AppTest::TearDown();
    }
    CMainFrame& Frame() { return *m_app->GetMainFrame(); }
    // Opens a sample through the program and lets pending events run. The result is null when the
    // program returns no document or one of another class, so callers assert on it before use.
    CQuavertine4Doc* OpenScore(const std::string& name) {
        auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample(name)));
        qvtest::ProcessFor(50);
        return document;
    }
    // Runs `act` on the Properties dialog once it runs modally; `seen` tells whether it ran.
    void WhenTheDialogRuns(const std::function<void(CDialogPropertiesManager&)>& act, bool& seen) {
        // The zero timer fires once events are processed, which has to be inside the dialog's own
        // modal loop. Arm it right before the command: if events run earlier, no dialog is there
        // yet. `act` is copied into the timer, but `seen` is held by reference and must outlive
        // it.
        QTimer::singleShot(0, [act, &seen]() {
            auto* dialog = dynamic_cast<CDialogPropertiesManager*>(CDialog::GetRunningModal());
            // A failed assertion leaves just this lambda, so `seen` stays false and the test's own
            // check on it reports that the action did not run.
            ASSERT_NE(dialog, nullptr);
            seen = true;
            act(*dialog);
        });
    }
    // Changes the control and nothing else; the preference follows when OK or Apply is clicked.
    // The box is looked up by the preference's id, once its page has been selected.
    static void ChooseLetters(CDialogPropertiesManager& dialog) {
        auto* list = static_cast<QListWidget*>(dialog.GetDlgItem(CDialogPropertiesManager::kCategoryList));
        list->setCurrentRow(kScoreSymbolsRow);
        auto* marks = dynamic_cast<QComboBox*>(dialog.GetWindows()->GetWindow(kPrefRehearsalMarks));
        ASSERT_NE(marks, nullptr);
        marks->setCurrentIndex(1);  // "Letters"
    }
};

// Each case opens its own file, picks Letters and clicks its buttons in order. In the last case
// Apply stores the change before Cancel closes the dialog, so the change is kept although Cancel
// came last.
TEST_F(DocumentPreferencesCommand, TheScoreMenuOpensTheDocumentsDialogAndOnlyOkOrApplyKeepsAndRefreshes) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().FindMenuAction(kCmdDocumentPreferences), nullptr);  // a score's menu only
    struct TCase {
        const char* name;
        std::vector<int> buttons;
        bool kept;
    };
    const TCase cases[] = {
        {"ok.enf", {IDOK}, true},
        {"cancel.enf", {IDCANCEL}, false},
        {"apply.enf", {CDialogPropertiesManager::kApply, IDCANCEL}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The OK case leaves the palette on letters. Starting from numbers again keeps that
        // leftover out of the Cancel case, which expects false.
        g_PaletteManager.SetRehearsalLetters(false);
        CQuavertine4Doc* document = OpenScore(c.name);
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(document->HasScore());
        QAction* action = Frame().FindMenuAction(kCmdDocumentPreferences);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), "Document Preferences");
        EXPECT_FALSE(document->IsModified());
        // Taken before the dialog opens. The test compares for inequality alone, so it does not
        // depend on how many times a refresh raises the number.
        const uint32_t generation = document->GetScore()->GetLayoutGeneration();
        bool seen = false;
        // Filled in by the Apply case alone, which is why the comparison after the dialog is
        // guarded by the first button.
        uint32_t generationAfterApply = 0;
        WhenTheDialogRuns(
            [&](CDialogPropertiesManager& dialog) {
                EXPECT_EQ(dialog.GetWindow()->windowTitle().toStdString(), "Document Preferences");
                ChooseLetters(dialog);
                for (const int button : c.buttons) {
                    dialog.ClickDlgButton(button);
                    if (button == CDialogPropertiesManager::kApply) {
                        // Apply alone already refreshes, while the dialog stays open.
                        generationAfterApply = document->GetScore()->GetLayoutGeneration();
                        EXPECT_TRUE(g_PaletteManager.GetRehearsalLetters());
                    }
                }
            },
            seen);
        // The dialog runs and closes inside this call, so the locals that the callback holds by
        // reference are still alive when it uses them.
        action->trigger();
        EXPECT_TRUE(seen);
        if (!c.buttons.empty() && c.buttons.front() == CDialogPropertiesManager::kApply)
            EXPECT_NE(generationAfterApply, generation);
        // Kept gives 1 (letters) and a cancelled dialog leaves 0 (numbers). The palette and the
        // modified flag must tell the same story as the stored value.
        EXPECT_EQ(document->GetPrefInt(kPrefRehearsalMarks), c.kept ? 1 : 0);
        EXPECT_EQ(g_PaletteManager.GetRehearsalLetters(), c.kept);
        EXPECT_EQ(document->IsModified(), c.kept);
        if (c.kept) EXPECT_NE(document->GetScore()->GetLayoutGeneration(), generation);
        document->SetModifiedFlag(false);
        document->OnCloseDocument();
        qvtest::ProcessFor(20);
    }
}

TEST_F(DocumentPreferencesCommand, AChangeIsSavedWithTheScoreAndComesBackOnReopening) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenScore("saved/prefs.enf");
    ASSERT_NE(document, nullptr);
    // Copied while the document is open: the pointer is not used again after OnCloseDocument, but
    // the path is needed to reopen the file.
    const std::string path = document->GetPathName();
    bool seen = false;
    WhenTheDialogRuns(
        [](CDialogPropertiesManager& dialog) {
            ChooseLetters(dialog);
            dialog.ClickDlgButton(IDOK);
        },
        seen);
    ASSERT_TRUE(Frame().ExecuteCommand(kCmdDocumentPreferences));
    ASSERT_TRUE(seen);
    ASSERT_TRUE(document->OnSaveDocument(path));
    document->OnCloseDocument();
    qvtest::ProcessFor(20);

    // A separate document object that loads the file directly, so the value 1 has to come from the
    // saved bytes and not from the document that was edited.
    CQuavertine4Doc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(reopened.GetPrefInt(kPrefRehearsalMarks), 1);
}

// No control is touched: Apply alone must lay the score out again and bring the palette in line,
// and the Cancel after it just closes the dialog.
TEST_F(DocumentPreferencesCommand, ProgramPreferencesApplyRefreshesTheActiveScoreAndTheProgram) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenScore("program.enf");
    ASSERT_NE(document, nullptr);
    // The score's own preference decides the palette, whatever the palette showed before.
    document->SetPrefInt(kPrefRehearsalMarks, 1);
    // Emptied first, so that a value found after the dialog was written during this test.
    CSettingsStore::Instance().WriteString("QVLite", "Run", "");
    const uint32_t generation = document->GetScore()->GetLayoutGeneration();
    bool seen = false;
    WhenTheDialogRuns(
        [](CDialogPropertiesManager& dialog) {
            dialog.ClickDlgButton(CDialogPropertiesManager::kApply);
            dialog.ClickDlgButton(IDCANCEL);
        },
        seen);
    ASSERT_TRUE(Frame().ExecuteCommand(kCmdProgramPreferences));
    ASSERT_TRUE(seen);
    EXPECT_NE(document->GetScore()->GetLayoutGeneration(), generation);
    EXPECT_TRUE(g_PaletteManager.GetRehearsalLetters());
    // Preference 69 is on by default: the program's path is recorded.
    const std::string run = CSettingsStore::Instance().GetString("QVLite", "Run", "");
    EXPECT_NE(run, "");
    EXPECT_NE(run, "---");
    document->SetModifiedFlag(false);
}

// The preference is set after the first score was activated, so the palette still shows numbers
// when the second one opens. The explicit activations below then have to switch it to letters and
// back.
TEST_F(DocumentPreferencesCommand, ActivatingAScoreShowsItsOwnRehearsalMarkStyle) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* letters = OpenScore("letters.enf");
    ASSERT_NE(letters, nullptr);
    letters->SetPrefInt(kPrefRehearsalMarks, 1);
    CQuavertine4Doc* numbers = OpenScore("numbers.enf");
    ASSERT_NE(numbers, nullptr);
    EXPECT_FALSE(g_PaletteManager.GetRehearsalLetters());
    // Calls the frame's activation handler directly instead of clicking a window. The score must
    // have a view, because front() of an empty list is undefined.
    Frame().OnChildActivated(letters->GetViews().front()->GetParentFrame());
    EXPECT_TRUE(g_PaletteManager.GetRehearsalLetters());
    Frame().OnChildActivated(numbers->GetViews().front()->GetParentFrame());
    EXPECT_FALSE(g_PaletteManager.GetRehearsalLetters());
}

}  // namespace
