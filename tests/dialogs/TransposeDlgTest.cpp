// The Transpose sheet: settings kept in the internal settings, the key chooser's ends, mode
// switches that give back what was chosen before, the enabling of the Limits page, clamping and
// refusal of the typed numbers.
#include "dialogs/TransposeDlg.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QComboBox>

#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"

namespace {

using TS = TTransposeSettings;
using TP = CTransposeTypePage;
using RP = CTransposeRangePage;

// Keeps the transpose settings in memory, with one entry for each key that Load and Save use. The
// stored flags 6 are the bits 2 and 4, which load as adjusting stems and transposing symbols.
class TSettingsOwner : public IPropertiesOwner {
public:
    TSettingsOwner() {
        CreateInternalSettings(false);
        AddInt(TS::kSettingFlags, false, 6);
        AddInt(TS::kSettingMode, false, 1);
        AddInt(TS::kSettingDirection, false, 2);
        AddInt(TS::kSettingHalfSteps, false, 0);
        AddInt(TS::kSettingOctaves, false, 0);
        AddInt(TS::kSettingStrategy, false, 1);
    }
};

// A sheet on a score of three staves, measures 1 to 24, opened as a hidden window.
struct TQtFirst {
    // A base class is constructed before the members of the derived one, so the Qt application
    // exists before the sheet member is built.
    TQtFirst() { EnsureQtApplication(); }
};

// Staff names and measure limits are given to the range page before Create. The numbers 5 and 8
// are the selected measures, and 1 and 24 are the ends of the score.
struct TOpenSheet : TQtFirst {
    explicit TOpenSheet(const TS& settings = {}, bool selection = false, int currentStaff = 1)
        : sheet(settings, 0, 1, currentStaff) {
        RP& range = sheet.GetRangePage();
        range.staffNames = {"Violin", "Viola", "Cello"};
        range.Start(selection, 5, 8, 1, 24);
        // The result is kept for the test to check, because gtest's ASSERT macros cannot be used
        // in a constructor.
        created = sheet.Create(false);
    }
    // Entry 0 stands for all parts, so staff index n is entry n + 1.
    int PartShown() const { return dynamic_cast<QComboBox*>(sheet.GetDlgItem(RP::kIdcPart))->currentIndex(); }
    // Changing the index alone does not emit activated, so the signal is called by hand to let the
    // page see the choice as a user's.
    void ChoosePart(int index) {
        dynamic_cast<QComboBox*>(sheet.GetDlgItem(RP::kIdcPart))->setCurrentIndex(index);
        dynamic_cast<QComboBox*>(sheet.GetDlgItem(RP::kIdcPart))->activated(index);
    }
    CTransposeSheet sheet;
    bool created = false;
};

// Load, then Save, then Load into a fresh object. The chosen values all differ from the ones
// stored at first, so a setting that Save or Load missed would show.
TEST(TransposeSettings, FlagsAndNumbersGoToTheirSettingsAndComeBack) {
    TSettingsOwner owner;
    TS loaded;
    loaded.Load(&owner);
    // The stored 6: stems and symbols, nothing else.
    EXPECT_FALSE(loaded.enharmonically);
    EXPECT_TRUE(loaded.adjustStems);
    EXPECT_TRUE(loaded.transposeSymbols);
    EXPECT_FALSE(loaded.ask);
    EXPECT_FALSE(loaded.moveRests);

    TS chosen;
    chosen.mode = 2;
    chosen.direction = -1;
    chosen.halfSteps = -5;
    chosen.octaves = 1;
    chosen.enharmonically = true;
    chosen.adjustStems = false;
    chosen.transposeSymbols = false;
    chosen.ask = true;
    chosen.moveRests = true;
    chosen.strategy = 0;
    chosen.Save(&owner);
    // Enharmonic spelling, asking and moving rests give 1 + 8 + 16 = 25. The bits 2 and 4 stored
    // at first must be cleared, not left over.
    EXPECT_EQ(owner.GetInternalInt(TS::kSettingFlags), 1 | 8 | 16);
    EXPECT_EQ(owner.GetInternalInt(TS::kSettingHalfSteps), -5);
    TS back;
    back.Load(&owner);
    EXPECT_EQ(back.mode, 2);
    EXPECT_EQ(back.direction, -1);
    EXPECT_EQ(back.halfSteps, -5);
    EXPECT_EQ(back.octaves, 1);
    EXPECT_EQ(back.strategy, 0);
    EXPECT_TRUE(back.enharmonically && back.ask && back.moveRests);
    EXPECT_FALSE(back.adjustStems || back.transposeSymbols);
    // A positive stored strategy reads as 1.
    owner.SetInternalInt(TS::kSettingStrategy, 5);
    back.Load(&owner);
    EXPECT_EQ(back.strategy, 1);
}

// The rows run on one sheet, each from the key the row before left. The key counts sharps above
// zero and flats below, from 7 down to -7. Twenty steps from 1 stop at 7, a page goes from 7 to 0
// and the next to -7, where three more steps change nothing.
TEST(TransposeSheet, TheKeyChooserEndsOnCSharpAndCFlat) {
    TOpenSheet opened;
    ASSERT_TRUE(opened.created);
    CTransposeSheet& sheet = opened.sheet;
    EXPECT_EQ(sheet.GetDlgItemText(TP::kIdcMajorName), "C Major");
    EXPECT_EQ(sheet.GetDlgItemText(TP::kIdcMinorName), "A Minor");
    const struct {
        int action;
        int times;
        const char* major;
        const char* minor;
        int key;
    } cases[] = {
        {QAbstractSlider::SliderSingleStepSub, 1, "G Major", "E Minor", 1},
        {QAbstractSlider::SliderSingleStepSub, 20, "C# Major", "A# Minor", 7},
        // Page down from the top stops in the middle, then goes to the bottom.
        {QAbstractSlider::SliderPageStepAdd, 1, "C Major", "A Minor", 0},
        {QAbstractSlider::SliderPageStepAdd, 1, "Cb Major", "Ab Minor", -7},
        {QAbstractSlider::SliderSingleStepAdd, 3, "Cb Major", "Ab Minor", -7},
    };
    for (const auto& c : cases) {
        // A step back on the slider raises the key by one, and a step forward lowers it.
        for (int i = 0; i < c.times; ++i) sheet.ScrollChooser(c.action);
        EXPECT_EQ(sheet.GetDlgItemText(TP::kIdcMajorName), c.major);
        EXPECT_EQ(sheet.GetDlgItemText(TP::kIdcMinorName), c.minor);
        EXPECT_EQ(sheet.GetTypePage().key, c.key);
    }
}

// Each mode keeps its own key, clef and part while another is shown. Key mode is left with key 2
// and part 3, and both must return after pitch mode, which shows all parts, and the key again
// after clef mode, which starts from key 0.
TEST(TransposeSheet, LeavingKeyModeAndComingBackRestoresTheKeyAndItsPartChoice) {
    TOpenSheet opened;
    ASSERT_TRUE(opened.created);
    CTransposeSheet& sheet = opened.sheet;
    TP& type = sheet.GetTypePage();
    ASSERT_EQ(type.mode, 1);
    EXPECT_EQ(opened.PartShown(), 0);
    // Two steps up from C are two sharps, D major.
    sheet.ScrollChooser(QAbstractSlider::SliderSingleStepSub);
    sheet.ScrollChooser(QAbstractSlider::SliderSingleStepSub);
    opened.ChoosePart(3);
    // Pitch mode: all parts, the chooser and the key names off, the half steps on.
    sheet.ClickDlgButton(TP::kIdcPitch);
    EXPECT_EQ(opened.PartShown(), 0);
    EXPECT_FALSE(sheet.IsDlgItemEnabled(TP::kIdcChooser));
    EXPECT_FALSE(sheet.IsDlgItemEnabled(TP::kIdcMajorName));
    EXPECT_TRUE(sheet.IsDlgItemEnabled(TP::kIdcHalfSteps));
    EXPECT_FALSE(sheet.IsDlgItemEnabled(TP::kIdcMoveNotes));
    sheet.ClickDlgButton(TP::kIdcKey);
    EXPECT_EQ(type.key, 2);
    EXPECT_EQ(sheet.GetDlgItemText(TP::kIdcMajorName), "D Major");
    EXPECT_EQ(opened.PartShown(), 3);
    // Clef mode starts on the editor's staff (the second, index 1) and the starting key.
    sheet.ClickDlgButton(TP::kIdcClef);
    EXPECT_EQ(opened.PartShown(), 2);
    EXPECT_EQ(type.key, 0);
    EXPECT_TRUE(sheet.IsDlgItemEnabled(TP::kIdcOctaves));
    EXPECT_FALSE(sheet.IsDlgItemEnabled(TP::kIdcHalfSteps));
    // In clef mode the same chooser moves the clef, here from 1 to 2, and not the key.
    sheet.ScrollChooser(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(type.clef, 2);
    sheet.ClickDlgButton(TP::kIdcKey);
    EXPECT_EQ(type.clef, 1);
    EXPECT_EQ(type.key, 2);
    // The clef went back to 1 while key mode was shown, and the 2 chosen in clef mode comes back
    // here.
    sheet.ClickDlgButton(TP::kIdcClef);
    EXPECT_EQ(type.clef, 2);
}

// Entry 0 means all parts, so there is no single staff whose voice could be chosen. Leaving pitch
// mode must also reset the voice to 0, both in the list and on the page; otherwise a disabled list
// would go on limiting the range to voice 3.
TEST(TransposeSheet, TheVoiceIsChosenOnlyForOneStaffInPitchMode) {
    TOpenSheet opened;
    ASSERT_TRUE(opened.created);
    CTransposeSheet& sheet = opened.sheet;
    sheet.ClickDlgButton(TP::kIdcPitch);
    EXPECT_FALSE(sheet.IsDlgItemEnabled(RP::kIdcVoice));
    opened.ChoosePart(1);
    ASSERT_TRUE(sheet.IsDlgItemEnabled(RP::kIdcVoice));
    auto* voices = dynamic_cast<QComboBox*>(sheet.GetDlgItem(RP::kIdcVoice));
    voices->setCurrentIndex(3);
    sheet.ClickDlgButton(TP::kIdcKey);
    EXPECT_FALSE(sheet.IsDlgItemEnabled(RP::kIdcVoice));
    EXPECT_EQ(voices->currentIndex(), 0);
    EXPECT_EQ(sheet.GetRangePage().voice, 0);
}

// With a selection the range opens on its measures, 5 to 8, and without one on the whole score, 1
// to 24. Choosing measures then enables both the part and the limits in either case.
TEST(TransposeSheet, TheSelectedAreaIsOfferedOnlyWithASelection) {
    for (const bool selection : {false, true}) {
        SCOPED_TRACE(selection);
        TOpenSheet opened({}, selection);
        ASSERT_TRUE(opened.created);
        CTransposeSheet& sheet = opened.sheet;
        EXPECT_EQ(sheet.IsDlgItemEnabled(RP::kIdcSelected), selection);
        EXPECT_EQ(sheet.IsDlgButtonChecked(RP::kIdcSelected), selection);
        EXPECT_EQ(sheet.IsDlgButtonChecked(RP::kIdcEntire), !selection);
        EXPECT_EQ(sheet.GetDlgItemText(RP::kIdcFrom), selection ? "5" : "1");
        EXPECT_EQ(sheet.GetDlgItemText(RP::kIdcThrough), selection ? "8" : "24");
        // The part is not chosen for a selected area; from and through only for measures.
        EXPECT_EQ(sheet.IsDlgItemEnabled(RP::kIdcPart), !selection);
        EXPECT_FALSE(sheet.IsDlgItemEnabled(RP::kIdcFrom));
        sheet.ClickDlgButton(RP::kIdcMeasure);
        EXPECT_TRUE(sheet.IsDlgItemEnabled(RP::kIdcFrom));
        EXPECT_TRUE(sheet.IsDlgItemEnabled(RP::kIdcPart));
    }
}

// Half steps are clamped to 12 either way and octaves to 2, without a message. Text that is no
// number, and measures outside 1 to 24, are refused with one message each.
TEST(TransposeSheet, TypedNumbersAreClampedOrRefused) {
    std::vector<std::string> said;
    const QvMessageBoxSink previous = QvSetMessageBoxSink([&said](unsigned, const std::string& text, unsigned) {
        said.push_back(text);
        return qvmb::kIdOk;
    });
    const struct {
        int id;
        const char* typed;
        bool accepted;
        int halfSteps;
        int octaves;
    } cases[] = {
        {TP::kIdcHalfSteps, "15", true, 12, 0},  {TP::kIdcHalfSteps, "-40", true, -12, 0},
        {TP::kIdcOctaves, "-3", true, 0, -2},    {TP::kIdcHalfSteps, "x", false, 0, 0},
        {RP::kIdcFrom, "0", false, 0, 0},        {RP::kIdcThrough, "25", false, 0, 0},
        {RP::kIdcThrough, "12", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        said.clear();
        TS settings;
        settings.mode = 2;
        TOpenSheet opened(settings);
        ASSERT_TRUE(opened.created);
        CTransposeSheet& sheet = opened.sheet;
        // Identifiers from kIdBase up belong to the range page, and its measure fields are enabled
        // only once measures are chosen. From is set to 3 first; the row that tests From
        // overwrites it, and the row with through 12 keeps it.
        if (c.id >= RP::kIdBase) {
            sheet.ClickDlgButton(RP::kIdcMeasure);
            sheet.SetDlgItemText(RP::kIdcFrom, "3");
        }
        sheet.SetDlgItemText(c.id, c.typed);
        // A marker that has nothing to do with the tested number: it shows up in the settings only
        // if OK really read the controls back.
        sheet.CheckDlgButton(TP::kIdcMoveRests, true);
        sheet.ClickDlgButton(IDOK);
        EXPECT_EQ(said.size(), c.accepted ? 0u : 1u);
        // Only OK that ends the sheet reads the settings back; a refusal shows the number's page.
        EXPECT_EQ(sheet.GetSettings().moveRests, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(sheet.GetCurrentTab(), c.id >= RP::kIdBase ? 1 : 0);
            continue;
        }
        EXPECT_EQ(sheet.GetSettings().halfSteps, c.halfSteps);
        EXPECT_EQ(sheet.GetSettings().octaves, c.octaves);
        if (c.id >= RP::kIdBase) {
            EXPECT_EQ(sheet.GetRangePage().from, 3);
            EXPECT_EQ(sheet.GetRangePage().through, 12);
        }
    }
    // The sink writes into the local list said, so the previous one has to be back before this
    // function ends.
    QvSetMessageBoxSink(previous);
}

}  // namespace
