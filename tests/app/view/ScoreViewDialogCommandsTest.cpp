// The editor's dialog commands and part commands on the sample score: each is one undo step whose
// undo gives back the score's saved bytes, and a cancelled dialog changes nothing. What a dialog
// was opened on is looked up again after it closed; texts the score file cannot hold are refused
// in the Header dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/TaskDlg.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "dialogs/AddEmptyPagesDlg.h"
#include "dialogs/BracketDlg.h"
#include "dialogs/FormatScoreDlg.h"
#include "dialogs/NewEmfDlg.h"
#include "dialogs/SelectAutoDrumPtrn.h"
#include "dialogs/ScoreHeaderDlg.h"
#include "dialogs/TextStylesDlg.h"
#include "dialogs/UnifyScoreDlg.h"
#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/base/MeasureSimplePosChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/ops/StepNames.h"
#include "tests/app/view/ScoreViewFixture.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

// Runs editor commands while a modal hook plays the user, so no dialog waits for input. A test
// first installs an answer with Answer, AnswerOk or CancelEveryDialog, then calls the command on
// the editor, and afterwards reads the counters to learn which dialogs came up. Results are judged
// by the number of undoable steps and by the score saved to memory before and after. The installed
// answer stays in force until the next one replaces it, and the tests themselves reset the
// counters they compare more than once.
class ScoreViewDialogCommands : public qvtest::ScoreViewTest {
public:
    // The cases' tables reach the fixture through a reference.
    using qvtest::ScoreViewTest::Editor;
    // The next dialogs of the type are filled by the function, which answers their result; any
    // other dialog is cancelled and counted.
    template <class TDlg>
    void Answer(std::function<int(TDlg&)> fill) {
        // The hook is static on CDialog and is kept after this method returns, so fill is captured
        // by value. Whatever fill itself captured by reference must live until the command under
        // test has run.
        CDialog::SetModalHook([this, fill](CDialog& dialog, int& result) {
            // Set before the type checks, so both early returns below already answer Cancel.
            result = IDCANCEL;
            // Task dialogs are cancelled without being counted, so a test that expects
            // m_otherDialogs to be 0 still passes when one appears.
            if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) return true;
            auto* typed = dynamic_cast<TDlg*>(&dialog);
            if (typed == nullptr) {
                ++m_otherDialogs;
                return true;
            }
            // The controls are created first because fill reads and sets them.
            typed->Create(false);
            // The command sees the value that fill returns, not the button that was clicked. A
            // fill for OK therefore does both: it clicks IDOK so that the dialog runs its own OK
            // handling, and it returns IDOK.
            result = fill(*typed);
            ++m_answered;
            return true;
        });
    }
    // Every dialog pressed OK as it opened.
    template <class TDlg>
    void AnswerOk() {
        Answer<TDlg>([](TDlg& dialog) {
            dialog.ClickDlgButton(IDOK);
            return IDOK;
        });
    }
    void CancelEveryDialog() {
        // Unlike Answer, this counts dialogs of all types, task dialogs included, so a count of 1
        // means that exactly one dialog of any kind was shown.
        CDialog::SetModalHook([this](CDialog&, int& result) {
            ++m_cancelled;
            result = IDCANCEL;
            return true;
        });
    }
    CScore& Score() { return *Document().GetScore(); }
    // Saves the score into memory. A failed save is reported here with the writer's own message,
    // so a test may call this just to prove that the score can be saved.
    std::vector<uint8_t> SavedBytes() {
        CEnfWriter writer;
        Score().Save(writer, false);
        EXPECT_FALSE(writer.HasFailed()) << writer.GetFailure();
        return writer.GetBuffer();
    }
    // Edit > Undo of the view: the step taken back, the texts measured, the staves refreshed and
    // the parts laid out; false when there was no step.
    bool Undo() {
        // The count must fall by exactly one. With no step to undo it is 0 before and after, and 0
        // == -1 gives false.
        const int32_t steps = Document().GetHistory().CountUndoable();
        m_view->UndoOrRedo(true, 1);
        Editor().SyncWithScore();
        return Document().GetHistory().CountUndoable() == steps - 1;
    }
    // A second part after the first, through the command and the New score dialog.
    void AddSecondPart() {
        // A failed ASSERT leaves only this helper, not the test that called it; the tests check
        // the part count or the current part again themselves.
        AnswerOk<CNewEmfDlg>();
        ASSERT_TRUE(Editor().InsertPartAfter());
        ASSERT_EQ(Score().GetPartCount(), 2);
    }

    // Dialogs of the expected type that fill has answered.
    int m_answered = 0;
    // Dialogs of some other type seen by Answer. No test sets it back, so a check for 0 covers the
    // whole test up to that point.
    int m_otherDialogs = 0;
    // Dialogs cancelled by CancelEveryDialog only; the cancels inside Answer do not count here.
    int m_cancelled = 0;
};

// The manager's systems are single measure columns across the staves, not printed lines: adding 2
// lines of 3 measures raises this count by 6.
int32_t ColumnCount(CScore& score, int32_t part) { return score.GetPart(part)->GetSystemManager()->GetSystemCount(); }

