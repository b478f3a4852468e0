// The symbol palettes: their buttons and pop-up bars, owner buttons that take the chosen tool, the
// blank of the key pop-up, the palette menu, the custom value dialogs, packed places, cascading
// and the palette state record of a score file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QContextMenuEvent>
#include <QMenu>

#include <filesystem>
#include <string>
#include <vector>

#include "app/palettes/PaletteBar.h"
#include "app/palettes/PaletteDialogs.h"
#include "app/palettes/PaletteManager.h"
#include "app/palettes/PaletteState.h"
#include "platform/core/EnfReader.h"
#include "app/shell/AppUtilities.h"
#include "platform/core/MessageBox.h"
#include "platform/core/SettingsStore.h"
#include "tests/app/CommandRecorder.h"

namespace {

using PM = CPaletteManager;
using qvtest::CCommandRecordingApp;

// Each test gets its own recording application and palette manager. SetUp builds the palettes on
// the main window and TearDown destroys them while that window still exists. Tests click buttons
// or call the manager, then read the posted commands from app.commands and the window state from
// the manager. The plain TEST cases further down skip this fixture and create what they need
// themselves.
class PaletteWindowsTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs against palettes
    // that were not created; TearDown still runs.
    void SetUp() override { ASSERT_TRUE(pm.CreatePalettes(*app.GetMainWnd())); }
    void TearDown() override { pm.DestroyPalettes(); }
    // A bad index throws from at(), while a control of another class gives null, which the callers
    // dereference unchecked. Pass indexes of real tool buttons.
    CQVToolBoxBtn* Button(CQVToolBox& box, size_t index) {
        return dynamic_cast<CQVToolBoxBtn*>(box.GetControls().at(index).get());
    }
    // Declared before the manager, so it is constructed first and destroyed last; the manager's
    // windows depend on it.
    CCommandRecordingApp app;
    CPaletteManager pm;
};

struct TPaletteCase {
    int id;
    const char* title;
    size_t buttons;
    int width, height;
};

TEST_F(PaletteWindowsTest, SevenPalettesWithTheirButtonsRowsAndTitles) {
    // The sizes are the button grid plus 4 pixels each way. Notes & Rests has 10 buttons of 23 ×
    // 23 in two columns: 2 × 23 + 4 = 50 wide and 5 × 23 + 4 = 119 high. Tempo has one column of
    // three 69 × 21 buttons: 69 + 4 = 73 and 3 × 21 + 4 = 67.
    const TPaletteCase cases[] = {
        {16384, "Notes & Rests", 10, 50, 119},
        {16385, "Barlines & Repeats", 10, 50, 184},
        {16386, "Clefs & Signatures", 4, 50, 63},  // a row of 23 × 36, then one of 23 × 23
        {16387, "Articulations", 16, 50, 188},
        {16388, "Dynamics", 7, 51, 151},
        {16389, "Tempo", 3, 73, 67},
        {16390, "Text and Tools", 12, 50, 142},
    };
    for (const auto& c : cases) {
        CPaletteBar* bar = pm.GetPalette(c.id);
        ASSERT_NE(bar, nullptr) << c.id;
        EXPECT_EQ(bar->GetTitle(), c.title);
        EXPECT_EQ(bar->GetControls().size(), c.buttons) << c.title;
        // The layout size must be known although the bar has never been shown, as the visibility
        // check below confirms.
        EXPECT_EQ(bar->GetLastSize(), QSize(c.width, c.height)) << c.title;
        EXPECT_FALSE(bar->isVisible()) << c.title;
        EXPECT_TRUE(pm.IsPaletteWindow(bar));
    }
    // These are the 18 pop-up bars, the same count the state record holds. Each needs an owner
    // button, and none may count as a palette window, which later keeps the palette menu away from
    // them.
    for (int id = 16366; id <= 16383; ++id) {
        CQVToolBox* popup = pm.GetPopupBar(id);
        ASSERT_NE(popup, nullptr) << id;
        EXPECT_NE(popup->GetOwnerButton(), nullptr) << id;
        EXPECT_FALSE(pm.IsPaletteWindow(popup)) << id;
    }
    // A pop-up bar takes its owner's button size.
    EXPECT_EQ(Button(*pm.GetPopupBar(16383), 0)->size(), QSize(23, 36));
    // The size of a Tempo button, so pop-ups follow their owner even where it is not the usual
    // square.
    EXPECT_EQ(Button(*pm.GetPopupBar(16369), 0)->size(), QSize(69, 21));
    // No button for the percussion clef and the noteheads.
    for (int id : {16553, 16568, 16573}) {
        for (int p = 16384; p <= 16390; ++p) EXPECT_EQ(pm.GetPalette(p)->FindControl(id), nullptr) << id;
    }
}

