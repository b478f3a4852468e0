// The dialogs of the editor's Edit menu commands: Add empty pages, Unify Score, Format Score and
// Header, each on its own: the values they open with, what their check boxes enable, and what they
// refuse.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>

#include <string>
#include <vector>

#include "dialogs/AddEmptyPagesDlg.h"
#include "dialogs/FormatScoreDlg.h"
#include "dialogs/ScoreHeaderDlg.h"
#include "dialogs/UnifyScoreDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"

namespace {

// Messages shown while the object lives.
class CMessageLog {
public:
    // The sink captures this, so the log must not be moved while it is installed.
    CMessageLog() {
        QvSetMessageBoxSink([this](unsigned, const std::string& text, unsigned flags) {
            texts.push_back(text);
            // Gives the default answer for the message's buttons, so the dialog goes on without
            // waiting for a user.
            return QvDefaultMessageBoxAnswer(flags);
        });
    }
    // Clears the sink instead of putting an earlier one back, so two logs must not overlap.
    ~CMessageLog() { QvSetMessageBoxSink({}); }
    std::vector<std::string> texts;
};

TEST(AddEmptyPagesDlg, ValuesAreHeldToTheSpinRanges) {
    EnsureQtApplication();
    // Each case is held to its limits twice, when proposed and when typed: 0 rises to 1, 500
    // systems fall to 100 and 11 measures to 10.
    const struct {
        int systems, measures;     // proposed
        const char* typedSystems;  // then typed
        const char* typedMeasures;
        int keptSystems, keptMeasures;
    } cases[] = {{6, 4, "6", "4", 6, 4}, {0, 0, "0", "0", 1, 1}, {500, 50, "500", "11", 100, 10}};
    for (const auto& c : cases) {
        CAddEmptyPagesDlg dialog;
        dialog.SetValues(c.systems, c.measures);
        // Checked before the dialog is created, so SetValues itself must do the limiting.
        EXPECT_GE(dialog.GetSystems(), CAddEmptyPagesDlg::kMinSystems);
        EXPECT_LE(dialog.GetMeasuresPerSystem(), CAddEmptyPagesDlg::kMaxMeasures);
        ASSERT_TRUE(dialog.Create(false));
        dialog.SetDlgItemText(CAddEmptyPagesDlg::kIdcSystems, c.typedSystems);
        dialog.SetDlgItemText(CAddEmptyPagesDlg::kIdcMeasures, c.typedMeasures);
        // Typed text bypasses the spin buttons, so the ranges have to be applied again on OK.
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(dialog.GetSystems(), c.keptSystems) << c.typedSystems;
        EXPECT_EQ(dialog.GetMeasuresPerSystem(), c.keptMeasures) << c.typedMeasures;
    }
}

TEST(UnifyScoreDlg, OpensOnKeysByTheFirstMeasureAndEnablesEachGroupsChoices) {
    EnsureQtApplication();
    CUnifyScoreDlg dialog;
    ASSERT_TRUE(dialog.Create(false));
    using D = CUnifyScoreDlg;
    EXPECT_TRUE(dialog.IsDlgButtonChecked(D::kIdcKeys));
    for (const int id : {D::kIdcTimes, D::kIdcClefs, D::kIdcSpacing, D::kIdcNoAutoLaunch})
        EXPECT_FALSE(dialog.IsDlgButtonChecked(id)) << id;
    EXPECT_TRUE(dialog.IsDlgButtonChecked(D::kIdcKeysFirstMeasure));
    EXPECT_FALSE(dialog.IsDlgButtonChecked(D::kIdcKeysTopStaff));
    // The choices for keys are open from the start because their box is the one ticked by default.
    EXPECT_TRUE(dialog.IsDlgItemEnabled(D::kIdcKeysFirstMeasure));
    for (const int id : {D::kIdcParseForChanges, D::kIdcSpacingActive, D::kIdcSpacingFirst})
        EXPECT_FALSE(dialog.IsDlgItemEnabled(id)) << id;

    // Each box enables its own choices; the radios of a pair exclude each other.
    dialog.ClickDlgButton(D::kIdcClefs);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(D::kIdcParseForChanges));
    dialog.ClickDlgButton(D::kIdcSpacing);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(D::kIdcSpacingFirst));
    // The group was enabled just before; choosing the first measure must release the active one.
    dialog.ClickDlgButton(D::kIdcSpacingFirst);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(D::kIdcSpacingActive));
    // The second half of the rule: clearing a box disables its choices again.
    dialog.ClickDlgButton(D::kIdcKeys);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(D::kIdcKeysTopStaff));
    // Can be ticked because the clefs box above was switched on first.
    dialog.ClickDlgButton(D::kIdcParseForChanges);
    dialog.ClickDlgButton(IDOK);
    const D::TChoices& choices = dialog.GetChoices();
    // The result follows the boxes as they stood at OK: keys was cleared on the way, and times was
    // not touched.
    EXPECT_FALSE(choices.keys);
    EXPECT_TRUE(choices.clefs && choices.parseForChanges && choices.spacing && choices.spacingFromFirst);
    EXPECT_FALSE(choices.times);
}

