/*
 * Checks percussion patterns that are tied to ranges of measures, and the list that spreads such
 * ranges over a score. Tests build events in memory or lay out style files field by field, load
 * them through the style or the list and compare the outcome with literal values. Disk cases run
 * in a sandbox where the user folder is searched before the data folder. List cases flatten the
 * list with Snapshot, since a normalized list has to run without gap or overlap from measure 0 to
 * an open end. The closing cases pass lists through the score file block, including old and
 * damaged ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/tables/DrumStyle.h"
#include "score/tables/DrumStyleList.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/tables/TablesTestSupport.h"

namespace {

using qvtest::ReaderOver;
using qvtest::TBytes;
using qvtest::TLeBytes;

// Marks a range that has no last measure. The final range of a normalized list ends with it, and
// FormatRange prints it as "...".
constexpr int32_t kOpen = CDrumStyle::kOpenEnd;

// The ranges of a list as (name, (begin, end)).
using TSnapshot = std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>>;

// Copies names and bounds out of the list so that one EXPECT_EQ covers the number, the order and
// the limits of the ranges together. Measures stay zero-based and ends are inclusive, so {0, 3} is
// four measures.
TSnapshot Snapshot(const CDrumStyleList& list) {
    TSnapshot out;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CDrumStyle* s = list.GetAt(i);
        out.push_back({s->GetName(), {s->GetBegin(), s->GetEnd()}});
    }
    return out;
}

// Measure and beat count from 0; fraction and duration are thousandths of a beat. With 480 ticks
// to the beat, fraction 500 is 240 ticks and the default duration of 250 is 120 ticks. The
// defaults serve tests in which length and loudness play no part.
TDrumEvent Event(uint16_t measure, uint8_t beat, uint16_t fraction, uint8_t key, uint16_t duration = 250,
                 uint8_t velocity = 100) {
    TDrumEvent e;
    e.measure = measure;
    e.beat = beat;
    e.fraction = fraction;
    e.key = key;
    e.duration = duration;
    e.velocity = velocity;
    return e;
}

// A style file laid out field by field.
TLeBytes StyleFile(uint16_t version, uint8_t genre, uint16_t beats, uint16_t measures,
                   const std::vector<TDrumEvent>& events, uint32_t promised) {
    // The header takes 15 bytes: four of magic, two of version, one of genre, two of beats, two of
    // measures and four of event count. The count comes from the caller and not from
    // events.size(), so a test can promise more events than the file holds. Every event that
    // follows takes 9 bytes.
    TLeBytes b;
    b.Text("QVDP").U16(version).U8(genre).U16(beats).U16(measures).U32(promised);
    for (const TDrumEvent& e : events)
        b.U16(e.measure).U8(e.beat).U16(e.fraction).U8(e.key).U16(e.duration).U8(e.velocity);
    return b;
}

using DrumStyleTest = qvtest::TDataFoldersSandbox;

TEST(DrumEventTest, TimingInTicks) {
    // A measure of 1920 ticks with 4 beats gives 480 ticks a beat, so beat 2 plus fraction 500
    // starts at 960 + 240 = 1200. The duration of 0 still has to last one tick.
    const TDrumEvent e = Event(0, 2, 500, 38, 0);
    EXPECT_EQ(e.GetStartTick(1920, 4), 1200);
    EXPECT_EQ(e.GetDurationTicks(1920, 4), 1);
    EXPECT_EQ(Event(0, 0, 0, 38, 1000).GetDurationTicks(1920, 4), 480);
    // The fraction is rounded down: 333 * 480 / 1000 is 159.84 and counts as 159 ticks.
    EXPECT_EQ(Event(0, 1, 333, 38).GetStartTick(1440, 3), 480 + 159);
    // No beats or a measure shorter than its beats still gives a tick per beat.
    EXPECT_EQ(Event(0, 3, 0, 38).GetStartTick(2, 4), 3);
    EXPECT_EQ(Event(0, 3, 0, 38).GetStartTick(1920, 0), 3 * 1920);

    TDrumEvent captured;
    // The reverse direction: 1320 / 480 is beat 2 with 360 ticks left, which are 750 thousandths,
    // and 240 ticks are 500 thousandths of a beat.
    captured.SetTiming(1320, 240, 1920, 4);
    EXPECT_EQ(captured.beat, 2);
    EXPECT_EQ(captured.fraction, 750);
    EXPECT_EQ(captured.duration, 500);

    // A note held for many measures, late in a long system, keeps the longest values the fields
    // hold instead of wrapping round.
    TDrumEvent held;
    // Tick 480 * 300 lies on beat 300, above the 255 the beat can hold. The length of 480 * 100
    // ticks is 100 beats or 100000 thousandths, above the 65535 of the duration.
    held.SetTiming(480 * 300, 480 * 100, 1920, 4);
    EXPECT_EQ(held.beat, 255);
    EXPECT_EQ(held.duration, 0xFFFF);
}

TEST(DrumStyleCursorTest, PatternRepeatsFromTheFirstMeasureOfItsRange) {
    CDrumStyle style;
    // The range starts at measure 10, so the pattern's measure 0 falls on 10, 12 and 14 and its
    // measure 1 on 11 and 13. The third event belongs to measure 0 but is added after the one of
    // measure 1, so the cursor must pick by measure and not by order of adding.
    style.SetRange(10, kOpen);
    style.AddEvent(Event(0, 0, 0, 36));
    style.AddEvent(Event(1, 0, 0, 38));
    style.AddEvent(Event(0, 2, 0, 42));
    ASSERT_EQ(style.GetMeasures(), 2);
    // Adding events stretches the pattern: an event on beat 2 needs three beats, as an event in
    // measure 1 needs two measures.
    ASSERT_EQ(style.GetBeats(), 3);
    for (int32_t measure = 10; measure <= 14; ++measure) {
        style.StartMeasure(measure);
        std::vector<int> keys;
        while (const TDrumEvent* e = style.NextEvent()) keys.push_back(e->key);
        const std::vector<int> expected = measure % 2 == 0 ? std::vector<int>{36, 42} : std::vector<int>{38};
        EXPECT_EQ(keys, expected) << "measure " << measure;
    }
}

TEST(DrumStyleCursorTest, RangesAreListedOneBased) {
    CDrumStyle a;
    a.SetName("A");
    a.SetRange(0, 3);
    // Stored bounds are zero-based and inclusive while the text counts from 1, so {0, 3} reads as
    // 1 - 4. A tab separates the range from the name.
    EXPECT_EQ(a.FormatRange(), "  1 - 4  \tA");
    CDrumStyle b;
    b.SetName("B");
    b.SetRange(4, kOpen);
    EXPECT_EQ(b.FormatRange(), "  5 - ...\tB");
    CDrumStyle c;
    // The name ends at the first dot, not at the extension, which leaves "Bossa" from
    // "Bossa.Nova.qvd".
    c.SetNameFromFileName("Bossa.Nova.qvd");
    EXPECT_EQ(c.GetName(), "Bossa");
    EXPECT_EQ(GetDrumGenreName(23), "Waltz");
    // Genre 23 has a name and 24 does not; a number past the table gives a text instead of
    // failing.
    EXPECT_EQ(GetDrumGenreName(24), "Unknown");
}

TEST_F(DrumStyleTest, LoadsStyleFilesUserFolderFirst) {
    std::filesystem::create_directories(UserDir() + "/Style");
    std::filesystem::create_directories(DataDir() + "/Style");
    // The second event carries the largest duration of its field and sits in measure 2, although
    // the file below declares a single measure. Loading must keep the event and raise the measure
    // count to 3.
    const std::vector<TDrumEvent> events = {Event(0, 0, 0, 36, 100, 90), Event(2, 3, 999, 42, 65535, 127)};
    qvtest::WriteFile(DataDir() + "/Style/Rock 1.qvd", StyleFile(1, 0, 4, 1, events, 2).Get());
    qvtest::WriteFile(DataDir() + "/Style/Empty.qvd", StyleFile(1, 23, 3, 2, {}, 0).Get());
    // The same name exists in both folders with different genre, beats and measures, so the values
    // checked below tell which file was read. This one also has version 0, which is accepted like
    // version 1.
    qvtest::WriteFile(UserDir() + "/Style/Empty.qvd", StyleFile(0, 5, 6, 4, {}, 0).Get());

    CDrumStyle rock;
    rock.SetName("Rock 1");
    ASSERT_TRUE(rock.LoadFile(true));
    EXPECT_EQ(rock.GetEvents(), events);
    EXPECT_EQ(rock.GetBeats(), 4);
    EXPECT_EQ(rock.GetMeasures(), 3);  // grown to hold the event of measure 2
    EXPECT_TRUE(rock.StyleFileExists());

    CDrumStyle empty;
    empty.SetName("Empty");
    ASSERT_TRUE(empty.LoadFile(true));
    EXPECT_FALSE(empty.HasEvents());
    EXPECT_EQ(empty.GetGenre(), 5);
    EXPECT_EQ(empty.GetBeats(), 6);
    EXPECT_EQ(empty.GetMeasures(), 4);

    CDrumStyle missing;
    missing.SetName("Nowhere");
    missing.SetGenre(9);
    // A style without a file is not an error: loading succeeds, the pattern stays without events
    // and the genre set beforehand survives. StyleFileExists is the call that tells a missing file
    // from an empty pattern.
    EXPECT_TRUE(missing.LoadFile(true));
    EXPECT_FALSE(missing.StyleFileExists());
    EXPECT_EQ(missing.GetGenre(), 9);
    CDrumStyle silence;
    EXPECT_TRUE(silence.LoadFile(true));
}

TEST_F(DrumStyleTest, BadStyleFilesAreRefused) {
    std::filesystem::create_directories(UserDir() + "/Style");
    const std::vector<TDrumEvent> one = {Event(0, 0, 0, 36)};
    TLeBytes lowerMagic = StyleFile(1, 0, 4, 1, one, 1);
    // Apart from its magic this file is complete: it promises no events and holds none. The
    // lower-case letters are therefore the one reason to refuse it.
    lowerMagic = TLeBytes().Text("qvdp").U16(1).U8(0).U16(4).U16(1).U32(0);
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cutHeader = StyleFile(1, 0, 4, 1, {}, 0).Get();
    // Eight of the 15 header bytes remain, which ends the file in the middle of the beat count.
    cutHeader.resize(8);
    const TCase cases[] = {
        {"magic", lowerMagic.Get()},
        {"version 2", StyleFile(2, 0, 4, 1, one, 1).Get()},
        {"fewer events than promised", StyleFile(1, 0, 4, 1, one, 2).Get()},
        {"absurd event count", StyleFile(1, 0, 4, 1, one, 0xFFFFFFFF).Get()},
        {"cut header", cutHeader},
        {"empty file", {}},
    };
    for (const TCase& c : cases) {
        qvtest::WriteFile(UserDir() + "/Style/Bad.qvd", c.bytes);
        CDrumStyle style;
        style.SetName("Bad");
        // The style starts with an event and a genre of its own to show what a refused file does
        // to them: the old events are gone afterwards, while genre 3 stays as it was.
        style.AddEvent(Event(0, 0, 0, 49));
        style.SetGenre(3);
        EXPECT_FALSE(style.LoadFile(true)) << c.what;
        EXPECT_FALSE(style.HasEvents()) << c.what;
        EXPECT_EQ(style.GetGenre(), 3) << c.what;
    }
    // A pattern of no measures or beats still plays one measure of one beat.
    qvtest::WriteFile(UserDir() + "/Style/Zero.qvd", StyleFile(1, 0, 0, 0, {}, 0).Get());
    CDrumStyle zero;
    zero.SetName("Zero");
    ASSERT_TRUE(zero.LoadFile(true));
    EXPECT_EQ(zero.GetMeasures(), 1);
    EXPECT_EQ(zero.GetBeats(), 1);
}

TEST_F(DrumStyleTest, SavesIntoTheUserStyleFolder) {
    CDrumStyle style;
    style.SetName("Shuffle");
    style.SetGenre(16);
    // No size is set by hand. The event in measure 1 on beat 2 makes the pattern two measures of
    // three beats, and these are the numbers the saved header must show.
    style.AddEvent(Event(1, 2, 500, 44, 125, 80));
    ASSERT_TRUE(style.SaveFile());
    const std::vector<TDrumEvent> events = {Event(1, 2, 500, 44, 125, 80)};
    EXPECT_EQ(qvtest::ReadFile(UserDir() + "/Style/Shuffle.qvd"), StyleFile(1, 16, 3, 2, events, 1).Get());
}

TEST_F(DrumStyleTest, NamesNeverReachOutsideTheStyleFolder) {
    struct TCase {
        const char* name;
        const char* file;
    };
    // Slashes and backslashes become underscores, which keeps the whole name a single path
    // component. Dots are replaced when the name has nothing else, as ".." would name a folder;
    // "..dots" is an ordinary file name and keeps them.
    const TCase cases[] = {
        {"../../escape", ".._.._escape.qvd"},
        {"..\\up", ".._up.qvd"},
        {"/etc/passwd", "_etc_passwd.qvd"},
        {"..", "__.qvd"},
        {".", "_.qvd"},
        {"..dots", "..dots.qvd"},
    };
    for (const TCase& c : cases) {
        CDrumStyle style;
        style.SetName(c.name);
        EXPECT_EQ(style.GetFileName(), c.file) << c.name;
        EXPECT_EQ(style.GetStyleFilePath(true, false), UserDir() + "/Style/" + c.file) << c.name;
        ASSERT_TRUE(style.SaveFile()) << c.name;
        EXPECT_TRUE(std::filesystem::is_regular_file(UserDir() + "/Style/" + c.file)) << c.name;
        // The replacement applies to the file name alone. The style goes on showing the name it
        // was given.
        EXPECT_EQ(style.GetName(), c.name);
    }
    EXPECT_FALSE(std::filesystem::exists(Folder() / "escape.qvd"));
    EXPECT_FALSE(std::filesystem::exists(UserDir() + "/escape.qvd"));
}

TEST_F(DrumStyleTest, NormalizeCoversEveryMeasureOnce) {
    CDrumStyleList list;
    list.Normalize(true);
    EXPECT_EQ(Snapshot(list), (TSnapshot{{"", {0, kOpen}}}));

    // Appending cuts the range that covered the start measure: the silence shrinks to 0 - 3 and A
    // takes over from 4 to the open end. No separate call to Normalize is needed.
    list.AppendStyleFrom("A", 4);
    EXPECT_EQ(Snapshot(list), (TSnapshot{{"", {0, 3}}, {"A", {4, kOpen}}}));

    CDrumStyleList neighbours;
    // Two touching ranges with the same name become one, and the measures behind them are filled
    // with silence up to the open end.
    neighbours.AddStyleRange("A", 0, 3);
    neighbours.AddStyleRange("A", 4, 7);
    EXPECT_EQ(Snapshot(neighbours), (TSnapshot{{"A", {0, 7}}, {"", {8, kOpen}}}));

    CDrumStyleList overlap;
    overlap.AddStyleRange("A", 0, 9);
    // The later range wins. B starts at measure 5, inside A, so A is shortened to 0 - 4.
    overlap.AppendStyleFrom("B", 5);
    EXPECT_EQ(Snapshot(overlap), (TSnapshot{{"A", {0, 4}}, {"B", {5, kOpen}}}));

    // Emptying the copy must leave the source with its two named ranges, so copying a list has to
    // give the copy ranges of its own.
    CDrumStyleList cleared = overlap;
    cleared.RemoveAll();
    EXPECT_EQ(Snapshot(cleared), (TSnapshot{{"", {0, kOpen}}}));
    EXPECT_EQ(overlap.CountNamed(), 2);
}

TEST_F(DrumStyleTest, ReadingAndPlaybackCursorFindTheRangeOfAMeasure) {
    CDrumStyleList list;
    // After both calls the list holds silence 0 - 1, A 2 - 5, silence 6 - 8 and B from 9 on. The
    // cursor steps through the silent ranges too.
    list.AddStyleRange("A", 2, 5);
    list.AppendStyleFrom("B", 9);
    list.SeekMeasure(4);
    EXPECT_EQ(list.Next()->GetName(), "A");
    // Seeking places the cursor on the range that contains the measure, so the following Next
    // returns that range itself. Measure 7 lies in the silence that starts at 6.
    list.SeekMeasure(7);
    const CDrumStyle* gap = list.Next();
    EXPECT_EQ(gap->GetBegin(), 6);
    EXPECT_EQ(gap->GetName(), "");
    EXPECT_EQ(list.Next()->GetName(), "B");
    // Behind the last range Next gives a null pointer until Rewind or SeekMeasure places the
    // cursor again.
    EXPECT_EQ(list.Next(), nullptr);
    list.Rewind();
    EXPECT_EQ(list.Next()->GetEnd(), 1);
}

TEST_F(DrumStyleTest, LoadPatternsStopsAtTheFirstRangeWithEvents) {
    std::filesystem::create_directories(DataDir() + "/Style");
    qvtest::WriteFile(DataDir() + "/Style/Beat.qvd", StyleFile(1, 0, 4, 1, {Event(0, 0, 0, 36)}, 1).Get());
    CDrumStyleList list;
    list.AddStyleRange("Unknown", 0, 1);
    // No style file exists for the name, so there is no range with events and the result is false.
    EXPECT_FALSE(list.LoadPatterns());
    list.AppendStyleFrom("Beat", 2);
    // The events are present before LoadPatterns runs again, because AppendStyleFrom has already
    // read the style file. Index 1 is "Beat", which took the place of the silence from measure 2
    // on.
    EXPECT_TRUE(list.GetAt(1)->HasEvents());
    EXPECT_TRUE(list.LoadPatterns());
}

TEST_F(DrumStyleTest, SelectionMovesAndDeletesRanges) {
    CDrumStyleList list;
    list.AddStyleRange("A", 0, 3);
    list.AddStyleRange("B", 4, 7);
    list.AppendStyleFrom("C", 8);
    EXPECT_TRUE(list.IsSelectionLast());
    EXPECT_FALSE(list.IsSelectionFirst());

    list.SelectIndex(1);
    EXPECT_EQ(list.GetSelection()->GetName(), "B");
    // The limits leave both neighbours at least one measure. A begins at 0 and must keep it, so B
    // can start at 1 at the earliest.
    EXPECT_EQ(list.GetSelectionMinBegin(), 1);
    EXPECT_EQ(list.GetSelectionMaxEnd(), 998);  // C is open
    EXPECT_EQ(list.GetNextOfSelection()->GetName(), "C");

    // The two styles trade places and the measures are dealt out anew from where the pair began.
    // The selection follows the style, not the index, so B stays selected at index 0 and cannot
    // move further back.
    ASSERT_TRUE(list.SwapWithPrevious());
    EXPECT_EQ(Snapshot(list), (TSnapshot{{"B", {0, 3}}, {"A", {4, 7}}, {"C", {8, kOpen}}}));
    EXPECT_EQ(list.GetSelection()->GetName(), "B");
    EXPECT_TRUE(list.IsSelectionFirst());
    EXPECT_FALSE(list.SwapWithPrevious());
    EXPECT_EQ(list.GetSelectionMaxEnd(), 6);  // one before the end of the named A

    list.SelectIndex(2);
    EXPECT_FALSE(list.SwapWithNext());
    // C was open to the end, so its measures turn into silence instead of going to A. Deleting
    // also clears the selection, and the next deletion has to select first.
    list.DeleteSelected();
    EXPECT_EQ(Snapshot(list), (TSnapshot{{"B", {0, 3}}, {"A", {4, 7}}, {"", {8, kOpen}}}));
    EXPECT_EQ(list.GetSelectedIndex(), -1);

    // Deleting the open silence at the end opens the range before it.
    list.SelectIndex(2);
    list.DeleteSelected();
    EXPECT_EQ(Snapshot(list), (TSnapshot{{"B", {0, 3}}, {"A", {4, kOpen}}}));
}

// The block as the score file stores it from version 296 on.
TBytes RangesBlock(std::initializer_list<std::tuple<uint32_t, uint32_t, std::string>> ranges) {
    TBytes b;
    // The count takes 16 bits, which is why a damaged block can promise up to 65535 ranges.
    b.U16(uint32_t(ranges.size()));
    for (const auto& [begin, end, name] : ranges) b.U32(begin).U32(end).U8(3).OldString(name);
    return b;
}

TEST_F(DrumStyleTest, ReadsTheScoreFileBlock) {
    // The ranges leave gaps before 2 and between 5 and 9, which reading fills with silence. The
    // stored end 0x7FFFFFFF comes back as the open end.
    const TBytes block = RangesBlock({{2, 5, "Rock"}, {9, 0x7FFFFFFF, "Latin"}});
    auto reader = ReaderOver(block);
    CDrumStyleList list;
    list.Read(*reader);
    ASSERT_FALSE(reader->HasFailed());
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(Snapshot(list),
              (TSnapshot{{"", {0, 1}}, {"Rock", {2, 5}}, {"", {6, 8}}, {"Latin", {9, kOpen}}}));

    // Up to version 295 the block is one style name, played from measure 1 on.
    TBytes old;
    old.OldString("Swing");
    auto oldReader = ReaderOver(old, 295);
    // The same list is read again on purpose: its earlier ranges Rock and Latin must be gone.
    // Measures count from 0 here, so playing from measure 1 leaves measure 0 silent.
    list.Read(*oldReader);
    ASSERT_FALSE(oldReader->HasFailed());
    EXPECT_EQ(Snapshot(list), (TSnapshot{{"", {0, 0}}, {"Swing", {1, kOpen}}}));
    TBytes none;
    none.OldString("");
    auto noneReader = ReaderOver(none, 295);
    list.Read(*noneReader);
    EXPECT_EQ(Snapshot(list), (TSnapshot{{"", {0, kOpen}}}));
}

TEST_F(DrumStyleTest, BlockRoundTripsByteIdentical) {
    CDrumStyleList list;
    list.AddStyleRange("Rock", 0, 3);
    list.AddStyleRange("Bossa Nova", 6, 11);
    // The second "Rock" does not touch the first, so the two must stay apart. The gaps 4 - 5 and
    // 12 - 19 have to survive the trip as well.
    list.AppendStyleFrom("Rock", 20);
    CEnfWriter first;
    list.Write(first);
    CDrumStyleList read;
    auto reader = ReaderOver(first.GetBuffer());
    read.Read(*reader);
    ASSERT_FALSE(reader->HasFailed());
    EXPECT_EQ(Snapshot(read), Snapshot(list));
    CEnfWriter second;
    read.Write(second);
    EXPECT_EQ(second.GetBuffer(), first.GetBuffer());
}

TEST_F(DrumStyleTest, DamagedBlocksAreRefused) {
    qvtest::Bytes cut = RangesBlock({{2, 5, "Rock"}}).Get();
    // The name is the last field of the block, so losing two bytes cuts into the string.
    cut.resize(cut.size() - 2);
    const qvtest::Bytes absurd = TBytes().U16(0xFFFF).U32(0).Get();
    // Ranges outside the measures or backwards are dropped; the list still covers everything.
    const qvtest::Bytes odd = RangesBlock({{0x80000000u, 3, "Neg"}, {9, 4, "Back"}}).Get();
    for (const qvtest::Bytes& bytes : {cut, absurd}) {
        auto reader = ReaderOver(bytes);
        CDrumStyleList list;
        list.Read(*reader);
        EXPECT_TRUE(reader->HasFailed());
        // Even after a failed read the list must be usable: it has at least one range, and its
        // last one is open.
        ASSERT_GE(list.GetCount(), 1);
        EXPECT_EQ(list.GetAt(list.GetCount() - 1)->GetEnd(), kOpen);
    }
    auto reader = ReaderOver(odd);
    CDrumStyleList list;
    list.Read(*reader);
    EXPECT_FALSE(reader->HasFailed());
    // The begin 0x80000000 is negative as a signed 32-bit number and is raised to 0, which keeps
    // "Neg" as 0 - 3. "Back" ends before it begins and disappears without the reader failing.
    EXPECT_EQ(Snapshot(list), (TSnapshot{{"Neg", {0, 3}}, {"", {4, kOpen}}}));
}

}  // namespace
