// Scores saved as NIFF open again, through our own NIFF import, to the same notes, rests and
// spanners: the sample score and every file of the MusicXML suite that imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "interchange/niff/NiffExport.h"
#include "platform/core/MessageBox.h"
#include "score/containers/StaffPosition.h"
#include "score/settings/PreferenceIds.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/text/LyricSyllable.h"
#include "interchange/niff/NiffChordName.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/text/TextData.h"
#include "tests/interchange/ImportTestSupport.h"
#include "fixtures/painting/SamplePage.h"
#include "interchange/niff/NiffFormat.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PartPages.h"
#include "tests/support/TestPaths.h"

namespace niffroundtrip {

namespace fs = std::filesystem;

// A NIFF file opened into a new score.
struct TOpened {
    // The document owns the score, so pointers taken from GetScore are good only as long as this
    // object lives. The tests therefore keep it in a named local while they compare.
    qvtest::CTestDocument doc;
    // Attached to the score by address, and so kept beside the document instead of as a local of
    // the constructor.
    CInterchangeImporters importers;
    // The result of ImportNiff. Tests look at it before they read the score, since a refused file
    // leaves nothing worth comparing.
    bool ok = false;

    // The import works from a path, so the bytes go to a temporary file that is removed again at
    // the end. The same name is simply overwritten the next time it is used.
    explicit TOpened(const niff::TFileBytes& bytes, const std::string& name) {
        doc.SetScore(std::make_unique<CScore>());
        doc.GetScore()->AttachImporters(&importers);
        const std::string path = testing::TempDir() + name + ".nif";
        {
            std::ofstream file(path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        // Messages of the import are answered with OK and dropped, so a test never waits for a
        // user. The sink is exchanged for this one call only.
        const QvMessageBoxSink old = QvSetMessageBoxSink([](unsigned, const std::string&, unsigned) { return qvmb::kIdOk; });
        ok = doc.GetScore()->ImportNiff(path);
        QvSetMessageBoxSink(old);
        std::remove(path.c_str());
    }
};

// What the format carries of a staff, in order: per rhythmic chunk its heads' sounding keys (or
// "r" for a rest), its duration code and dots, its grace mark; then the staff's ties, slurs and
// tuplets as counts. Hidden rests and voices are left as they are.
struct TStaffMusic {
    // A chord of keys 60 and 64 with duration code 4 and one dot reads "60.64.4. ": each key is
    // followed by a point, then come the code, the dots and a "g" for a grace event. A rest with
    // the same code and no dots reads "r4 ", and each measure ends with "| ".
    std::string notes;
    int ties = 0;
    int slurs = 0;
    int slursBelow = 0;
    int tuplets = 0;
    // Compares all five fields. The stream operator below prints the same five, which gives
    // readable failures and also serves the suite test, where the printed text itself is compared.
    bool operator==(const TStaffMusic&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TStaffMusic& music) {
    return out << music.notes << " | ties " << music.ties << " slurs " << music.slurs << " (" << music.slursBelow << " below) tuplets " << music.tuplets;
}

// A null score or a part index past the end gives an empty list and no failure. The suite test
// uses this: a copy that did not open is passed as null and so differs from a part that has
// staves.
std::vector<TStaffMusic> MusicOf(const CScore* score, int part) {
    std::vector<TStaffMusic> staves;
    if (score == nullptr || part >= score->GetPartCount()) return staves;
    const CSystemManager* manager = score->GetPart(part)->GetSystemManager();
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        TStaffMusic music;
        std::ostringstream line;
        const CStaff* staff = manager->GetStaff(s);
        for (int c = 0; c < manager->GetSystemCount(); ++c) {
            const CMeasure* measure = staff->GetMeasure(c);
            // A staff without a measure in this column adds nothing, not even the bar mark, so the
            // text does not show where the gap was.
            if (measure == nullptr) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                if (event == nullptr) continue;
                // The voices of one event are written in slot order, so the same notes in other
                // voices give another text as soon as two voices sound together. The voice numbers
                // themselves are not written.
                for (int v = 0; v < 4; ++v) {
                    const CDurationChunk* voice = event->GetVoiceSlot(v);
                    if (voice == nullptr) continue;
                    if (const auto* stem = dynamic_cast<const CStemChunk*>(voice)) {
                        for (int32_t i = 0; i < stem->GetNoteCount(); ++i) {
                            const CNoteChunk* note = stem->GetNoteAt(i);
                            line << note->GetMidiKey(true) << '.';
                            // Only one of a note's two sides is asked for its tie. Asking both
                            // would count a tie between two notes twice.
                            if (note->GetTie(1) != nullptr) ++music.ties;
                        }
                    } else if (dynamic_cast<const CRestChunk*>(voice) != nullptr) {
                        line << 'r';
                    } else {
                        // What is neither a stem nor a rest is passed over whole, so its tuplets
                        // and duration do not enter the text either.
                        continue;
                    }
                    for (const CTupletChunkData* tuplet : voice->GetTuplets()) {
                        // A tuplet hangs on each of its members and is counted at the first of
                        // them only: a triplet of three notes adds 1, not 3.
                        if (!tuplet->GetMembers().empty() && tuplet->GetMembers().front() == voice) ++music.tuplets;
                    }
                    // A negative dot count is taken as 0, since the string constructor would turn
                    // it into a huge length.
                    line << voice->GetDurationCode() << std::string(size_t(std::max(voice->GetDots(), 0)), '.')
                         << (event->IsGrace() ? "g" : "") << ' ';
                }
            }
            line << "| ";
        }
        music.notes = line.str();
        for (const auto& data : staff->GetLongChunks()) {
            if (const auto* slur = dynamic_cast<const CSlurChunkData*>(data.get()); slur != nullptr) {
                ++music.slurs;
                if (slur->IsBelow()) ++music.slursBelow;
            }
        }
        staves.push_back(music);
    }
    return staves;
}

// The part is an index, or -1 for the whole-score form. A failed build is reported as a test
// failure here but does not stop the caller, which then goes on with whatever bytes there are.
niff::TFileBytes Saved(CScore* score, int part) {
    CEMF_FIN exporter;
    niff::TFileBytes bytes;
    EXPECT_EQ(exporter.BuildFile(score, part, true, bytes), CEMF_FIN::kWritten);
    return bytes;
}

TEST(NiffRoundTrip, TheSampleScoreOpensToItsOwnMusic) {
    for (const int repeats : {1, 3}) {
        qvtest::CSamplePage sample(repeats);
        // The sample hands out its score as const, while the exporter takes a plain pointer. The
        // expected music is read from the score after saving, so a save that altered the notes
        // would change both sides of the comparison.
        auto* score = const_cast<CScore*>(sample.GetScore());
        const TOpened opened(Saved(score, 0), "sample");
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(MusicOf(opened.doc.GetScore(), 0), MusicOf(score, 0)) << repeats << " repeats";
    }
}

// The staff place of each rest of the part's first staff, in order.
std::vector<int32_t> RestPlaces(const CScore* score) {
    // Takes part 0 and its measures as given, without null checks, so it is called only on scores
    // that opened. The test for an event sits in the loop condition: for any other chunk the voice
    // loop does not run at all.
    std::vector<int32_t> places;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int c = 0; c < manager->GetSystemCount(); ++c) {
        for (const CMeasureChunk* chunk : manager->GetStaff(0)->GetMeasure(c)->GetChunks()) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
            for (int v = 0; event != nullptr && v < 4; ++v) {
                if (const auto* rest = dynamic_cast<const CRestChunk*>(event->GetVoiceSlot(v)))
                    places.push_back(rest->GetBasePitch());
            }
        }
    }
    return places;
}

// Rests from the half down placed high and low on the staff (as a second voice puts them) open from
// the NIFF copy where they stood; the whole rest stands in its usual place.
TEST(NiffRoundTrip, RestsKeepTheirPlaceOnTheStaff) {
    // Durations are counted with 8 to the quarter: 32 for the whole, 16 for the half, 4 for the
    // eighth, 2 for the 16th and 1 for the 32nd. The third measure has to add up to 32 as well: 8
    // + 4 + 2 + 1 + 1 + 8 + 8.
    const auto rest = [](const char* step, int octave, int duration, const char* type) {
        return std::string("<note><rest><display-step>") + step + "</display-step><display-octave>" +
               std::to_string(octave) + "</display-octave></rest><duration>" + std::to_string(duration) +
               "</duration><type>" + type + "</type></note>";
    };
    const std::string xml = qvtest::OnePart(
        qvtest::FirstMeasure(rest("D", 5, 32, "whole"), 8) +
        "<measure number=\"2\">" + rest("B", 4, 16, "half") + rest("E", 4, 16, "half") + "</measure>" +
        "<measure number=\"3\">" + rest("C", 5, 8, "quarter") + rest("A", 4, 4, "eighth") +
        rest("D", 5, 2, "16th") + rest("F", 4, 1, "32nd") + rest("E", 5, 1, "32nd") + rest("G", 4, 8, "quarter") +
        rest("D", 4, 8, "quarter") + "</measure>");
    qvtest::TImport first(qvtest::TImport::TLaidOut{}, xml);
    ASSERT_TRUE(first.ok);
    const std::vector<int32_t> places = RestPlaces(first.Score());
    // One whole rest, two halves and seven shorter ones. The count makes sure that the first
    // import kept them all, as the comparison below would also pass for two equally short lists.
    ASSERT_EQ(places.size(), 10u);
    const TOpened opened(Saved(first.Score(), 0), "rests");
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(RestPlaces(opened.doc.GetScore()), places);
}

