// On a real X server (ctest runs these under Xvfb): on the Sonatina, each of the dialogs that edit
// text styles, instrument templates, a staff's drum map and tablature tuning, and the spacing of
// the lines gets one change and is closed with a click on Cancel and then, changed again, with a
// click on OK. Cancel leaves the score's bytes and history as they were; OK is one step with the
// change in the score, and Ctrl+Z gives the bytes back. A dialog that another opens (the style's
// name, the drum map, the tuning) is answered the same way inside its opener. The dialogs that keep
// their changes outside the score (the ports' name sets, a fingering of the chord library, the
// credits behind the About box) are checked where they keep them.
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "tests/app/ScoreWindowTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/AboutDlg.h"
#include "app/frames/MainFrame.h"
#include "app/shell/MidiSingletons.h"
#include "dialogs/CustTabDlg.h"
#include "dialogs/DocumentPageSetupDlg.h"
#include "dialogs/DrumSetDlg.h"
#include "dialogs/ENFSpacingDlg.h"
#include "dialogs/GuchEditSheet.h"
#include "dialogs/GuchMainDlg.h"
#include "dialogs/GuchPictures.h"
#include "dialogs/InstrumentSettingsDlg.h"
#include "dialogs/EMFPrevNextDialog.h"
#include "dialogs/InstrumentTemplatesDlg.h"
#include "dialogs/PageTemplateSettings.h"
#include "dialogs/StaffPropDlg.h"
#include "dialogs/TextStylesDlg.h"
#include "edit/UndoHistory.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "midi/playback/MidiPortManager.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/tables/GuchLibrary.h"
#include "score/tables/GuitarChunkData.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

constexpr int kCmdInstrumentTemplatesOfFrame = 32816;
constexpr int kCmdInstrumentSettingsOfFrame = 22468;
constexpr int kCmdHelpAbout = 57664;

class RealWindowDialogChanges : public qvtest::ScoreWindowTest {
protected:
    // Makes the dialog's change and answers the button that closes it.
    using THandler = std::function<int(CDialog&)>;

    void TearDown() override {
        CTextStylesDlg::SetFontChooser({});
        ScoreWindowTest::TearDown();
    }
    // Each dialog that opens takes the next handler once it is on the screen; the button the
    // handler answers is clicked with the mouse. A dialog beyond the script is a failure.
    void Script(std::deque<THandler> handlers) {
        m_handlers = std::move(handlers);
        m_dialogs = 0;
        CDialog::SetModalHook([this](CDialog& dialog, int&) {
            ++m_dialogs;
            if (m_handlers.empty()) {
                ADD_FAILURE() << "a dialog beyond the script opened";
                QTimer::singleShot(200, [&dialog]() {
                    if (CDialog::GetRunningModal() == &dialog) dialog.EndDialog(IDCANCEL);
                });
                return false;
            }
            THandler handler = std::move(m_handlers.front());
            m_handlers.pop_front();
            QTimer::singleShot(300, [this, &dialog, handler]() {
                if (CDialog::GetRunningModal() != &dialog) return;
                const int button = handler(dialog);
                qvtest::ProcessFor(100);
                // A handler may close the dialog itself.
                if (CDialog::GetRunningModal() != &dialog || !dialog.GetWindow()->isVisible()) return;
                Press(dialog, button);
            });
            return false;
        });
    }
    // The dialog's modal loop ends once this timer's callback returns; a click that ends the dialog
    // hides its window at once.
    void Press(CDialog& dialog, int button) {
        if (ClickButton(dialog, button) &&
            qvtest::ProcessUntil([&] { return !dialog.GetWindow()->isVisible(); }, 3000))
            return;
        ADD_FAILURE() << "button " << button << " did not close the dialog";
        dialog.EndDialog(IDCANCEL);
    }
    // Runs the action from the event loop and waits until every scripted dialog has closed.
    bool Run(std::function<void()> action) {
        QTimer::singleShot(0, std::move(action));
        const bool ended = qvtest::ProcessUntil(
            [&] { return m_handlers.empty() && m_dialogs > 0 && CDialog::GetRunningModal() == nullptr; }, 30000);
        qvtest::ProcessFor(300);
        CDialog::SetModalHook({});
        return ended;
    }
    // Runs the scripted change twice: answered with Cancel (nothing changes) and with OK (one step
    // that the check sees and Ctrl+Z takes back).
    void BothWays(const std::function<std::deque<THandler>(int button)>& script, const std::function<void()>& action,
                  const std::function<void()>& check) {
        CUndoHistory& history = m_view->GetScoreDocument()->GetHistory();
        for (const int button : {IDCANCEL, IDOK}) {
            SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
            const std::vector<uint8_t> before = ScoreBytes();
            const int32_t steps = history.CountUndoable();
            Script(script(button));
            ASSERT_TRUE(Run(action));
            if (button == IDCANCEL) {
                EXPECT_EQ(history.CountUndoable(), steps);
                EXPECT_EQ(ScoreBytes(), before);
                continue;
            }
            ASSERT_EQ(history.CountUndoable(), steps + 1);
            check();
            m_view->setFocus();
            ASSERT_TRUE(Key("ctrl+z"));
            qvtest::ProcessFor(300);
            EXPECT_EQ(history.CountUndoable(), steps);
            EXPECT_EQ(ScoreBytes(), before);
        }
    }

