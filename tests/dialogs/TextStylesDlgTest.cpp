// The Text style dialog: deleting, adding and loading styles in a working copy, the index OK
// answers, and the style library written only when a command saves it.
#include "dialogs/TextStylesDlg.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/TextStyleEditor.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "score/containers/Score.h"
#include "score/symbols/text/TextChunk.h"
#include "score/tables/ETextStyleLib.h"

namespace {

namespace fs = std::filesystem;
using D = CTextStylesDlg;

// Starts from the first style of a default table, so that a test style has its other properties
// filled in and differs only in name and font height.
tagETextStyle Named(const std::string& name, int height = -14) {
    tagETextStyle style = CETextStyleMgr().GetAt(0);
    style.SetName(name);
    style.font.height = height;
    return style;
}

// The five standard styles and S5, S6, S7.
CETextStyleMgr EightStyles() {
    // The number in the name is also the index in the table, and the height is -10 - i: S5 has
    // -15, S6 has -16 and S7 has -17. Tests below rely on both.
    CETextStyleMgr styles;
    for (int i = 5; i < 8; ++i) styles.Add(Named("S" + std::to_string(i), -10 - i));
    return styles;
}

// Runs the dialog without a user. Message boxes are logged in messages and answered from answer,
// name prompts are answered from the queue names, the font choice is fixed, and the library is a
// file in a folder of this process. The hooks are global, so TearDown has to take them away again.
class TextStylesDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        // The process id keeps test programs that run at the same time out of each other's folder.
        m_folder = fs::temp_directory_path() / ("qv-text-styles-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        QvSetMessageBoxSink([this](unsigned id, const std::string& text, unsigned flags) {
            messages.push_back({id, text});
            // Only a Yes/No question gets the test's answer; other boxes are closed with OK.
            return flags & qvmb::kYesNo ? answer : qvmb::kIdOk;
        });
        // Handles only the dialog that asks for a name. For other dialogs it returns false, so the
        // library dialog runs its real modal loop in the tests below.
        m_oldHook = CDialog::SetModalHook([this](CDialog& dialog, int& result) {
            auto* name = dynamic_cast<CTextStylesNewDlg*>(&dialog);
            if (name == nullptr) return false;
            // Recorded before the new name is set, so asked holds what each prompt showed when it
            // opened.
            asked.push_back(name->GetName());
            // An empty queue means Cancel. That also ends the repeated prompts when a refused name
            // was the last one queued.
            result = names.empty() ? IDCANCEL : IDOK;
            if (!names.empty()) {
                name->SetName(names.front());
                names.pop_front();
            }
            return true;
        });
        // Fixed values that differ from the test styles' heights, so a style that went through the
        // chooser can be told by its -40.
        CTextStylesDlg::SetFontChooser([](tagETextStyle& style, QWidget*) {
            style.font.height = -40;
            style.colour = 0x0000FF;
            return true;
        });
        // Each library the dialog asks for is made anew on the same file. Tests open that file
        // themselves to see what was really saved, not what a dialog holds in memory.
        CTextStylesDlg::SetLibraryFactory([this]() { return std::make_unique<CETextStyleLib>(LibraryPath(), ""); });
    }
    // The message sink, the modal hook and the library factory capture this, so they must be gone
    // before the fixture is destroyed. The folder is removed with an error code, so a failed
    // removal does not throw out of TearDown.
    void TearDown() override {
        CTextStylesDlg::SetLibraryFactory({});
        CTextStylesDlg::SetFontChooser({});
        CDialog::SetModalHook(m_oldHook);
        QvSetMessageBoxSink({});
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::string LibraryPath() const { return (m_folder / "styles.tsl").string(); }
    // The current style and the lock are set before Create, so the window opens with them.
    void Open(CTextStylesDlg& dialog, int current = 0, bool locked = false) {
        dialog.SetCurrentStyle(current);
        dialog.SetLocked(locked);
        ASSERT_TRUE(dialog.Create(false));
    }
    struct TMessage {
        unsigned id;
        std::string text;
    };
    std::vector<TMessage> messages;
    std::deque<std::string> names;
    std::vector<std::string> asked;
    // The reply to Yes/No questions; a test changes it before the click that asks.
    int answer = qvmb::kIdYes;

private:
    fs::path m_folder;
    CDialog::TModalHook m_oldHook;
};