TEST_F(PaletteWindowsTest, TheOwnerButtonTakesTheNoteChosenInItsPopupAndPostsIt) {
    CPaletteBar* notes = pm.GetPalette(16384);
    CQVToolBoxBtn* owner = Button(*notes, 0);
    EXPECT_EQ(owner->GetID(), 16403);
    EXPECT_EQ(owner->toolTip().toStdString(), "Note 1/4 (3)");
    CQVToolBox* popup = owner->GetPopupBar();
    ASSERT_EQ(popup, pm.GetPopupBar(16378));
    ASSERT_EQ(popup->GetControls().size(), 9u);
    // The ids run on without a gap from 16400, so the button at index 4 clicked below is tool
    // 16404.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(popup->GetControls()[size_t(k)]->GetID(), 16400 + k);
    qvtest::Click(Button(*popup, 4));
    // The click posts its command, so the recorder is read after delivery.
    qvtest::Deliver();
    EXPECT_EQ(app.commands, std::vector<int>{16404});
    EXPECT_EQ(owner->GetID(), 16404);
    EXPECT_EQ(owner->toolTip().toStdString(), "Note 1/8 (4)");
    // The owner takes over all four bitmaps of the chosen tool along with its id and tooltip;
    // their order is not ascending, so compare them one by one.
    EXPECT_EQ(owner->GetBitmapIds(), (std::array<int, 4>{41016, 41019, 41018, 41017}));
    // The owner now posts the eighth note itself.
    app.commands.clear();
    // This clicks the owner, not the pop-up: the remembered tool must be posted exactly once,
    // hence the cleared list before it.
    qvtest::Click(owner);
    qvtest::Deliver();
    EXPECT_EQ(app.commands, std::vector<int>{16404});
}

TEST_F(PaletteWindowsTest, TheKeyPopupHasTwoRowsWithAnInertBlankUnderCMajor) {
    CQVToolBox* keys = pm.GetPopupBar(16380);
    ASSERT_EQ(keys->GetControls().size(), 16u);
    // The bar has not been shown, so the layout is forced before any geometry is read.
    keys->Relayout(true);
    EXPECT_EQ(keys->GetLastSize(), QSize(8 * 23 + 4, 2 * 23 + 4));  // the owner is 23 × 23
    CQVToolBoxBtn* blank = Button(*keys, 8);
    EXPECT_EQ(blank->GetID(), -1);
    // Index 8 starts the second row of eight: x is the 2 pixel border, y is 2 + 23 = 25.
    EXPECT_EQ(blank->geometry(), QRect(2, 25, 23, 23));
    // The same bitmap for all four looks means the blank cannot appear to react.
    EXPECT_EQ(blank->GetBitmapIds(), (std::array<int, 4>{41096, 41096, 41096, 41096}));
    EXPECT_EQ(keys->GetControls()[7]->GetID(), 16489);
    // The blank takes a place but no tool id, so from here on the index is one ahead: index 7
    // holds 16489 and index 9 holds 16490.
    EXPECT_EQ(keys->GetControls()[9]->GetID(), 16490);
    EXPECT_EQ(keys->GetControls()[9]->geometry().topLeft(), QPoint(25, 25));
    CQVToolBoxBtn* owner = keys->GetOwnerButton();
    qvtest::Click(blank);
    qvtest::Deliver();
    EXPECT_TRUE(app.commands.empty());
    // A click on the blank must not hand its id of -1 to the owner, which would leave the owner
    // without a tool.
    EXPECT_EQ(owner->GetID(), 16490);
    EXPECT_EQ(blank->GetHoverState(), 0);
}