    CScoreEditor& Editor() { return *m_view->GetEditor(); }
    CSystemManager& Manager() { return *Editor().GetCurrentPart()->GetSystemManager(); }
    // A view point on the header of the first line's lower staff, which opens Staff Properties.
    TViewPoint LowerStaffHeader() {
        CScoreEditor& editor = Editor();
        editor.EnsureSynced();
        const CLayoutStaffEntry* entry = editor.GetPage(0)->GetLine(0)->GetStaffEntry(1);
        CScorePainter& painter = editor.GetPainter();
        m_view->RenderClient();
        const int px = painter.Scale(entry->GetXOrigin()) - 6;
        for (int py = 0; py < 3000; py += 2) {
            const TViewPoint point = TViewPoint::FromPixels(px, py, painter.GetZoom());
            if (!editor.IsOnStaffHeader(point)) continue;
            editor.TouchChunkAt(point, true, 0);
            if (editor.GetCurrentStaffEntry() == entry) return point;
        }
        ADD_FAILURE() << "no header point";
        return {};
    }
    static void Choose(CDialog& dialog, int id, int index) {
        auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(index);
        combo->activated(index);
    }

    std::deque<THandler> m_handlers;
};

// Edit > Text Styles: Add style... with a larger font, named in the Style name dialog.
TEST_F(RealWindowDialogChanges, TextStylesAddsANamedStyle) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    CTextStylesDlg::SetFontChooser([](tagETextStyle& style, QWidget*) {
        style.font.height = -27;
        return true;
    });
    const int count = m_view->GetScore()->GetTextStyles().GetSize();
    BothWays(
        [](int button) {
            return std::deque<THandler>{
                [button](CDialog& dialog) {
                    dialog.ClickDlgButton(CTextStylesDlg::kAdd);
                    return button;
                },
                [button](CDialog& name) {
                    name.SetDlgItemText(CTextStylesNewDlg::kName, "Chorus");
                    return button;
                }};
        },
        [this]() { m_view->OnCmdMsg(CQuavertine4View::kCmdTextStyles, nullptr); },
        [this, count]() {
            const CETextStyleMgr& styles = m_view->GetScore()->GetTextStyles();
            ASSERT_EQ(styles.GetSize(), count + 1);
            EXPECT_EQ(styles.GetAt(count).GetName(), "Chorus");
            EXPECT_EQ(styles.GetAt(count).font.height, -27);
        });
}

// Edit > Instrument Templates: the first template's transposition set to -5 in its cell.
TEST_F(RealWindowDialogChanges, InstrumentTemplatesTakeATransposedCell) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    ASSERT_GT(m_view->GetScore()->GetInstrumentTemplates().GetCount(), 0);
    using TD = CInstrumentTemplatesDialog;
    BothWays(
        [](int button) {
            return std::deque<THandler>{[button](CDialog& dialog) {
                auto& templates = dynamic_cast<TD&>(dialog);
                EXPECT_TRUE(templates.StartCellEdit(0, TD::kColumnTranspose));
                // Entry i of the list is 24 - i.
                Choose(dialog, TD::kTransposeList, 29);
                // The first OK stores the cell, the first Cancel drops it; either keeps the dialog open.
                dialog.ClickDlgButton(button);
                return button;
            }};
        },
        [this]() { Frame().OnCmdMsg(kCmdInstrumentTemplatesOfFrame, nullptr); },
        [this]() { EXPECT_EQ(m_view->GetScore()->GetInstrumentTemplates().GetTemplate(0)->transposition, -5); });
}

