// Pedal marks cut out of engraved pages: which pedal manager takes each.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "edit/PropertiesOwner.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/marks/DynamicsChecker.h"
#include "recognition/staves/StaveTable.h"
#include "tests/support/TestPaths.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

// A page with one stave of staff space 21 (lines at 60 … 144), the Pedals option on.
struct TPedalPage {
    qvtest::TPageBitmap page{600, 320};
    TStaveTable table{};
    IPropertiesOwner settings;
    std::unique_ptr<CPageRecognizer> recognizer;
    std::unique_ptr<CLocContext> context;
    TPedalPage() {
        qvtest::AddDrawnStave(table, page, 10, 590, 60, 21);
        settings.CreateInternalSettings(false);
        settings.AddBool(CDynamicsChecker::kOptionPedals, false, true);
    }
    CLocContext& Read() {
        recognizer = page.Read();
        context = std::make_unique<CLocContext>(&recognizer->RleImage(), nullptr, nullptr);
        context->BindPage(&table, page.bits.data(), &page.geometry, &settings);
        return *context;
    }
};

// Marks of 300 dpi scans (staff space 21) pasted under the stave, with the blob the scan offered.
// The engraved "Ped." is a script P whose stem, drawn as a slanting stroke, stands a little lower
// than the d's upright at the right.
TEST(PedalMarksTest, EngravedPedalMarksGoToTheirManagers) {
    const struct {
        const char* file;
        int blob[4];  // relative to the cut-out's top left corner
        int ped, star;
    } cases[] = {
        {"lilypond-ped-cutout.pbm", {8, 7, 81, 50}, 1, 0},
    };
    constexpr int kLeft = 100, kTop = 170;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TPedalPage m;
        ASSERT_TRUE(m.page.Paste(std::string(qvtest::kSourceDir) + "/tests/recognition/marks/" + c.file, kLeft, kTop));
        CLocContext& context = m.Read();
        CDynamicsChecker checker(&m.recognizer->RleImage(), &m.table, &context);
        int32_t blob[4] = {kLeft + c.blob[0], kTop + c.blob[1], kLeft + c.blob[2], kTop + c.blob[3]};
        checker.Check(blob, 0);
        EXPECT_EQ(context.Pedal(0).GetCount(), c.ped);
        EXPECT_EQ(context.Pedal(1).GetCount(), c.star);
    }
}

}  // namespace
