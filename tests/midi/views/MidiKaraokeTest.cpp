/*
 * Checks how lyric events become karaoke lines and how those lines are placed and painted. A scene
 * makes a small part, puts lyrics into chosen tracks and measures, and hands the document and a
 * recording device context to Build. The tests then read the syllables, ask for positions at given
 * ticks, or call Paint and compare the recorded drawing calls. Build has to run again after a
 * model change, because lines are looked up by track. The fixed character width makes the expected
 * x values exact.
 */
#include "midi/views/MidiKaraoke.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "edit/UndoTransaction.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/MidiTrack.h"
#include "platform/gdi/RecordingDC.h"
#include "tests/midi/views/MidiViewsTestSupport.h"

namespace {

// Lyric events in tracks of one part of 480-tick measures (120 ticks a quarter). The recording
// device context gives 40-pixel text 20 pixels a character.
struct TKaraokeScene {
    // Declared before part, because members are initialised in declaration order and part is made
    // from doc.root.
    qvtest::TViewDocument doc;
    CMidiPart* part;
    CRecordingDC dc{TRect{0, 0, 1000, 600}};
    CMidiKaraokeLines lines;

    explicit TKaraokeScene(int tracks = 2, int measures = 3) : part(qvtest::MakePlainPart(doc.root, tracks, measures)) {}
    // The tick counts from the start of the measure. In a plain part a system holds one measure,
    // so the measure number picks the system.
    void Lyric(int track, int measure, int32_t tick, const std::string& text) {
        CMidiMeasure* slot = part->GetSystem(measure)->GetTrackMeasure(part->GetTrack(track));
        qvtest::AddMeta<CMidiLyricText>(slot, tick, doc.root.NewObjectId())->SetText(text);
    }
    // The pointer from FindLine is dereferenced at once, so Build must already have made a line
    // for this track.
    const TKaraokeLine& Line(int track) { return *lines.FindLine(part->GetTrack(track)); }
    std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>> Syllables(int track) {
        std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>> out;
        for (const TKaraokeSyllable& s : Line(track).syllables) out.emplace_back(s.layout, s.start, s.left, s.right);
        return out;
    }
};

TEST(MidiKaraoke, ASyllableShowsItsJoinerOnlyWithDashesAndALoneExtenderShowsNothing) {
    // The fields are lyric, joiner, dashes on, and text shown. An underscore joiner adds nothing
    // even with dashes on, so "ah" stays "ah".
    const std::vector<std::tuple<std::string, char, bool, std::string>> cases = {
        {"la", ' ', false, "la"}, {"la", ' ', true, "la "}, {"lo", '-', false, "lo"},
        {"lo", '-', true, "lo-"}, {"ah", '_', true, "ah"},  {"_", '_', true, ""},
        {"_", ' ', false, ""},
    };
    for (const auto& [lyric, joiner, dashes, shown] : cases) {
        EXPECT_EQ(CMidiKaraokeLines::DisplayText(lyric, joiner, dashes), shown) << lyric << joiner << dashes;
    }
}

TEST(MidiKaraoke, PreferenceValuesGiveTextHeightsAndBallDivisions) {
    // Sizes 0 to 4 are steps of 10 pixels from 20, so size 3 gives 50; a larger value such as 72
    // is the height itself.
    const std::vector<std::pair<int, int>> heights = {{0, 20}, {1, 30}, {2, 40}, {3, 50}, {4, 60}, {72, 72}};
    for (const auto& [size, height] : heights) EXPECT_EQ(TKaraokeSettings::HeightOfTextSize(size), height);
    const std::vector<std::pair<int, int>> divisions = {{0, 1}, {1, 2}, {2, 4}, {3, 3}};
    for (const auto& [frequency, count] : divisions) EXPECT_EQ(TKaraokeSettings::DivisionsOfFrequency(frequency), count);
}

// A damaged settings file: a height or a count no font or ball can take is held at its limit.
TEST(MidiKaraoke, DamagedPreferenceValuesAreHeldWithinLimits) {
    // Size 5 is the first value past the steps, so it is read as a height and raised to the lower
    // limit of 6. The smallest int is written as a subtraction because 2147483648 alone does not
    // fit a 32-bit int.
    const std::vector<std::pair<int, int>> heights = {{100000, 400}, {-7, 6}, {5, 6}, {-2147483647 - 1, 6}};
    for (const auto& [size, height] : heights) EXPECT_EQ(TKaraokeSettings::HeightOfTextSize(size), height) << size;
    const std::vector<std::pair<int, int>> divisions = {{-3, 1}, {100000, 16}, {16, 16}};
    for (const auto& [frequency, count] : divisions)
        EXPECT_EQ(TKaraokeSettings::DivisionsOfFrequency(frequency), count) << frequency;
}

// A track that goes takes its line along (Delete Track, an undone track insertion).
TEST(MidiKaraoke, ARemovedTracksLineGoesWithIt) {
    TKaraokeScene scene(2, 1);
    scene.Lyric(1, 0, 0, "one");
    scene.Lyric(2, 0, 0, "two");
    scene.lines.Build(scene.doc.root, scene.dc);
    ASSERT_EQ(scene.lines.GetLines().size(), 3u);
    CMidiTrack* going = scene.part->GetTrack(1);
    // No history is passed, since the test needs only the deletion and does not undo it.
    CUndoTransaction transaction(nullptr, nullptr, &scene.doc.idCounter);
    going->DeleteTrack(transaction);
    ASSERT_EQ(scene.part->GetTrackCount(), 2);
    scene.lines.Build(scene.doc.root, scene.dc);
    // Old track 2 has moved down to index 1, so the lines must name the two present tracks in
    // order.
    std::vector<const CMidiTrack*> tracks;
    for (const TKaraokeLine& line : scene.lines.GetLines()) tracks.push_back(line.track);
    EXPECT_EQ(tracks, (std::vector<const CMidiTrack*>{scene.part->GetTrack(0), scene.part->GetTrack(1)}));
    scene.dc.ClearCalls();
    scene.lines.Paint(scene.dc, TRect{0, 0, 1000, 600}, 0, &scene.doc.root);
    std::vector<std::string> shown;
    for (const TDcCall& call : scene.dc.CallsNamed("TextOut")) shown.push_back(call.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"two"}));
}