// Edit > Instrument Templates: a double click on the first template's colour bar opens the colour
// dialog, where a colour is chosen and OK clicked; the template takes it with the templates
// dialog's OK only.
TEST_F(RealWindowDialogChanges, TheColourChosenForATemplatesBarIsKeptByOk) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    using TD = CInstrumentTemplatesDialog;
    const QColor chosen(0x12, 0x34, 0x56);
    BothWays(
        [this, chosen](int button) {
            return std::deque<THandler>{[this, chosen, button](CDialog& dialog) {
                QWidget* strip = dialog.GetDlgItem(TD::kStrip);
                auto* list = dynamic_cast<QListWidget*>(dialog.GetDlgItem(TD::kList));
                EXPECT_TRUE(strip != nullptr && list != nullptr && list->count() > 0);
                if (strip == nullptr || list == nullptr || list->count() == 0) return IDCANCEL;
                // The colour dialog, once it shows, takes the colour and is closed with its OK.
                bool picked = false;
                QTimer::singleShot(600, [this, chosen, &picked]() {
                    auto* colours = dynamic_cast<QColorDialog*>(QApplication::activeModalWidget());
                    auto* box = colours != nullptr ? colours->findChild<QDialogButtonBox*>() : nullptr;
                    QPushButton* ok = box != nullptr ? box->button(QDialogButtonBox::Ok) : nullptr;
                    if (ok == nullptr) return;
                    colours->setCurrentColor(chosen);
                    picked = ClickAt(ok, ok->rect().center());
                });
                const QPoint row = list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center());
                const QPoint bar(strip->mapToGlobal(strip->rect().center()).x(), row.y());
                EXPECT_TRUE(MoveTo(bar));
                EXPECT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
                EXPECT_TRUE(qvtest::ProcessUntil([&picked] { return picked; }, 5000));
                EXPECT_EQ(dynamic_cast<TD&>(dialog).GetRowColour(0), 0x563412u);
                return button;
            }};
        },
        [this]() { Frame().OnCmdMsg(kCmdInstrumentTemplatesOfFrame, nullptr); },
        [this]() { EXPECT_EQ(m_view->GetScore()->GetInstrumentTemplates().GetTemplate(0)->colour, 0x563412u); });
}

// Staff Properties of the lower staff: a one-line percussion staff whose drum map links the snare
// (key 38) to the line, dragged with the mouse in the Drum Set dialog.
TEST_F(RealWindowDialogChanges, StaffPropertiesTakeADrumMapDraggedInItsDialog) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    const TViewPoint header = LowerStaffHeader();
    using SPD = CStaffPropDlg;
    BothWays(
        [this](int button) {
            return std::deque<THandler>{
                [button](CDialog& dialog) {
                    dialog.ClickDlgButton(SPD::kIdcApplyType);
                    Choose(dialog, SPD::kIdcStaffType, 5);
                    dialog.ClickDlgButton(SPD::kIdcPercussionMap);
                    return button;
                },
                [this, button](CDialog& dialog) {
                    auto* map = dynamic_cast<CDrumStatic*>(dialog.GetDlgItem(CDrumSetDlg::kIdcMap));
                    EXPECT_NE(map, nullptr);
                    if (map == nullptr) return IDCANCEL;
                    const QPoint from = map->mapToGlobal(map->KeyPoint(38));
                    const QPoint to = map->mapToGlobal(map->PositionPoint(12));
                    EXPECT_TRUE(MoveTo(from));
                    EXPECT_TRUE(XDo({QStringLiteral("mousedown"), QStringLiteral("1")}));
                    EXPECT_TRUE(MoveTo((from + to) / 2));
                    EXPECT_TRUE(MoveTo(to));
                    EXPECT_TRUE(XDo({QStringLiteral("mouseup"), QStringLiteral("1")}));
                    return button;
                }};
        },
        [this, header]() { Editor().StaffPropertiesAtClick(header, true); },
        [this]() {
            const CStaff* lower = Manager().GetStaff(1);
            EXPECT_TRUE(lower->IsPercussionStaff());
            // The kit of one line, position 12 the line itself.
            EXPECT_EQ(lower->GetDrumKits().GetKeyAt(1, 12), 38);
        });
}