// A step of a run: select a working style, delete, or add with a name.
struct TStep {
    // For kSelect, working is an index into the dialog's working copy. It moves away from the
    // index in the score's table as soon as a style before it is deleted. The name is used by kAdd
    // only.
    enum EKind { kSelect, kDelete, kAdd } kind;
    int working = 0;
    std::string name;
};
TStep Select(int working) { return {TStep::kSelect, working, {}}; }
TStep Delete() { return {TStep::kDelete, 0, {}}; }
TStep Add(const std::string& name) { return {TStep::kAdd, 0, name}; }

// The dialog edits a working copy but answers in indices of the score's table. In the last case S5
// goes first, so working index 6 is then S7, place 7 in the table: deleted is {5, 7}. Working
// index 5 is now S6, so the chosen place is 6. An added style goes after the existing eight, at 8.
TEST_F(TextStylesDlgTest, OkAnswersTheChosenStylesPlaceInTheScoresTable) {
    struct TCase {
        const char* name;
        std::vector<TStep> steps;
        int chosen;
        std::vector<int> deleted;
        int size;  // the target's size after OK
    };
    const TCase cases[] = {
        {"a style deleted, the one after it chosen", {Select(5), Delete(), Select(5)}, 6, {5}, 8},
        {"a style added in the run is appended", {Select(5), Delete(), Add("New")}, 8, {5}, 9},
        // The list is sorted: after "New" goes, its row holds S5.
        {"a style added and deleted in the run leaves no trace",
         {Add("New"), Delete()}, 5, {}, 8},
        {"two deletions, the second above the first", {Select(5), Delete(), Select(6), Delete(), Select(5)}, 6, {5, 7}, 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CETextStyleMgr target = EightStyles();
        CTextStylesDlg dialog(&target, "Sample");
        Open(dialog);
        for (const TStep& step : c.steps) {
            if (step.kind == TStep::kSelect) dialog.SelectWorkingStyle(step.working);
            if (step.kind == TStep::kDelete) dialog.ClickDlgButton(D::kDelete);
            if (step.kind == TStep::kAdd) {
                // Queued just before the click, because the modal hook takes the name while Add is
                // running.
                names = {step.name};
                dialog.ClickDlgButton(D::kAdd);
            }
        }
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(dialog.GetCurrentStyle(), c.chosen);
        EXPECT_EQ(dialog.GetDeletedStyles(), c.deleted);
        // Deleted styles stay in the table at their places; the caller moves their texts.
        ASSERT_EQ(target.GetSize(), c.size);
        EXPECT_EQ(target.GetAt(5).GetName(), "S5");
        if (c.size == 9) EXPECT_EQ(target.GetAt(8).GetName(), "New");
    }
}

// The refusal must leave no trace: one message, the working copy still at eight styles and no
// change flagged.
TEST_F(TextStylesDlgTest, AStandardStyleIsNotDeleted) {
    CETextStyleMgr target = EightStyles();
    CTextStylesDlg dialog(&target, "Sample");
    Open(dialog, CETextStyleMgr::kLyric);
    // The button is grey for a standard style; pressed all the same, it refuses with the name.
    EXPECT_FALSE(dialog.IsDlgItemEnabled(D::kDelete));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(D::kSave));
    dialog.DeleteCurrentStyle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, D::kIdsStandard);
    EXPECT_EQ(messages[0].text, "You cannot delete standard 'Lyric' style!");
    EXPECT_EQ(dialog.GetWorking().GetSize(), 8);
    EXPECT_FALSE(dialog.IsChanged());
}