// Each case runs twice on the same score if it has a dialog: first cancelled, then answered.
// Commands without a dialog run once. The score goes back through Undo after each case, so the
// cases can follow one another in one opened document.
TEST_F(ScoreViewDialogCommands, EachCommandIsOneStepUndoneToTheBytesAndCancelChangesNothing) {
    ASSERT_TRUE(Open());
    CUndoHistory& history = Document().GetHistory();
    struct TCase {
        const char* name;
        std::function<void(ScoreViewDialogCommands&)> answer;  // null: the command has no dialog
        // Returns true when the command recorded a step, false when it was cancelled or found
        // nothing to change.
        std::function<bool(CScoreEditor&)> run;
        // Runs after the command and before the undo, while the change is still in the score; null
        // when the step count and the bytes are check enough.
        std::function<void(ScoreViewDialogCommands&)> check;
        // Puts the score into a state in which the command has work to do. It runs before the
        // bytes are taken, so its changes belong to the state that undo must return to, and they
        // stay for the cases after it.
        std::function<void(ScoreViewDialogCommands&)> prepare = nullptr;
    };
    const TCase cases[] = {
        {"add empty pages",
         [](ScoreViewDialogCommands& t) {
             t.Answer<CAddEmptyPagesDlg>([](CAddEmptyPagesDlg& dialog) {
                 dialog.SetDlgItemInt(CAddEmptyPagesDlg::kIdcSystems, 2);
                 dialog.SetDlgItemInt(CAddEmptyPagesDlg::kIdcMeasures, 3);
                 dialog.ClickDlgButton(IDOK);
                 return IDOK;
             });
         },
         [](CScoreEditor& e) { return e.AddEmptyPages(); }, nullptr},
        {"unify everything from the first system",
         [](ScoreViewDialogCommands& t) {
             t.Answer<CUnifyScoreDlg>([](CUnifyScoreDlg& dialog) {
                 for (const int id : {CUnifyScoreDlg::kIdcTimes, CUnifyScoreDlg::kIdcClefs, CUnifyScoreDlg::kIdcSpacing,
                                      CUnifyScoreDlg::kIdcSpacingFirst, CUnifyScoreDlg::kIdcKeysTopStaff})
                     dialog.ClickDlgButton(id);
                 dialog.ClickDlgButton(IDOK);
                 return IDOK;
             });
         },
         [](CScoreEditor& e) { return e.UnifySignatures(); }, nullptr},
        {"format score",
         [](ScoreViewDialogCommands& t) {
             t.Answer<CFormatScoreDlg>([](CFormatScoreDlg& dialog) {
                 for (const int id : {CFormatScoreDlg::kIdcSetMeasures, CFormatScoreDlg::kIdcPunctuation,
                                      CFormatScoreDlg::kIdcSetupIndents, CFormatScoreDlg::kIdcSetupSpacing,
                                      CFormatScoreDlg::kIdcScale})
                     dialog.ClickDlgButton(id);
                 // The boxes are clicked before the fields are filled: the indent field starts out
                 // disabled with its box off, as FormatScoreShowsLengthsInThePageUnit checks.
                 dialog.SetDlgItemInt(CFormatScoreDlg::kIdcMeasures, 2);
                 dialog.SetDlgItemText(CFormatScoreDlg::kIdcIndent, "0.5");
                 dialog.SetDlgItemText(CFormatScoreDlg::kIdcBetweenSystems, "0.25");
                 dialog.SetDlgItemInt(CFormatScoreDlg::kIdcScalePercent, 90);
                 dialog.ClickDlgButton(IDOK);
                 return IDOK;
             });
         },
         [](CScoreEditor& e) { return e.FormatScore(); },
         [](ScoreViewDialogCommands& t) {
             // At most two measures on each line of the part.
             const CPart* part = t.Score().GetPart(0);
             // The editor's pages run through all parts, so pages of other parts are skipped.
             for (int i = 0; i < t.Editor().GetPageCount(); ++i) {
                 const CLayoutPage* page = t.Editor().GetPage(i);
                 if (page->GetPart() != part) continue;
                 for (int l = 0; l < page->GetLineCount(); ++l) EXPECT_LE(page->GetLine(l)->GetColumnCount(), 2);
             }
         }},
        {"header",
         [](ScoreViewDialogCommands& t) {
             t.Answer<CFirstPageDlg>([](CFirstPageDlg& dialog) {
                 dialog.SetDlgItemText(CFirstPageDlg::kIdcTitle, "Sonatina in G");
                 dialog.SetDlgItemText(CFirstPageDlg::kIdcComposer, "A. Diabelli");
                 dialog.SetDlgItemText(CFirstPageDlg::kIdcPartName, "Piano");
                 dialog.CheckDlgButton(CFirstPageDlg::kIdcShowComposer, true);
                 dialog.ClickDlgButton(IDOK);
                 return IDOK;
             });
         },
         [](CScoreEditor& e) { return e.EditScoreHeader(); },
         [](ScoreViewDialogCommands& t) {
             EXPECT_EQ(t.Score().GetTitle(), "Sonatina in G");
             EXPECT_EQ(t.Score().GetSubtitle(), "A. Diabelli");
             EXPECT_EQ(t.Score().GetPart(0)->GetName(), "Piano");
             // The ticked Show composer box ends up as the value 1 in the part's parameter 1.
             EXPECT_EQ(t.Score().GetPart(0)->GetParam(1), 1);
         }},
        {"insert part before", [](ScoreViewDialogCommands& t) { t.AnswerOk<CNewEmfDlg>(); },
         [](CScoreEditor& e) { return e.InsertPartBefore(); },
         [](ScoreViewDialogCommands& t) {
             ASSERT_EQ(t.Score().GetPartCount(), 2);
             // The new part takes index 0 and becomes the current one, while the old first part
             // moves to index 1.
             EXPECT_EQ(t.Editor().GetCurrentPart(), t.Score().GetPart(0));
         }},
        {"a bracket over both staves",
         [](ScoreViewDialogCommands& t) {
             t.Answer<CBracketDlg>([](CBracketDlg& dialog) {
                 dialog.SetSelection({0, 1});
                 dialog.ClickDlgButton(CBracketDlg::kIdcSetBracket);
                 dialog.ClickDlgButton(IDOK);
                 return IDOK;
             });
         },
         [](CScoreEditor& e) { return e.EditBracketing(); },
         [](ScoreViewDialogCommands& t) {
             const CSystemManager& manager = *t.Score().GetPart(0)->GetSystemManager();
             ASSERT_GE(manager.GetStaffCount(), 2);
             // The mask 0x70 keeps bits 4 to 6. Both staves have bit 4 set; the upper staff adds
             // bit 5 (0x30) and the lower one bit 6 (0x50), so the two ends of the bracket can be
             // told apart.
             EXPECT_EQ(manager.GetStaff(0)->GetBracketing() & 0x70u, 0x30u);
             EXPECT_EQ(manager.GetStaff(1)->GetBracketing() & 0x70u, 0x50u);
         }},
        {"automatic drum track on the first part",
         [](ScoreViewDialogCommands& t) {
             t.Answer<CSelectAutoDrumPtrn>([](CSelectAutoDrumPtrn& dialog) {
                 dialog.ClickDlgButton(IDOK);
                 return IDOK;
             });
         },
         [](CScoreEditor& e) { return e.AutomaticDrumTrack(); },
         [](ScoreViewDialogCommands& t) { EXPECT_EQ(t.Score().GetAutoDrumPart(), t.Score().GetPart(0)); }},
        {"align chord symbols", nullptr, [](CScoreEditor& e) { return e.AlignChordSymbols(); }, nullptr,
         [](ScoreViewDialogCommands& t) {
             // One chord symbol stands higher than the others.
             CMeasureSimplePosChunk* chord = nullptr;
             CSystemManager& manager = *t.Score().GetPart(0)->GetSystemManager();
             // The search ends at the first chord symbol. The outer loop stops once one is found;
             // the inner loops finish their staff, but the null check keeps the first hit.
             for (int32_t s = 0; chord == nullptr && s < manager.GetStaffCount(); ++s) {
                 for (CMeasure* measure : manager.GetStaff(s)->GetMeasures()) {
                     for (CMeasureChunk* chunk : measure->GetChunks()) {
                         if (chord == nullptr && chunk->GetTag() == CGuitarChordChunk::kTag)
                             chord = dynamic_cast<CMeasureSimplePosChunk*>(chunk);
                     }
                 }
             }
             ASSERT_NE(chord, nullptr);
             // Set without a transaction, so it adds no undo step. Without this shift the symbols
             // might already be level, and aligning them would then have nothing to record.
             chord->SetVerticalPositionRaw(chord->GetVerticalPosition() + 3);
         }},
        {"apply auto spacing", nullptr, [](CScoreEditor& e) { return e.ApplyAutoSpacing(); }, nullptr,
         [](ScoreViewDialogCommands& t) {
             // Every measure of the part selected.
             CSystemManager& manager = *t.Score().GetPart(0)->GetSystemManager();
             for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
                 // Marks the measure as selected directly on the object, again without a
                 // transaction, so the step count read afterwards is not affected.
                 for (CMeasure* measure : manager.GetStaff(s)->GetMeasures()) measure->SetFlagA();
             }
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) c.prepare(*this);
        // Taken after prepare, because both the cancelled run and the undo are compared with the
        // prepared score.
        const std::vector<uint8_t> before = SavedBytes();
        const int32_t steps = history.CountUndoable();
        // The cancelled run comes first and must leave no trace, which lets the answered run below
        // use the same bytes and step count as its starting point.
        if (c.answer) {
            m_cancelled = 0;
            CancelEveryDialog();
            EXPECT_FALSE(c.run(Editor()));
            EXPECT_EQ(m_cancelled, 1);
            EXPECT_EQ(history.CountUndoable(), steps);
            EXPECT_TRUE(qvtest::SameRecords(SavedBytes(), before));
            m_answered = 0;
            c.answer(*this);
        }
        // An ASSERT, because the checks and the undo below make no sense if the command did
        // nothing.
        ASSERT_TRUE(c.run(Editor()));
        if (c.answer) EXPECT_EQ(m_answered, 1);
        EXPECT_EQ(m_otherDialogs, 0);
        EXPECT_EQ(history.CountUndoable(), steps + 1);
        // Proves that the command really changed the saved score; otherwise the comparison after
        // the undo would pass for a command that does nothing.
        EXPECT_FALSE(SavedBytes() == before);
        if (c.check) c.check(*this);
        ASSERT_TRUE(Undo());
        EXPECT_TRUE(qvtest::SameRecords(SavedBytes(), before));
    }
}

