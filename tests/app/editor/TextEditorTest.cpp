/*
 * Drives the text editor through key presses and typed characters, without a window, and compares
 * its lines and caret with what is expected. A table of cases covers editing and movement: each
 * case gets its own editor, walks the caret to a starting place with the keys themselves and then
 * plays its strokes. Separate tests cover pasting, the selected text and the blinking caret.
 */
#include "app/editor/TextEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using K = CTextEditor;

// A key or a typed character.
struct TStroke {
    // Zero marks a typed character, so a key whose code is 0 could not be played through this
    // struct.
    int32_t key = 0;
    bool shift = false;
    char ch = 0;
};
TStroke Key(int32_t key, bool shift = false) { return {key, shift, 0}; }
TStroke Char(char ch) { return {0, false, ch}; }

struct TCase {
    const char* name;
    std::vector<std::string> lines;
    // The starting place is reached by key presses. The column must not exceed the line's length,
    // since Right at a line end goes on to the next line.
    int32_t line;
    int32_t column;
    std::vector<TStroke> strokes;
    std::vector<std::string> after;
    int32_t caretLine;
    int32_t caretColumn;
};

TEST(TextEditor, KeysEditTheBlockAndMoveTheCaret) {
    const TCase cases[] = {
        {"backspace at the very start does nothing", {"ab", "cd"}, 0, 0, {Key(K::kBackspace)}, {"ab", "cd"}, 0, 0},
        {"backspace at a later line start joins the lines", {"ab", "cd"}, 1, 0, {Key(K::kBackspace)}, {"abcd"}, 0, 2},
        {"backspace removes the character before the caret", {"abc"}, 0, 2, {Key(K::kBackspace)}, {"ac"}, 0, 1},
        {"enter splits the line at the caret", {"abcd"}, 0, 2, {Key(K::kEnter)}, {"ab", "cd"}, 1, 0},
        {"shift+end then delete removes the rest of the line", {"abcd", "ef"}, 0, 1,
         {Key(K::kEnd, true), Key(K::kDelete)}, {"a", "ef"}, 0, 1},
        {"delete at a line end joins the next line", {"ab", "cd"}, 0, 2, {Key(K::kDelete)}, {"abcd"}, 0, 2},
        {"left at a line start goes to the end of the line before", {"ab", "cd"}, 1, 0, {Key(K::kLeft)}, {"ab", "cd"}, 0, 2},
        {"right at a line end goes to the next line", {"ab", "cd"}, 0, 2, {Key(K::kRight)}, {"ab", "cd"}, 1, 0},
        {"down keeps the column within the shorter line", {"abcd", "e"}, 0, 3, {Key(K::kDown)}, {"abcd", "e"}, 1, 1},
        {"page up and page down go to the first and last line", {"a", "b", "c"}, 1, 0, {Key(K::kPageDown)},
         {"a", "b", "c"}, 2, 0},
        {"typing replaces a selection", {"abcd"}, 0, 0, {Key(K::kRight, true), Key(K::kRight, true), Char('x')},
         {"xcd"}, 0, 1},
        {"a selection over two lines goes as one", {"ab", "cd"}, 0, 1, {Key(K::kDown, true), Key(K::kBackspace)},
         {"ad"}, 0, 1},
        {"control characters are refused", {"ab"}, 0, 1, {Char('\t'), Char('\x7f')}, {"ab"}, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case keeps a selection or caret from leaking into the next one.
        CTextEditor editor(0, 0, 100.0, nullptr);
        editor.SetText({c.lines, 0});
        // This counts on SetText leaving the caret in the first line. Home then fixes the column
        // at 0 before the Right presses count it up.
        for (int32_t i = 0; i < c.line; ++i) editor.KeyDown(K::kDown, false);
        editor.KeyDown(K::kHome, false);
        for (int32_t i = 0; i < c.column; ++i) editor.KeyDown(K::kRight, false);
        for (const TStroke& s : c.strokes) {
            if (s.key != 0) {
                // Keys must report that they were handled even when they change nothing, as with
                // Backspace at the very start of the text.
                EXPECT_TRUE(editor.KeyDown(s.key, s.shift));
            } else {
                // A refused character, such as the tab, shows only in the unchanged text and caret
                // compared below.
                editor.InsertChar(s.ch, false);
            }
        }
        EXPECT_EQ(editor.GetText().lines, c.after);
        EXPECT_EQ(editor.GetCaretLine(), c.caretLine);
        EXPECT_EQ(editor.GetCaretColumn(), c.caretColumn);
    }
}

TEST(TextEditor, TheSelectedTextJoinsLinesAndPastedLineEndsSplitThem) {
    CTextEditor editor(0, 0, 100.0, nullptr);
    EXPECT_FALSE(editor.IsModified());
    // The last line end has nothing after it, yet it still opens a third, empty line, and the
    // caret ends there.
    editor.PasteText("Sing\r\nwe now\r\n");
    EXPECT_TRUE(editor.IsModified());
    EXPECT_EQ(editor.GetText().lines, (std::vector<std::string>{"Sing", "we now", ""}));
    EXPECT_TRUE(editor.IsCaretAtEnd());
    editor.KeyDown(K::kPageUp, false);
    editor.KeyDown(K::kHome, false);
    EXPECT_TRUE(editor.IsCaretAtStart());
    editor.KeyDown(K::kRight, false);
    editor.KeyDown(K::kDown, true);
    EXPECT_EQ(editor.GetSelectedText(), "ing\r\nw");
}


TEST(TextEditor, TheCaretBlinksAndAnyKeyShowsItAgain) {
    CTextEditor editor(0, 0, 100.0, nullptr);
    ASSERT_TRUE(editor.IsCaretShown());
    editor.ToggleCaret();
    EXPECT_FALSE(editor.IsCaretShown());
    editor.InsertChar('a', false);
    EXPECT_TRUE(editor.IsCaretShown());
    // The caret is hidden again so that the next check proves the Left key shows it, not the
    // character typed before.
    editor.ToggleCaret();
    editor.KeyDown(K::kLeft, false);
    EXPECT_TRUE(editor.IsCaretShown());
}

}  // namespace