// Each beam of the part, staff by staff in the order of its first member, as "staff column: the
// members' stem directions (u/d), the side of the first note its two ends lie on (a/b)".
std::vector<std::string> BeamsOf(const CScore* score) {
    std::vector<std::string> beams;
    if (score == nullptr || score->GetPartCount() == 0) return beams;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        // Each member leads to the same beam, and the set lets it through at the first one only.
        // It starts anew for every staff, so a beam with members on two staves is listed under
        // both.
        std::set<const CBeamChunkData*> seen;
        for (int c = 0; c < manager->GetSystemCount(); ++c) {
            const CMeasure* measure = manager->GetStaff(s)->GetMeasure(c);
            if (measure == nullptr) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                for (int v = 0; event != nullptr && v < 4; ++v) {
                    const CDurationChunk* voice = event->GetVoiceSlot(v);
                    const CBeamChunkData* beam = voice != nullptr ? voice->GetBeam() : nullptr;
                    if (beam == nullptr || !seen.insert(beam).second) continue;
                    std::string line = std::to_string(s) + " " + std::to_string(c) + ": ";
                    for (const CDurationChunk* stem : beam->GetStems()) line += stem->GetStemDirection() ? 'd' : 'u';
                    // Heights are staff positions scaled by 256, with the staff selector apart.
                    const int64_t middle = int64_t(StaffPosition::LineValue(beam->GetFirstStem()->GetTopLine()) / 2 + StaffPosition::LineValue(beam->GetFirstStem()->GetBottomLine()) / 2) * 256;
                    const auto side = [&](int32_t height) {
                        // The mask takes the staff selector off before the comparison; left in, it
                        // would outweigh the height itself. A beam exactly on the middle counts as
                        // below.
                        return int64_t(height & int32_t(CBeamChunkData::kPositionMask)) > middle ? 'a' : 'b';
                    };
                    // The sum begins with a string so that the two characters are appended to it.
                    // A complete entry looks like "0 2: dd bb".
                    line += std::string(" ") + side(beam->GetStartHeight()) + side(beam->GetEndHeight());
                    beams.push_back(line);
                }
            }
        }
    }
    return beams;
}

TEST(NiffRoundTrip, BeamsLieOnTheSideTheirStemsPointTo) {
    // The sample's beams are of stems down, below their notes; turned, of stems up above them.
    for (const bool up : {false, true}) {
        SCOPED_TRACE(up);
        qvtest::CSamplePage sample(1);
        auto* score = const_cast<CScore*>(sample.GetScore());
        if (up) {
            // A transaction without a history: the edits are made directly and are not meant to be
            // undone.
            CUndoTransaction direct(nullptr, nullptr, score->GetIdCounter());
            std::set<CBeamChunkData*> beams;
            CSystemManager* manager = score->GetPart(0)->GetSystemManager();
            for (int c = 0; c < manager->GetSystemCount(); ++c) {
                for (CMeasureChunk* chunk : manager->GetStaff(0)->GetMeasure(c)->GetChunks()) {
                    auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
                    CDurationChunk* voice = event != nullptr ? event->GetVoiceSlot(0) : nullptr;
                    if (voice == nullptr || voice->GetBeam() == nullptr) continue;
                    // The stems are turned one by one and their beams only collected. A beam
                    // depends on all its stems, so it is fitted once after the loop, when none of
                    // them still points the old way.
                    voice->FlipStemUndoable(&direct, true);
                    beams.insert(voice->GetBeam());
                }
            }
            for (CBeamChunkData* beam : beams) beam->FitToStems(&direct);
            score->UpdatePartLayout(score->GetPart(0));
        }
        const std::vector<std::string> was = BeamsOf(score);
        // Five beams, and the check below wants exactly two stems in each, both in the expected
        // direction. That guards the test's own setup: if turning the stems had done nothing, the
        // round trip would prove the same case twice.
        ASSERT_EQ(was.size(), 5u);
        const std::string side = up ? ": uu aa" : ": dd bb";
        ASSERT_TRUE(std::all_of(was.begin(), was.end(), [&side](const std::string& b) { return b.ends_with(side); }))
            << testing::PrintToString(was);
        const TOpened opened(Saved(score, 0), "beams");
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(BeamsOf(opened.doc.GetScore()), was);
    }
}

// Each column's multi-rest count and measure number, as "count@number".
std::vector<std::string> ColumnsOf(const CScore* score) {
    // An ordinary column reads "0@5" when it is measure 5. With a multi-rest the count stands in
    // front, as in "12@5", and the numbers of the columns behind it move up.
    std::vector<std::string> columns;
    if (score == nullptr || score->GetPartCount() == 0) return columns;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int c = 0; c < manager->GetSystemCount(); ++c) {
        const CSystem* column = manager->GetSystem(c);
        columns.push_back(std::to_string(column->GetMultiRestCount()) + "@" + std::to_string(column->GetMeasureNumber()));
    }
    return columns;
}

// The column's events go from every staff, one at a time, each deletion taking what hangs on it;
// then the column stands for `count` measures.
bool MakeMultiRest(CSystemManager& manager, CUndoTransaction& transaction, int column, int count) {
    for (int s = 0; s < manager.GetStaffCount(); ++s) {
        CMeasure* measure = manager.GetSystem(column)->GetMeasure(s);
        // Looks from the start of the measure each time instead of stepping on, because a deletion
        // changes the list being walked and may take further chunks with it. The loop below ends
        // when a search finds no event.
        const auto next = [measure]() -> CMeasureChunk* {
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                if (dynamic_cast<CVerticalEventChunk*>(chunk) != nullptr) return chunk;
            }
            return nullptr;
        };
        for (CMeasureChunk* event = next(); event != nullptr; event = next()) event->Delete(&transaction, 0);
    }
    return manager.GetSystem(column)->SetMultiRest(&transaction, count);
}

TEST(NiffRoundTrip, MultiMeasureRestsKeepTheirMeasures) {
    // Column 4 opens the second line (the first line's closing barline also leads to it). A count
    // above 255 needs the whole of its 16-bit field.
    const std::vector<std::vector<std::pair<int, int>>> cases = {{{4, 12}, {6, 3}}, {{4, 300}}};
    // The first pair of each case must be the rest in column 4, because the check on column 5
    // below takes its count from there. 300 is 0x12C, so a reader that kept one byte would come
    // back with 44.
    for (const auto& rests : cases) {
        SCOPED_TRACE(rests.front().second);
        qvtest::CSamplePage sample(1);
        auto* score = const_cast<CScore*>(sample.GetScore());
        CSystemManager* manager = score->GetPart(0)->GetSystemManager();
        // The deleted events are kept by the history, as in the program.
        CUndoHistory history;
        // The history is declared first and so outlives the transaction that records in it.
        CUndoTransaction direct(nullptr, &history, score->GetIdCounter());
        for (const auto& [column, count] : rests) ASSERT_TRUE(MakeMultiRest(*manager, direct, column, count));
        // The measure numbers follow from the rest counts and have to be brought up to date before
        // the layout and the comparisons read them.
        manager->UpdateMeasureNumbers();
        score->UpdatePartLayout(score->GetPart(0));
        // Column 4 now stands for 12 or 300 measures, so the next column's number is that much
        // higher. Its "0@" also says that the neighbour did not become a multi-rest itself.
        ASSERT_EQ(ColumnsOf(score)[5],
                  "0@" + std::to_string(manager->GetSystem(4)->GetMeasureNumber() + rests.front().second));
        const TOpened opened(Saved(score, 0), "multirest");
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(ColumnsOf(opened.doc.GetScore()), ColumnsOf(score));
        EXPECT_EQ(MusicOf(opened.doc.GetScore(), 0), MusicOf(score, 0));
    }
}

// The volta endings at each column's start barline, as "column:mask" with "/" when an ending stops there.
std::vector<std::string> EndingsOf(const CScore* score) {
    std::vector<std::string> endings;
    if (score == nullptr || score->GetPartCount() == 0) return endings;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int c = 0; c < manager->GetSystemCount(); ++c) {
        const CBarlineChunk* barline = manager->GetSystem(c)->GetBarline(true);
        // A start barline is left out only if it has neither an ending nor a stop. One with a mask
        // of 0 that closes an ending stays in the list, for example as "3:0/".
        if (barline == nullptr || (barline->GetEndings() == 0 && !barline->GetEndingCloses())) continue;
        endings.push_back(std::to_string(c) + ":" + std::to_string(barline->GetEndings()) +
                          (barline->GetEndingCloses() ? "/" : ""));
    }
    return endings;
}

