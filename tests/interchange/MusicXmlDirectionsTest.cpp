/*
 * Checks how directions in MusicXML text, such as wedges, dynamics and pedals, become hairpins,
 * marks and pedal chunks of an imported score. Small helpers build the XML as strings, TImport
 * takes the whole part, and the tests read back kinds and positions, often through HairpinSpans
 * and Marks. Positions count within a measure: the first quarter sits at 8192 and each further
 * quarter adds 8192. A dynamics mark or wedge start stands 2 before its event, a pedal 1 before,
 * and a wedge stop exactly on the position reached.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "tests/interchange/ImportTestSupport.h"

namespace qvtest {
namespace {

// The extra elements go after direction-type, where MusicXML expects offset and staff to stand.
std::string Direction(const std::string& type, const std::string& more = "") {
    return "<direction><direction-type>" + type + "</direction-type>" + more + "</direction>";
}

// With a null number the attribute is left out altogether, so the tests can cover both unnumbered
// and numbered wedges.
std::string Wedge(const char* type, const char* number = nullptr) {
    return Direction(std::string("<wedge type=\"") + type + "\"" +
                     (number != nullptr ? std::string(" number=\"") + number + "\"" : "") + "/>");
}

// A duration of 1 is one quarter here, the same unit the offsets further down are counted in.
std::string Quarter() { return Note("C", 5, 1); }

// Each position is relative to the measure of its own anchor, so an end can be smaller than its
// start when a hairpin crosses a barline.
std::vector<std::pair<int32_t, int32_t>> HairpinSpans(const TImport& in) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (auto* h : in.Spanners<CHairpinChunkData>())
        spans.emplace_back(h->GetStartAnchor()->GetPosition(), h->GetEndAnchor()->GetPosition());
    return spans;
}

TEST(MusicXmlDirections, AWedgeRunsFromItsStartToItsStop) {
    TImport in(OnePart(FirstMeasure(Wedge("crescendo") + Quarter() + Quarter() + Wedge("stop") + Quarter())));
    const auto hairpins = in.Spanners<CHairpinChunkData>();
    // ASSERT leaves the test here on a wrong count, since indexing an empty vector below would be
    // undefined.
    ASSERT_EQ(hairpins.size(), 1u);
    EXPECT_EQ(hairpins[0]->GetKind(), 1);
    // The start is 8192 - 2 = 8190; the stop follows two quarters, so it is 8192 + 2 * 8192 =
    // 24576.
    EXPECT_EQ(HairpinSpans(in), (std::vector<std::pair<int32_t, int32_t>>{{8190, 24576}}));
}

TEST(MusicXmlDirections, WedgesByNumber) {
    // Two overlapping numbers make two hairpins; number 7 is none; a stop without start nothing.
    TImport in(OnePart(FirstMeasure(Wedge("crescendo", "1") + Quarter() + Wedge("diminuendo", "2") + Quarter() +
                                    Wedge("stop", "1") + Wedge("crescendo", "7") + Quarter() + Wedge("stop", "2") +
                                    Wedge("stop", "7") + Wedge("stop", "3") + Quarter())));
    const auto hairpins = in.Spanners<CHairpinChunkData>();
    ASSERT_EQ(hairpins.size(), 2u);
    // The first stop belongs to number 1, which opened first. Closing the latest open wedge
    // instead of matching numbers would swap the two ends.
    EXPECT_EQ(HairpinSpans(in), (std::vector<std::pair<int32_t, int32_t>>{{8190, 24576}, {16382, 32768}}));
    EXPECT_EQ(hairpins[0]->GetKind(), 1);
    EXPECT_EQ(hairpins[1]->GetKind(), 2);
}

TEST(MusicXmlDirections, AWedgeRunsOverTheBarline) {
    TImport in(OnePart(FirstMeasure(Quarter() + Quarter() + Wedge("diminuendo") + Quarter() + Quarter()) +
                       "<measure>" + Quarter() + Wedge("stop") + Quarter() + "</measure>"));
    const auto hairpins = in.Spanners<CHairpinChunkData>();
    ASSERT_EQ(hairpins.size(), 1u);
    EXPECT_EQ(hairpins[0]->GetStartAnchor()->GetMeasure(), in.Measure(0));
    EXPECT_EQ(hairpins[0]->GetEndAnchor()->GetMeasure(), in.Measure(1));
    // The start follows two quarters: 24576 - 2 = 24574. The end counts afresh in the second
    // measure: 8192 + 8192 = 16384.
    EXPECT_EQ(HairpinSpans(in), (std::vector<std::pair<int32_t, int32_t>>{{24574, 16384}}));
}

// Kind comes first in each pair, then position. The order the import gives is kept, so comparisons
// check that too.
std::vector<std::pair<int32_t, int32_t>> Marks(const TImport& in) {
    std::vector<std::pair<int32_t, int32_t>> marks;
    for (auto* d : in.Chunks<CDynaSymbolChunk>(0)) marks.emplace_back(d->GetKind(), d->GetPosition());
    return marks;
}

TEST(MusicXmlDirections, DynamicsMarksByName) {
    // An sfz yields no mark at all, while two names in one dynamics element yield two marks at the
    // same position, in written order.
    const struct {
        const char* marks;
        std::vector<std::pair<int32_t, int32_t>> want;
    } cases[] = {
        {"<f/><p/>", {{8, 8190}, {5, 8190}}},
        {"<sfz/>", {}},
        {"<ppp/>", {{3, 8190}}},
        {"<ffffff/>", {{14, 8190}}},
        {"<fp/><mf/>", {{15, 8190}, {7, 8190}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks);
        TImport in(OnePart(FirstMeasure(Direction(std::string("<dynamics>") + c.marks + "</dynamics>") + Quarter())));
        EXPECT_EQ(Marks(in), c.want);
    }
}

// An offset moves a direction's marks and wedge starts from where it is written, never before
// the measure: a mark written after the first quarter with offset -1 stands at the first.
TEST(MusicXmlDirections, AnOffsetPlacesTheDirectionFromWhereItIsWritten) {
    // Without an offset the mark stands at 16384 - 2 = 16382. An offset of 1 adds 8192 and gives
    // 24574, -5 is held at the measure's first position, 8190, and text that is no number counts
    // as 0.
    const struct {
        const char* offset;
        int32_t position;  // of the mark; the wedge starts there too
    } cases[] = {{"-1", 8190}, {"0", 16382}, {"1", 24574}, {"-5", 8190}, {"x", 16382}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const std::string offset = std::string("<offset>") + c.offset + "</offset>";
        TImport in(OnePart(FirstMeasure(Quarter() + Direction("<dynamics><p/></dynamics>", offset) +
                                        Direction("<wedge type=\"crescendo\"/>", offset) + Quarter() + Quarter() +
                                        Wedge("stop") + Quarter())));
        EXPECT_EQ(Marks(in), (std::vector<std::pair<int32_t, int32_t>>{{5, c.position}}));
        // The stop carries no offset, so the end stays after three quarters, at 8192 + 3 * 8192 =
        // 32768, in each row.
        EXPECT_EQ(HairpinSpans(in), (std::vector<std::pair<int32_t, int32_t>>{{c.position, 32768}}));
    }
}

// A direction placed below puts its marks and wedges under the staff; above or unplaced, over it.
TEST(MusicXmlDirections, PlacementBelowPutsDynamicsAndWedgesUnderTheStaff) {
    constexpr int32_t kMiddleLine = 0x08800400;
    for (const char* placement : {"", " placement=\"below\"", " placement=\"above\""}) {
        SCOPED_TRACE(placement);
        // Direction puts no attributes on its outer element, so the placed variant is built here.
        const auto placed = [placement](const std::string& type) {
            return "<direction" + std::string(placement) + "><direction-type>" + type + "</direction-type></direction>";
        };
        TImport in(OnePart(FirstMeasure(placed("<dynamics><p/></dynamics>") + placed("<wedge type=\"crescendo\"/>") +
                                        Quarter() + Quarter() + placed("<wedge type=\"stop\"/>") + Quarter())));
        const bool below = std::string(placement).find("below") != std::string::npos;
        const auto marks = in.Chunks<CDynaSymbolChunk>(0);
        const auto hairpins = in.Spanners<CHairpinChunkData>();
        ASSERT_EQ(marks.size(), 1u);
        ASSERT_EQ(hairpins.size(), 1u);
        // Comparing two bools tests both ways: below must give a smaller position, and the other
        // two placements must not.
        EXPECT_EQ(marks[0]->GetVerticalPosition() < kMiddleLine, below);
        EXPECT_EQ(hairpins[0]->GetBasePosition() < kMiddleLine, below);
    }
}

TEST(MusicXmlDirections, DynamicsOfANoteStandJustBeforeItsEvent) {
    TImport in(OnePart(FirstMeasure(Quarter() + Note("C", 5, 1, "<notations><dynamics><mp/></dynamics></notations>"))));
    EXPECT_EQ(Marks(in), (std::vector<std::pair<int32_t, int32_t>>{{6, 16382}}));
}

TEST(MusicXmlDirections, PedalMarks) {
    // Only stop gives kind 0; change and continue give the same kind as start, with a single chunk
    // each.
    const struct {
        const char* type;
        int32_t kind;
    } cases[] = {{"start", 1}, {"stop", 0}, {"change", 1}, {"continue", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TImport in(OnePart(FirstMeasure(Quarter() + Direction(std::string("<pedal type=\"") + c.type + "\"/>") +
                                        Quarter())));
        const auto pedals = in.Chunks<CPedalChunk>(0);
        ASSERT_EQ(pedals.size(), 1u);
        EXPECT_EQ(pedals[0]->GetKind(), c.kind);
        // A pedal stands 1 before the second note at 16384, not 2 before it as a dynamics mark
        // does.
        EXPECT_EQ(pedals[0]->GetPosition(), 16383);
    }
}

TEST(MusicXmlDirections, ADirectionForTheSecondStaffMakesIt) {
    TImport in(OnePart(FirstMeasure(Direction("<dynamics><f/></dynamics>", "<staff>2</staff>") + Quarter())));
    ASSERT_EQ(in.Staves(), 2);
    // The XML counts staves from 1 and Chunks from 0, so staff 2 is index 1.
    EXPECT_EQ(in.Chunks<CDynaSymbolChunk>(0, 1).size(), 1u);
}

}  // namespace
}  // namespace qvtest