TEST(FormatScoreDlg, OpensWithEveryGroupOffAndFindOptimalOnlyFillsTheField) {
    EnsureQtApplication();
    using D = CFormatScoreDlg;
    CFormatScoreDlg dialog;
    D::TValues values;
    values.measuresPerSystem = 4;
    // Shown with three decimals, so the field reads 1.000.
    values.indent = 1.0;
    dialog.SetValues(values);
    dialog.SetUnitText("cm");
    // The proposal is handed in beforehand; the button merely copies it into the percent field.
    dialog.SetOptimalScale(87);
    ASSERT_TRUE(dialog.Create(false));
    for (const int id : {D::kIdcSetMeasures, D::kIdcPunctuation, D::kIdcSetupIndents, D::kIdcSetupSpacing, D::kIdcScale})
        EXPECT_FALSE(dialog.IsDlgButtonChecked(id)) << id;
    for (const int id : {D::kIdcMeasures, D::kIdcIndent, D::kIdcOverStaff, D::kIdcBelowStaff, D::kIdcBetweenSystems,
                         D::kIdcScalePercent, D::kIdcFindOptimal})
        EXPECT_FALSE(dialog.IsDlgItemEnabled(id)) << id;
    // The four unit labels have consecutive ids starting at kIdcFirstUnit.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(dialog.GetDlgItemText(D::kIdcFirstUnit + k), "[cm]");
    EXPECT_EQ(dialog.GetDlgItemText(D::kIdcIndent), "1.000");

    // Ticking the scale group opens both its field and the button that fills it.
    dialog.ClickDlgButton(D::kIdcScale);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(D::kIdcScalePercent));
    dialog.ClickDlgButton(D::kIdcFindOptimal);
    EXPECT_EQ(dialog.GetDlgItemText(D::kIdcScalePercent), "87");
    // Nothing is applied before OK; a scale below 10 is held at 10.
    EXPECT_EQ(dialog.GetValues().scale, 100);
    dialog.SetDlgItemInt(D::kIdcScalePercent, 5);
    dialog.ClickDlgButton(IDOK);
    EXPECT_TRUE(dialog.GetValues().scaleScore);
    EXPECT_EQ(dialog.GetValues().scale, 10);
}