// Staff Properties of the lower staff: a custom tablature of four strings set in its dialog.
TEST_F(RealWindowDialogChanges, StaffPropertiesTakeACustomTablatureOfFourStrings) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    const TViewPoint header = LowerStaffHeader();
    using SPD = CStaffPropDlg;
    BothWays(
        [](int button) {
            return std::deque<THandler>{
                [button](CDialog& dialog) {
                    dialog.ClickDlgButton(SPD::kIdcApplyType);
                    Choose(dialog, SPD::kIdcStaffType, SPD::kCustomTabRow);
                    dialog.ClickDlgButton(SPD::kIdcCustomTab);
                    return button;
                },
                [button](CDialog& dialog) {
                    auto* strings = dynamic_cast<QSpinBox*>(dialog.GetDlgItem(CCustTabDlg::kIdcStrings));
                    EXPECT_NE(strings, nullptr);
                    if (strings != nullptr) strings->setValue(4);
                    return button;
                }};
        },
        [this, header]() { Editor().StaffPropertiesAtClick(header, true); },
        [this]() {
            const CStaff* lower = Manager().GetStaff(1);
            EXPECT_TRUE(lower->IsTablatureStaff());
            for (const CMeasure* m : lower->GetMeasures()) EXPECT_EQ(m->GetParam(CMeasure::kParamLineCount), 4);
        });
}

// Edit > Staff Spacing: the spacing of the first line changed, Next line, the second line's
// changed too, OK: one step a line, each undone on its own, and each line shows its own value
// when the dialog comes back to it.
TEST_F(RealWindowDialogChanges, SpacingKeepsOneStepForEachLineVisited) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    CScoreEditor& editor = Editor();
    editor.EnsureSynced();
    CUndoHistory& history = m_view->GetScoreDocument()->GetHistory();
    const int32_t steps = history.CountUndoable();
    const std::vector<uint8_t> before = ScoreBytes();
    // The first columns of the first two lines carry their lines' spacing.
    const CLayoutPage* page = editor.GetPage(0);
    ASSERT_GE(page->GetLineCount(), 2);
    const CSystem* lines[] = {page->GetLine(0)->GetFirstColumnSystem(), page->GetLine(1)->GetFirstColumnSystem()};
    const auto spacing = [&lines](int line) { return lines[line]->GetParam(CSystem::kParamStaffMargin); };
    const int32_t first = spacing(0);
    const int32_t second = spacing(1);
    const auto type = [](CDialog& dialog, const char* text) {
        auto* edit = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(CENFSpacingDlg::kIdcSystemSpacing));
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLatin1(text));
        edit->textEdited(edit->text());
    };
    std::string shownOnReturn;
    Script({[&](CDialog& dialog) {
        type(dialog, "20");
        dialog.ClickDlgButton(CEMFPrevNextDialog::kIdcNextLine);
        qvtest::ProcessFor(200);
        type(dialog, "25");
        dialog.ClickDlgButton(CEMFPrevNextDialog::kIdcPrevLine);
        qvtest::ProcessFor(200);
        shownOnReturn = dialog.GetDlgItemText(CENFSpacingDlg::kIdcSystemSpacing);
        return IDOK;
    }});
    ASSERT_TRUE(Run([this]() { m_view->OnCmdMsg(CQuavertine4View::kCmdStaffSpacing, nullptr); }));
    const int32_t changedFirst = spacing(0);
    const int32_t changedSecond = spacing(1);
    EXPECT_NE(changedFirst, first);
    EXPECT_NE(changedSecond, second);
    EXPECT_NE(changedFirst, changedSecond);
    EXPECT_EQ(shownOnReturn.rfind("20", 0), 0u) << shownOnReturn;
    ASSERT_EQ(history.CountUndoable(), steps + 2);
    m_view->setFocus();
    ASSERT_TRUE(Key("ctrl+z"));
    qvtest::ProcessFor(300);
    EXPECT_EQ(spacing(0), changedFirst);
    EXPECT_EQ(spacing(1), second);
    ASSERT_TRUE(Key("ctrl+z"));
    qvtest::ProcessFor(300);
    EXPECT_EQ(history.CountUndoable(), steps);
    EXPECT_EQ(ScoreBytes(), before);
}