// Three prompts are needed for one style. The first opens empty and gets "LYRIC", which collides
// with Lyric; the second shows "LYRIC" and gets an empty name; the third shows that empty entry
// and gets "title", which is accepted and appended at index 8.
TEST_F(TextStylesDlgTest, ANewNameMustDifferFromEveryStyleIgnoringCase) {
    CETextStyleMgr target = EightStyles();
    CTextStylesDlg dialog(&target, "Sample");
    Open(dialog);
    // "LYRIC" and an empty name are asked again (showing the last entry); "title" is not " Title".
    names = {"LYRIC", "", "title"};
    dialog.ClickDlgButton(D::kAdd);
    EXPECT_EQ(asked, (std::vector<std::string>{"", "LYRIC", ""}));
    ASSERT_EQ(dialog.GetWorking().GetSize(), 9);
    // A reference into the working copy, read only before the next Add.
    const tagETextStyle& added = dialog.GetWorking().GetAt(8);
    EXPECT_EQ(added.GetName(), "title");
    // The chosen font and colour, the rest of the style it was made from.
    EXPECT_EQ(added.font.height, -40);
    EXPECT_EQ(added.colour, 0x0000FFu);
    EXPECT_EQ(added.font.GetFaceName(), target.GetAt(0).font.GetFaceName());
    // Cancel of the name adds nothing.
    names.clear();
    dialog.ClickDlgButton(D::kAdd);
    EXPECT_EQ(dialog.GetWorking().GetSize(), 9);
}

// The lock stops choosing, adding and deleting, but not modifying the given style. The chooser's
// -40 reaches place 6 of the target on OK, and the name stays S6.
TEST_F(TextStylesDlgTest, ALockedListStillModifiesAndAnswersTheCallersStyle) {
    CETextStyleMgr target = EightStyles();
    CTextStylesDlg dialog(&target, "Sample");
    Open(dialog, 6, true);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(D::kList));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(D::kAdd));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(D::kDelete));
    dialog.ClickDlgButton(D::kModify);
    EXPECT_TRUE(dialog.IsChanged());
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetCurrentStyle(), 6);
    EXPECT_EQ(target.GetAt(6).font.height, -40);
    EXPECT_EQ(target.GetAt(6).GetName(), "S6");
}

// S5 is saved at height -15 and then modified to -40. No leaves -15 in the file, and Yes puts -40
// there. The size is still 1 at the end, so overwriting replaces the record and does not add a
// second one.
TEST_F(TextStylesDlgTest, SaveStyleAddsOrOverwritesInTheLibraryFile) {
    CETextStyleMgr target = EightStyles();
    CTextStylesDlg dialog(&target, "Sample");
    Open(dialog, 5);
    dialog.ClickDlgButton(D::kSave);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back().id, D::kIdsAdded);
    // A new library object reads the file again, so this checks what is on disk.
    EXPECT_EQ(CETextStyleLib(LibraryPath(), "").GetSize(), 1);
    // Saved again after a change: No keeps the library's style, Yes replaces it.
    dialog.ClickDlgButton(D::kModify);
    answer = qvmb::kIdNo;
    dialog.ClickDlgButton(D::kSave);
    EXPECT_EQ(messages.back().id, D::kIdsOverwrite);
    EXPECT_EQ(CETextStyleLib(LibraryPath(), "").GetAt(0).font.height, -15);
    answer = qvmb::kIdYes;
    dialog.ClickDlgButton(D::kSave);
    // After Yes the question is followed by the same message as for a first save, so the last
    // message is not the question.
    EXPECT_EQ(messages.back().id, D::kIdsAdded);
    const CETextStyleLib library(LibraryPath(), "");
    ASSERT_EQ(library.GetSize(), 1);
    EXPECT_EQ(library.GetAt(0).font.height, -40);
}

