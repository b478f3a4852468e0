// The Score Structure dialog over a structure of two documents: it opens arranged, selects with
// clicks as the diagram's keys say, reorders and reconnects by dragging (refusing voices of two
// parts under one), joins, merges, inserts and removes, validates on "Apply to New", and names an
// item in Item Properties.
#include "dialogs/ScrStrucDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/CheckedMessageBox.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"

namespace {

using M = CScrStrucModel;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

// "Duet": score part "Strings" with a Violin (voices red and blue) and a Cello (red); "Trio":
// score part "Band" with a Violin (red) and a Flute (red). Rows as the documents are read.
void ReadTwoDocuments(M& model) {
    auto voice = [&model](int16_t part, uint32_t colour, const char* name) {
        const int16_t next = static_cast<int16_t>(model.Column(M::kVoices).nextId);
        model.AppendRead(M::kVoices, part, next, name, colour);
    };
    model.AppendRead(M::kDocuments, -1, 0, "Duet");
    model.AppendRead(M::kScoreParts, 0, 0, "Strings");
    model.AppendRead(M::kParts, 0, 0, "Violin");
    voice(0, kRed, "Violin 1");
    voice(0, kBlue, "Violin 2");
    model.AppendRead(M::kParts, 0, 4, "Cello");
    voice(1, kRed, "Cello");
    model.AppendRead(M::kDocuments, -1, 8, "Trio");
    model.AppendRead(M::kScoreParts, 1, 8, "Band");
    model.AppendRead(M::kParts, 1, 8, "Violin");
    voice(2, kRed, "Violin");
    model.AppendRead(M::kParts, 1, 12, "Flute");
    voice(3, kRed, "Flute");
}

class ScrStrucDlgTest : public testing::Test {
protected:
    void SetUp() override {
        ReadTwoDocuments(m_dialog.GetStructure());
        ASSERT_TRUE(m_dialog.Create(false));
    }
    void TearDown() override {
        QvSetMessageBoxSink({});
        CDialog::SetModalHook({});
        CScrStrucDlg::SetMenuHook({});
    }
    M& Edited() { return m_dialog.GetEdited(); }
    TScrStrucItem& Item(int column, int id) { return Edited().Column(column).items[size_t(Edited().IndexOfId(column, id))]; }
    // A point in the middle of the cell's first pixels.
    std::pair<int, int> At(int column, int row) {
        const CScrStrucCtrl& diagram = m_dialog.GetDiagram();
        return {column * diagram.GetColumnWidth() + 5, row * CScrStrucCtrl::kRowHeight + 5 - diagram.GetScrollOffset()};
    }
    void Click(int column, int row, unsigned keys = 0) {
        const auto [x, y] = At(column, row);
        m_dialog.OnLButtonDown(x, y, keys);
        m_dialog.OnLButtonUp(x, y, keys);
    }
    int RowOf(int column, int id) { return Item(column, id).row; }
    void Drag(int column, int row, int toColumn, int toRow) {
        const auto [x, y] = At(column, row);
        const auto [tx, ty] = At(toColumn, toRow);
        m_dialog.OnLButtonDown(x, y, 0);
        m_dialog.OnMouseMove(tx, ty);
        m_dialog.OnLButtonUp(tx, ty, 0);
    }
    std::vector<std::string> Selected(int column) {
        std::vector<std::string> names;
        for (const TScrStrucItem& item : Edited().Column(column).items)
            if (item.IsSelected()) names.push_back(item.names.front() + "@" + std::to_string(item.row));
        return names;
    }
    void Select(int column, std::initializer_list<int> ids) {
        Edited().ClearSelection(-1);
        for (const int id : ids) Item(column, id).flags |= TScrStrucItem::kSelected;
    }

