// The table list: cell colours and shortening, row records through edits, what the owner is told,
// and rows as drawn.
#include "dialogs/ScrollListBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/qt/WinApp.h"

namespace {

using SLB = CScrollListBox;

// Each row gives one combination of style bits, window state, row record, column record and
// selection, with the colour the cell must come out in. A record pairs a colour with an enabled
// flag. Style 0x01 lets the row's colour win: a red row in a black column is red under 0x01 but
// black under 0x00.
TEST(ScrollListBox, CellColourFollowsTheStyleTheRowAndTheColumn) {
    EnsureQtApplication();
    const COLORREF red = MakeRgb(200, 0, 0);
    // These three are read from the list's own system colours, so the expectations hold under
    // whatever palette the platform has.
    const COLORREF black = SLB::SysColor(SLB::kColorWindowText);
    const COLORREF gray = SLB::SysColor(SLB::kColorGrayText);
    const COLORREF light = SLB::SysColor(SLB::kColorHighlightText);
    const struct {
        uint32_t style;
        bool window;
        SLB::TRecord row, column;
        bool selected;
        COLORREF expected;
    } cases[] = {
        {0x01, false, {red, true}, {black, true}, false, gray},
        {0x00, true, {red, true}, {black, true}, false, black},
        {0x01, true, {red, true}, {black, true}, false, red},
        // Selected: the highlight text, unless the row's own colour differs from its column's.
        {0x01, true, {black, true}, {black, true}, true, light},
        {0x01, true, {red, true}, {black, true}, true, red},
        {0x09, true, {black, true}, {black, true}, true, black},
        // A disabled row or column greys the cell; under 0x02 one enabled is enough.
        {0x01, true, {red, false}, {black, true}, false, gray},
        {0x00, true, {black, true}, {black, false}, false, gray},
        {0x02, true, {black, true}, {black, false}, false, black},
        {0x02, true, {black, false}, {black, false}, false, gray},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SLB::CellTextColour(c.style, c.window, c.row, c.column, c.selected), c.expected)
            << std::hex << c.style << " " << c.selected;
}

// The caller supplies the function that measures text. Here each character counts as one unit, so
// the widths below are character counts and no font matters.
TEST(ScrollListBox, ALongTextKeepsTheLongestPrefixThatFitsWithItsDots) {
    const auto oneEach = [](const QString& s) { return int(s.size()); };
    // The three dots take part of the width: at 8, five letters remain and give "Violo...", at 4
    // one remains. At width 2 the dots are still given although they measure 3; only width 0 gives
    // an empty text.
    const struct {
        const char* text;
        int width;
        const char* shown;
    } cases[] = {{"Violin", 6, "Violin"}, {"Violoncello", 8, "Violo..."}, {"Violoncello", 4, "V..."},
                 {"Violoncello", 2, "..."}, {"Violoncello", 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(SLB::ShortenText(c.text, c.width, oneEach).toStdString(), c.shown) << c.text << c.width;
}

TEST(ScrollListBox, RowsKeepTheirRecordsThroughEdits) {
    EnsureQtApplication();
    SLB list;
    // Three stops divide a row into four columns, the last running from the final stop to the
    // row's end.
    list.SetTabStops({20, 40, 60}, nullptr);
    EXPECT_EQ(list.GetColumnCount(), 4);
    for (const char* text : {"1\tPiano", "2\tBass", "3\tDrums"}) list.AddString(text);
    // With three rows the valid indices are 0 to 2, so 3 is the first one past the end; a refused
    // delete leaves the count alone.
    EXPECT_EQ(list.DeleteString(3), -1);
    EXPECT_EQ(list.DeleteString(-1), -1);
    EXPECT_EQ(list.GetCount(), 3);
    const COLORREF blue = MakeRgb(0, 0, 160);
    // The setters answer with the index they changed, or -1 when it is out of range.
    EXPECT_EQ(list.SetItemColor(1, blue), 1);
    EXPECT_EQ(list.SetItemEnabled(1, false), 1);
    EXPECT_EQ(list.SetItemEnabled(7, false), -1);
    EXPECT_EQ(list.GetItemEnabled(7), -1);
    list.SetCurSel(2);
    // In place, the selection and the colour kept, the row enabled again.
    EXPECT_EQ(list.SetItemText(1, "2\tDouble bass"), 1);
    EXPECT_EQ(list.SetItemText(3, "x"), -1);
    EXPECT_EQ(list.GetText(1), "2\tDouble bass");
    EXPECT_EQ(list.GetCurSel(), 2);
    // This getter answers with the state, not the index: 1 for enabled, and -1 for a row that does
    // not exist.
    EXPECT_EQ(list.GetItemEnabled(1), 1);
    EXPECT_EQ(list.GetCount(), 3);
    // The call returns the gap it replaces. The 0 from the next call shows that the refused -1 was
    // not stored.
    EXPECT_EQ(list.SetColumnGap(-1), -1);
    EXPECT_EQ(list.SetColumnGap(6), 0);
    EXPECT_EQ(list.SetColumnGap(4), 6);
    EXPECT_EQ(list.SetColumnEnabled(4, false), -1);
    EXPECT_EQ(list.SetColumnEnabled(3, false), 3);
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetItemEnabled(0), -1);
}

TEST(ScrollListBox, KeysClicksAndSelectionsAreToldToTheOwnerAfterward) {
    EnsureQtApplication();
    const struct {
        int key;
        int code;
    } keys[] = {{Qt::Key_PageUp, SLB::kPageUp}, {Qt::Key_PageDown, SLB::kPageDown}, {Qt::Key_End, SLB::kBottom},
                {Qt::Key_Home, SLB::kTop},     {Qt::Key_Down, SLB::kLineDown},    {Qt::Key_Up, SLB::kLineUp},
                {Qt::Key_A, SLB::kLineUp},     {Qt::Key_Left, SLB::kLineUp},      {Qt::Key_Right, SLB::kLineUp}};
    // Left, Right and A have no direction of their own here and yield the same code as Up.
    for (const auto& k : keys) EXPECT_EQ(SLB::ScrollCodeOfKey(k.key), k.code) << k.key;

    QWidget owner;
    owner.resize(300, 200);
    auto* list = new SLB(&owner);
    list->setGeometry(10, 20, 200, 120);
    for (int i = 0; i < 3; ++i) list->AddString("row");
    std::vector<int> codes;
    QPoint clicked;
    list->onScroll = [&codes](int code) { codes.push_back(code); };
    list->onClick = [&clicked](QPoint point) { clicked = point; };
    QKeyEvent key(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(list, &key);
    EXPECT_TRUE(codes.empty());  // posted, not sent
    QApplication::processEvents();
    // Stops the test before back() is called on an empty vector.
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), SLB::kBottom);
    // The click arrives at the owner's coordinates.
    const QPoint inside(5, 3);
    // The press goes to the viewport, because a Qt scroll area receives its mouse events there,
    // and it carries both local and global positions.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inside), list->viewport()->mapToGlobal(QPointF(inside)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QApplication::processEvents();
    EXPECT_EQ(clicked, list->viewport()->mapTo(&owner, inside));
    // Drops the codes of the key and the click, so that the comparison below sees only what
    // SetCurSel caused: exactly one notice.
    codes.clear();
    list->SetCurSel(2);
    QApplication::processEvents();
    EXPECT_EQ(codes, std::vector<int>{SLB::kLineUp});
}

QImage DrawRow(SLB& list, int index, bool selected) {
    QImage image(200, 16, QImage::Format_RGB32);
    // Magenta marks pixels that PaintRow leaves untouched; the tests look for it afterward to find
    // gaps in the painting.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    list.PaintRow(painter, QRect(0, 0, 200, 16), index, selected);
    return image;
}

// Looks through the full height of the pixel columns from "from" up to but not including "to". One
// exact match is enough, so smoothed glyph edges do not matter.
bool HasColour(const QImage& image, int from, int to, QRgb colour) {
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == colour) return true;
    return false;
}