TEST_F(PaletteWindowsTest, ChoosingAToolElsewhereShowsItsPaletteAndItsOwnerButton) {
    pm.SelectTool(16426);  // "Rest 1/8"
    EXPECT_TRUE(pm.IsPaletteVisible(16384));
    // The rests' owner stands third in the palette. Selecting a rest elsewhere must put that rest
    // on the owner and check it, as if it had been picked in the pop-up.
    CQVToolBoxBtn* restOwner = Button(*pm.GetPalette(16384), 2);
    EXPECT_EQ(restOwner->GetID(), 16426);
    EXPECT_TRUE(restOwner->GetCheck());
    // A dot never opens a palette.
    pm.GetPalette(16384)->hide();
    pm.SelectTool(16432);
    EXPECT_FALSE(pm.IsPaletteVisible(16384));
}

TEST_F(PaletteWindowsTest, ARightClickOpensThePaletteMenuOnceAndTheMenuListsThePalettes) {
    int opened = 0;
    std::vector<int> ids;
    CPaletteBar* bar = pm.GetPalette(16387);
    // The hook sees the menu while it counts as open, so the nested request inside it tests the
    // guard: were it let through, opened would reach 2 and the ids would be listed twice.
    PM::SetMenuHook([&](QMenu& menu) {
        ++opened;
        for (QAction* action : menu.actions()) {
            // Entries without data carry no command id and are left out of the comparison.
            if (action->data().isValid()) ids.push_back(action->data().toInt());
        }
        // A second request while the menu is open is ignored.
        pm.OnPaletteContextMenu(bar, QPoint(10, 10));
    });
    // The request comes from a button, not from the bar itself, so the manager has to find the
    // palette the button belongs to.
    pm.OnPaletteContextMenu(Button(*bar, 3), QPoint(10, 10));
    PM::SetMenuHook(nullptr);
    EXPECT_EQ(opened, 1);
    // The seven palettes come first in id order, then the other commands in menu order.
    const std::vector<int> expected = {16384, 16385, 16386, 16387, 16388, 16389, 16390, 32897, 32898, 99, 32877};
    EXPECT_EQ(ids, expected);
    // A window that is no palette gets no menu.
    PM::SetMenuHook([&](QMenu&) { ++opened; });
    pm.OnPaletteContextMenu(pm.GetPopupBar(16378), QPoint(10, 10));
    PM::SetMenuHook(nullptr);
    EXPECT_EQ(opened, 1);
}

// Both inputs are text because they are typed into the edits, which allows a case such as "x" that
// is no number.
struct TGroupCase {
    const char* divisions;
    const char* value;
    bool accepted;
};