    // The application is there before the dialog is made.
    const bool m_qt = (EnsureQtApplication(), true);
    CScrStrucDlg m_dialog;
};

TEST_F(ScrStrucDlgTest, OpensArrangedWithParentsOnTheirChildren) {
    // The parts stand one under another; each score part and document on the mean of its children.
    EXPECT_EQ(RowOf(M::kParts, 0), 0);
    EXPECT_EQ(RowOf(M::kParts, 1), 1);
    EXPECT_EQ(RowOf(M::kParts, 2), 2);
    EXPECT_EQ(RowOf(M::kParts, 3), 3);
    EXPECT_EQ(RowOf(M::kScoreParts, 0), 0);
    EXPECT_EQ(RowOf(M::kScoreParts, 1), 2);
    EXPECT_EQ(RowOf(M::kDocuments, 1), 2);
    EXPECT_EQ(Edited().GetRowCount(), 4);
    // Nothing is selected: only Add is on.
    EXPECT_TRUE(m_dialog.IsDlgItemEnabled(CScrStrucDlg::kAdd));
    for (const int id : {CScrStrucDlg::kRemove, CScrStrucDlg::kDuplicate, CScrStrucDlg::kMerge, CScrStrucDlg::kJoin})
        EXPECT_FALSE(m_dialog.IsDlgItemEnabled(id)) << id;
    // The diagram paints the boxes in their fill, a selected one in its own.
    Select(M::kParts, {1});
    const CScrStrucCtrl& diagram = m_dialog.GetDiagram();
    QImage image(diagram.View().size(), QImage::Format_RGB32);
    QPainter painter(&image);
    diagram.Paint(painter, image.size(), true);
    painter.end();
    const QRect plain = diagram.BoxOf(M::kParts, 0);
    const QRect selected = diagram.BoxOf(M::kParts, 1);
    EXPECT_EQ(image.pixelColor(plain.right() - 3, plain.center().y()), QColor(240, 255, 240));
    EXPECT_EQ(image.pixelColor(selected.right() - 3, selected.center().y()), QColor(240, 240, 255));
    EXPECT_EQ(image.pixelColor(selected.left() - 1, selected.top() + 2), QColor(0, 0, 255));
}

TEST_F(ScrStrucDlgTest, ClicksSelectAsTheKeysSay) {
    const unsigned ctrl = CScrStrucDlg::kCtrl, shift = CScrStrucDlg::kShift;
    const struct {
        int column, row;
        unsigned keys;
        std::vector<std::string> parts;
    } steps[] = {
        {M::kParts, 0, 0, {"Violin@0"}},
        {M::kParts, 0, 0, {}},  // a click on the only selected item deselects it
        {M::kParts, 1, 0, {"Cello@1"}},
        {M::kParts, 3, ctrl, {"Cello@1", "Flute@3"}},
        {M::kParts, 1, ctrl, {"Flute@3"}},  // Ctrl on a selected item deselects it
        {M::kParts, 0, shift, {"Violin@0", "Cello@1", "Violin@2", "Flute@3"}},  // every row between
        {M::kParts, 2, 0, {"Violin@2"}},    // one of several selected stays alone
        {M::kScoreParts, 0, ctrl, {}},      // another column's selection goes
    };
    for (const auto& step : steps) {
        Click(step.column, step.row, step.keys);
        std::vector<std::string> parts = Selected(M::kParts);
        std::sort(parts.begin(), parts.end());
        std::vector<std::string> wanted = step.parts;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(parts, wanted) << step.row << " keys " << step.keys;
    }
    EXPECT_EQ(Selected(M::kScoreParts), (std::vector<std::string>{"Strings@0"}));
    // A press on no item clears everything.
    m_dialog.OnLButtonDown(At(M::kParts, 30).first, At(M::kParts, 30).second, 0);
    EXPECT_EQ(Edited().CountSelected(), 0);
}

TEST_F(ScrStrucDlgTest, DraggingMovesTheSelectedItemsOrReconnectsThem) {
    // Two selected parts dragged two rows down move together.
    Click(M::kParts, 0);
    Click(M::kParts, 1, CScrStrucDlg::kCtrl);
    Drag(M::kParts, 0, M::kParts, 2);
    EXPECT_EQ(RowOf(M::kParts, 0), 2);
    EXPECT_EQ(RowOf(M::kParts, 1), 3);
    EXPECT_EQ(RowOf(M::kParts, 2), 0);
    EXPECT_EQ(RowOf(M::kParts, 3), 1);
    // The Flute dropped on the first score part belongs to it now.
    Drag(M::kParts, 1, M::kScoreParts, RowOf(M::kScoreParts, 0));
    EXPECT_EQ(Item(M::kParts, 3).parent, 0);
}

// The check box itself shows and hides the voices' column.
TEST_F(ScrStrucDlgTest, ShowVoicesShowsAndHidesTheVoicesColumn) {
    ASSERT_EQ(Edited().GetVisibleColumns(), 3);
    m_dialog.ClickDlgButton(CScrStrucDlg::kShowVoices);
    EXPECT_TRUE(m_dialog.IsDlgButtonChecked(CScrStrucDlg::kShowVoices));
    EXPECT_EQ(Edited().GetVisibleColumns(), 4);
    m_dialog.ClickDlgButton(CScrStrucDlg::kShowVoices);
    EXPECT_EQ(Edited().GetVisibleColumns(), 3);
}

TEST_F(ScrStrucDlgTest, AVoiceOfAnotherPartIsNotTakenUnderAPart) {
    // A click on the box shows the voices (the box alone once did nothing).
    auto* box = dynamic_cast<QAbstractButton*>(m_dialog.GetDlgItem(CScrStrucDlg::kShowVoices));
    ASSERT_NE(box, nullptr);
    box->click();
    ASSERT_EQ(Edited().GetVisibleColumns(), 4);
    // The Trio's Violin voice onto the Duet's Violin, which has voices of its own part.
    const M before = Edited();
    Drag(M::kVoices, RowOf(M::kVoices, 3), M::kParts, RowOf(M::kParts, 0));
    EXPECT_EQ(Item(M::kVoices, 3).parent, 2);
    for (int c = 0; c < M::kColumns; ++c)
        for (size_t i = 0; i < before.Column(c).items.size(); ++i)
            EXPECT_EQ(Edited().Column(c).items[i].parent, before.Column(c).items[i].parent);
    // The refusal ended the drag: moving on changes nothing.
    m_dialog.OnMouseMove(At(M::kVoices, 0).first, At(M::kVoices, 0).second);
    EXPECT_EQ(RowOf(M::kVoices, 3), before.Column(M::kVoices).items[3].row);
}

TEST_F(ScrStrucDlgTest, JoinMatchesPartsByNameAndPadsTheOthers) {
    Select(M::kScoreParts, {0, 1});
    m_dialog.OnJoin();
    ASSERT_EQ(Edited().Column(M::kScoreParts).items.size(), 1u);
    const TScrStrucItem& joined = Item(M::kScoreParts, 0);
    EXPECT_EQ(joined.names, (std::vector<std::string>{"Strings", "Band"}));
    EXPECT_EQ(joined.sources, (std::vector<int16_t>{0, 1}));
    const auto& parts = Edited().Column(M::kParts).items;
    ASSERT_EQ(parts.size(), 3u);
    for (const TScrStrucItem& part : parts) {
        EXPECT_EQ(part.parent, 0);
        if (part.names == std::vector<std::string>{"Violin", "Violin"})
            EXPECT_EQ(part.sources, (std::vector<int16_t>{0, 2}));
        else if (part.names.front() == "Cello")
            EXPECT_EQ(part.names, (std::vector<std::string>{"Cello", "---"}));
        else
            EXPECT_EQ(part.names, (std::vector<std::string>{"---", "Flute"}));
    }
}

TEST_F(ScrStrucDlgTest, MergeOfTwoDocumentsKeepsTheScorePartsOfBoth) {
    Select(M::kDocuments, {0, 1});
    m_dialog.OnMerge();
    ASSERT_EQ(Edited().Column(M::kDocuments).items.size(), 1u);
    const auto& scoreParts = Edited().Column(M::kScoreParts).items;
    ASSERT_EQ(scoreParts.size(), 2u);
    for (const TScrStrucItem& scorePart : scoreParts) EXPECT_EQ(scorePart.parent, 0);
    // The copied score part kept its parts and voices.
    EXPECT_EQ(Edited().Column(M::kParts).items.size(), 4u);
    EXPECT_EQ(Edited().Column(M::kVoices).items.size(), 5u);
}

TEST_F(ScrStrucDlgTest, AddInsertsInFrontOfTheSelectedItemUnderItsParent) {
    Select(M::kParts, {1});
    m_dialog.OnAdd();
    const auto& parts = Edited().Column(M::kParts).items;
    ASSERT_EQ(parts.size(), 5u);
    const TScrStrucItem& added = parts.back();
    EXPECT_EQ(added.row, 1);
    EXPECT_EQ(added.parent, 0);
    EXPECT_EQ(added.sources, (std::vector<int16_t>{-1}));
    EXPECT_TRUE(added.IsSelected());
    EXPECT_EQ(RowOf(M::kParts, 1), 2);  // the Cello moved down
    // With nothing selected, the Insert menu: a document comes with a score part of its own.
    Edited().ClearSelection(-1);
    CScrStrucDlg::SetMenuHook([](bool insertMenu) { return insertMenu ? int(CScrStrucDlg::kInsertDocument) : 0; });
    m_dialog.OnAdd();
    ASSERT_EQ(Edited().Column(M::kDocuments).items.size(), 3u);
    const int16_t document = Edited().Column(M::kDocuments).items.back().id;
    EXPECT_EQ(Edited().Column(M::kScoreParts).items.back().parent, document);
    // No part beyond the hundredth.
    for (size_t n = Edited().Column(M::kParts).items.size(); n < 100; ++n) Edited().InsertItem({M::kParts, 50});
    Select(M::kParts, {0});
    m_dialog.OnAdd();
    EXPECT_EQ(Edited().Column(M::kParts).items.size(), 100u);
}

TEST_F(ScrStrucDlgTest, RemoveTakesTheDescendantsAlong) {
    Select(M::kScoreParts, {0});
    m_dialog.OnRemove();
    EXPECT_EQ(Edited().Column(M::kScoreParts).items.size(), 1u);
    EXPECT_EQ(Edited().Column(M::kParts).items.size(), 2u);
    EXPECT_EQ(Edited().Column(M::kVoices).items.size(), 2u);
    // Reset brings the structure read back, arranged.
    m_dialog.OnReset();
    EXPECT_EQ(Edited().Column(M::kParts).items.size(), 4u);
    EXPECT_EQ(RowOf(M::kScoreParts, 1), 2);
}

TEST_F(ScrStrucDlgTest, ApplyRefusesAnInvalidStructureAndNamesTheLimit) {
    std::vector<std::pair<unsigned, std::string>> shown;
    QvSetMessageBoxSink([&shown](unsigned id, const std::string& text, unsigned) {
        shown.emplace_back(id, text);
        return IDOK;
    });
    const struct {
        int scoreParts;
        bool applied;
    } cases[] = {{33, false}, {32, true}};
    for (const auto& c : cases) {
        m_dialog.OnReset();
        while (static_cast<int>(Edited().ChildrenOf({M::kDocuments, 0}).size()) < c.scoreParts) {
            const int index = Edited().InsertItem({M::kScoreParts, 0});
            Edited().Column(M::kScoreParts).items[size_t(index)].parent = 0;
            const int part = Edited().InsertItem({M::kParts, 0});
            Edited().Column(M::kParts).items[size_t(part)].parent = Edited().Column(M::kScoreParts).items[size_t(index)].id;
        }
        shown.clear();
        m_dialog.ClickDlgButton(IDOK);
        if (c.applied) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(m_dialog.GetStructure().Column(M::kScoreParts).items.size(), 33u);
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].first, 1154u);
            EXPECT_NE(shown[0].second.find("exceed 32 children"), std::string::npos) << shown[0].second;
            EXPECT_EQ(Selected(M::kDocuments), (std::vector<std::string>{"Duet@" + std::to_string(RowOf(M::kDocuments, 0))}));
            EXPECT_EQ(m_dialog.GetStructure().Column(M::kScoreParts).items.size(), 2u);
        }
    }
}

