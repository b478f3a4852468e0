// The score structure diagram's model: room made by inserts, copies with their children, removal
// counts, the matching of merges, padding, arrangement and the validation codes.
#include "score/structure/ScrStrucModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using M = CScrStrucModel;

std::vector<int> Rows(const M& model, int column) {
    std::vector<int> rows;
    for (const TScrStrucItem& item : model.Column(column).items) rows.push_back(item.row);
    return rows;
}

// One document with one score part of two parts, the first with voices 0 and 1.
M Read() {
    M model;
    model.SetVisibleColumns(4);
    model.AppendRead(M::kDocuments, -1, 0, "Sonatina");
    model.AppendRead(M::kScoreParts, 0, 0, "Piano");
    model.AppendRead(M::kParts, 0, 0, "Right");
    model.AppendRead(M::kParts, 0, 4, "Left");
    model.AppendRead(M::kVoices, 0, 0, "Piano 1", 0x0000FF);
    model.AppendRead(M::kVoices, 0, 1, "Piano 2", 0x00FF00);
    model.UpdateRowCount();
    return model;
}

TEST(ScrStrucModel, InsertingIntoARunMovesTheRunDownToTheFirstGap) {
    M model;
    model.SetVisibleColumns(4);
    for (int row : {2, 3, 4, 6}) model.AppendRead(M::kParts, 0, int16_t(row), "p");
    model.UpdateRowCount();
    const int index = model.InsertItem({M::kParts, 2});
    ASSERT_EQ(index, 4);
    EXPECT_EQ(Rows(model, M::kParts), (std::vector<int>{3, 4, 5, 6, 2}));
    EXPECT_EQ(model.Column(M::kParts).items[4].sources, std::vector<int16_t>{-1});
    EXPECT_EQ(model.InsertItem({M::kParts, M::kRowLimit}), -1);
    EXPECT_EQ(model.InsertItem({4, 0}), -1);
}