TEST(MidiKaraoke, LinesHoldTheLyricsInTimeWithAGapForAMeasureWithout) {
    TKaraokeScene scene;
    scene.Lyric(1, 0, 0, "Hel");
    scene.Lyric(1, 0, 240, "lo");
    scene.Lyric(1, 2, 0, "world");
    scene.lines.Build(scene.doc.root, scene.dc);
    using T = std::tuple<std::string, int32_t, int32_t, int32_t>;
    // At 20 pixels a character "Hel " takes 80 and "lo " 60, ending at 140. The measure without
    // lyrics, at tick 480, gets an empty syllable 100 pixels wide, so "world " starts at 240 and
    // its 120 pixels end at 360.
    const std::vector<T> expected = {T{"Hel ", 0, 0, 80}, T{"lo ", 240, 80, 140}, T{"", 480, 140, 240},
                                     T{"world ", 960, 240, 360}};
    EXPECT_EQ(scene.Syllables(1), expected);
    EXPECT_EQ(scene.Line(1).height, 40);
    EXPECT_EQ(scene.Line(1).width, 360);
    // The fixed track and a track without lyrics have lines without height.
    EXPECT_EQ(scene.Line(0).height, 0);
    EXPECT_EQ(scene.Line(2).height, 0);
    // A track without lyrics still gets one empty syllable for each of the three measures.
    EXPECT_EQ(scene.Line(2).syllables.size(), 3u);
}

TEST(MidiKaraoke, ALineFollowsThePlayPositionBetweenItsSyllables) {
    TKaraokeScene scene;
    scene.Lyric(1, 0, 0, "Hel");
    scene.Lyric(1, 0, 240, "lo");
    scene.Lyric(1, 2, 0, "world");
    scene.lines.Build(scene.doc.root, scene.dc);
    // A copy is needed because Position stores its cursor in the line, while Line returns a const
    // reference. Between two syllables x follows the tick: 720 lies halfway from 480 to 960, so x
    // is halfway from 140 to 240, at 190. Past the last start x stays at 240.
    TKaraokeLine line = scene.Line(1);
    // Tick, x, cursor; the last case rewinds to the start.
    const std::vector<std::tuple<int32_t, int32_t, int>> cases = {
        {-10, -10, -1}, {0, 0, 0},    {120, 40, 0},  {240, 80, 1},  {480, 140, 2},
        {720, 190, 2},  {960, 240, 3}, {2000, 240, 3}, {0, 0, 0},
    };
    for (const auto& [tick, x, cursor] : cases) {
        EXPECT_EQ(CMidiKaraokeLines::Position(line, tick), x) << tick;
        EXPECT_EQ(line.cursor, cursor) << tick;
    }
}

TEST(MidiKaraoke, InBallModeSyllablesSungTogetherStartAtOneX) {
    TKaraokeScene scene(2, 1);
    scene.Lyric(1, 0, 0, "a");
    scene.Lyric(1, 0, 240, "bbbbbb");
    scene.Lyric(2, 0, 0, "cccccccc");
    scene.Lyric(2, 0, 240, "d");
    TKaraokeSettings settings;
    settings.ballScroll = true;
    scene.lines.SetSettings(settings);
    scene.lines.Build(scene.doc.root, scene.dc);
    using T = std::tuple<std::string, int32_t, int32_t, int32_t>;
    // "cccccccc " is 9 characters, 180 pixels, so both second syllables start at 180, although "a
    // " ends at 40 and keeps that right edge.
    EXPECT_EQ(scene.Syllables(1), (std::vector<T>{T{"a ", 0, 0, 40}, T{"bbbbbb ", 240, 180, 320}}));
    EXPECT_EQ(scene.Syllables(2), (std::vector<T>{T{"cccccccc ", 0, 0, 180}, T{"d ", 240, 180, 220}}));
}