TEST_F(ScoreViewDialogCommands, BracketingConfirmedUnchangedRecordsNothing) {
    ASSERT_TRUE(Open());
    const std::vector<uint8_t> before = SavedBytes();
    const int32_t steps = Document().GetHistory().CountUndoable();
    // OK is pressed with the brackets as they were. The dialog is answered, yet the command
    // returns false because there is no step to record.
    AnswerOk<CBracketDlg>();
    EXPECT_FALSE(Editor().EditBracketing());
    EXPECT_EQ(m_answered, 1);
    EXPECT_EQ(Document().GetHistory().CountUndoable(), steps);
    EXPECT_TRUE(qvtest::SameRecords(SavedBytes(), before));
}

TEST_F(ScoreViewDialogCommands, AddEmptyPagesProposesTheLinesOfThePageAndTheMeasuresOfTheLine) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    ASSERT_NE(editor.GetCurrentPage(), nullptr);
    ASSERT_NE(editor.GetCurrentLine(), nullptr);
    // Both numbers are read before the command runs, since the added lines change the layout they
    // come from.
    const int lines = editor.GetCurrentPage()->GetLineCount();
    const int measures = editor.GetCurrentLine()->GetColumnCount();
    const int32_t columns = ColumnCount(Score(), 0);
    std::string proposed;
    Answer<CAddEmptyPagesDlg>([&proposed](CAddEmptyPagesDlg& dialog) {
        proposed = dialog.GetDlgItemText(CAddEmptyPagesDlg::kIdcSystems) + "/" +
                   dialog.GetDlgItemText(CAddEmptyPagesDlg::kIdcMeasures);
        dialog.ClickDlgButton(IDOK);
        return IDOK;
    });
    ASSERT_TRUE(editor.AddEmptyPages());
    // With 5 lines on the current page and 4 measures on the current line, the dialog shows 5/4,
    // and an unchanged OK adds 5 * 4 = 20 columns.
    EXPECT_EQ(proposed, std::to_string(lines) + "/" + std::to_string(measures));
    EXPECT_EQ(ColumnCount(Score(), 0), columns + lines * measures);
}

