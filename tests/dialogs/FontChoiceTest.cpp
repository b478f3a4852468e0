// A stored font shown in the font dialog and taken back: the dialog speaks points, the score
// pixels.
#include "dialogs/FontChoice.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>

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

}  // namespace