// Edit > Page Setup, Add: a layout named "Choir" with a top margin of 2.5 in the page unit is made
// in the page layout editor and chosen for the pages the part's layout shows; OK in both gives the
// part's pages that layout.
TEST_F(RealWindowDialogChanges, PageSetupTakesALayoutMadeInThePageLayoutEditor) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    using PS = CDialogDocumentPageSetup;
    const std::pair<int, int32_t> slots[] = {{PS::kCentreList, CPageTemplates::kSlotCentred},
                                             {PS::kFrontList, CPageTemplates::kSlotHeader},
                                             {PS::kLeftList, CPageTemplates::kSlotLeft},
                                             {PS::kRightList, CPageTemplates::kSlotRight}};
    // The slot given the new layout, and the margin the editor answers in model units.
    int32_t slot = -1;
    int32_t typed = 0;
    BothWays(
        [&](int button) {
            return std::deque<THandler>{
                [&, button](CDialog& dialog) {
                    dialog.ClickDlgButton(PS::kAdd);
                    if (button != IDOK) return button;
                    // The first layout list shown takes the new layout.
                    for (const auto& [id, which] : slots) {
                        auto* list = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id));
                        if (list == nullptr || list->isHidden()) continue;
                        const int index = list->findText(QStringLiteral("Choir"), Qt::MatchStartsWith);
                        EXPECT_GE(index, 0);
                        list->setCurrentIndex(index);
                        list->activated(index);
                        slot = which;
                        break;
                    }
                    return button;
                },
                [&, button](CDialog& dialog) {
                    auto& editor = dynamic_cast<CPageTemplateSettings&>(dialog);
                    auto* top = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(CPageTemplateSettings::kIdcTop));
                    EXPECT_NE(top, nullptr);
                    if (top == nullptr) return IDCANCEL;
                    dialog.SetDlgItemText(CPageTemplateSettings::kIdcName, "Choir");
                    top->setText(QStringLiteral("2.5"));
                    top->textEdited(top->text());
                    typed = editor.GetLayout().topMargin;
                    return button;
                }};
        },
        [this]() { m_view->OnCmdMsg(CQuavertine4View::kCmdPageSetup, nullptr); },
        [&]() {
            ASSERT_GE(slot, 0);
            EXPECT_TRUE(typed == int32_t(2.5 * 3600) || typed == int32_t(2.5 * 9144)) << typed;
            const CPageFormat& format = Editor().GetCurrentPart()->GetPageTemplates().GetDefaultFormat(slot);
            EXPECT_EQ(format.name, "Choir");
            EXPECT_EQ(format.topMargin, typed);
        });
}

// Options > Instrument Settings: the MT32 names chosen for the port the dialog starts on ("All
// devices" when more than one port is open). Cancel keeps the ports' banks; OK gives the name set
// to every bank of the ports chosen and leaves the others.
TEST_F(RealWindowDialogChanges, InstrumentSettingsGiveThePortsChosenTheNameSet) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    CMidiPortManager* ports = GetMidiPortManager();
    ASSERT_NE(ports, nullptr);
    const auto names = [ports]() {
        std::vector<std::vector<int32_t>> sets;
        for (const CMidiOutDevice& device : ports->GetOutputDevices()) {
            sets.emplace_back();
            for (const TMidiBank& bank : device.banks) sets.back().push_back(bank.instrumentNames);
        }
        return sets;
    };
    const std::vector<std::vector<int32_t>> before = names();
    ASSERT_FALSE(before.empty());
    for (const int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        // The devices of the port chosen, every listed one under "All devices"; the MIDI Mapper is
        // device -1, the first of the manager's outputs.
        std::vector<int> chosen;
        Script({[button, &chosen](CDialog& dialog) {
            auto* list = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CInstrumentSettingsDialog::kPort));
            EXPECT_NE(list, nullptr);
            if (list == nullptr) return IDCANCEL;
            const int port = list->currentData().toInt();
            for (int i = 0; i < list->count(); ++i) {
                const int device = list->itemData(i).toInt();
                if (device <= 254 && (port > 254 || device == port)) chosen.push_back(device);
            }
            Choose(dialog, CInstrumentSettingsDialog::kInstrumentSet, 1);
            return button;
        }});
        ASSERT_TRUE(Run([this]() { Frame().OnCmdMsg(kCmdInstrumentSettingsOfFrame, nullptr); }));
        if (button == IDCANCEL) {
            EXPECT_EQ(names(), before);
            continue;
        }
        ASSERT_FALSE(chosen.empty());
        std::vector<std::vector<int32_t>> expected = before;
        for (const int device : chosen) {
            for (int32_t& set : expected[size_t(device + 1)]) set = 1;
        }
        EXPECT_EQ(names(), expected);
    }
}

