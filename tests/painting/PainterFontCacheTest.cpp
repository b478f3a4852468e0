/*
 * Checks which font the cache selects into a device context for a font kind, and at what height.
 * PrepareFonts takes the staff's space, a reference space and the zoom, and SelectFont then
 * selects the font of one kind. A document set before both supplies preferences for the text
 * kinds. The music font scales with the staff's own space, dynamics with the reference space and
 * chord kinds with the zoom.
 */
#include <gtest/gtest.h>

#include "edit/PropertiesOwner.h"
#include "painting/PainterFontCache.h"
#include "platform/gdi/RecordingDC.h"

namespace {

// The font last selected into the device context.
TLogFont Selected(const CRecordingDC& dc) { return dc.GetCurrentFont(); }

TEST(PainterFontCacheTest, MusicFontFollowsTheStaffSpaceOfEachStaff) {
    CRecordingDC dc;
    CPainterFontCache cache;
    // The height is 6.4 times the space: 40 gives 256 and 50 gives 320. The second round also
    // shows that a changed space replaces the fonts already made.
    for (auto [space, height] : {std::pair{40, 256}, std::pair{50, 320}}) {
        cache.PrepareFonts(&dc, space, 60, 100.0);
        cache.SelectFont(kFontMusic);
        EXPECT_EQ(Selected(dc).height, height);
        EXPECT_EQ(Selected(dc).GetFaceName(), "Notane11");
        EXPECT_EQ(Selected(dc).charSet, 1);
        EXPECT_EQ(cache.GetFontHeight(kFontMusic), height);
    }
    EXPECT_EQ(dc.GetTextAlign(), kTextAlignBaseline | kTextAlignLeft);
    EXPECT_EQ(dc.GetBkMode(), kBkTransparent);
}

TEST(PainterFontCacheTest, DocumentKindsFollowTheReferenceSpaceAndPreferences) {
    IPropertiesOwner document;
    document.CreatePreferences(false);
    document.AddInt(8272, false, 150);
    document.AddString(8268, false, "Arial");
    document.AddBool(8269, false, false);
    CRecordingDC dc;
    CPainterFontCache cache;
    cache.SetDocument(&document);
    // Only the staff's space changes between the rounds; the reference stays 60, so the height
    // must stay too.
    for (int space : {40, 55}) {
        cache.PrepareFonts(&dc, space, 60, 100.0);
        cache.SelectFont(kFontDynamics);
        EXPECT_EQ(Selected(dc).height, 240);  // 150 x (60 x 200 / 75) / 100
        EXPECT_EQ(Selected(dc).GetFaceName(), "Arial");
        EXPECT_EQ(Selected(dc).weight, 0);
        EXPECT_EQ(Selected(dc).italic, 1);  // the undeclared item keeps its default
    }
    // Fonts are kept while the four values stay, and made again after a change.
    document.SetPrefInt(8272, 200);
    cache.PrepareFonts(&dc, 55, 60, 100.0);
    cache.SelectFont(kFontDynamics);
    EXPECT_EQ(Selected(dc).height, 240);
    // The new zoom only triggers the rebuild. It does not enter the height, which is 200 x 160 /
    // 100 = 320.
    cache.PrepareFonts(&dc, 55, 60, 100.5);
    cache.SelectFont(kFontDynamics);
    EXPECT_EQ(Selected(dc).height, 320);
}

TEST(PainterFontCacheTest, ChordKindsFollowTheZoomAlone) {
    CRecordingDC dc;
    CPainterFontCache cache;
    IPropertiesOwner document;
    document.CreatePreferences(false);
    cache.SetDocument(&document);
    cache.PrepareFonts(&dc, 40, 60, 100.0);
    EXPECT_EQ(cache.GetZoomUnit(), 666);
    struct Case {
        int kind;
        int height;
        const char* face;
    };
    // The reference space of 60 plays no part here: 666 x 200 / 75 = 1776. A small kind is three
    // quarters of its full one, cut to an integer: 3623 x 3 / 4 gives 2717.
    for (const Case& c : {Case{kFontChordName, 1776, "Times New Roman"}, Case{kFontChordNameSmall, 1332, "Times New Roman"},
                          Case{kFontChordSign, 3623, "Notane11"}, Case{kFontChordSignSmall, 2717, "Notane11"}}) {
        cache.SelectFont(c.kind);
        EXPECT_EQ(Selected(dc).height, c.height) << c.kind;
        EXPECT_EQ(Selected(dc).GetFaceName(), c.face) << c.kind;
    }
}

TEST(PainterFontCacheTest, WithoutDocumentTextKindsFallBack) {
    CRecordingDC dc;
    CPainterFontCache cache;
    cache.PrepareFonts(&dc, 75, 60, 100.0);
    struct Case {
        int asked;
        int drawn;
    };
    for (const Case& c : {Case{kFontDynamics, kFontTabClef}, Case{kFontChordName, kFontTabClef},
                          Case{kFontTuplet, kFontMeasureNumber}, Case{kFontMusic, kFontMusic},
                          Case{kFontChordSign, kFontChordSign}}) {
        EXPECT_EQ(cache.ResolveKind(c.asked), c.drawn);
    }
    cache.SelectFont(kFontDynamics);
    EXPECT_EQ(Selected(dc).GetFaceName(), "Times New Roman");
    // The reference space gives 60 x 200 / 75 = 160; the staff's own space of 75 would give 200.
    EXPECT_EQ(Selected(dc).height, 160);
    EXPECT_EQ(Selected(dc).weight, 700);
    EXPECT_EQ(Selected(dc).italic, 1);
    // Kinds that read preferences use their defaults.
    cache.SelectFont(kFontCodaSign);
    EXPECT_EQ(Selected(dc).height, 576);
}

TEST(PainterFontCacheTest, NothingHappensWithoutDeviceContext) {
    CPainterFontCache cache;
    // Without a device context no font is made, so the selection has no effect and the height
    // reads 0.
    cache.PrepareFonts(nullptr, 40, 40, 100.0);
    cache.SelectFont(kFontMusic);
    EXPECT_EQ(cache.GetFontHeight(kFontMusic), 0);
}

}  // namespace