TEST(PaletteDialogs, TheRhythmicGroupDialogRefusesValuesOutsideOneTo64) {
    EnsureQtApplication();
    // Each refused case has one bad field beside a good one, at the nearest values outside the
    // range, 0 and 65. The accepted ones include both ends, 1 and 64.
    const TGroupCase cases[] = {
        {"0", "1", false}, {"65", "1", false}, {"3", "0", false}, {"3", "65", false},
        {"x", "2", false}, {"1", "64", true},  {"5", "4", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> messages;
        // The sink replaces the message box, which would otherwise wait for a user. It refers to
        // this round's messages, so the previous sink goes back before the vector ends.
        QvMessageBoxSink previous = QvSetMessageBoxSink([&](unsigned, const std::string& text, unsigned) {
            messages.push_back(text);
            return IDOK;
        });
        CPalCustomRhytmicGroupDlg dialog;
        dialog.SetValue(0, 3);
        dialog.SetValue(1, 1);
        ASSERT_TRUE(dialog.Create(false));
        EXPECT_EQ(dialog.GetDlgItemText(CPalCustomValueDlg::kFirstEdit), "3");
        dialog.SetDlgItemText(CPalCustomValueDlg::kFirstEdit, c.divisions);
        dialog.SetDlgItemText(CPalCustomValueDlg::kSecondEdit, c.value);
        dialog.ClickDlgButton(IDOK);
        QvSetMessageBoxSink(previous);
        if (c.accepted) {
            EXPECT_TRUE(messages.empty()) << c.divisions << ":" << c.value;
            EXPECT_EQ(std::to_string(dialog.GetValue(0)), c.divisions);
            EXPECT_EQ(std::to_string(dialog.GetValue(1)), c.value);
        } else {
            ASSERT_EQ(messages.size(), 1u) << c.divisions << ":" << c.value;
            EXPECT_EQ(messages[0], "Please enter an integer between 1 and 64.");
            EXPECT_TRUE(dialog.IsWindow()) << "the dialog stays open";
            // A refusal stores neither field. With "x" and "2" the second value is fine by itself,
            // yet it stays 1.
            EXPECT_EQ(dialog.GetValue(0), 3);
            EXPECT_EQ(dialog.GetValue(1), 1);
        }
        dialog.DestroyWindow();
    }
}

TEST(PaletteDialogs, TheCustomToolsAskForTheirValuesAndCancelKeepsThem) {
    CCommandRecordingApp app;
    CPaletteManager pm;
    std::vector<std::string> captions;
    // The hook reads this by reference, so changing it later changes how the next dialog is
    // answered.
    int answer = IDCANCEL;
    // Returning true tells the dialog code that the hook has answered, so no modal loop runs.
    CDialog::TModalHook previous = CDialog::SetModalHook([&](CDialog& dialog, int& result) {
        captions.push_back(dynamic_cast<CPalCustomTimeSignatureDlg*>(&dialog) != nullptr   ? "time"
                           : dynamic_cast<CPalCustomRhytmicGroupDlg*>(&dialog) != nullptr ? "group"
                                                                                          : "other");
        if (auto* values = dynamic_cast<CPalCustomValueDlg*>(&dialog); values != nullptr && answer == IDOK) {
            values->SetValue(0, 7);
            values->SetValue(1, 8);
        }
        result = answer;
        return true;
    });
    // Cancel keeps the old value but the tool still becomes selected, which is why the same call
    // below deselects it.
    pm.SelectTool(16497);
    EXPECT_EQ(pm.GetCustomToolValues()[1], 4);
    pm.SelectTool(16497);  // deselected: no dialog
    answer = IDOK;
    pm.SelectTool(16503);
    CDialog::SetModalHook(previous);
    EXPECT_EQ(captions, (std::vector<std::string>{"time", "group"}));
    // The rhythmic group's two values sit at indexes 3 and 4, apart from the time signature's
    // value checked above at index 1.
    EXPECT_EQ(pm.GetCustomToolValues()[3], 7);
    EXPECT_EQ(pm.GetCustomToolValues()[4], 8);
}

// In the packed word, bits 0 to 11 hold the left, bits 12 to 23 the top and bit 31 the visible
// flag.
struct TPackCase {
    int left, top;
    bool visible;
    uint32_t word;
};

TEST(PalettePlaces, PackedWordsKeepTwelveBitsAndTheVisibleFlag) {
    const TPackCase cases[] = {
        {0, 0, true, 0x80000000u},
        {101, 136, false, 101u | (136u << 12)},
        {5000, 20, false, 904u | (20u << 12)},  // 5000 modulo 4096
        {-30, -1, true, 0x80000000u},            // negative as 0
        {4095, 4095, false, 0xFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PM::PackPosition(c.left, c.top, c.visible), c.word) << c.left << "," << c.top;
    }
    // The built-in places: the first four palettes at the left, the other three hidden.
    const auto& d = PM::DefaultPositions();
    const int tops[] = {0, 224, 140, 430, 136, 136, 136};
    const int lefts[] = {0, 0, 0, 0, 101, 156, 233};
    for (int i = 0; i < 7; ++i) {
        // Unpacking must undo the packing: the shift and the flag may not leak into either
        // coordinate.
        EXPECT_EQ(PM::PositionLeft(d[size_t(i)]), lefts[i]);
        EXPECT_EQ(PM::PositionTop(d[size_t(i)]), tops[i]);
        EXPECT_EQ((d[size_t(i)] & PM::kVisibleBit) != 0, i < 4);
    }
}

TEST_F(PaletteWindowsTest, APaletteOpenedOnAVisibleOneCascadesAndItsMenuItemHidesIt) {
    // A fixed answer keeps the test independent of the real keyboard.
    pm.SetShiftCtrlQuery([]() { return false; });
    CPaletteBar* tempo = pm.GetPalette(16389);
    CPaletteBar* dynamics = pm.GetPalette(16388);
    CPaletteBar* text = pm.GetPalette(16390);
    // All three share one spot, so each palette opened after the first must move away.
    for (CPaletteBar* bar : {tempo, dynamics, text}) bar->move(300, 200);
    ASSERT_TRUE(pm.ShowPalette(16388, 0));
    const QPoint first = dynamics->frameGeometry().topLeft();
    ASSERT_TRUE(pm.ShowPalette(16389, 0));
    EXPECT_EQ(tempo->frameGeometry().topLeft(), first + QPoint(16, 16));
    ASSERT_TRUE(pm.ShowPalette(16390, 0));
    // One step of 16 would land on the Tempo palette, so the search goes on to the next free step,
    // 32.
    EXPECT_EQ(text->frameGeometry().topLeft(), first + QPoint(32, 32));
    EXPECT_TRUE(pm.IsPaletteVisible(16390));
    // Showing a visible palette hides it; the call is a toggle, as the menu item needs.
    pm.ShowPalette(16390, 0);
    EXPECT_FALSE(pm.IsPaletteVisible(16390));
}

TEST_F(PaletteWindowsTest, WithRecycleOnANewPaletteTakesThePlaceOfTheLastOneUnlessShiftAndCtrlAreHeld) {
    // Static, so the query below can read it without a capture. It outlives the test and is
    // therefore set back to false after use.
    static bool shiftCtrl = false;
    pm.SetPreferenceQuery([](int id) { return id == PM::kPrefRecycle; });
    pm.SetShiftCtrlQuery([]() { return shiftCtrl; });
    CPaletteBar* dynamics = pm.GetPalette(16388);
    CPaletteBar* tempo = pm.GetPalette(16389);
    dynamics->move(200, 150);
    tempo->move(600, 500);
    pm.ShowPalette(16388, 0);
    pm.ShowPalette(16389, 0);
    EXPECT_FALSE(pm.IsPaletteVisible(16388));
    EXPECT_TRUE(pm.IsPaletteVisible(16389));
    EXPECT_EQ(tempo->frameGeometry().topLeft(), QPoint(200, 150));
    // The mark is used up by the replacement, so it cannot affect a later palette.
    EXPECT_EQ(pm.m_paletteToReplace, 0);

    // Shift and Ctrl held: a beep, and the palette opens where it was, cascaded off the other.
    pm.ShowPalette(16389, 0);
    pm.ShowPalette(16388, 0);
    shiftCtrl = true;
    pm.ShowPalette(16389, 0);
    shiftCtrl = false;
    EXPECT_TRUE(pm.IsPaletteVisible(16388));
    EXPECT_TRUE(pm.IsPaletteVisible(16389));
    EXPECT_EQ(tempo->frameGeometry().topLeft(), QPoint(216, 166));

    // The palette menu of a palette makes it the one the next palette replaces.
    PM::SetMenuHook([](QMenu&) {});
    pm.OnPaletteContextMenu(dynamics, QPoint(1, 1));
    PM::SetMenuHook(nullptr);
    EXPECT_EQ(pm.m_paletteToReplace, 16388);
    // Tempo was opened last, but the palette marked by its menu goes instead: Dynamics hides and
    // gives up 200,150.
    pm.ShowPalette(16390, 0);
    EXPECT_FALSE(pm.IsPaletteVisible(16388));
    EXPECT_EQ(pm.GetPalette(16390)->frameGeometry().topLeft(), QPoint(200, 150));
}

TEST_F(PaletteWindowsTest, StoredPlacesComeBackWhenAppliedAndRecordWhereThePalettesAre) {
    std::array<uint32_t, 7> words{};
    // Every palette gets a place of its own and every second one is visible, so mixed-up indexes
    // would show.
    for (int i = 0; i < 7; ++i) words[size_t(i)] = PM::PackPosition(40 + 10 * i, 60 + 10 * i, i % 2 == 0);
    pm.SetStoredPositions(words);
    ASSERT_TRUE(pm.PlacePalettes(false));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(pm.IsPaletteVisible(16384 + i), i % 2 == 0) << i;
        // Hidden palettes are moved too, and places are applied exactly, without cascading.
        EXPECT_EQ(pm.GetPalette(16384 + i)->frameGeometry().topLeft(), QPoint(40 + 10 * i, 60 + 10 * i)) << i;
    }
    // Recording needs the palettes active.
    EXPECT_FALSE(pm.PlacePalettes(true));
    pm.ShowAllPalettes(true);
    pm.GetPalette(16386)->move(500, 90);
    ASSERT_TRUE(pm.PlacePalettes(true));
    // Index 2 belongs to 16386, since words are stored in id order from 16384.
    EXPECT_EQ(pm.GetStoredPositions()[2], PM::PackPosition(500, 90, true));
    pm.HidePalettes();
    for (int id = 16384; id <= 16390; ++id) EXPECT_FALSE(pm.IsPaletteVisible(id));
    EXPECT_FALSE(pm.ArePalettesActive());
}