// Both Save and Load must answer with the damaged-library message. The unchanged file size shows
// that neither wrote the file again from the part that could be read.
TEST_F(TextStylesDlgTest, ALibraryFileReadOnlyInPartIsNeverWrittenOver) {
    {
        // The block ends the library object before bytes are appended to its file.
        CETextStyleLib library(LibraryPath(), "");
        library.Add(Named("Kept"));
        ASSERT_TRUE(library.Save());
    }
    // A cut last record: the whole first one must survive.
    std::ofstream(LibraryPath(), std::ios::binary | std::ios::app) << "cut";
    // The temporary stream above is closed at the end of its statement, so its three bytes are
    // already counted in this size.
    const auto before = fs::file_size(LibraryPath());
    CETextStyleMgr target = EightStyles();
    CTextStylesDlg dialog(&target, "Sample");
    Open(dialog, 5);
    dialog.ClickDlgButton(D::kSave);
    dialog.ClickDlgButton(D::kLoad);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].id, D::kIdsDamagedLibrary);
    EXPECT_EQ(messages[1].id, D::kIdsDamagedLibrary);
    EXPECT_EQ(fs::file_size(LibraryPath()), before);
}

// The library's S5 has height -15, the same as the score's, so choosing it adds nothing. Verse is
// not chosen. Only Chorus is added, which makes nine styles with Chorus at index 8.
TEST_F(TextStylesDlgTest, LoadAddsTheChosenLibraryStylesTheScoreLacks) {
    {
        CETextStyleLib library(LibraryPath(), "");
        library.Add(Named("S5", -15));  // equal to the score's S5
        library.Add(Named("Chorus"));
        library.Add(Named("Verse"));
        ASSERT_TRUE(library.Save());
    }
    CETextStyleMgr target = EightStyles();
    CTextStylesDlg dialog(&target, "Sample");
    Open(dialog, 6);
    // The click on Load does not return until the library dialog closes, so its input has to be
    // queued first. The zero timer fires inside the modal loop, where GetRunningModal finds the
    // dialog.
    QTimer::singleShot(0, []() {
        auto* library = dynamic_cast<CTextStylesLibDialog*>(CDialog::GetRunningModal());
        ASSERT_NE(library, nullptr);
        library->SelectNames({"S5", "Chorus"});
        library->ClickDlgButton(IDOK);
    });
    dialog.ClickDlgButton(D::kLoad);
    ASSERT_EQ(dialog.GetWorking().GetSize(), 9);
    EXPECT_EQ(dialog.GetWorking().GetAt(8).GetName(), "Chorus");
    // The selection stays on the style chosen before.
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetCurrentStyle(), 6);
}

// Removing acts on the library in memory at once, so Cancel has to put the style back. It comes
// back at the end: A, B, C becomes B, C, A.
TEST_F(TextStylesDlgTest, RemoveInTheLibraryIsKeptOnOkAndUndoneOnCancel) {
    {
        CETextStyleLib library(LibraryPath(), "");
        for (const char* name : {"A", "B", "C"}) library.Add(Named(name));
        ASSERT_TRUE(library.Save());
    }
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        CETextStyleLib library(LibraryPath(), "");
        CTextStylesLibDialog dialog(&library);
        // Capturing the dialog by reference works because DoModal returns only after this has
        // pressed a button, while the dialog is still in scope.
        QTimer::singleShot(0, [&dialog, ok]() {
            dialog.SelectNames({"A"});
            dialog.ClickDlgButton(CTextStylesLibDialog::kRemove);
            dialog.ClickDlgButton(ok ? IDOK : IDCANCEL);
        });
        dialog.DoModal();
        std::vector<std::string> left;
        for (int i = 0; i < library.GetSize(); ++i) left.push_back(library.GetAt(i).GetName());
        // Cancel puts the removed style back at the end.
        const std::vector<std::string> expected = ok ? std::vector<std::string>{"B", "C"} : std::vector<std::string>{"B", "C", "A"};
        EXPECT_EQ(left, expected);
        // After Cancel this is false although a style was removed for a while, so it tells about
        // the final outcome, not about the clicks.
        EXPECT_EQ(dialog.RemovedAny(), ok);
    }
}