// The strict counterpart: a single differing pixel fails, so it suits only areas where no text is
// drawn.
bool AllOf(const QImage& image, int from, int to, QRgb colour) {
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != colour) return false;
    return true;
}

TEST(ScrollListBox, RowsAreDrawnAsCellsOfTheirColumns) {
    EnsureQtApplication();
    SLB list;
    list.SetBackgroundSysColor(SLB::kColor3dFace);
    const COLORREF faceRef = SLB::SysColor(SLB::kColor3dFace);
    // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the channels are
    // repacked before pixels are compared.
    const QRgb background = qRgb(RedOf(faceRef), GreenOf(faceRef), BlueOf(faceRef));
    const COLORREF highRef = SLB::SysColor(SLB::kColorHighlight);
    const QRgb highlight = qRgb(RedOf(highRef), GreenOf(highRef), BlueOf(highRef));
    // In the 200 pixel image the columns span 0 to 20, 20 to 80, 80 to 140 and 140 to 200, which
    // the ranges below rely on.
    list.SetTabStops({20, 80, 140}, nullptr);
    list.AddString("Flute without tabs");
    list.AddString("\tOboe\tOb.\tx");
    list.AddString("\tClarinet\tCl.\ty");
    list.SetMarkerColumn(0);
    // Text with no tab fills only the first column; the rest is background.
    QImage row = DrawRow(list, 0, false);
    EXPECT_TRUE(AllOf(row, 20, 200, background));
    // The marker column holds a black disc, not text.
    row = DrawRow(list, 1, false);
    EXPECT_TRUE(HasColour(row, 0, 20, qRgb(0, 0, 0)));
    EXPECT_FALSE(HasColour(row, 0, 200, qRgb(255, 0, 255)));
    // Selected: the highlight, except for a disabled row under style 0x04.
    list.SetItemEnabled(2, false);
    list.SetDrawStyle(SLB::kStyleNoDisabledSelect);
    row = DrawRow(list, 2, true);
    EXPECT_FALSE(HasColour(row, 20, 200, highlight));
    EXPECT_TRUE(HasColour(row, 150, 200, background));
    row = DrawRow(list, 1, true);
    EXPECT_TRUE(HasColour(row, 150, 200, highlight));
    // Without tab stops a row is one cell.
    SLB plain;
    plain.SetTabStops({}, nullptr);
    plain.AddString("A\tB");
    const QImage one = DrawRow(plain, 0, false);
    EXPECT_FALSE(HasColour(one, 0, 200, qRgb(255, 0, 255)));
}

}  // namespace