TEST_F(PaletteWindowsTest, TwoDocumentsSwapTheirToolsValuesModeAndLayout) {
    TPaletteState first, second;
    pm.ShowAllPalettes(true);
    pm.SelectTool(16404);
    // The accessor gives write access to the manager's own values, so this changes them without a
    // dialog.
    pm.GetCustomToolValues()[0] = 9;
    pm.SetEditMode(0x800);
    pm.GetPalette(16388)->hide();
    pm.StorePaletteState(first);
    ASSERT_TRUE(first.valid);
    // The selection flags are indexed from tool id 16400, so 16404 is flag 4; the palettes below
    // are indexed from 16384.
    EXPECT_TRUE(first.selected[16404 - 16400]);
    EXPECT_FALSE(first.palettes[4].visible);
    EXPECT_TRUE(first.palettes[0].visible);

    // Everything stored above is changed before the second snapshot, so loading the first one has
    // real differences to restore.
    pm.SelectTool(16425);
    pm.GetCustomToolValues()[0] = 3;
    pm.SetEditMode(0x10);
    pm.GetPalette(16388)->show();
    pm.StorePaletteState(second);

    pm.LoadPaletteState(first);
    EXPECT_EQ(pm.GetSelectedTool(), 16404);
    EXPECT_EQ(pm.GetCustomToolValues()[0], 9);
    EXPECT_EQ(pm.GetEditMode(), 0x800u);
    EXPECT_FALSE(pm.IsPaletteVisible(16388));
    pm.LoadPaletteState(second);
    EXPECT_EQ(pm.GetSelectedTool(), 16425);
    EXPECT_EQ(pm.GetCustomToolValues()[0], 3);
    EXPECT_TRUE(pm.IsPaletteVisible(16388));
}

