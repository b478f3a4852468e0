// VST Playback TSetupDialog: which list edits each selection allows, the edits themselves, the plug-in
// list written only by Apply or OK, Cancel keeping it, Apply reloading an open synthesizer and the
// mod-wheel box read back.
#include "dialogs/NativePlaybackSetupDlg.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QListWidget>
#include <QModelIndex>

#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "midi/synth/NativeSoundsPlayer.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/WinApp.h"

namespace {

using TSetupDialog = CNativePlaybackSetupDialog;
using TEntries = std::vector<std::string>;
// The tests read the list back under this number, so it has to be the one that the dialog writes
// to.
constexpr int kPluginList = 1824;

class TSettings : public IPropertiesOwner {
public:
    // The settings have to be created before a string can be added to them. The list is the only
    // one that these tests supply.
    explicit TSettings(const std::string& list) {
        CreateInternalSettings(false);
        AddString(kPluginList, false, list);
    }
    std::string List() const { return GetInternalString(kPluginList); }
};

// Answers the file dialog with one path (empty: the user cancels) and keeps the request.
class TFileAnswer {
public:
    // The hook holds a pointer to this object, so the object must stay where it is until the
    // destructor puts the previous hook back. The tests use inner blocks to give each answer its
    // own span.
    explicit TFileAnswer(std::string path) : m_path(std::move(path)) {
        m_previous = SetFileDialogHook([this](TFileDialogRequest& request) {
            // The request is copied before a path is chosen, so Request() shows what the dialog
            // asked for and not the answer.
            m_request = request;
            if (m_path.empty()) return false;
            request.chosen = {m_path};
            return true;
        });
    }
    ~TFileAnswer() { SetFileDialogHook(m_previous); }
    const TFileDialogRequest& Request() const { return m_request; }

private:
    std::string m_path;
    TFileDialogHook m_previous;
    TFileDialogRequest m_request;
};

// Three entries, each ended by a newline, at indexes 0 to 2.
constexpr const char* kThree = "/vst/Strings.so\n/vst/Brass.so\n/vst/Reverb.so\n";

TEST(NativePlaybackSetupDlg, TheFirstEntryKeepsItsPlaceAndTheButtonsFollowTheSelection) {
    EnsureQtApplication();
    // Entry 0 can be changed but neither removed nor moved. Entry 1 cannot move up either, as that
    // would push the first entry from its place, and the last entry cannot move down. With no
    // selection (-1) all four buttons are off.
    const struct {
        const char* list;
        int selection;
        bool change, remove, up, down;
    } cases[] = {
        {"/vst/Strings.so\n", 0, true, false, false, false},
        {kThree, -1, false, false, false, false},
        {kThree, 0, true, false, false, false},
        {kThree, 1, true, true, false, true},
        {kThree, 2, true, true, true, false},
    };
    for (const auto& c : cases) {
        TSettings settings(c.list);
        TSetupDialog dialog(&settings, "");
        ASSERT_TRUE(dialog.Create(false));
        // As a click in the list: the row becomes the current one, then the selection follows.
        auto* list = dynamic_cast<QListWidget*>(dialog.GetDlgItem(TSetupDialog::kList));
        ASSERT_NE(list, nullptr);
        // For a selection of -1 the model gives an invalid index, and selecting that with
        // ClearAndSelect leaves nothing selected.
        const QModelIndex row = list->model()->index(c.selection, 0);
        // NoUpdate moves only the current row, so for a moment it differs from the selection. The
        // buttons must end up following the selection that comes next.
        list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
        list->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
        ASSERT_EQ(dialog.GetSelection(), c.selection);
        EXPECT_EQ(dialog.IsDlgItemEnabled(TSetupDialog::kChange), c.change) << c.selection;
        EXPECT_EQ(dialog.IsDlgItemEnabled(TSetupDialog::kRemove), c.remove) << c.selection;
        EXPECT_EQ(dialog.IsDlgItemEnabled(TSetupDialog::kMoveUp), c.up) << c.selection;
        EXPECT_EQ(dialog.IsDlgItemEnabled(TSetupDialog::kMoveDown), c.down) << c.selection;
        // No plug-in is loaded: its editor and parameters are never offered.
        EXPECT_FALSE(dialog.IsDlgItemEnabled(TSetupDialog::kShowEditor));
        EXPECT_FALSE(dialog.IsDlgItemEnabled(TSetupDialog::kShowParameters));
    }
}

TEST(NativePlaybackSetupDlg, EditsAreWrittenByOkInTheirOrderAndCancelKeepsTheSetting) {
    EnsureQtApplication();
    // By first letters the list goes from S B R to S B R C by adding Choir, S H R C by changing
    // entry 1 to Horns, S R H C by moving Horns down, S R C H by moving Choir up and S R H by
    // removing Choir. The selection travels with a moved entry, which is why Remove takes Choir
    // without selecting it again.
    for (const bool ok : {true, false}) {
        TSettings settings(kThree);
        TSetupDialog dialog(&settings, "");
        ASSERT_TRUE(dialog.Create(false));
        // Text after the last newline is no entry.
        EXPECT_EQ(dialog.GetEntries(), (TEntries{"/vst/Strings.so", "/vst/Brass.so", "/vst/Reverb.so"}));
        {
            TFileAnswer answer("/vst/Choir.so");
            dialog.ClickDlgButton(TSetupDialog::kAdd);
            EXPECT_EQ(answer.Request().defaultExtension, "so");
        }
        dialog.SetSelection(1);
        {
            TFileAnswer answer("/vst/Horns.so");
            dialog.ClickDlgButton(TSetupDialog::kChange);
        }
        EXPECT_EQ(dialog.GetSelection(), 1);
        dialog.ClickDlgButton(TSetupDialog::kMoveDown);
        EXPECT_EQ(dialog.GetSelection(), 2);
        dialog.SetSelection(3);
        dialog.ClickDlgButton(TSetupDialog::kMoveUp);
        EXPECT_EQ(dialog.GetSelection(), 2);
        dialog.ClickDlgButton(TSetupDialog::kRemove);
        EXPECT_EQ(dialog.GetEntries(), (TEntries{"/vst/Strings.so", "/vst/Reverb.so", "/vst/Horns.so"}));
        EXPECT_TRUE(dialog.IsChanged());
        EXPECT_EQ(settings.List(), kThree) << "nothing is written before Apply or OK";
        dialog.ClickDlgButton(ok ? IDOK : IDCANCEL);
        EXPECT_EQ(settings.List(), ok ? "/vst/Strings.so\n/vst/Reverb.so\n/vst/Horns.so\n" : kThree);
    }
}

// Here the same three entries remain and only their order differs, so a comparison of the contents
// without the order would miss this change.
TEST(NativePlaybackSetupDlg, AReorderingAloneIsWrittenByOk) {
    EnsureQtApplication();
    TSettings settings(kThree);
    TSetupDialog dialog(&settings, "");
    ASSERT_TRUE(dialog.Create(false));
    dialog.SetSelection(1);
    dialog.ClickDlgButton(TSetupDialog::kMoveDown);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(settings.List(), "/vst/Strings.so\n/vst/Reverb.so\n/vst/Brass.so\n");
}

TEST(NativePlaybackSetupDlg, ACancelledFileDialogChangesNothing) {
    EnsureQtApplication();
    TSettings settings(kThree);
    TSetupDialog dialog(&settings, "");
    ASSERT_TRUE(dialog.Create(false));
    // An empty path makes the hook return false. The one object serves both Add and Change, as it
    // lives to the end of the test.
    TFileAnswer cancel("");
    dialog.ClickDlgButton(TSetupDialog::kAdd);
    dialog.SetSelection(2);
    dialog.ClickDlgButton(TSetupDialog::kChange);
    EXPECT_FALSE(dialog.IsChanged());
    EXPECT_EQ(dialog.GetEntries().size(), 3u);
    EXPECT_EQ(dialog.GetEntries()[2], "/vst/Reverb.so");
}

TEST(NativePlaybackSetupDlg, DefaultPluginsGivesTheDefaultPathOrAnEmptyList) {
    EnsureQtApplication();
    // A default path with or without a closing newline gives one entry and is written with exactly
    // one newline. An empty path clears the list, and the setting becomes an empty string.
    const struct {
        const char* path;
        TEntries entries;
        const char* written;
    } cases[] = {{"/opt/vst/Orchestra.so", {"/opt/vst/Orchestra.so"}, "/opt/vst/Orchestra.so\n"},
                 {"/opt/vst/Orchestra.so\n", {"/opt/vst/Orchestra.so"}, "/opt/vst/Orchestra.so\n"},
                 {"", {}, ""}};
    for (const auto& c : cases) {
        TSettings settings(kThree);
        TSetupDialog dialog(&settings, c.path);
        ASSERT_TRUE(dialog.Create(false));
        dialog.ClickDlgButton(TSetupDialog::kDefaultPlugins);
        EXPECT_EQ(dialog.GetEntries(), c.entries) << c.path;
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(settings.List(), c.written) << c.path;
    }
}

// Each entry is followed by its newline, so an empty one would leave a blank line; it is skipped
// instead. JoinEntries is static and needs neither a dialog nor the Qt application.
TEST(NativePlaybackSetupDlg, EmptyEntriesAreLeftOutOfTheSetting) {
    EXPECT_EQ(TSetupDialog::JoinEntries({"/a.so", "", "/b.so"}), "/a.so\n/b.so\n");
    EXPECT_EQ(TSetupDialog::JoinEntries({}), "");
}

// Apply needs an open synthesizer; it then writes the list and reloads the synthesizer in place.
TEST(NativePlaybackSetupDlg, ApplyWritesTheListAndReloadsAnOpenSynthesizer) {
    EnsureQtApplication();
    TSettings settings("/vst/Strings.so\n");
    TSetupDialog dialog(&settings, "");
    ASSERT_TRUE(dialog.Create(false));
    {
        TFileAnswer answer("/vst/Brass.so");
        dialog.ClickDlgButton(TSetupDialog::kAdd);
    }
    EXPECT_FALSE(dialog.IsDlgItemEnabled(TSetupDialog::kApply)) << "no synthesizer is open";
    CNativeSoundsPlayer* player = nullptr;
    ASSERT_EQ(NativeMidiOutOpen(&player, 0), kMmNoError);
    // Selecting a row after the synthesizer is open has the buttons worked out again, now with
    // both conditions for Apply met: a changed list and an open synthesizer.
    dialog.SetSelection(1);
    ASSERT_TRUE(dialog.IsDlgItemEnabled(TSetupDialog::kApply));
    dialog.ClickDlgButton(TSetupDialog::kApply);
    EXPECT_EQ(settings.List(), "/vst/Strings.so\n/vst/Brass.so\n");
    EXPECT_FALSE(dialog.IsChanged());
    EXPECT_FALSE(dialog.IsDlgItemEnabled(TSetupDialog::kApply));
    // The reload keeps the same player object, so the pointer held by whoever opened it stays
    // good. Engine and timer must be running again as well.
    EXPECT_EQ(CNativeSoundsPlayer::GetActive(), player);
    EXPECT_TRUE(player->GetEngine().IsOpen());
    EXPECT_TRUE(player->IsTimerRunning());
    // A short message is packed from its lowest byte: 0x90 is note-on on the first channel, 0x3C
    // is key 60 and 0x40 is velocity 64.
    EXPECT_EQ(NativeMidiOutShortMsg(player, 0x403C90), kMmNoError);
    // Closed here so that no synthesizer stays open for other tests, which would alter when Apply
    // is enabled.
    EXPECT_EQ(NativeMidiOutClose(player), kMmNoError);
}

TEST(NativePlaybackSetupDlg, TheModWheelBoxStartsFromTheCallerAndIsReadBack) {
    EnsureQtApplication();
    for (const bool start : {false, true}) {
        TSettings settings(kThree);
        TSetupDialog dialog(&settings, "");
        dialog.SetModWheel(start);
        ASSERT_TRUE(dialog.Create(false));
        EXPECT_EQ(dialog.IsDlgButtonChecked(TSetupDialog::kModWheel), start);
        // The click flips the box, and the new state is read back although the dialog ends with
        // Cancel: unlike the plug-in list, this value is left for the caller to take or drop.
        dialog.ClickDlgButton(TSetupDialog::kModWheel);
        dialog.ClickDlgButton(IDCANCEL);
        EXPECT_EQ(dialog.GetModWheel(), !start);
    }
}

TEST(NativePlaybackSetupDlg, TheDialogIsRegisteredWhileItExists) {
    TSettings settings(kThree);
    {
        // Neither Create nor the Qt application is needed: the constructor registers the dialog
        // and the destructor takes it off again.
        TSetupDialog dialog(&settings, "");
        EXPECT_EQ(TSetupDialog::GetRegistered(), &dialog);
    }
    EXPECT_EQ(TSetupDialog::GetRegistered(), nullptr);
}

}  // namespace