// The whole edit on a score: styles 5 and 7 deleted in the dialog with 6 chosen. Their texts take
// the default style, the texts of 6 follow it to its new place, the table loses the two, and one
// undo step gives the table and every text's style back.
TEST_F(TextStylesDlgTest, DeletedStylesGiveTheirTextsTheDefaultAsOneStepOfTheScore) {
    qvtest::TColumnScore model(1, 1);
    CScore& score = *model.doc.GetScore();
    // The table is set directly, before the transaction begins, so undo goes back to these eight
    // styles and not to the default ones.
    score.GetTextStyles() = EightStyles();
    CUndoTransaction& t = model.Transaction();
    t.Begin(1);
    std::vector<CTextChunk*> texts;
    // One text for each kind of outcome: the default style, two deleted styles and the kept style
    // 6 twice. The texts stand at 1000, 2000 and so on, because the size is read before the new
    // text is pushed.
    for (const int32_t style : {0, 5, 6, 7, 6}) {
        texts.push_back(CTextChunk::InsertText(&t, model.Measure(0, 0), 1000 * int32_t(texts.size() + 1)));
        texts.back()->SetStyleUndoable(&t, style);
    }
    t.Commit();
    // Inserting the texts was a step too, so the edit is measured against this count and not
    // against zero.
    const int32_t steps = model.doc.GetHistory().CountUndoable();
    // Replaces the fixture's hook for this run and keeps it, to be put back right after the editor
    // returns. The local names hides the fixture's queue of the same name.
    const CDialog::TModalHook names = CDialog::SetModalHook([](CDialog& shown, int& result) {
        auto* dialog = dynamic_cast<CTextStylesDlg*>(&shown);
        if (dialog == nullptr) return false;
        // The hook stands in for the modal run, so it has to create the window itself before its
        // buttons can be pressed.
        dialog->Create(false);
        // Working indices again: once S5 is deleted, S7 has moved from 7 to 6, so these two steps
        // delete places 5 and 7 of the table.
        for (const int working : {5, 6}) {
            dialog->SelectWorkingStyle(working);
            dialog->ClickDlgButton(D::kDelete);
        }
        dialog->SelectWorkingStyle(5);  // S6, moved up by the first deletion
        dialog->ClickDlgButton(IDOK);
        result = IDOK;
        return true;
    });
    CTextStyleEditor editor(&score, &t);
    const int chosen = editor.Run(0, false);
    CDialog::SetModalHook(names);
    // The dialog's choice is S6, place 6 of the old table. The editor answers its place after the
    // two deletions, which is 5 because only S5 stood before it.
    EXPECT_EQ(chosen, 5);
    ASSERT_EQ(score.GetTextStyles().GetSize(), 6);
    EXPECT_EQ(score.GetTextStyles().GetAt(5).GetName(), "S6");
    std::vector<int32_t> styles;
    for (const CTextChunk* text : texts) styles.push_back(text->GetText().GetStyle());
    // Was 0, 5, 6, 7, 6. The texts of 5 and 7 fall to 0, and those of 6 are renumbered to 5 so
    // that they still point to S6.
    EXPECT_EQ(styles, (std::vector<int32_t>{0, 0, 5, 0, 5}));
    ASSERT_EQ(model.doc.GetHistory().CountUndoable(), steps + 1);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    ASSERT_EQ(score.GetTextStyles().GetSize(), 8);
    EXPECT_EQ(score.GetTextStyles().GetAt(7).GetName(), "S7");
    styles.clear();
    for (const CTextChunk* text : texts) styles.push_back(text->GetText().GetStyle());
    // Table and texts must come back together: with only one of them undone, the numbers of the
    // texts would point to other styles or past the end.
    EXPECT_EQ(styles, (std::vector<int32_t>{0, 5, 6, 7, 6}));
}

}  // namespace