TEST(FormatScoreDlg, LengthsThatAreNoNumbersOrOutOfRangeAreRefused) {
    EnsureQtApplication();
    using D = CFormatScoreDlg;
    // "1e9" is a number but too large, and "nan" is refused although number parsers commonly
    // accept it.
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {{"0.75", true}, {"abc", false}, {"-1", false}, {"1e9", false}, {"nan", false}};
    for (const auto& c : cases) {
        CMessageLog log;
        CFormatScoreDlg dialog;
        ASSERT_TRUE(dialog.Create(false));
        // Without this box the field would not be read and the bad texts would pass unnoticed.
        dialog.ClickDlgButton(D::kIdcSetupSpacing);
        dialog.SetDlgItemText(D::kIdcBelowStaff, c.typed);
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(log.texts.empty(), c.accepted) << c.typed;
        // A refused text leaves belowStaff at its starting 0.0.
        EXPECT_EQ(dialog.GetValues().belowStaff, c.accepted ? 0.75 : 0.0) << c.typed;
        EXPECT_EQ(dialog.GetValues().setupSpacing, true);
    }
    // A field whose group is off is not read.
    CMessageLog log;
    CFormatScoreDlg dialog;
    ASSERT_TRUE(dialog.Create(false));
    // The indent box is off, so OK must pass over this text without a message.
    dialog.SetDlgItemText(D::kIdcIndent, "abc");
    dialog.ClickDlgButton(IDOK);
    EXPECT_TRUE(log.texts.empty());
}

TEST(FirstPageDlg, TheFirstCharacterTypedShowsItsText) {
    EnsureQtApplication();
    using D = CFirstPageDlg;
    CFirstPageDlg dialog;
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_FALSE(dialog.IsDlgButtonChecked(D::kIdcShowComposer));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(D::kIdcShowPartName));
    auto* composer = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(D::kIdcComposer));
    ASSERT_NE(composer, nullptr);
    composer->setText("C");
    // setText does not emit textEdited in Qt, so the test sends the signal that typing would.
    Q_EMIT composer->textEdited(QStringLiteral("C"));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(D::kIdcShowComposer));
    // Typing ticks the box of its own field; the title's stays as it was.
    EXPECT_FALSE(dialog.IsDlgButtonChecked(D::kIdcShowTitle));
}

TEST(FirstPageDlg, TextsBeyondTheRoomOfTheFileAreRefused) {
    EnsureQtApplication();
    using D = CFirstPageDlg;
    // Title and composer share one room: 60 + 40 bytes fill 100 exactly, 61 + 40 do not fit. A
    // sign of three bytes fits 33 times (99) but not 34 (102).
    const struct {
        const char* name;
        std::string title, composer, partName;
        bool accepted;
    } cases[] = {
        {"fits", "Title", "Composer", "Piano", true},
        {"exactly the room", std::string(60, 'x'), std::string(40, 'y'), "P", true},
        {"one byte more", std::string(61, 'x'), std::string(40, 'y'), "P", false},
        {"a sign of three bytes", std::string(33, '\x80'), "", "P", true},
        {"two of them too many", std::string(34, '\x80'), "", "P", false},
        {"part name too long", "T", "C", std::string(7, '\x80'), false},
    };
    for (const auto& c : cases) {
        CMessageLog log;
        CFirstPageDlg dialog;
        // 100 bytes for title and composer together, 20 for the part name; seven signs of three
        // bytes make 21 and are refused.
        dialog.SetRoom(100, 20);
        ASSERT_TRUE(dialog.Create(false));
        dialog.SetDlgItemText(D::kIdcTitle, c.title);
        dialog.SetDlgItemText(D::kIdcComposer, c.composer);
        dialog.SetDlgItemText(D::kIdcPartName, c.partName);
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(log.texts.size(), c.accepted ? 0u : 1u) << c.name;
        // A refusal stores nothing: in the last case the title fits, yet it is not taken because
        // the part name is too long.
        EXPECT_EQ(dialog.GetValues().title == c.title, c.accepted) << c.name;
    }
    // One byte for A, two for the second character and three for the third: the count is of bytes
    // as written to the file, not of characters.
    EXPECT_EQ(CFirstPageDlg::FileBytes("A\xE9\x80"), 6u);
}

}  // namespace