TEST(NiffRoundTrip, VoltaEndingsComeBackAtTheirBarlines) {
    // Per case, the column whose start barline gets the endings mask and the stop flag. Column 4
    // opens the second line: its barline also closes the first.
    struct TCase {
        const char* name;
        // Column, mask and stop flag. The mask has one bit per ending number: 1 for the first, 2
        // for the second, 4 for the third, and 3 for first and second together. A mask of 0 with
        // the flag set just ends the bracket before it.
        std::vector<std::tuple<int, int32_t, bool>> barlines;
    };
    const std::vector<TCase> cases = {
        {"first and second on one line", {{1, 1, false}, {2, 2, true}, {3, 0, true}}},
        {"second ending opens the next line", {{3, 1, false}, {4, 2, true}, {5, 0, true}}},
        {"two numbers, then an open third", {{1, 3, false}, {2, 4, true}}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        qvtest::CSamplePage sample(1);
        auto* score = const_cast<CScore*>(sample.GetScore());
        CSystemManager* manager = score->GetPart(0)->GetSystemManager();
        // Only columns 1 to 5 are touched, so the endings that the sample has in columns 6 and 7
        // remain and are counted in the size checked below.
        for (const auto& [column, mask, stops] : test.barlines) {
            CBarlineChunk* barline = manager->GetSystem(column)->GetBarline(true);
            ASSERT_NE(barline, nullptr);
            barline->SetEndings(mask);
            barline->SetEndingCloses(stops);
        }
        score->UpdatePartLayout(score->GetPart(0));
        const std::vector<std::string> was = EndingsOf(score);
        // The sample's own first and second endings stand in columns 6 and 7.
        ASSERT_EQ(was.size(), test.barlines.size() + 2) << testing::PrintToString(was);
        const TOpened opened(Saved(score, 0), "endings");
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(EndingsOf(opened.doc.GetScore()), was);
        // An ending must not disturb anything else, so the measure numbers and the music are
        // compared as well.
        EXPECT_EQ(ColumnsOf(opened.doc.GetScore()), ColumnsOf(score));
        EXPECT_EQ(MusicOf(opened.doc.GetScore(), 0), MusicOf(score, 0));
    }
}

// The kind of each column's closing barline, in column order.
std::vector<int32_t> BarlineKindsOf(const CScore* score) {
    std::vector<int32_t> kinds;
    if (score == nullptr || score->GetPartCount() == 0) return kinds;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int c = 0; c < manager->GetSystemCount(); ++c) {
        const CBarlineChunk* barline = manager->GetSystem(c)->GetBarline(false);
        // A column without a closing barline puts in a 0, which keeps the positions in the list
        // equal to the column numbers.
        kinds.push_back(barline != nullptr ? barline->GetKind() : 0);
    }
    return kinds;
}

TEST(NiffRoundTrip, BarlinesComeBackOfTheirKind) {
    // Column 1 closes the first line with the kind of each case, the last column with a final barline.
    for (const int32_t kind : {CBarlineChunk::kSingle, CBarlineChunk::kDouble, CBarlineChunk::kFinal,
                               CBarlineChunk::kStartRepeat, CBarlineChunk::kEndRepeat}) {
        SCOPED_TRACE(kind);
        qvtest::CSamplePage sample(1);
        auto* score = const_cast<CScore*>(sample.GetScore());
        CSystemManager* manager = score->GetPart(0)->GetSystemManager();
        // Set on the closing barline, the one GetBarline gives for false; the volta test sets its
        // endings on the start barline, which it gets with true.
        manager->GetSystem(1)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, kind);
        manager->GetSystem(manager->GetSystemCount() - 1)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kFinal);
        score->UpdatePartLayout(score->GetPart(0));
        const TOpened opened(Saved(score, 0), "barlines");
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(BarlineKindsOf(opened.doc.GetScore()), BarlineKindsOf(score));
    }
}

// The clefs of the part's first staff as "measure:kind", with "+" for one inside its measure.
std::vector<std::string> ClefsOf(const CScore* score) {
    std::vector<std::string> clefs;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int c = 0; c < manager->GetSystemCount(); ++c) {
        for (const CMeasureChunk* chunk : manager->GetStaff(0)->GetMeasure(c)->GetChunks()) {
            // A position of 0 is the start of the measure and gets no mark. Anything greater is a
            // change within the measure and adds the "+".
            if (const auto* clef = dynamic_cast<const CClefChunk*>(chunk))
                clefs.push_back(std::to_string(c) + ":" + std::to_string(clef->GetKind()) + (clef->GetPosition() > 0 ? "+" : ""));
        }
    }
    return clefs;
}

// A clef change inside a measure comes back once: the measures after it on the line start with it
// in force but do not write it again.
TEST(NiffRoundTrip, AClefChangeInsideAMeasureComesBackOnce) {
    // With one division to the quarter each note lasts 1, so two of them on either side of the
    // clef change fill the first 4/4 measure.
    const auto quarters = [](int count) {
        std::string notes;
        for (int i = 0; i < count; ++i)
            notes += "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>";
        return notes;
    };
    const std::string xml =
        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>A</part-name>"
        "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
        "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>" + quarters(2) +
        "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" + quarters(2) + "</measure><measure number=\"2\">" +
        quarters(4) + "</measure><measure number=\"3\">" + quarters(4) + "</measure></part></score-partwise>";
    qvtest::TImport first(qvtest::TImport::TLaidOut{}, xml);
    ASSERT_TRUE(first.ok);
    const std::vector<std::string> clefs = ClefsOf(first.Score());
    // Two clefs for three measures: the bass clef governs measures 2 and 3 without being listed
    // there. This is checked before the export, so a repeated clef in the copy can only have come
    // from the round trip.
    ASSERT_EQ(clefs, (std::vector<std::string>{"0:" + std::to_string(CClefChunk::kTreble), "0:" + std::to_string(CClefChunk::kBass) + "+"}));
    const TOpened opened(Saved(first.Score(), 0), "clefs");
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(ClefsOf(opened.doc.GetScore()), clefs);
}

// The syllables of the staff as "verse:text", in order.
std::vector<std::string> LyricsOf(const CScore* score, int staffIndex) {
    std::vector<std::string> texts;
    if (score == nullptr || score->GetPartCount() == 0) return texts;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int c = 0; c < manager->GetSystemCount(); ++c) {
        const CMeasure* measure = manager->GetStaff(staffIndex)->GetMeasure(c);
        if (measure == nullptr) continue;
        for (const CMeasureChunk* chunk : measure->GetChunks()) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
            if (event == nullptr) continue;
            const std::vector<CLyricSyllable>& lyrics = event->GetLyrics();
            for (size_t verse = 0; verse < lyrics.size(); ++verse) {
                // The verse is the index in the event's list and counts from 0. Empty entries are
                // left out but keep their index: a word in the second verse reads "1:rain" whether
                // or not the first has one.
                if (!lyrics[verse].GetText().empty()) texts.push_back(std::to_string(verse) + ":" + lyrics[verse].GetText());
            }
        }
    }
    return texts;
}

TEST(NiffRoundTrip, AWordBrokenAtTheEndOfALineKeepsItsSyllablesInTheirVerses) {
    // Column 4 opens the second line: "Hel-" ends the first, "lo" opens the second; "Sun-ny" stays
    // within the first line.
    qvtest::CSamplePage sample(1);
    auto* score = const_cast<CScore*>(sample.GetScore());
    CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    // Events of the upper staff that can take a syllable here: no grace notes, and something in
    // the first voice. It searches anew at each call, so the pointers are always those now in the
    // measure.
    const auto events = [manager](int column) {
        std::vector<CVerticalEventChunk*> found;
        for (CMeasureChunk* chunk : manager->GetSystem(column)->GetMeasure(0)->GetChunks()) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            if (event != nullptr && !event->IsGrace() && event->GetVoiceSlot(0) != nullptr) found.push_back(event);
        }
        return found;
    };
    ASSERT_GE(events(1).size(), 2u);
    ASSERT_FALSE(events(3).empty());
    ASSERT_FALSE(events(4).empty());
    // The hyphen says that the word goes on in the next syllable, the blank that it ends. The
    // verse is given twice, in the syllable and as the slot it is put in, and the two agree in
    // each call.
    events(1)[0]->SetLyric(CLyricSyllable("Sun", '-', 0), 0);
    events(1)[1]->SetLyric(CLyricSyllable("ny", ' ', 0), 0);
    events(3).back()->SetLyric(CLyricSyllable("Hel", '-', 0), 0);
    events(4).front()->SetLyric(CLyricSyllable("lo", ' ', 0), 0);
    // A second verse under the same note as "ny", so that a syllable put in the wrong verse would
    // show.
    events(1)[1]->SetLyric(CLyricSyllable("rain", ' ', 1), 1);
    score->UpdatePartLayout(score->GetPart(0));
    const std::vector<std::string> lyrics = LyricsOf(score, 0);
    const std::vector<std::string> broken = {"0:Hel", "0:lo"};
    // The two halves must stand next to each other in the list. If the sample had words of its own
    // between them, the broken word would not really run from one line to the next.
    ASSERT_NE(std::search(lyrics.begin(), lyrics.end(), broken.begin(), broken.end()), lyrics.end());
    const TOpened opened(Saved(score, 0), "lyrics");
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(LyricsOf(opened.doc.GetScore(), 0), lyrics);
}