// The added lines hold the asked number of measures each and start after the part's last line,
// even when that line has room left for a measure or more.
TEST_F(ScoreViewDialogCommands, AddEmptyPagesStartsTheNewMeasuresOnANewLine) {
    ASSERT_TRUE(Open());
    CPart* part = Score().GetPart(0);
    // The columns on each line of the part, in order.
    const auto lineCounts = [this, part]() {
        // Gives one number for each line, so a new measure that slipped onto an old line would
        // show as a larger number there, not just as a different total.
        std::vector<int> counts;
        for (int i = 0; i < Editor().GetPageCount(); ++i) {
            const CLayoutPage* page = Editor().GetPage(i);
            if (page->GetPart() != part) continue;
            for (int l = 0; l < page->GetLineCount(); ++l) counts.push_back(page->GetLine(l)->GetColumnCount());
        }
        return counts;
    };
    // The last line's measures made narrow: the line has room for more.
    CSystemManager& manager = *part->GetSystemManager();
    CUndoTransaction& transaction = Document().GetTransaction();
    transaction.Begin(kStepFormatScore);
    // Narrows the last two columns: with 10 columns these are 8 and 9. The max keeps the start at
    // 0 when the part has fewer than two.
    for (int32_t c = std::max(0, manager.GetSystemCount() - 2); c < manager.GetSystemCount(); ++c)
        manager.GetSystem(c)->Resize(&transaction, 1000);
    transaction.Commit();
    // The lines must be laid out again with the narrow columns before they are counted.
    Editor().EnsureSynced();
    const std::vector<int> before = lineCounts();
    ASSERT_FALSE(before.empty());
    const struct {
        int lines;
        int measures;
    } cases[] = {{1, 4}, {2, 3}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines of " + std::to_string(c.measures));
        Answer<CAddEmptyPagesDlg>([&c](CAddEmptyPagesDlg& dialog) {
            dialog.SetDlgItemInt(CAddEmptyPagesDlg::kIdcSystems, c.lines);
            dialog.SetDlgItemInt(CAddEmptyPagesDlg::kIdcMeasures, c.measures);
            dialog.ClickDlgButton(IDOK);
            return IDOK;
        });
        ASSERT_TRUE(Editor().AddEmptyPages());
        std::vector<int> expected = before;
        // Appends one entry for each added line. If the lines were 4 and 3 before, 2 lines of 3
        // must give 4, 3, 3, 3, with the old last line still at 3 in spite of its free room.
        expected.insert(expected.end(), c.lines, c.measures);
        EXPECT_EQ(lineCounts(), expected);
        // Takes the added lines away again, so the next case also starts from the counts in
        // before.
        ASSERT_TRUE(Undo());
        EXPECT_EQ(lineCounts(), before);
    }
}

