// A stored font shown in the font dialog and taken back: the dialog speaks points, the score
// pixels.
#include "dialogs/FontChoice.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

#include "platform/qt/WinApp.h"

namespace {

TEST(FontChoice, AFontTakenBackUnchangedKeepsItsHeightAndStyle) {
    EnsureQtApplication();
    for (const int height : {-12, -16, -32}) {
        SCOPED_TRACE(height);
        TLogFont stored;
        stored.SetFaceName("Liberation Serif");
        stored.height = height;
        stored.weight = 700;
        stored.italic = 1;
        const QFont shown = FontOfLogFont(stored);
        // What the dialog hands back for a font left as it was: the same font, sized in points.
        QFont back(shown.family());
        back.setPointSizeF(QFontInfo(shown).pointSizeF());
        back.setBold(shown.bold());
        back.setItalic(shown.italic());
        TLogFont taken = stored;
        StoreFontInLogFont(back, taken);
        EXPECT_EQ(taken.height, height);
        EXPECT_EQ(taken.weight, 700);
        EXPECT_EQ(taken.italic, 1);
        EXPECT_EQ(taken.GetFaceName(), "Liberation Serif");
    }
}

// The dialog opens on the style's font even when its face is not installed (the standard styles
// name "Times New Roman"), and OK with nothing changed gives back the same font.
TEST(FontChoice, TheDialogOpensOnTheStoredFontAndOkKeepsIt) {
    EnsureQtApplication();
    struct TCase {
        const char* face;
        int height;
        int weight;
        uint8_t italic;
    };
    for (const TCase& c : {TCase{"Times New Roman", -32, 700, 1}, TCase{"Times New Roman", -16, 400, 0},
                           TCase{"Liberation Sans", -18, 700, 0}}) {
        SCOPED_TRACE(c.face + std::to_string(c.height));
        TLogFont stored;
        stored.SetFaceName(c.face);
        stored.height = c.height;
        stored.weight = c.weight;
        stored.italic = c.italic;
        QFontDialog dialog;
        dialog.setCurrentFont(DialogFontOfLogFont(stored));
        const QFont current = dialog.currentFont();
        EXPECT_EQ(current.family().toStdString(), QFontInfo(FontOfLogFont(stored)).family().toStdString());
        EXPECT_EQ(current.bold(), c.weight == 700);
        EXPECT_EQ(current.italic(), c.italic != 0);
        TLogFont taken = stored;
        StoreDialogFontInLogFont(current, taken);
        EXPECT_EQ(taken.GetFaceName(), c.face);
        EXPECT_EQ(taken.height, c.height);
        EXPECT_EQ(taken.weight, c.weight);
        EXPECT_EQ(taken.italic, c.italic);
    }
}

// The dialog itself, left as it opened and confirmed: the whole font, or the face alone (the
// preferences' fonts), comes back as it was stored.
TEST(FontChoice, OkInTheDialogUnchangedKeepsTheStoredFont) {
    EnsureQtApplication();
    TLogFont stored;
    stored.SetFaceName("Times New Roman");
    stored.height = -18;
    stored.weight = 700;
    stored.italic = 1;
    for (const bool faceOnly : {false, true}) {
        SCOPED_TRACE(faceOnly);
        QTimer::singleShot(0, [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QFontDialog*>(widget); dialog != nullptr && dialog->isVisible())
                    dialog->accept();
            }
        });
        TLogFont taken = stored;
        ASSERT_TRUE(faceOnly ? ChooseLogFontFace(taken, nullptr) : ChooseLogFont(taken, nullptr));
        EXPECT_EQ(taken.GetFaceName(), "Times New Roman");
        EXPECT_EQ(taken.height, -18);
        EXPECT_EQ(taken.weight, 700);
        EXPECT_EQ(taken.italic, 1);
    }
}

// Another family chosen in the dialog is stored by its own name.
TEST(FontChoice, AnotherFamilyChosenIsStored) {
    EnsureQtApplication();
    TLogFont stored;
    stored.SetFaceName("Times New Roman");
    stored.height = -16;
    QFont chosen("Liberation Sans");
    chosen.setPixelSize(16);
    StoreDialogFontInLogFont(chosen, stored);
    EXPECT_EQ(stored.GetFaceName(), "Liberation Sans");
}

}  // namespace