// Each dynamics mark as "staff column level", in column order.
std::vector<std::string> DynamicsOf(const CScore* score) {
    std::vector<std::string> marks;
    if (score == nullptr || score->GetPartCount() == 0) return marks;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        for (int c = 0; c < manager->GetSystemCount(); ++c) {
            const CMeasure* measure = manager->GetStaff(s)->GetMeasure(c);
            if (measure == nullptr) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                // Any kind of mark this class holds is listed, whether or not NIFF can carry it.
                // The test filters its expectation afterwards.
                if (const auto* mark = dynamic_cast<const CDynaSymbolChunk*>(chunk)) {
                    marks.push_back(std::to_string(s) + " " + std::to_string(c) + " " + std::to_string(mark->GetKind()));
                }
            }
        }
    }
    return marks;
}

TEST(NiffRoundTrip, DynamicsMarksComeBackAsTheSameLevels) {
    // The lower staff's column n gets level n (1 to 15). Levels 1 and 2 (the crescendo words), 11 sf, 12 sfz
    // and 15 fp have codes a NIFF reader makes no mark of.
    qvtest::CSamplePage sample(2);
    auto* score = const_cast<CScore*>(sample.GetScore());
    CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    CUndoTransaction direct(nullptr, nullptr, score->GetIdCounter());
    // The level serves as the column too, which puts one mark in each column. The loop also stops
    // at the last column, so a shorter sample would give fewer marks and not an index out of
    // range.
    for (int level = 1; level <= CDynaSymbolChunk::kLastKind && level < manager->GetSystemCount(); ++level) {
        CDynaSymbolChunk::CreateDynamics(&direct, manager->GetSystem(level)->GetMeasure(1), level, 0);
    }
    score->UpdatePartLayout(score->GetPart(0));
    std::vector<std::string> carried;
    for (const std::string& mark : DynamicsOf(score)) {
        // The level is the number after the last blank: "1 7 7" is staff 1, column 7, level 7.
        const int level = std::stoi(mark.substr(mark.rfind(' ') + 1));
        if (level != 1 && level != 2 && level != 11 && level != 12 && level != 15) carried.push_back(mark);
    }
    // Ten of the fifteen levels added above are carried, and the sample has at least six marks of
    // its own.
    ASSERT_GE(carried.size(), 10u + 6u);
    const TOpened opened(Saved(score, 0), "dynamics");
    ASSERT_TRUE(opened.ok);
    // Compared with the filtered list, so a level that is not carried has to disappear. Coming
    // back as some other level would be a failure.
    EXPECT_EQ(DynamicsOf(opened.doc.GetScore()), carried);
    EXPECT_EQ(MusicOf(opened.doc.GetScore(), 0), MusicOf(score, 0));
}

// The height word of every dynamics mark of part 0, in staff and column order.
std::vector<int32_t> DynamicsHeightsOf(const CScore* score) {
    std::vector<int32_t> heights;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        for (int c = 0; c < manager->GetSystemCount(); ++c) {
            const CMeasure* measure = manager->GetStaff(s)->GetMeasure(c);
            if (measure == nullptr) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                if (const auto* mark = dynamic_cast<const CDynaSymbolChunk*>(chunk)) heights.push_back(mark->GetVerticalPosition());
            }
        }
    }
    return heights;
}

TEST(NiffRoundTrip, DynamicsMarksKeepTheirHeightOverOrUnderTheStaff) {
    // Steps from the bottom line: the sample's own marks stand 7 steps under it.
    constexpr int32_t kBottomLine = 0x8800000;
    // One step is 256 in the height word: 7 steps under the line give 0x8800000 - 0x700 =
    // 0x87FF900, and 11 steps over it lie above the staff. Unlike the hairpins further down, these
    // heights have to come back exactly.
    for (const int step : {-7, -3, 11}) {
        SCOPED_TRACE(step);
        qvtest::CSamplePage sample(1);
        auto* score = const_cast<CScore*>(sample.GetScore());
        CSystemManager* manager = score->GetPart(0)->GetSystemManager();
        for (int c = 0; c < manager->GetSystemCount(); ++c) {
            for (CMeasureChunk* chunk : manager->GetStaff(0)->GetMeasure(c)->GetChunks()) {
                // Only the upper staff's marks are moved. The list compared below covers every
                // staff, so marks elsewhere have to keep the height they had.
                if (auto* mark = dynamic_cast<CDynaSymbolChunk*>(chunk)) mark->SetVerticalPositionRaw(kBottomLine + step * 256);
            }
        }
        score->UpdatePartLayout(score->GetPart(0));
        const std::vector<int32_t> was = DynamicsHeightsOf(score);
        ASSERT_GE(was.size(), 2u);
        const TOpened opened(Saved(score, 0), "dynamics-heights");
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(DynamicsHeightsOf(opened.doc.GetScore()), was);
    }
}

// A hairpin: staff, kind, start and end column, and its anchors' places in their measures.
struct THairpin {
    // The columns are -1 for an anchor that is missing or belongs to no column. Start and end are
    // positions inside their measures and so compare only together with the columns.
    int staff = 0, kind = 0, from = 0, to = 0;
    int32_t start = 0, end = 0;
};

std::vector<THairpin> HairpinsOf(const CScore* score) {
    std::vector<THairpin> hairpins;
    if (score == nullptr || score->GetPartCount() == 0) return hairpins;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    // An anchor knows its measure but no column number, so the number is found by comparing the
    // measure's system with that of each column in turn.
    const auto column = [manager](const CLongChunkEnd* anchor) {
        for (int c = 0; anchor != nullptr && anchor->GetMeasure() != nullptr && c < manager->GetSystemCount(); ++c) {
            if (manager->GetSystem(c) == anchor->GetMeasure()->GetSystem()) return c;
        }
        return -1;
    };
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        for (const auto& data : manager->GetStaff(s)->GetLongChunks()) {
            if (dynamic_cast<const CHairpinChunkData*>(data.get()) == nullptr) continue;
            hairpins.push_back({s, data->GetKind(), column(data->GetStartAnchor()), column(data->GetEndAnchor()),
                                data->GetStartAnchor()->GetPosition(), data->GetEndAnchor()->GetPosition()});
        }
    }
    // Collected staff by staff and then put in order of the start column, so that the test can
    // compare pair by pair and knows that the first is the one of the first line.
    std::sort(hairpins.begin(), hairpins.end(), [](const THairpin& a, const THairpin& b) { return a.from < b.from; });
    return hairpins;
}

TEST(NiffRoundTrip, HairpinsComeBackWithTheirKindAndSpan) {
    // A crescendo in the second measure of the first line, a diminuendo in that of the second.
    qvtest::CSamplePage sample(1);
    auto* score = const_cast<CScore*>(sample.GetScore());
    const std::vector<THairpin> was = HairpinsOf(score);
    ASSERT_EQ(was.size(), 2u);
    const TOpened opened(Saved(score, 0), "hairpins");
    ASSERT_TRUE(opened.ok);
    const std::vector<THairpin> is = HairpinsOf(opened.doc.GetScore());
    ASSERT_EQ(is.size(), was.size());
    // Places come back within a quarter of the measure (0x8000): the import maps them anew.
    constexpr int32_t kNear = 0x2000;
    for (size_t i = 0; i < was.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(is[i].staff, was[i].staff);
        EXPECT_EQ(is[i].kind, was[i].kind);
        EXPECT_EQ(is[i].from, was[i].from);
        EXPECT_EQ(is[i].to, was[i].to);
        // The columns have to match exactly, while the places within them have 0x2000 of play
        // either way.
        EXPECT_NEAR(is[i].start, was[i].start, kNear);
        EXPECT_NEAR(is[i].end, was[i].end, kNear);
    }
    // The kinds are also checked against fixed values, since the comparison alone would pass if
    // both scores had the same wrong kind.
    EXPECT_EQ(was[0].kind, 1);
    EXPECT_EQ(was[1].kind, 2);
}

TEST(NiffRoundTrip, HairpinsKeepTheirHeightOverOrUnderTheStaff) {
    // Base heights in 1/256 steps over the bottom line: the sample's own 6.5 steps under it, and
    // over the staff. They come back within 1/8 step (the file holds 1/300 inch).
    constexpr int32_t kBottomLine = 0x8800000;
    // The first value is -7 * 256 + 128 = -1664, which is 6.5 steps of 256 under the line. The
    // other two are whole steps, 3 under it and 11 over it.
    for (const int32_t fine : {-7 * 256 + 128, -3 * 256, 11 * 256}) {
        SCOPED_TRACE(fine);
        qvtest::CSamplePage sample(1);
        auto* score = const_cast<CScore*>(sample.GetScore());
        CSystemManager* manager = score->GetPart(0)->GetSystemManager();
        std::vector<int32_t> was;
        for (int s = 0; s < manager->GetStaffCount(); ++s) {
            for (const auto& data : manager->GetStaff(s)->GetLongChunks()) {
                if (dynamic_cast<CHairpinChunkData*>(data.get()) == nullptr) continue;
                data->SetBasePosition(kBottomLine + fine);
                was.push_back(kBottomLine + fine);
            }
        }
        ASSERT_EQ(was.size(), 2u);
        score->UpdatePartLayout(score->GetPart(0));
        const TOpened opened(Saved(score, 0), "hairpin-heights");
        ASSERT_TRUE(opened.ok);
        std::vector<int32_t> is;
        const CSystemManager* back = opened.doc.GetScore()->GetPart(0)->GetSystemManager();
        for (int s = 0; s < back->GetStaffCount(); ++s) {
            for (const auto& data : back->GetStaff(s)->GetLongChunks()) {
                if (dynamic_cast<const CHairpinChunkData*>(data.get()) != nullptr) is.push_back(data->GetBasePosition());
            }
        }
        ASSERT_EQ(is.size(), was.size());
        // 32 is an eighth of a step of 256. Both lists are filled staff by staff, so equal indexes
        // mean the same hairpin.
        for (size_t i = 0; i < is.size(); ++i) EXPECT_NEAR(is[i], was[i], 32) << i;
    }
}