// Edit > Guitar Chord Library, A minor, Change...: a dot clicked on the low E string's third fret
// in the fretboard editor. Cancel in the editor leaves the library's fingering; OK puts the dot
// into it.
TEST_F(RealWindowDialogChanges, TheChordEditorPutsAClickedDotIntoTheLibrarysFingering) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    for (const int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        uint16_t before = 0;
        uint16_t after = 0;
        Script({[&before, &after](CDialog& dialog) {
                    auto& chords = dynamic_cast<CGuchMainDlg&>(dialog);
                    Choose(dialog, CGuchMainDlg::kIdcRoot, 5);
                    Choose(dialog, CGuchMainDlg::kIdcTonality, 2);
                    CGuitarChunkData chord;
                    chords.GetLibrary().GetChord(chords.GetCurrentIndex(), chord);
                    before = chord.strings[0];
                    dialog.ClickDlgButton(CGuchMainDlg::kIdcChange);
                    chords.GetLibrary().GetChord(chords.GetCurrentIndex(), chord);
                    after = chord.strings[0];
                    return IDCANCEL;
                },
                [this, button](CDialog& dialog) {
                    auto& sheet = dynamic_cast<CGuchEditSheet&>(dialog);
                    const CGuchCtrl* preview = sheet.GetPreview();
                    EXPECT_NE(preview, nullptr);
                    if (preview == nullptr) return IDCANCEL;
                    // The middle of the third fret's row on the first string.
                    const int x = preview->GetStringX()[0];
                    const int y = (preview->GetRowY()[2] + preview->GetRowY()[3]) / 2;
                    EXPECT_TRUE(ClickAt(preview, QPoint(x, y)));
                    EXPECT_EQ(sheet.GetChord().GetChord().strings[0], CGuitarChunkData::kMarker | 3);
                    return button;
                }});
        ASSERT_TRUE(Run([this]() { m_view->OnCmdMsg(CQuavertine4View::kCmdGuitarChordLibrary, nullptr); }));
        EXPECT_EQ(after, button == IDOK ? uint16_t(CGuitarChunkData::kMarker | 3) : before);
    }
}

// Help > About: a double click on its picture opens the credits, whose Next goes through the four
// pages ("Publisher" twice, "Developers", "Music") and closes on the last one, named OK.
TEST_F(RealWindowDialogChanges, AboutOpensTheCreditsWhoseNextGoesThroughFourPages) {
    QV_REQUIRE_X_SERVER();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    std::vector<std::string> captions;
    std::string last;
    Script({[this](CDialog& dialog) {
                QWidget* picture = dialog.GetDlgItem(CAboutDlg::kPicture);
                EXPECT_NE(picture, nullptr);
                if (picture != nullptr) {
                    EXPECT_TRUE(MoveTo(picture->mapToGlobal(picture->rect().center())));
                    EXPECT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                     QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
                }
                return IDOK;
            },
            [this, &captions, &last](CDialog& dialog) {
                auto* next = dynamic_cast<QPushButton*>(dialog.GetDlgItem(IDOK));
                EXPECT_NE(next, nullptr);
                if (next == nullptr) return IDOK;
                // The pointer stays on Next: a move to where it is already would wait for nothing.
                EXPECT_TRUE(MoveTo(next->mapToGlobal(next->rect().center())));
                for (int page = 0; page < 3; ++page) {
                    captions.push_back(dialog.GetWindow()->windowTitle().toStdString());
                    EXPECT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("1")}));
                    qvtest::ProcessFor(100);
                }
                captions.push_back(dialog.GetWindow()->windowTitle().toStdString());
                last = dialog.GetDlgItemText(IDOK);
                EXPECT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("1")}));
                EXPECT_TRUE(qvtest::ProcessUntil([&dialog] { return !dialog.GetWindow()->isVisible(); }, 3000));
                return IDOK;
            }});
    ASSERT_TRUE(Run([this]() { Frame().OnCmdMsg(kCmdHelpAbout, nullptr); }));
    EXPECT_EQ(captions, (std::vector<std::string>{"Publisher", "Publisher", "Developers", "Music"}));
    EXPECT_EQ(last, "OK");
}

}  // namespace