TEST_F(ScrStrucDlgTest, AnItemWithoutParentIsReportedOnApply) {
    std::vector<unsigned> shown;
    QvSetMessageBoxSink([&shown](unsigned id, const std::string&, unsigned) {
        shown.push_back(id);
        return IDOK;
    });
    Select(M::kParts, {1});
    m_dialog.OnDuplicate();
    m_dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(shown, (std::vector<unsigned>{1152u}));
    EXPECT_EQ(Selected(M::kParts).size(), 1u);
    EXPECT_EQ(m_dialog.GetStructure().Column(M::kParts).items.size(), 4u);
}

TEST_F(ScrStrucDlgTest, ItemPropertiesTellWhereAnItemComesFromAndRenameIt) {
    Select(M::kParts, {0});
    m_dialog.OnDuplicate();
    const int16_t copy = Edited().Column(M::kParts).items.back().id;
    const int16_t inserted = static_cast<int16_t>(Edited().Column(M::kParts).items[size_t(Edited().InsertItem({M::kParts, 40}))].id);
    const struct {
        int column;
        int16_t id;
        const char* text;
    } cases[] = {
        {M::kParts, 1, "Item is original.\r\nItem is child of 'Strings'."},
        {M::kDocuments, 0, "Item is original.\r\nItem has no parent."},
        {M::kParts, copy, "Item is derived from 'Violin'.\r\nItem has no parent."},
        {M::kParts, inserted, "Item is new (inserted by user).\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CScrStrucDlg::DescribeItem(Edited(), {c.column, Edited().IndexOfId(c.column, c.id)}), c.text) << c.id;
    Edited().RemoveItem({M::kParts, Edited().IndexOfId(M::kParts, 0)});
    EXPECT_EQ(CScrStrucDlg::DescribeItem(Edited(), {M::kParts, Edited().IndexOfId(M::kParts, copy)}),
              "Item is derived from item wich has been removed.\r\nItem has no parent.");

    // OK names the item; Cancel leaves it.
    for (const int answer : {IDCANCEL, IDOK}) {
        Select(M::kParts, {1});
        CDialog::SetModalHook([answer](CDialog& dialog, int& result) {
            auto* info = dynamic_cast<CScrStrucInfoDlg*>(&dialog);
            if (info == nullptr) return false;
            EXPECT_EQ(info->m_name, "Cello");
            EXPECT_EQ(info->m_nameEditable, 1);
            info->m_name = "Violoncello";
            result = answer;
            return true;
        });
        m_dialog.OnItemProperties();
        EXPECT_EQ(Item(M::kParts, 1).names.front(), answer == IDOK ? "Violoncello" : "Cello");
    }
    // A voice's name is not editable.
    Select(M::kVoices, {2});
    CDialog::SetModalHook([](CDialog& dialog, int& result) {
        EXPECT_EQ(dynamic_cast<CScrStrucInfoDlg&>(dialog).m_nameEditable, 0);
        result = IDCANCEL;
        return true;
    });
    m_dialog.OnItemProperties();
}

TEST(ScrStrucInfoDlg, TheNameBoxFollowsTheEditableField) {
    EnsureQtApplication();
    for (const int editable : {0, 1}) {
        CScrStrucInfoDlg dialog;
        dialog.m_name = "Flute";
        dialog.m_information = "Item is original.\r\n";
        dialog.m_nameEditable = editable;
        ASSERT_TRUE(dialog.Create(false));
        EXPECT_EQ(dialog.IsDlgItemEnabled(CScrStrucInfoDlg::kName), editable != 0);
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(dialog.m_name, "Flute");
    }
}

TEST(ScrStrucDlgScroll, TheScrollOffsetStaysWithinTheDiagram) {
    EnsureQtApplication();
    CScrStrucDlg dialog;
    M& structure = dialog.GetStructure();
    for (int d = 0; d < 40; ++d) {
        structure.AppendRead(M::kDocuments, -1, int16_t(d), "Score " + std::to_string(d));
        structure.AppendRead(M::kScoreParts, int16_t(d), int16_t(d), "Part");
        structure.AppendRead(M::kParts, int16_t(d), int16_t(d), "Staff");
    }
    ASSERT_TRUE(dialog.Create(false));
    const CScrStrucCtrl& diagram = dialog.GetDiagram();
    const int page = diagram.View().height();
    const int last = 40 * CScrStrucCtrl::kRowHeight - page + 1;
    ASSERT_GT(last, 0);
    EXPECT_TRUE(dialog.GetDlgItem(CScrStrucDlg::kScrollBar)->isEnabled());
    dialog.OnVScroll(CScrStrucDlg::kBottom);
    EXPECT_EQ(diagram.GetScrollOffset(), last);
    dialog.OnVScroll(CScrStrucDlg::kLineDown);
    EXPECT_EQ(diagram.GetScrollOffset(), last);
    dialog.OnVScroll(CScrStrucDlg::kLineUp);
    EXPECT_EQ(diagram.GetScrollOffset(), last - CScrStrucCtrl::kRowHeight);
    dialog.OnVScroll(CScrStrucDlg::kTrack, -50);
    EXPECT_EQ(diagram.GetScrollOffset(), 0);
    // The hit test counts the scroll offset in.
    dialog.OnVScroll(CScrStrucDlg::kTrack, 2 * CScrStrucCtrl::kRowHeight);
    EXPECT_EQ(diagram.HitTest(5, 3), (M::TCell{0, 2}));
    EXPECT_EQ(diagram.HitTest(diagram.GetColumnWidth() - 10, 3).first, -1);  // the link room
}

// The box of a score part without a name: "Super System" when it was read as the only part of its
// score, empty when its score has others or when the user inserted it; a name is shown as it is.
TEST(ScrStrucCtrlTest, AnUnnamedScoreOfOnePartShowsItsSuperSystem) {
    struct TCase {
        const char* name;
        std::vector<const char*> scoreParts;  // of one document
        bool inserted;
        std::vector<std::string> shown;
    };
    const TCase cases[] = {
        {"one unnamed part", {""}, false, {"Super System"}},
        {"one named part", {"Piano"}, false, {"Piano"}},
        {"two unnamed parts", {"", ""}, false, {"", ""}},
        {"one inserted part", {""}, true, {""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        M model;
        model.AppendRead(M::kDocuments, -1, 0, "Sonatina.enf");
        for (const char* name : c.scoreParts) model.AppendRead(M::kScoreParts, 0, 0, name);
        if (c.inserted) model.Column(M::kScoreParts).items.front().sources = {-1};
        CScrStrucCtrl diagram;
        diagram.SetModel(&model);
        std::vector<std::string> shown;
        for (size_t i = 0; i < c.scoreParts.size(); ++i) shown.push_back(diagram.ShownName(M::kScoreParts, int(i), 0));
        EXPECT_EQ(shown, c.shown);
        // The model keeps the name it was given: a new score built from it names no part so.
        EXPECT_EQ(model.Column(M::kScoreParts).items.front().names.front(), c.scoreParts.front());
    }
}

// A reconnection refused during the drag is told when the button is released, while the program's
// notice is on; ticking "Do not display this information in the future" turns it off for good.
TEST_F(ScrStrucDlgTest, ARefusedReconnectionIsToldUntilTheNoticeIsTurnedOff) {
    IPropertiesOwner program;
    program.CreatePreferences(false);
    program.AddBool(CScrStrucDlg::kPrefMixNotice, false, true);
    IPropertiesOwner* previous = GetProgramProperties();
    SetProgramProperties(&program);
    int told = 0;
    CDialog::SetModalHook([&told](CDialog& dialog, int& result) {
        auto* box = dynamic_cast<CCheckedMessageBox*>(&dialog);
        if (box == nullptr) return false;
        ++told;
        box->SetCheckState(1);
        result = IDOK;
        return true;
    });
    auto* voices = dynamic_cast<QAbstractButton*>(m_dialog.GetDlgItem(CScrStrucDlg::kShowVoices));
    ASSERT_NE(voices, nullptr);
    voices->click();
    // The Trio's Violin voice onto the Duet's Violin: refused, told once, then no more.
    for (const int expected : {1, 1}) {
        Drag(M::kVoices, RowOf(M::kVoices, 3), M::kParts, RowOf(M::kParts, 0));
        EXPECT_EQ(Item(M::kVoices, 3).parent, 2);
        EXPECT_EQ(told, expected);
    }
    EXPECT_FALSE(program.GetPrefBool(CScrStrucDlg::kPrefMixNotice));
    SetProgramProperties(previous);
}

}  // namespace