// The marks of part 0 as "staff column what" and its spanners of the kinds written beside them as
// "staff what from-column-to-column", sorted.
std::vector<std::string> MarksOf(const CScore* score) {
    std::vector<std::string> marks;
    if (score == nullptr || score->GetPartCount() == 0) return marks;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    // Gives -1 when the anchor is null, has no measure, or lies in a system that is not among the
    // part's columns.
    const auto columnOf = [manager](const CLongChunkEnd* anchor) {
        for (int c = 0; anchor != nullptr && anchor->GetMeasure() != nullptr && c < manager->GetSystemCount(); ++c) {
            if (manager->GetSystem(c) == anchor->GetMeasure()->GetSystem()) return c;
        }
        return -1;
    };
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        const CStaff* staff = manager->GetStaff(s);
        for (int c = 0; c < manager->GetSystemCount(); ++c) {
            const CMeasure* measure = staff->GetMeasure(c);
            if (measure == nullptr) continue;
            const std::string at = std::to_string(s) + " " + std::to_string(c) + " ";
            const CBarlineChunk* barline = measure->GetBarline(false);
            // The condition on the staff reads jumps at the top staff only, so a column's jump is
            // listed once however many staves there are.
            for (int j = 0; s == 0 && barline != nullptr && j < barline->GetJumpCount(); ++j) {
                marks.push_back(at + "jump " + std::to_string(barline->GetJump(j)->GetKind()));
            }
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                std::string what;
                if (const auto* mark = dynamic_cast<const CTempoMarkChunk*>(chunk)) {
                    what = "tempo " + std::to_string(mark->GetBeatUnit()) + " " + std::to_string(mark->GetDots()) + " " +
                           std::to_string(mark->GetBeatsPerMinute());
                } else if (const auto* word = dynamic_cast<const CTempoSymbolChunk*>(chunk)) {
                    what = "tempo word " + std::to_string(word->GetKind());
                } else if (const auto* pedal = dynamic_cast<const CPedalChunk*>(chunk)) {
                    what = "pedal " + std::to_string(pedal->GetKind());
                } else if (const auto* fingering = dynamic_cast<const CRehearsalChunk*>(chunk)) {
                    what = "fingering " + std::to_string(fingering->GetKind());
                } else if (const auto* chord = dynamic_cast<const CGuitarChordChunk*>(chunk)) {
                    // The name is taken in a fixed form that does not follow the preference for
                    // long names, followed by the frame and each string's word in decimal. A
                    // string not played, 0x20, therefore reads " 32".
                    what = "chord " + chord->FormatNameWith(false) + " frame " + std::to_string(chord->GetChord().frame);
                    for (int k = 0; k < chord->GetChord().GetStringCount(); ++k) {
                        what += " " + std::to_string(chord->GetChord().strings[size_t(k)]);
                    }
                } else if (dynamic_cast<const CBreathChunk*>(chunk) != nullptr) {
                    what = "breath";
                } else if (const auto* text = dynamic_cast<const CTextChunk*>(chunk)) {
                    what = "text";
                    for (const std::string& line : text->GetText().GetLines()) what += " [" + line + "]";
                } else {
                    continue;
                }
                // A mark that comes back hidden, or loses that state, differs by this suffix.
                marks.push_back(at + what + (chunk->IsHidden() ? " hidden" : ""));
            }
        }
        for (const auto& data : staff->GetLongChunks()) {
            std::string what;
            if (const auto* trill = dynamic_cast<const CTrillChunkData*>(data.get())) {
                // For a trill the number of notes under it is part of the text. Two trills in one
                // measure have the same columns, and this count is what can tell them apart.
                what = "trill of " + std::to_string(trill->GetMemberCount());
            } else if (dynamic_cast<const CAll8ChunkData*>(data.get()) != nullptr) {
                what = "octave " + std::to_string(data->GetKind());
            } else if (dynamic_cast<const CCrescendoChunkData*>(data.get()) != nullptr) {
                what = "crescendo word " + std::to_string(data->GetKind());
            } else if (dynamic_cast<const CAccelerandoChunkData*>(data.get()) != nullptr) {
                what = "tempo change " + std::to_string(data->GetKind());
            } else {
                continue;
            }
            // Words are written at their start only: their ends are not compared.
            const bool word = what.find("word") != std::string::npos || what.find("change") != std::string::npos;
            // An octave line from column 9 to 10 ends in "9-10", while a crescendo word from
            // column 9 ends in just "9".
            marks.push_back(std::to_string(s) + " " + what + " " + std::to_string(columnOf(data->GetStartAnchor())) +
                            (word ? "" : "-" + std::to_string(columnOf(data->GetEndAnchor()))));
        }
    }
    // Marks of one measure in any order.
    std::sort(marks.begin(), marks.end());
    return marks;
}

TEST(NiffRoundTrip, MarksTextsAndChordSymbolsComeBack) {
    qvtest::CSamplePage sample(2);
    auto* score = const_cast<CScore*>(sample.GetScore());
    CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    ASSERT_GE(manager->GetSystemCount(), 12);
    CUndoTransaction direct(nullptr, nullptr, score->GetIdCounter());
    const auto measure = [&](int staff, int column) { return manager->GetStaff(staff)->GetMeasure(column); };
    // New chunks take their ids from the transaction, which was given the score's own counter, so
    // they do not repeat an id in use.
    const auto id = [&]() { return uint32_t(direct.NextObjectId()); };
    // The position is set before the chunk is handed over, for the measure takes ownership here
    // and the caller's pointer is empty afterwards.
    const auto place = [&](std::unique_ptr<CMeasureChunk> chunk, int staff, int column) {
        chunk->SetPosition(0x1000);
        return measure(staff, column)->AdoptChunk(std::move(chunk));
    };
    auto tempo = std::make_unique<CTempoMarkChunk>(id());
    tempo->SetTempo(4, 0, 96, true);
    place(std::move(tempo), 0, 1);
    place(std::make_unique<CTempoSymbolChunk>(id(), 5), 0, 2);
    place(std::make_unique<CTempoSymbolChunk>(id(), CTempoSymbolChunk::kATempo), 0, 3);
    place(std::make_unique<CPedalChunk>(id(), 0), 1, 1);
    place(std::make_unique<CPedalChunk>(id(), 1), 1, 2);
    place(std::make_unique<CRehearsalChunk>(id(), 3), 0, 4);
    place(std::make_unique<CBreathChunk>(id()), 1, 3);
    const CNiffChordName name("Bb7");
    auto plain = std::make_unique<CGuitarChordChunk>(id());
    CGuitarChunkData nameOnly = plain->GetChord();
    // A frame of 0 means that the symbol is a name without a grid. The second chord below sets a
    // frame and its strings instead, so both shapes make the trip.
    nameOnly.frame = 0;
    plain->SetChord(nameOnly);
    // The name is split into its pieces by CNiffChordName, the same class for every chord symbol
    // in these tests, so none of them has to spell out root and bass codes by hand.
    plain->SetChordName(name.root, name.bass, name.quality.c_str(), name.extension.c_str(), name.rest.c_str());
    place(std::move(plain), 0, 5);
    auto framed = std::make_unique<CGuitarChordChunk>(id());
    CGuitarChunkData grid = framed->GetChord();
    grid.frame = 0x65;
    grid.position = 0;
    grid.strings = {0, 0x13, 0x12, 0x10, 0x11, 0x10};
    framed->SetChord(grid);
    const CNiffChordName c("C");
    framed->SetChordName(c.root, c.bass, c.quality.c_str(), c.extension.c_str(), c.rest.c_str());
    place(std::move(framed), 0, 6);
    CTextChunk* text = CTextChunk::InsertText(&direct, measure(0, 7), 0x1000);
    ASSERT_NE(text, nullptr);
    // The text chunk already stands in its measure when it is returned; the pointer is only
    // borrowed to set the words.
    text->SetText(CTextData("dolce", 0));
    ASSERT_NE(manager->GetSystem(8)->GetBarline(false)->AddJump(std::make_unique<CJumpChunk>(id(), CJumpChunk::kFine)), nullptr);
    ASSERT_NE(CAll8ChunkData::CreateOttava(&direct, measure(0, 9), 0x1000, measure(0, 10), 0x8000, 5), nullptr);
    ASSERT_NE(CCrescendoChunkData::CreateCrescendo(&direct, measure(1, 9), 0x1000, measure(1, 10), 0x8000, 1), nullptr);
    ASSERT_NE(CAccelerandoChunkData::CreateAccelerando(&direct, measure(0, 11), 0x1000, measure(0, 11), 0x6000, 9), nullptr);
    // Over the first quarter of a measure, and from its second quarter to its third.
    ASSERT_NE(CTrillChunkData::CreateTrill(&direct, measure(0, 13), 0, measure(0, 13), 0x1000), nullptr);
    // The first trill lies over one note and this one over more, so their member counts are not
    // the same and a mixed-up pair would show.
    ASSERT_NE(CTrillChunkData::CreateTrill(&direct, measure(0, 13), 0x2000, measure(0, 13), 0x5000), nullptr);
    score->UpdatePartLayout(score->GetPart(0));
    // With the sample's own chord grids (some with strings not played) and its two pedal marks.
    const std::vector<std::string> was = MarksOf(score);
    // Sixteen marks were placed above and the rest are the sample's own. A fixed number makes a
    // mark that failed to go in visible here, before any file is written.
    ASSERT_EQ(was.size(), 26u);
    // Spanners of an opened score find their notes when its pages are laid out; here at once.
    const auto rebuilt = [](CScore* opened) {
        opened->GetPart(0)->GetSystemManager()->RebuildLongChunks();
        return MarksOf(opened);
    };
    {
        // A grid's string not played has no character of its own but in the whole-score form.
        std::vector<std::string> carried;
        // Taken by value, because the marks are changed for this comparison while the untouched
        // list is needed again for the whole-score form.
        for (std::string mark : was) {
            // 32 is 0x20, a string not played. The one-part form brings it back as 0, so the
            // expectation is rewritten to match: " 19 32 16" becomes " 19 0 16". Each round
            // removes one occurrence, until none is left.
            for (size_t at; (at = mark.find(" 32")) != std::string::npos;) mark.replace(at, 3, " 0");
            carried.push_back(mark);
        }
        const TOpened opened(Saved(score, 0), "marks");
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(rebuilt(opened.doc.GetScore()), carried);
        EXPECT_EQ(MusicOf(opened.doc.GetScore(), 0), MusicOf(score, 0));
    }
    const TOpened whole(Saved(score, -1), "marks-whole");
    ASSERT_TRUE(whole.ok);
    // No rewriting here: in the whole-score form a string not played survives and the marks must
    // be equal as they stand.
    EXPECT_EQ(rebuilt(whole.doc.GetScore()), was);
}