// A part removed while a dialog was open (by another window of the document, say) is not touched
// when the dialog ends with OK: nothing changes and nothing is recorded.
TEST_F(ScoreViewDialogCommands, APartGoneWhileTheDialogWasOpenIsLeftAlone) {
    ASSERT_TRUE(Open());
    AddSecondPart();
    CUndoHistory& history = Document().GetHistory();
    struct TCase {
        const char* name;
        // The second argument is what happens while the dialog is open. The case runs it from
        // inside the dialog's answer, before OK.
        std::function<void(ScoreViewDialogCommands&, const std::function<void()>&)> answer;
        std::function<bool(CScoreEditor&)> run;
    };
    // The order matters: the part has to disappear after the dialog was opened on it and before OK
    // is handled.
    const auto okAfter = [](auto& dialog, const std::function<void()>& meanwhile) {
        meanwhile();
        dialog.ClickDlgButton(IDOK);
        return IDOK;
    };
    const TCase cases[] = {
        {"add empty pages",
         [okAfter](ScoreViewDialogCommands& t, const std::function<void()>& meanwhile) {
             // Captures by value, because the hook keeps this lambda after the case's answer
             // function has returned and its reference parameter is gone.
             t.Answer<CAddEmptyPagesDlg>([=](CAddEmptyPagesDlg& d) { return okAfter(d, meanwhile); });
         },
         [](CScoreEditor& e) { return e.AddEmptyPages(); }},
        {"unify",
         [okAfter](ScoreViewDialogCommands& t, const std::function<void()>& meanwhile) {
             t.Answer<CUnifyScoreDlg>([=](CUnifyScoreDlg& d) { return okAfter(d, meanwhile); });
         },
         [](CScoreEditor& e) { return e.UnifySignatures(); }},
        {"format score",
         [okAfter](ScoreViewDialogCommands& t, const std::function<void()>& meanwhile) {
             t.Answer<CFormatScoreDlg>([=](CFormatScoreDlg& d) {
                 // One box is switched on so that OK asks for a real change. With nothing chosen,
                 // an unchanged step count would prove nothing about the missing part.
                 d.ClickDlgButton(CFormatScoreDlg::kIdcPunctuation);
                 return okAfter(d, meanwhile);
             });
         },
         [](CScoreEditor& e) { return e.FormatScore(); }},
        {"header",
         [okAfter](ScoreViewDialogCommands& t, const std::function<void()>& meanwhile) {
             t.Answer<CFirstPageDlg>([=](CFirstPageDlg& d) {
                 // A changed name gives the header something to write; an unchanged header records
                 // nothing in any case.
                 d.SetDlgItemText(CFirstPageDlg::kIdcPartName, "Gone");
                 return okAfter(d, meanwhile);
             });
         },
         [](CScoreEditor& e) { return e.EditScoreHeader(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Score().GetPartCount(), 2);
        // Fetched anew in each round, because the round before removed the current part and
        // brought it back by undo.
        CPart* current = Editor().GetCurrentPart();
        ASSERT_NE(current, nullptr);
        const int32_t steps = history.CountUndoable();
        c.answer(*this, [this, current]() {
            CUndoTransaction& transaction = Document().GetTransaction();
            // The removal is committed as a step of its own while the command is still waiting for
            // its dialog, which is why one more step is expected below.
            transaction.Begin(kStepDeletePart);
            ASSERT_TRUE(Score().DeletePartUndoable(current, &transaction));
            transaction.Commit();
        });
        // The command has to notice after its dialog closed that its part is gone, and then return
        // false without starting a step.
        EXPECT_FALSE(c.run(Editor()));
        EXPECT_EQ(Score().GetPartCount(), 1);
        // Only the removal was recorded.
        EXPECT_EQ(history.CountUndoable(), steps + 1);
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Score().GetPartCount(), 2);
    }
}

TEST_F(ScoreViewDialogCommands, HeaderRefusesTextsTheScoreFileCannotHold) {
    ASSERT_TRUE(Open());
    // The first two cases must fit, the second with 10000 + 10000 characters. In the third, each
    // euro sign takes three bytes, so 30000 characters become 90000 bytes and the title alone is
    // too long. In the last, neither text is refused by itself here; 32767 + 32767 = 65534
    // characters are too many together.
    const struct {
        const char* name;
        std::string title;
        std::string composer;
        bool accepted;
    } cases[] = {
        {"short", "Sonatina", "Diabelli", true},
        {"long, but it fits", std::string(10000, 'x'), std::string(10000, 'y'), true},
        {"euro signs three bytes each", std::string(30000, '\x80'), "", false},
        {"together too long", std::string(32767, 'x'), std::string(32767, 'y'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read in each round, because an accepted title stays in the score: the second round
        // starts from Sonatina, and a refused round must leave the title of the round before.
        const std::string title = Score().GetTitle();
        m_messages.clear();
        Answer<CFirstPageDlg>([&c](CFirstPageDlg& dialog) {
            dialog.SetDlgItemText(CFirstPageDlg::kIdcTitle, c.title);
            dialog.SetDlgItemText(CFirstPageDlg::kIdcComposer, c.composer);
            // The return below tells the two outcomes apart by GetValues, which holds the typed
            // title only after an accepted OK.
            dialog.ClickDlgButton(IDOK);
            // A refused OK leaves the dialog open: the user then cancels.
            return dialog.GetValues().title == c.title ? IDOK : IDCANCEL;
        });
        EXPECT_EQ(Editor().EditScoreHeader(), c.accepted);
        // A refusal is told to the user in a message, while an accepted header shows none.
        EXPECT_EQ(m_messages.empty(), c.accepted);
        EXPECT_EQ(Score().GetTitle(), c.accepted ? c.title : title);
        // The score saves whatever was typed.
        SavedBytes();
    }
}

TEST_F(ScoreViewDialogCommands, HeaderOkWithNothingChangedRecordsNothing) {
    ASSERT_TRUE(Open());
    const int32_t steps = Document().GetHistory().CountUndoable();
    ASSERT_FALSE(Document().IsModified());
    const auto bytes = SavedBytes();
    AnswerOk<CFirstPageDlg>();
    EXPECT_FALSE(Editor().EditScoreHeader());
    EXPECT_EQ(m_answered, 1);
    EXPECT_EQ(Document().GetHistory().CountUndoable(), steps);
    // Recording nothing is not enough: the document must not be marked as modified either, or
    // closing it would count as losing changes.
    EXPECT_FALSE(Document().IsModified());
    EXPECT_EQ(SavedBytes(), bytes);
}

TEST_F(ScoreViewDialogCommands, ADeletedTextStyleGivesItsTextsTheDefaultStyleInOneStep) {
    ASSERT_TRUE(Open());
    tagETextStyle mine = Score().GetTextStyles().GetAt(CETextStyleMgr::kDefault);
    mine.SetName("Mine");
    mine.font.height = -22;
    // Add returns the index of the new style, so five styles stood before it. The two styles are
    // added without a transaction and are thus part of the starting state, not of the step that is
    // undone later.
    ASSERT_EQ(Score().GetTextStyles().Add(mine), 5);
    mine.SetName("Later");
    ASSERT_EQ(Score().GetTextStyles().Add(mine), 6);
    CUndoTransaction& transaction = Document().GetTransaction();
    transaction.Begin(kStepInsertText);
    CMeasure* measure = Score().GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasures().front();
    // Makes a text of one line in the given style, inside the transaction already begun. It
    // returns made rather than nullptr on failure, so that both returns have the same pointer type
    // and the lambda's return type can be deduced.
    const auto insert = [&](const char* line, int32_t style) {
        CTextChunk* made = CTextChunk::InsertText(&transaction, measure, 0);
        if (made == nullptr) return made;
        CTextData data;
        data.SetLines({line});
        data.SetStyle(style);
        made->SetTextUndoable(&transaction, data);
        return made;
    };
    CTextChunk* text = insert("Allegro", 5);
    CTextChunk* later = insert("dolce", 6);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(later, nullptr);
    transaction.Commit();
    // Counted after the commit, so that inserting the two texts is not mistaken for the dialog's
    // step.
    const int32_t steps = Document().GetHistory().CountUndoable();
    const auto bytes = SavedBytes();
    // Cancel changes nothing.
    CancelEveryDialog();
    // A cancelled dialog gives -1, while OK gives an index of 0 or more, as the call further down
    // expects.
    EXPECT_EQ(Editor().EditTextStyles(0, false), -1);
    EXPECT_EQ(SavedBytes(), bytes);
    Answer<CTextStylesDlg>([](CTextStylesDlg& dialog) {
        // Style 5 is the one used by the Allegro text. Style 6 is left in place, to show what
        // happens to the texts of a style behind the deleted one.
        dialog.SelectWorkingStyle(5);
        dialog.DeleteCurrentStyle();
        dialog.ClickDlgButton(IDOK);
        return IDOK;
    });
    m_messages.clear();
    EXPECT_GE(Editor().EditTextStyles(0, false), 0);
    // Exactly one message is shown for deleting a style that is in use.
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(text->GetText().GetStyle(), CETextStyleMgr::kDefault);
    // The style leaves the table (the dialog lists it no more); the later style and its text move up.
    ASSERT_EQ(Score().GetTextStyles().GetSize(), 6);
    // The table shrinks from 7 styles to 6 and Later moves from index 6 to 5. Its text must be
    // renumbered along with it, or it would point past the end of the table.
    EXPECT_EQ(Score().GetTextStyles().GetAt(5).GetName(), "Later");
    EXPECT_EQ(later->GetText().GetStyle(), 5);
    EXPECT_EQ(Document().GetHistory().CountUndoable(), steps + 1);
    ASSERT_TRUE(Undo());
    // The one undo puts back the table and the style numbers of both texts; the equal bytes below
    // cover the deleted style's name and font as well.
    EXPECT_EQ(text->GetText().GetStyle(), 5);
    EXPECT_EQ(later->GetText().GetStyle(), 6);
    EXPECT_EQ(SavedBytes(), bytes);
}

TEST_F(ScoreViewDialogCommands, PartsInsertedAndRemovedBecomeCurrentAsTheirNeighbours) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    // The only part is never removed.
    EXPECT_FALSE(editor.CanRemovePart());
    // The command refuses by itself too and does not rely on the caller having asked
    // CanRemovePart.
    EXPECT_FALSE(editor.RemoveCurrentPart());
    // Inserted after the last part: the new part is current, on its first page.
    AddSecondPart();
    // The pointer is kept across the removal below. It stays usable because the other part is
    // removed, and it shows that the same part object moved from index 1 to 0.
    CPart* second = Score().GetPart(1);
    EXPECT_EQ(editor.GetCurrentPart(), second);
    ASSERT_NE(editor.GetCurrentPage(), nullptr);
    EXPECT_EQ(editor.GetCurrentPage(), second->GetFirstPage());
    EXPECT_EQ(editor.GetCurrentLineIndex(), 0);
    EXPECT_EQ(editor.GetCurrentStaffIndex(), 0);
    // Removing part 0 makes the next part, now part 0, current.
    const std::vector<uint8_t> twoParts = SavedBytes();
    // The inserted part is current at this point, so the editor has to move to the first part
    // before removing it.
    ASSERT_TRUE(editor.GoTo(0, 1));
    ASSERT_EQ(editor.GetCurrentPart(), Score().GetPart(0));
    ASSERT_TRUE(editor.RemoveCurrentPart());
    ASSERT_EQ(Score().GetPartCount(), 1);
    EXPECT_EQ(Score().GetPart(0), second);
    EXPECT_EQ(editor.GetCurrentPart(), second);
    EXPECT_EQ(editor.GetCurrentPage(), second->GetFirstPage());
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(qvtest::SameRecords(SavedBytes(), twoParts));
}

// The automatic run after recognition is switched by the dialog's last box, also on Cancel.
TEST_F(ScoreViewDialogCommands, UnifyKeepsTheAutomaticRunChoiceOnCancel) {
    ASSERT_TRUE(Open());
    for (const bool before : {true, false}) {
        m_app->SetPrefBool(530, before);
        bool shown = !before;
        Answer<CUnifyScoreDlg>([&shown](CUnifyScoreDlg& dialog) {
            // The box says the opposite of the preference: with the preference on, the box is off,
            // and clicking it turns the preference off. The second round goes the other way.
            shown = dialog.IsDlgButtonChecked(CUnifyScoreDlg::kIdcNoAutoLaunch);
            dialog.ClickDlgButton(CUnifyScoreDlg::kIdcNoAutoLaunch);
            // The choice made with the box is kept although the dialog ends with Cancel and
            // unifies nothing.
            dialog.ClickDlgButton(IDCANCEL);
            return IDCANCEL;
        });
        EXPECT_FALSE(Editor().UnifySignatures());
        EXPECT_EQ(shown, !before);
        EXPECT_EQ(m_app->GetPrefBool(530), !before);
    }
}

// A recognized score not yet saved opens Unify Score once after its report, while the automatic
// run is on; OK there is the one Unify Score step.
TEST_F(ScoreViewDialogCommands, RecognizedScoreIsUnifiedOnceWhenTheAutomaticRunIsOn) {
    ASSERT_TRUE(Open());
    // The summary and the Save As prompt are switched off, so that Unify Score is the only dialog
    // the report can bring up.
    m_app->SetPrefBool(CQuavertine4View::kPrefSummaryAfterRecognition, false);
    m_app->SetPrefBool(CQuavertine4View::kPrefSaveAsAfterRecognition, false);
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        // Both marks are set again in each round, so that the second round also starts as a
        // freshly recognized score and differs only in the preference.
        Document().SetRecognizedUnsaved(true);
        Document().SetAfterRecognitionDone(false);
        m_app->SetPrefBool(CQuavertine4View::kPrefUnifyAfterRecognition, automatic);
        m_answered = 0;
        AnswerOk<CUnifyScoreDlg>();
        const int32_t steps = Document().GetHistory().CountUndoable();
        m_view->ShowRecognitionReport();
        // The second call must not open the dialog again; the count below stays at 1 for both
        // calls together.
        m_view->ShowRecognitionReport();
        EXPECT_EQ(m_answered, automatic ? 1 : 0);
        EXPECT_EQ(Document().GetHistory().CountUndoable(), steps + (automatic ? 1 : 0));
        if (automatic) EXPECT_EQ(Document().GetHistory().GetCurrent()->GetNameStringId(), kStepUnifyScore);
        EXPECT_EQ(m_otherDialogs, 0);
    }
}

TEST_F(ScoreViewDialogCommands, FormatScoreShowsLengthsInThePageUnit) {
    ASSERT_TRUE(Open());
    // Lengths are stored at 9144 to the inch, which is 3600 to the centimetre (9144 / 2.54). So
    // 9144 shows as 1.000 inches and 3600 as 1.000 cm, while 3600 shown in inches is 3600 / 9144 =
    // 0.394.
    const struct {
        int units;
        int32_t indent;
        const char* shown;
        const char* unit;
    } cases[] = {{0, 9144, "1.000", "[inches]"}, {1, 3600, "1.000", "[cm]"}, {0, 3600, "0.394", "[inches]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        m_app->SetPrefInt(48, c.units);
        CUndoTransaction& transaction = Document().GetTransaction();
        transaction.Begin(kStepFormatScore);
        Score().GetPart(0)->SetColumnIndents(&transaction, c.indent);
        transaction.Commit();
        Editor().EnsureSynced();
        std::string indent;
        std::string unit;
        // Starts as true so that the final check fails if the dialog never opens and nothing sets
        // it.
        bool anyChecked = true;
        Answer<CFormatScoreDlg>([&](CFormatScoreDlg& dialog) {
            indent = dialog.GetDlgItemText(CFormatScoreDlg::kIdcIndent);
            unit = dialog.GetDlgItemText(CFormatScoreDlg::kIdcFirstUnit);
            // The indent is shown even though its box is off and its field is disabled, so the
            // user sees the present value before choosing to change it.
            anyChecked = dialog.IsDlgButtonChecked(CFormatScoreDlg::kIdcSetupIndents) ||
                         dialog.IsDlgItemEnabled(CFormatScoreDlg::kIdcIndent);
            return IDCANCEL;
        });
        EXPECT_FALSE(Editor().FormatScore());
        EXPECT_EQ(indent, c.shown);
        EXPECT_EQ(unit, c.unit);
        EXPECT_FALSE(anyChecked);
    }
}

// Default Voices: the selected notes lose the voice given to them by hand, as one step whose undo
// gives back the bytes; with nothing selected nothing is recorded.
TEST_F(ScoreViewDialogCommands, DefaultVoicesClearsTheHandGivenVoicesOfTheSelection) {
    ASSERT_TRUE(Open());
    CDurationChunk* stem = nullptr;
    CSystemManager& manager = *Score().GetPart(0)->GetSystemManager();
    for (CMeasure* measure : manager.GetStaff(0)->GetMeasures()) {
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            // Takes the first filled voice slot of the four. The null checks in the condition skip
            // chunks that are not vertical events and end the search once a note is found.
            for (int slot = 0; stem == nullptr && event != nullptr && slot < 4; ++slot) stem = event->GetVoiceSlot(slot);
        }
        if (stem != nullptr) break;
    }
    ASSERT_NE(stem, nullptr);
    // Given directly, without a transaction, so that the hand-given voice is already in the bytes
    // that undo has to restore.
    stem->SetPermanentVoice(2);
    const std::vector<uint8_t> before = SavedBytes();
    const int32_t steps = Document().GetHistory().CountUndoable();
    // The first run has an empty selection and must leave voice 2 alone, which shows that the
    // command does not fall back to the whole score.
    Editor().ClearSelection(true);
    Editor().DefaultVoices();
    EXPECT_EQ(Document().GetHistory().CountUndoable(), steps);
    EXPECT_EQ(stem->GetPermanentVoice(), 2);
    // The note as the selection marks it.
    stem->SetPreselected();
    Editor().DefaultVoices();
    EXPECT_EQ(Document().GetHistory().CountUndoable(), steps + 1);
    EXPECT_NE(stem->GetPermanentVoice(), 2);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(qvtest::SameRecords(SavedBytes(), before));
}

// Select All selects whole measures: Default Voices takes their notes as selected.
TEST_F(ScoreViewDialogCommands, DefaultVoicesTakesTheNotesOfSelectedMeasures) {
    ASSERT_TRUE(Open());
    std::vector<CDurationChunk*> voiced;
    CSystemManager& manager = *Score().GetPart(0)->GetSystemManager();
    for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
        for (CMeasure* measure : manager.GetStaff(s)->GetMeasures()) {
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
                for (int slot = 0; event != nullptr && slot < 4; ++slot) {
                    // Three notes are enough; they are the first ones found and may all lie in one
                    // measure.
                    if (CDurationChunk* voice = event->GetVoiceSlot(slot); voice != nullptr && voiced.size() < 3)
                        voiced.push_back(voice);
                }
            }
        }
    }
    ASSERT_FALSE(voiced.empty());
    for (CDurationChunk* chunk : voiced) chunk->SetPermanentVoice(2);
    const std::vector<uint8_t> before = SavedBytes();
    const int32_t steps = Document().GetHistory().CountUndoable();
    // Sent through the view's command handling, as the menu would do it. The notes are not marked
    // one by one here, so the command has to reach them through their selected measures.
    ASSERT_TRUE(m_view->OnCmdMsg(CQuavertine4View::kCmdSelectAll, nullptr));
    ASSERT_TRUE(Editor().DefaultVoices());
    EXPECT_EQ(Document().GetHistory().CountUndoable(), steps + 1);
    // All the notes change within the single step counted above, however many measures were
    // selected.
    for (CDurationChunk* chunk : voiced) EXPECT_NE(chunk->GetPermanentVoice(), 2);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(qvtest::SameRecords(SavedBytes(), before));
}

}  // namespace