TEST(ScrStrucModel, DuplicatingAPartCopiesItsVoicesAndRemovingCountsDescendants) {
    M model = Read();
    const int copy = model.DuplicateItem({M::kParts, 0}, {M::kParts, 8});
    ASSERT_GE(copy, 0);
    const TScrStrucItem& part = model.Column(M::kParts).items[size_t(copy)];
    EXPECT_EQ(part.parent, -1);
    EXPECT_EQ(part.names, std::vector<std::string>{"Right"});
    const std::vector<int> voices = model.ChildrenOf({M::kParts, copy});
    ASSERT_EQ(voices.size(), 2u);
    // Each copy one row below the voice it copies (which made room for the first copy).
    EXPECT_EQ(Rows(model, M::kVoices), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(model.Column(M::kVoices).items[size_t(voices[0])].colour, 0x0000FFu);
    // The score part goes with its two parts and their two voices (the copy has no parent).
    EXPECT_EQ(model.RemoveItem({M::kScoreParts, 0}), 5);
    EXPECT_EQ(model.Column(M::kParts).items.size(), 1u);
}

TEST(ScrStrucModel, MergingByNameMatchesTheSameNamesInTurnAndPadsWhatIsMissing) {
    M model;
    model.SetVisibleColumns(4);
    model.AppendRead(M::kScoreParts, 0, 0, "A");  // target
    model.AppendRead(M::kParts, 0, 0, "Violin");
    model.AppendRead(M::kParts, 0, 1, "Violin");
    model.AppendRead(M::kScoreParts, 0, 4, "B");  // source of the requests
    model.AppendRead(M::kParts, 1, 4, "Violin");
    model.UpdateRowCount();
    const M::TPosition source{M::kParts, 2};
    const M::TCell cell{M::kParts, 4};
    model.MergeInto(source, cell, {M::kScoreParts, 0}, 1, 0);
    model.MergeInto(source, cell, {M::kScoreParts, 0}, 1, 0);
    EXPECT_EQ(model.Column(M::kParts).items[0].sources, (std::vector<int16_t>{0, 2}));
    EXPECT_EQ(model.Column(M::kParts).items[1].sources, (std::vector<int16_t>{1, 2}));
    // A third request finds none: a copy joins, padded in front.
    model.MergeInto(source, cell, {M::kScoreParts, 0}, 2, 0);
    ASSERT_EQ(model.Column(M::kParts).items.size(), 4u);
    const TScrStrucItem& added = model.Column(M::kParts).items[3];
    EXPECT_EQ(added.parent, 0);
    EXPECT_EQ(added.sources, (std::vector<int16_t>{-1, 2}));
    EXPECT_EQ(added.names, (std::vector<std::string>{"---", "Violin"}));
    // Padding at the back for an item only in the first source.
    model.PadBack({M::kParts, 0}, 3);
    EXPECT_EQ(model.Column(M::kParts).items[0].names, (std::vector<std::string>{"Violin", "Violin", "---"}));
}

TEST(ScrStrucModel, ArrangingCentresParentsOnTheirChildren) {
    M model = Read();
    model.AppendRead(M::kScoreParts, 0, 9, "Voice");
    model.AppendRead(M::kParts, 1, 9, "Alto");
    model.Arrange();
    // Parts in their parents' order; each score part on the mean of its parts' rows.
    EXPECT_EQ(Rows(model, M::kParts), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Rows(model, M::kScoreParts), (std::vector<int>{0, 2}));
    EXPECT_EQ(model.GetRowCount(), 3);
    // Moving the second part up takes the first one's row.
    model.ClearSelection(-1);
    model.SelectRange({M::kParts, 1}, {M::kParts, 1});
    EXPECT_TRUE(model.MoveSelected(M::kParts, -1));
    EXPECT_EQ(Rows(model, M::kParts), (std::vector<int>{1, 0, 2}));
    EXPECT_FALSE(model.MoveSelected(M::kParts, 0));
    EXPECT_FALSE(model.MoveSelected(M::kParts, M::kRowLimit));
}

TEST(ScrStrucModel, ValidationNamesTheFirstItemOutOfBounds) {
    struct TCase {
        const char* name;
        int column;  // the column whose first item gets extra children
        int children;
        int code;
    } cases[] = {{"32 score parts", M::kDocuments, 32, 0}, {"33 score parts", M::kDocuments, 33, 3},
                 {"100 parts", M::kScoreParts, 100, 0},    {"101 parts", M::kScoreParts, 101, 4},
                 {"4 voices", M::kParts, 4, 0},            {"5 voices", M::kParts, 5, 5}};
    for (const TCase& c : cases) {
        M model;
        model.AppendRead(M::kDocuments, -1, 0, "doc");
        model.AppendRead(M::kScoreParts, 0, 0, "sp");
        model.AppendRead(M::kParts, 0, 0, "p");
        const int existing = c.column == M::kParts ? 0 : 1;
        for (int i = existing; i < c.children; ++i) model.AppendRead(c.column + 1, 0, int16_t(i), "x");
        // Every added score part needs a part, to stay valid itself.
        if (c.column == M::kDocuments) {
            for (int i = 1; i < c.children; ++i) model.AppendRead(M::kParts, int16_t(i), int16_t(i), "x");
        }
        EXPECT_EQ(model.Validate(), c.code) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(model.FirstSelected(), (M::TPosition{c.column, 0})) << c.name;
            EXPECT_EQ(model.CountSelected(), 1) << c.name;
        }
    }
    M empty;
    empty.AppendRead(M::kDocuments, -1, 0, "no parts");
    EXPECT_EQ(empty.Validate(), 2);
    M orphan = Read();
    orphan.InsertItem({M::kParts, 9});
    EXPECT_EQ(orphan.Validate(), 1);
}

TEST(ScrStrucModel, VoicesOfOnePartMustComeFromOnePart) {
    const M reference = Read();
    M edited = reference;
    EXPECT_EQ(edited.CheckVoiceSources(reference), 0);
    // A voice read from the second part joins the first part's voices.
    M mixed = reference;
    mixed.AppendRead(M::kVoices, 1, 5, "Piano 3");
    M reference2 = mixed;
    mixed.Column(M::kVoices).items[2].parent = 0;
    EXPECT_EQ(mixed.CheckVoiceSources(reference2), 6);
    EXPECT_EQ(mixed.FirstSelected(), (M::TPosition{M::kParts, 0}));
}

}  // namespace