TEST(NiffRoundTrip, TheTitleAndSubtitleComeBackShownAtTheHeadOfThePart) {
    // Part parameters 0 and 1: the part's first page shows the score's title, its subtitle.
    const std::vector<std::string> subtitles = {"", "A. Composer"};
    for (const std::string& subtitle : subtitles) {
        SCOPED_TRACE(subtitle);
        qvtest::CSamplePage sample(1);
        auto* score = const_cast<CScore*>(sample.GetScore());
        score->SetSubtitle(subtitle);
        // The display switch follows the text, so the case without a subtitle starts with the
        // switch off. The copy must not turn it on for an empty text.
        score->GetPart(0)->SetParam(1, subtitle.empty() ? 0 : 1);
        ASSERT_EQ(score->GetTitle(), "Little Sonatina");
        // The title's switch is already on in the sample. Were it off, the check on the copy would
        // say nothing about titles that are shown.
        ASSERT_EQ(score->GetPart(0)->GetParam(0), 1);
        const TOpened opened(Saved(score, 0), "title");
        ASSERT_TRUE(opened.ok);
        const CScore* back = opened.doc.GetScore();
        EXPECT_EQ(back->GetTitle(), "Little Sonatina");
        EXPECT_EQ(back->GetSubtitle(), subtitle);
        EXPECT_EQ(back->GetPart(0)->GetParam(0), 1);
        EXPECT_EQ(back->GetPart(0)->GetParam(1), subtitle.empty() ? 0 : 1);
    }
}

TEST(NiffRoundTrip, BracesAndBracketsComeBackOnTheirStaves) {
    // All three bits together describe a brace on one staff alone, both its start and its end. The
    // same values also serve as masks that cut out the brace and bracket bits.
    constexpr uint32_t kBrace = CLayoutStaffEntry::kBraceGroup | CLayoutStaffEntry::kBraceStart | CLayoutStaffEntry::kBraceEnd;
    constexpr uint32_t kBracket =
        CLayoutStaffEntry::kBracketGroup | CLayoutStaffEntry::kBracketStart | CLayoutStaffEntry::kBracketEnd;
    const auto groupsOf = [](const CScore* score) {
        std::vector<uint32_t> flags;
        const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
        // Other flags in the same word are masked off, so a difference that has nothing to do with
        // the groups does not fail this test.
        for (int s = 0; s < manager->GetStaffCount(); ++s) flags.push_back(manager->GetStaff(s)->GetBracketing() & (kBrace | kBracket));
        return flags;
    };
    // The sample's grand-staff brace; a bracket over the two staves; a bracket on each staff alone.
    const std::vector<std::vector<uint32_t>> cases = {
        {},
        {CLayoutStaffEntry::kBracketGroup | CLayoutStaffEntry::kBracketStart,
         CLayoutStaffEntry::kBracketGroup | CLayoutStaffEntry::kBracketEnd},
        {kBracket, kBracket},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        qvtest::CSamplePage sample(1);
        auto* score = const_cast<CScore*>(sample.GetScore());
        CSystemManager* manager = score->GetPart(0)->GetSystemManager();
        // The first case is an empty list, so the loop does not run and the sample keeps its own
        // brace.
        for (size_t s = 0; s < cases[i].size(); ++s) {
            CStaff* staff = manager->GetStaff(int(s));
            // The old brace and bracket bits are cleared before the new ones are set; otherwise
            // the sample's brace would remain under the bracket. Every other bit of the word is
            // kept.
            staff->ChangeBracketing(nullptr, (staff->GetBracketing() & ~(kBrace | kBracket)) | cases[i][s]);
        }
        score->UpdatePartLayout(score->GetPart(0));
        const std::vector<uint32_t> was = groupsOf(score);
        // Confirms what the untouched sample holds: one brace that starts on the first staff and
        // ends on the second.
        if (i == 0) {
            ASSERT_EQ(was, (std::vector<uint32_t>{CLayoutStaffEntry::kBraceGroup | CLayoutStaffEntry::kBraceStart,
                                                  CLayoutStaffEntry::kBraceGroup | CLayoutStaffEntry::kBraceEnd}));
        }
        const TOpened opened(Saved(score, 0), "groups");
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(groupsOf(opened.doc.GetScore()), was);
    }
}

// The chord symbols' names of part 0 as the score shows them, staff by staff in column order.
std::vector<std::string> ChordNamesOf(const CScore* score) {
    std::vector<std::string> names;
    if (score == nullptr || score->GetPartCount() == 0) return names;
    const CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        for (int c = 0; c < manager->GetSystemCount(); ++c) {
            const CMeasure* measure = manager->GetStaff(s)->GetMeasure(c);
            if (measure == nullptr) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                // Unlike the list of marks above, this takes the name in the form the score
                // currently shows, which depends on the preference for long names.
                if (const auto* chord = dynamic_cast<const CGuitarChordChunk*>(chunk)) names.push_back(chord->FormatName());
            }
        }
    }
    return names;
}

TEST(NiffRoundTrip, ChordSymbolNamesComeBackAsTheyWereShown) {
    // The names shown in the short and in the long form of qualities; "Cmi" is shown in the form chosen.
    const std::vector<std::pair<bool, std::vector<std::string>>> cases = {
        {false, {"Em", "CM7", "F#m7b5/A", "Bbm", "Dsus4", "G7", "Adim", "Caug", "Cmi"}},
        {true, {"Emin", "Cmaj7", "F#min7b5/A", "Bbmin", "Dsus4", "Gmin/D", "Cmi"}},
    };
    for (const auto& [longNames, texts] : cases) {
        SCOPED_TRACE(longNames);
        qvtest::CSamplePage sample(2);
        auto* score = const_cast<CScore*>(sample.GetScore());
        // Set before any name is read, since it decides how the names are written out in the
        // original.
        score->GetDocument()->SetPrefBool(kPrefChordLongNames, longNames);
        CSystemManager* manager = score->GetPart(0)->GetSystemManager();
        ASSERT_GE(manager->GetSystemCount(), int(texts.size()));
        CUndoTransaction direct(nullptr, nullptr, score->GetIdCounter());
        // One chord in each of the first columns of the lower staff, so the number of columns
        // checked above limits how many texts a case may have.
        for (size_t i = 0; i < texts.size(); ++i) {
            const CNiffChordName name(texts[i]);
            auto chord = std::make_unique<CGuitarChordChunk>(uint32_t(direct.NextObjectId()));
            CGuitarChunkData nameOnly = chord->GetChord();
            nameOnly.frame = 0;
            chord->SetChord(nameOnly);
            chord->SetChordName(name.root, name.bass, name.quality.c_str(), name.extension.c_str(), name.rest.c_str());
            chord->SetPosition(0x6000);
            manager->GetStaff(1)->GetMeasure(int(i))->AdoptChunk(std::move(chord));
        }
        score->UpdatePartLayout(score->GetPart(0));
        const std::vector<std::string> was = ChordNamesOf(score);
        // Makes sure the preference took effect. With long names the list has to hold "Cmaj7",
        // otherwise "CM7"; without this check both cases might silently test the same form.
        ASSERT_NE(std::find(was.begin(), was.end(), longNames ? "Cmaj7" : "CM7"), was.end());
        const TOpened opened(Saved(score, 0), "chord-names");
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(ChordNamesOf(opened.doc.GetScore()), was);
    }
}