// The places in the settings: the built-in ones on a first run, the saved ones after, and a short
// value overlays only the words it holds.
TEST(PalettePlaces, PlacesAreKeptInTheSettingsAcrossRuns) {
    EnsureQtApplication();
    CSettingsStore& store = CSettingsStore::Instance();
    // The store is shared by the whole process, so its path is put back at the end for the other
    // tests.
    const std::filesystem::path previous = store.GetPath();
    // The process id keeps test programs running at the same time from using one file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("qv_palette_places_" + std::to_string(::getpid()) + ".ini");
    std::filesystem::remove(file);
    store.SetPath(file);
    const TWindowRect area = GetWorkArea();
    std::array<uint32_t, 7> defaults{};
    for (int i = 0; i < 7; ++i) {
        const uint32_t word = PM::DefaultPositions()[size_t(i)];
        // The built-in places count from the work area's corner, so the expected words are
        // unpacked, shifted by that corner and packed again.
        defaults[size_t(i)] = PM::PackPosition(PM::PositionLeft(word) + area.left, PM::PositionTop(word) + area.top,
                                               (word & PM::kVisibleBit) != 0);
    }
    {
        CPaletteManager first;
        // False reads the places from the settings and true writes them. With no file yet, reading
        // must give the built-in places.
        first.PersistPositions(false);
        EXPECT_EQ(first.GetStoredPositions(), defaults);
        std::array<uint32_t, 7> moved = defaults;
        moved[0] = PM::PackPosition(300, 400, false);
        moved[6] = PM::PackPosition(5000, 12, true);
        first.SetStoredPositions(moved);
        first.PersistPositions(true);
        // A second manager stands for the next run; it shares nothing with the first but the
        // settings store.
        CPaletteManager next;
        next.PersistPositions(false);
        EXPECT_EQ(next.GetStoredPositions(), moved);
    }
    // Eight bytes: the first two palettes' words, little-endian; the rest stay built in.
    ASSERT_TRUE(store.WriteBinary("ControlBars", "Palettes", {0x05, 0x10, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00}));
    CPaletteManager shortRead;
    shortRead.PersistPositions(false);
    std::array<uint32_t, 7> expected = defaults;
    expected[0] = 0x80001005u;  // left 5, top 1, visible
    expected[1] = 1;
    EXPECT_EQ(shortRead.GetStoredPositions(), expected);
    store.SetPath(previous);
    std::filesystem::remove(file);
}