TEST(MidiKaraoke, TheBallTouchesDownEveryTwoDivisions) {
    // Ticks a quarter 120, area 300 pixels tall: the ball rests at 268.
    const std::vector<std::tuple<int32_t, int, int32_t>> cases = {
        {0, 1, 268}, {120, 1, 0}, {240, 1, 268}, {60, 1, 79}, {60, 2, 0}, {120, 2, 268}, {30, 4, 0},
    };
    // A bounce lasts two divisions with its top in the middle: at 2 divisions a quarter, one is 60
    // ticks, so the ball is at 0 at tick 60 and down again at 120. The 79 fits half a sine wave:
    // 268 x 0.7071 is 189.5, and 268 - 189 is 79.
    for (const auto& [tick, divisions, top] : cases) {
        EXPECT_EQ(CMidiKaraokeLines::BallTop(tick, 120, divisions, 300), top) << tick << " " << divisions;
    }
}

TEST(MidiKaraoke, AFileWithoutLyricsShowsOnlyTheBackgroundAndTheBall) {
    TKaraokeScene scene;
    qvtest::AddNote(scene.part->GetSystem(0)->GetTrackMeasure(scene.part->GetTrack(1)), 0, 120, 60);
    scene.lines.Build(scene.doc.root, scene.dc);
    scene.dc.ClearCalls();
    scene.lines.Paint(scene.dc, TRect{0, 0, 1000, 600}, 0, &scene.doc.root);
    EXPECT_EQ(scene.dc.CountCalls("TextOut"), 0u);
    EXPECT_GE(scene.dc.CountCalls("Ellipse"), 1u);
    ASSERT_GE(scene.dc.CountCalls("FillSolidRect"), 1u);
    EXPECT_EQ(scene.dc.CallsNamed("FillSolidRect")[0].args, (std::vector<int64_t>{0, 0, 1000, 600, 0xFFFFFF}));
}

TEST(MidiKaraoke, InLyricsModeTheSungSyllableStandsAtATenthOfTheWidthInTheCurrentColour) {
    TKaraokeScene scene;
    scene.Lyric(1, 0, 0, "Hel");
    scene.Lyric(1, 0, 240, "lo");
    scene.Lyric(1, 1, 0, "world");
    scene.lines.Build(scene.doc.root, scene.dc);
    scene.dc.ClearCalls();
    // At tick 120 the line stands at x 40 of "Hel", drawn so that this x is at 100.
    scene.lines.Paint(scene.dc, TRect{0, 0, 1000, 600}, 120, &scene.doc.root);
    const std::vector<TDcCall> texts = scene.dc.CallsNamed("TextOut");
    ASSERT_EQ(texts.size(), 3u);
    const TKaraokeSettings settings;
    EXPECT_EQ(texts[0].text, "Hel");
    // Line x 40 is drawn at 100, an offset of 60, so "Hel" starts at 60 and "lo" at 80 + 60 = 140.
    // The painted text has no joiner, though the layout keeps its width.
    EXPECT_EQ(texts[0].args[0], 60);
    EXPECT_EQ(texts[0].args[1], 200);
    EXPECT_EQ(texts[0].textColour, settings.currentLyric);
    EXPECT_EQ(texts[1].text, "lo");
    EXPECT_EQ(texts[1].args[0], 140);
    EXPECT_EQ(texts[1].textColour, settings.lyricText);
    // Later, "Hel" is sung and fades towards the background the further left it stands.
    scene.dc.ClearCalls();
    scene.lines.Paint(scene.dc, TRect{0, 0, 1000, 600}, 480, &scene.doc.root);
    // The current syllable is painted first, then the sung ones from right to left, so "lo" comes
    // ahead of "Hel".
    const std::vector<TDcCall> later = scene.dc.CallsNamed("TextOut");
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later[0].text, "world");
    EXPECT_EQ(later[0].textColour, settings.currentLyric);
    EXPECT_EQ(later[1].text, "lo");
    EXPECT_EQ(later[2].text, "Hel");
    // "Hel" stands at -40..40 on screen: its centre is at 0, so it takes the background colour.
    EXPECT_EQ(later[2].textColour, settings.background);
    // "lo" spans 40 to 100 on screen, so its centre is at 70, which gives 70 parts in 100 of the
    // text colour.
    EXPECT_EQ(later[1].textColour, CMidiKaraokeLines::Blend(settings.background, settings.lyricText, 70, 100));
}

}  // namespace