TEST(NiffRoundTrip, AGridsBarreAndFirstFretAreWrittenInTheWholeScoreFormOnly) {
    qvtest::CSamplePage sample(1);
    auto* score = const_cast<CScore*>(sample.GetScore());
    CUndoTransaction direct(nullptr, nullptr, score->GetIdCounter());
    auto chord = std::make_unique<CGuitarChordChunk>(uint32_t(direct.NextObjectId()));
    CGuitarChunkData grid = chord->GetChord();
    // A frame other than 0 makes this a chord with a grid, and the position of 5 is the first fret
    // named in the title of the test.
    grid.frame = 0x64;
    grid.position = 5;
    // String 0: fret 3, with a barre at fret 3 to string 5; strings 1 and 2 not played; fret 0 on string 5.
    grid.strings = {0x5393, 0x20, 0x20, 0x12, 0x11, 0x10};
    chord->SetChord(grid);
    chord->SetPosition(0x1000);
    score->GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasure(1)->AdoptChunk(std::move(chord));
    score->UpdatePartLayout(score->GetPart(0));
    const auto holds = [](const niff::TFileBytes& bytes, const std::string& text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    };
    const niff::TFileBytes part = Saved(score, 0);
    // One character per string: fret 3, two strings not played as 0, frets 2 and 1, and 9 for the
    // fret 0 of the last string.
    EXPECT_TRUE(holds(part, "300219"));
    // The doubled backslash is a single one in the file. The part form must not contain the tail
    // that carries the barre.
    EXPECT_FALSE(holds(part, "\\053"));
    const niff::TFileBytes whole = Saved(score, -1);
    // Here the two strings not played have the letter A, which keeps them apart from other
    // strings, and the barre and first fret follow after the grid.
    EXPECT_TRUE(holds(whole, "3AA219\\053/5"));
}

TEST(NiffExportMarks, AGlissandoAndAnArpeggioAreWrittenAtTheNotesTheyJoin) {
    // Our reader makes nothing of them: the file is counted. A glissando writes a chunk at the
    // head it leaves and one at the head it reaches; an arpeggio one at its highest and one at its
    // lowest head.
    const auto count = [](const niff::TFileBytes& bytes, const std::string& id) {
        int n = 0;
        // Goes on one byte after each find. The id is searched for in the raw bytes, so a match
        // inside some text would count too; that is why the test compares with a file saved before
        // the marks were added.
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), id.begin(), id.end())) != bytes.end(); ++at) ++n;
        return n;
    };
    qvtest::CSamplePage sample(1);
    auto* score = const_cast<CScore*>(sample.GetScore());
    // Has to be saved before anything is inserted, as it gives the numbers to subtract.
    const niff::TFileBytes plain = Saved(score, 0);
    CUndoTransaction direct(nullptr, nullptr, score->GetIdCounter());
    CStemChunk* chord = nullptr;
    CNoteChunk* sliding = nullptr;
    CStaff* staff = score->GetPart(0)->GetSystemManager()->GetStaff(0);
    for (int c = 0; c < 4 && (chord == nullptr || sliding == nullptr); ++c) {
        for (CMeasureChunk* chunk : staff->GetMeasure(c)->GetChunks()) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            auto* stem = event != nullptr ? dynamic_cast<CStemChunk*>(event->GetVoiceSlot(0)) : nullptr;
            if (stem == nullptr) continue;
            // At least two heads, so that the highest and the lowest of the arpeggio are different
            // notes.
            if (chord == nullptr && stem->GetNoteCount() >= 2) chord = stem;
            // A lone note which has another to slide to. Notes without a target are passed over,
            // because AddGlissando below is required to succeed.
            if (sliding == nullptr && stem->GetNoteCount() == 1 && stem->GetNoteAt(0)->FindGlissandoTarget() != nullptr) {
                sliding = stem->GetNoteAt(0);
            }
        }
    }
    ASSERT_NE(chord, nullptr);
    ASSERT_NE(sliding, nullptr);
    ASSERT_NE(CArpeggioChunk::InsertArpeggio(&direct, chord->GetVerticalEvent(), 0), nullptr);
    ASSERT_NE(sliding->AddGlissando(&direct), nullptr);
    score->UpdatePartLayout(score->GetPart(0));
    const niff::TFileBytes marked = Saved(score, 0);
    // Two more chunks of each id than before, whatever number the plain file already had.
    EXPECT_EQ(count(marked, "glis") - count(plain, "glis"), 2);
    EXPECT_EQ(count(marked, "arpg") - count(plain, "arpg"), 2);
    const TOpened opened(marked, "glissando");
    ASSERT_TRUE(opened.ok);
    // The added chunks must not upset the import either: the notes around them come back
    // unchanged.
    EXPECT_EQ(MusicOf(opened.doc.GetScore(), 0), MusicOf(score, 0));
}

// The staves of a NIFF file as its staff headers give them: per line, per staff its PartID and ID
// tags, whether a StaffName text follows, and the kinds of its other chunks.
struct TNiffStaff {
    // -1 remains when the header does not have the tag, for both numbers.
    int partId = -1;
    int id = -1;
    bool named = false;
    std::set<std::string> kinds;
};