// ---- the record in the score file

std::vector<uint8_t> Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// A record written by hand: valid, edit mode 0x10, the given counts.
std::vector<uint8_t> Record(uint32_t tools, uint32_t values, uint32_t palettes, uint32_t popups) {
    // The first byte is the valid flag. All counts and numbers after it are big-endian.
    std::vector<uint8_t> b{1};
    auto add = [&b](const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); };
    add(Be32(0x10));
    add(Be32(tools));
    for (uint32_t i = 0; i < tools; ++i) b.push_back(i == 4 ? 1 : 0);  // "Note 1/8"
    add(Be32(values));
    // Custom values take 16 bits each, high byte first, and count up from 2.
    for (uint32_t i = 0; i < values; ++i) add({0, uint8_t(i + 2)});
    add(Be32(palettes));
    for (uint32_t i = 0; i < palettes; ++i) {
        // A palette's coordinates follow its flag only when it is visible, so the record's length
        // depends on the flags.
        b.push_back(i == 0 ? 1 : 0);
        if (i == 0) {
            add(Be32(12));
            add(Be32(0xFFFFFFF0u));  // -16
        }
    }
    add(Be32(popups));
    for (uint32_t i = 0; i < popups; ++i) b.push_back(0);
    return b;
}

TEST(PaletteStateRecord, ReadsTheStreamFormAndWritesItBackByteForByte) {
    // The expected counts: 174 tools, 5 custom values, 7 palettes and 18 pop-ups. With one visible
    // palette this makes 238 bytes.
    const std::vector<uint8_t> bytes = Record(174, 5, 7, 18);
    TPaletteState state;
    state.FromBytes(bytes);
    ASSERT_TRUE(state.valid);
    EXPECT_EQ(state.editMode, 0x10);
    EXPECT_TRUE(state.selected[4]);
    EXPECT_FALSE(state.selected[3]);
    EXPECT_EQ(state.customValues, (std::array<int16_t, 5>{2, 3, 4, 5, 6}));
    EXPECT_EQ(state.palettes[0], (TPalettePlace{true, 12, -16}));
    EXPECT_FALSE(state.palettes[1].visible);
    EXPECT_EQ(state.ToBytes(), bytes);
    // Not valid: one byte.
    EXPECT_EQ(TPaletteState().ToBytes(), std::vector<uint8_t>{0});
}

TEST(PaletteStateRecord, AnUnexpectedCountIsReadPastAndLeavesTheRecordNotValid) {
    struct TCase {
        uint32_t tools, values, palettes, popups;
    };
    // Each case has one count off by one, both above and below for the palettes.
    const TCase cases[] = {{175, 5, 7, 18}, {174, 4, 7, 18}, {174, 5, 6, 18}, {174, 5, 8, 18}, {174, 5, 7, 17}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = Record(c.tools, c.values, c.palettes, c.popups);
        // The marker shows whether exactly the announced items were consumed: with 175 tools the
        // reader must step over 175 flags, not 174.
        bytes.push_back(0xAB);  // what the score record holds next
        CEnfReader reader;
        reader.InitFromBytes(bytes);
        TPaletteState state;
        state.Read(reader);
        EXPECT_FALSE(state.valid) << c.tools << " " << c.values << " " << c.palettes << " " << c.popups;
        // Nothing of what was read stays behind: the record writes back as the one byte it holds.
        EXPECT_EQ(state, TPaletteState());
        // A wrong count makes the record not valid but is no read error, so the rest of the score
        // can still be read.
        EXPECT_FALSE(reader.HasFailed());
        EXPECT_EQ(reader.ReadU8(), 0xAB) << "the reader stops right after the record";
    }
    // Short data is not valid either.
    std::vector<uint8_t> cut = Record(174, 5, 7, 18);
    // Five of the 18 closing pop-up bytes go missing, so every count is right and the data ends
    // inside the last list.
    cut.resize(cut.size() - 5);
    TPaletteState state;
    state.FromBytes(cut);
    EXPECT_FALSE(state.valid);
    EXPECT_EQ(state, TPaletteState());
}

}  // namespace