uint32_t Be32(const niff::TFileBytes& b, size_t at) {
    // Each of the upper three bytes is widened to 32 unsigned bits before it is shifted; a plain
    // int could not hold a top byte from 0x80 up. Four bytes must be there from the given place
    // on.
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::vector<std::vector<TNiffStaff>> LinesOf(const niff::TFileBytes& file) {
    std::vector<std::vector<TNiffStaff>> lines;
    const auto id = [&](size_t at) { return std::string(file.begin() + long(at), file.begin() + long(at) + 4); };
    // The lambda receives itself as its first argument, since it has no name to call inside its
    // own body. It expects a well-formed file, such as the exporter writes, and looks at the sizes
    // only to find the next chunk.
    const auto walk = [&](auto&& self, size_t from, size_t end) -> void {
        for (size_t at = from; at + 8 <= end;) {
            const uint32_t size = Be32(file, at + 4);
            const std::string kind = id(at);
            if (kind == "LIST" && id(at + 8) == "syst") {
                // The line is opened before its contents are walked, so the staves found inside
                // are added to the last entry.
                lines.emplace_back();
                // A list has 12 bytes before its contents: id, size and type. The size counts from
                // the type on, so the end is 8 bytes past the start plus the size.
                self(self, at + 12, at + 8 + size);
            } else if (kind == "LIST" && id(at + 8) == "staf") {
                TNiffStaff staff;
                for (size_t c = at + 12; c + 8 <= at + 8 + size;) {
                    const uint32_t length = Be32(file, c + 4);
                    const std::string chunk = id(c);
                    if (chunk == "sthd") {
                        for (size_t t = c + 8; t + 2 <= c + 8 + length;) {
                            const int tag = file[t], n = file[t + 1];
                            // Joined as a signed 16-bit number, so a stored 0xFFFF reads as -1. A
                            // tag of fewer than two bytes gives 0.
                            const int value = n >= 2 ? int16_t(file[t + 2] << 8 | file[t + 3]) : 0;
                            if (tag == niff::kTagPartId) staff.partId = value;
                            if (tag == niff::kTagId) staff.id = value;
                            // The two bytes of number and size, the data, and a pad byte when the
                            // data is odd: a tag with 1 byte takes 4 in all.
                            t += 2 + size_t(n) + size_t(n % 2);
                        }
                    } else if (chunk == "text" && staff.kinds.empty()) {
                        staff.named = true;
                    } else {
                        staff.kinds.insert(chunk);
                    }
                    c += 8 + length + length % 2;
                }
                if (!lines.empty()) lines.back().push_back(staff);
            } else if (kind == "LIST" || kind == "RIFX") {
                // Other lists and the form itself have the same 12-byte start and are searched for
                // systems inside them.
                self(self, at + 12, at + 8 + size);
            }
            // An odd chunk is followed by a pad byte that its size leaves out: a size of 15 moves
            // on by 8 + 15 + 1 = 24.
            at += 8 + size + size % 2;
        }
    };
    walk(walk, 0, file.size());
    return lines;
}

TEST(NiffExportOptions, AStaffLeftOutOfALineStandsAsAPlaceholderWithItsOwnPartId) {
    qvtest::CSamplePage sample(1);
    auto* score = const_cast<CScore*>(sample.GetScore());
    CPart* part = score->GetPart(0);
    CSystemManager* manager = part->GetSystemManager();
    // The two staves play one instrument; the lower one leaves the lines from the third column on.
    manager->GetStaff(1)->SetInstrumentIndex(manager->GetStaff(0)->GetInstrumentIndex());
    const int instrument = manager->GetStaff(0)->GetInstrumentIndex();
    ASSERT_GE(instrument, 0);
    // Index 2 is the third column. The lines before it keep both staves, so one file shows the
    // complete and the reduced line side by side.
    CPartPages::Of(part)->GetPage(0)->DeleteStaffFromLines(nullptr, manager->GetStaff(1), 2);
    score->UpdatePartLayout(part);
    std::vector<std::string> shown;
    const QvMessageBoxSink old = QvSetMessageBoxSink([&shown](unsigned id, const std::string&, unsigned) {
        // The message's number is kept and not its wording, so the test does not depend on the
        // text.
        shown.push_back(std::to_string(id));
        return qvmb::kIdOk;
    });
    CEMF_FIN exporter;
    niff::TFileBytes plain, split;
    // The same score is saved twice, first with the default options and then with all three
    // switched on. Differences between the two files therefore come from the options alone.
    ASSERT_EQ(exporter.BuildFile(score, 0, true, plain), CEMF_FIN::kWritten);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(exporter.BuildFile(score, 0, true, split, {true, true, true}), CEMF_FIN::kWritten);
    QvSetMessageBoxSink(old);
    // An instrument of two staves is told about once.
    EXPECT_EQ(shown, std::vector<std::string>{"61492"});
    const auto plainLines = LinesOf(plain);
    const auto splitLines = LinesOf(split);
    ASSERT_EQ(plainLines.size(), splitLines.size());
    ASSERT_GE(plainLines.size(), 2u);
    for (size_t l = 0; l < plainLines.size(); ++l) {
        SCOPED_TRACE(l);
        // The plain file tells whether the lower staff is present in this line, and so whether the
        // other file must have a real staff or a placeholder there.
        const bool both = plainLines[l].size() == 2;
        // Without the options a line shows what it holds, each staff with the instrument's index.
        for (const TNiffStaff& staff : plainLines[l]) {
            EXPECT_EQ(staff.partId, instrument);
            EXPECT_TRUE(staff.named);
        }
        // With them every line has both staves, the second staff of the instrument with the next part id.
        ASSERT_EQ(splitLines[l].size(), 2u);
        EXPECT_EQ(splitLines[l][0].id, 0);
        EXPECT_EQ(splitLines[l][1].id, 1);
        // Both staves share one instrument index, so the plain file gives them the same part id.
        // With the options they are told apart by consecutive ids.
        EXPECT_EQ(splitLines[l][1].partId, splitLines[l][0].partId + 1);
        EXPECT_TRUE(splitLines[l][0].named);
        // A placeholder has no name and holds only time slices and barlines with their repeat dots
        // and ending brackets.
        EXPECT_EQ(splitLines[l][1].named, both);
        if (!both) {
            std::set<std::string> kinds = splitLines[l][1].kinds;
            // Erasing returns how many entries went, so this line also demands that barlines are
            // there. Repeat dots and ending brackets may be missing, and after them only time
            // slices may be left.
            EXPECT_EQ(kinds.erase("barl"), 1u);
            kinds.erase("rept");
            kinds.erase("altg");
            EXPECT_EQ(kinds, std::set<std::string>{"tmsl"});
        }
    }
    // Shows that the loop met both situations: a first line with two staves and a last line with
    // one.
    EXPECT_EQ(plainLines.front().size(), 2u);
    EXPECT_EQ(plainLines.back().size(), 1u);
    // With lyric IDs a word's syllables are written one by one, not joined at the first.
    const auto holds = [](const niff::TFileBytes& bytes, const std::string& text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    };
    // The backslash and hyphen are what joins the syllables in the plain file, where the whole
    // word stands in one text.
    EXPECT_TRUE(holds(plain, "mer\\-ry"));
    EXPECT_FALSE(holds(split, "mer\\-ry"));
    // The length of 4 takes the closing zero into the search. Without it the string would end at
    // "mer", which the joined word contains as well.
    EXPECT_TRUE(holds(split, std::string("mer\0", 4)));
}

}  // namespace niffroundtrip

namespace niffroundtrip {

// The suite files whose NIFF copy does not open to the same music, each with what the format or
// our NIFF import cannot carry: the file name, a tab, the reason.
std::map<std::string, std::string> ListedDifferences() {
    std::map<std::string, std::string> listed;
    std::ifstream in(std::string(qvtest::kSourceDir) + "/tests/interchange/niff-roundtrip-differences.txt");
    std::string line;
    // Blank lines and those starting with # are skipped. A line without a tab lists the file with
    // an empty reason. A list that cannot be opened yields an empty map, and every difference then
    // counts as new.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        listed[line.substr(0, tab)] = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    }
    return listed;
}

// Every clef of the part's staves as "staff:measure:kind", with "+" for one inside its measure, as
// NIFF carries them: it has no tablature clef, and a tablature staff's is written as a G clef.
std::vector<std::string> StaffClefsOf(const CScore* score, int part) {
    std::vector<std::string> clefs;
    if (score == nullptr || part >= score->GetPartCount()) return clefs;
    const CSystemManager* manager = score->GetPart(part)->GetSystemManager();
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        for (int c = 0; c < manager->GetSystemCount(); ++c) {
            const CMeasure* measure = manager->GetStaff(s)->GetMeasure(c);
            if (measure == nullptr) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                const auto* clef = dynamic_cast<const CClefChunk*>(chunk);
                if (clef == nullptr) continue;
                // Applied to both scores. The original's tablature clef turns into the treble clef
                // expected from the file, and one read back is treated the same way.
                const int32_t kind = clef->GetKind() == CClefChunk::kTablature ? CClefChunk::kTreble : clef->GetKind();
                clefs.push_back(std::to_string(s) + ":" + std::to_string(c) + ":" + std::to_string(kind) + (clef->GetPosition() > 0 ? "+" : ""));
            }
        }
    }
    return clefs;
}

TEST(NiffRoundTrip, EverySuiteFileThatImportsOpensToItsOwnMusic) {
    const fs::path suite = qvtest::kMusicXmlSuite;
    // The suite is not needed to build or run the other tests, so a missing folder skips this one
    // instead of failing it.
    if (!fs::exists(suite)) GTEST_SKIP() << "the MusicXML suite is missing (" << suite << ")";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(suite)) {
        if (entry.path().extension() == ".xml") files.push_back(entry.path());
    }
    // The order in which a directory is listed is not defined. Sorted, the files are gone through
    // in the same order everywhere.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    std::map<std::string, std::string> differing;
    int compared = 0;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        std::ifstream in(file, std::ios::binary);
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        qvtest::TImport first(qvtest::TImport::TLaidOut{}, xml);
        // A file our MusicXML import refuses has no music to compare, so it is neither a
        // difference nor counted.
        if (!first.ok) continue;
        // Each part is saved as a file of its own, and what was part n of the original is then
        // part 0 of the copy.
        for (int part = 0; part < first.Score()->GetPartCount(); ++part) {
            CEMF_FIN exporter;
            niff::TFileBytes bytes;
            if (exporter.BuildFile(first.Score(), part, true, bytes) != CEMF_FIN::kWritten) {
                differing[name] = "not built";
                // One difference is enough to list a file, so its remaining parts are not tried.
                break;
            }
            const TOpened opened(bytes, "suite");
            std::ostringstream was, is;
            for (const TStaffMusic& music : MusicOf(first.Score(), part)) was << music << "\n";
            // A copy that did not open counts as one without staves, so it shows up as a
            // difference of the music instead of ending the whole run.
            for (const TStaffMusic& music : MusicOf(opened.ok ? opened.doc.GetScore() : nullptr, 0)) is << music << "\n";
            ++compared;
            // Clef changes, inside measures too (42b's in its first measure), come back once each.
            if (opened.ok) EXPECT_EQ(StaffClefsOf(opened.doc.GetScore(), 0), StaffClefsOf(first.Score(), part)) << name;
            if (was.str() != is.str()) {
                // Keeps both texts, so a failure shows the music of the part before and after.
                // Parts are numbered from 1 in the message.
                differing[name] = "part " + std::to_string(part + 1) + ":\n" + was.str() + "became\n" + is.str();
                break;
            }
        }
    }
    // Guards against a run in which no file was imported and the comparisons below would pass with
    // nothing behind them.
    EXPECT_GT(compared, 0);
    const std::map<std::string, std::string> listed = ListedDifferences();
    // The list is checked both ways. A difference that is not listed fails here; a listed file
    // that now comes back the same fails in the loop after it, so that its entry has to be
    // removed.
    for (const auto& [name, what] : differing) {
        EXPECT_TRUE(listed.count(name) != 0) << name << " " << what;
    }
    for (const auto& [name, reason] : listed) EXPECT_TRUE(differing.count(name) != 0) << name << " now opens to its own music";
}

}  // namespace niffroundtrip
