// The signature pages recognized whole: the clef, key and time of every measure in the score
// against the drawn ones, and the accidentals in front of the drawn heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecogJob.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "tests/recognition/GeneratedPages.h"
#include "fixtures/recognition/driver/RecogTestHost.h"
#include "tests/recognition/signatures/SignatureTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PagePath(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name; }

// A drawn sign of the truth file (see tools/omrpages): kind, stave, measure, whether it opens the
// line, box and code.
struct TSign {
    std::string kind;
    int stave = 0, measure = 0;
    bool start = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    int code = 0;
};

struct TTruth {
    int stavesPerSystem = 0;
    double space = 0;
    std::vector<int> systemOfMeasure;
    std::vector<TSign> signs;
};

TTruth ReadTruth(const std::string& name) {
    TTruth truth;
    std::ifstream in(PagePath(name) + ".txt");
    for (std::string line; std::getline(in, line);) {
        // The record's name, an index or kind when the words after it are odd in number, then
        // word-value pairs.
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.empty()) continue;
        const std::string& record = words[0];
        const size_t first = words.size() % 2 == 0 ? 2 : 1;
        std::map<std::string, double> values;
        for (size_t i = first; i + 1 < words.size(); i += 2) values[words[i]] = std::atof(words[i + 1].c_str());
        if (record == "page") truth.space = values["space"];
        if (record == "system") {
            truth.stavesPerSystem = int(values["staves"]);
            truth.systemOfMeasure.resize(truth.systemOfMeasure.size() + size_t(values["measures"]),
                                         std::atoi(words[1].c_str()));
        }
        if (record == "sign")
            truth.signs.push_back({words[1], int(values["stave"]), int(values["measure"]), values["start"] != 0,
                                   values["left"], values["top"], values["right"], values["bottom"], int(values["code"])});
    }
    return truth;
}

// What the truth puts in force at the start of measure m on the staff's `staff`-th stave: the clef
// (a clef inside an earlier measure, or at this one's line start), the key and the time.
struct TInForce {
    int clef = 0, key = 0, time = 0;
};

TInForce InForce(const TTruth& truth, int staff, int m) {
    TInForce in;
    double clefMeasure = -1;
    int keyMeasure = -1;
    for (const TSign& s : truth.signs) {
        const bool mine = s.stave % truth.stavesPerSystem == staff;
        if (s.kind == "clef" && mine && (s.measure < m || (s.measure == m && s.start))) {
            const double at = s.measure + (s.start ? 0 : 0.5);
            if (at >= clefMeasure) clefMeasure = at, in.clef = s.code;
        }
        // The truth lists a line's opening key before the changes of the line before it.
        if (s.kind == "key" && mine && s.measure <= m && s.measure >= keyMeasure) keyMeasure = s.measure, in.key = s.code;
        if (s.kind == "time" && s.measure <= m) in.time = s.code;
    }
    return in;
}

int KeyCodeOf(const CKeySignatureChunk* key) {
    if (key == nullptr || key->GetCount() == 0) return 0;
    return key->GetCount() | (key->GetKind() == CKeySignatureChunk::kFlats ? 0x200 : 0x100);
}

int TimeCodeOf(const CTimeSignatureChunk* time) {
    return time != nullptr ? time->GetNumerator() * 256 + time->GetBeatValue() : 0;
}

// The page at half size with boxes: the drawn clefs red, keys blue and times green; a note
// accidental found magenta around the found sign, a wrong answer orange around its head.
void WriteSignPicture(const std::string& path, const qvtest::TGeneratedPageFile& page,
                      const std::vector<std::pair<TShortRect, int>>& boxes) {
    const int w = page.header.biWidth / 2, h = page.header.biHeight / 2;
    thread_local std::vector<uint8_t> rgb;  // kept: a page's picture is megabytes
    qvtest::DrawHalfPage(page, rgb);
    const auto put = [&](int x, int y, const uint8_t* c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::copy(c, c + 3, &rgb[(size_t(y) * w + x) * 3]);
    };
    const uint8_t colours[5][3] = {{240, 120, 0}, {220, 0, 0}, {0, 0, 220}, {0, 160, 0}, {200, 0, 200}};
    for (const auto& [r, kind] : boxes) {
        const uint8_t* c = colours[std::clamp(kind, 0, 4)];
        const int l = r.left / 2 - 1, t = r.top / 2 - 1, rr = r.right / 2 + 1, b = r.bottom / 2 + 1;
        for (int x = l; x <= rr; ++x) put(x, t, c), put(x, b, c);
        for (int y = t; y <= b; ++y) put(l, y, c), put(rr, y, c);
    }
    qvtest::WritePng(path, w, h, rgb);
}

// The pages recognized whole (a page takes seconds): every kind, clean and turned.
const char* const kPages[] = {"keys_300",  "keys_300_r+0.5",  "keys2_300", "keys2_300_r+0.5", "keys3_300",
                              "keys3_300_r+0.5", "keys4_300", "keys4_300_r+0.5", "keys5_300", "keys5_300_r+0.5"};

// One run over the pages, each page a part of its own.
struct TRun {
    CObjectIdCounter counter;
    CScore score;
    qvtest::CTestRunHost host{2};
    int result = 0;
};

class GeneratedSignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TRun& run = Run();
        run.score.AttachDocument(nullptr, &run.counter);
        CRecogList list;
        for (const char* name : kPages) {
            list.Append(std::make_unique<CRecogItem>(name, 0, std::make_unique<CRecogList>()));
            list.Append(std::make_unique<CRecogItem>(PagePath(name) + ".tif", 1))->OpenImage();
        }
        CRecogJob job(&run.score, &list, nullptr);
        run.result = job.Recognize(&run.host);
    }
    static TRun& Run() {
        static TRun run;
        return run;
    }
};

// Per measure of the score, whether its clef, key and time equal the drawn ones, for the measures
// that open a line and for the others.
struct TTally {
    int startRight = 0, starts = 0, changeRight = 0, changes = 0, clefsRight = 0, measures = 0;
    std::vector<std::string> wrong;
};

TTally Compare(const CSystemManager& manager, const TTruth& truth) {
    TTally tally;
    for (int m = 0; m < manager.GetSystemCount() && size_t(m) < truth.systemOfMeasure.size(); ++m) {
        const CSystem& column = *manager.GetSystem(m);
        const bool lineStart = m == 0 || truth.systemOfMeasure[size_t(m)] != truth.systemOfMeasure[size_t(m - 1)];
        for (int s = 0; s < truth.stavesPerSystem && s < column.GetMeasureCount(); ++s) {
            const CMeasure& measure = *column.GetMeasure(s);
            const TInForce want = InForce(truth, s, m);
            const CClefChunk* clef = measure.GetStartClef();
            const TInForce got{clef != nullptr ? clef->GetKind() : 0, KeyCodeOf(measure.GetKeySignature()),
                               TimeCodeOf(column.GetTimeSignature())};
            const bool right = got.clef == want.clef && got.key == want.key && got.time == want.time;
            ++(lineStart ? tally.starts : tally.changes);
            ++tally.measures;
            tally.clefsRight += got.clef == want.clef;
            if (right) ++(lineStart ? tally.startRight : tally.changeRight);
            char text[160];
            std::snprintf(text, sizeof text, "measure %d staff %d: clef %d key %#x time %#x, drawn %d %#x %#x", m, s,
                          got.clef, got.key, got.time, want.clef, want.key, want.time);
            if (!right) tally.wrong.push_back(text);
        }
    }
    return tally;
}

// Every measure of the score holds the clef, key and time the page shows there, at the stave starts
// and inside the lines.
TEST_F(GeneratedSignatureTest, EveryStaveStartHasTheDrawnClefKeyAndTime) {
    TRun& run = Run();
    ASSERT_EQ(run.result, 1) << "run the omrpages fixture first";
    ASSERT_EQ(run.score.GetPartCount(), int(std::size(kPages)));
    for (size_t p = 0; p < std::size(kPages); ++p) {
        const char* name = kPages[p];
        SCOPED_TRACE(name);
        const TTruth truth = ReadTruth(name);
        ASSERT_GT(truth.stavesPerSystem, 0);
        const CSystemManager& manager = *run.score.GetPart(int(p))->GetSystemManager();
        ASSERT_EQ(manager.GetRegularStaffCount(), truth.stavesPerSystem);
        ASSERT_EQ(manager.GetSystemCount(), int(truth.systemOfMeasure.size()));
        const TTally tally = Compare(manager, truth);
        EXPECT_GT(tally.starts, 0);
        EXPECT_EQ(tally.startRight, tally.starts);
        // The clef changes inside the lines (small treble, bass and C clefs) and every key and time
        // change are found.
        EXPECT_EQ(tally.clefsRight, tally.measures);
        EXPECT_EQ(tally.changeRight, tally.changes);
        std::printf("%s: stave starts %d of %d right, measures inside the lines %d of %d\n", name,
                    tally.startRight, tally.starts, tally.changeRight, tally.changes);
        for (const std::string& w : tally.wrong) std::printf("  %s\n", w.c_str());
    }
}

// The signature searches of the stave starts on the turned one-stave page and on the pages of two- to
// five-stave systems, clean and turned: the clef, the key after it and the time after the key, against
// the drawn ones. Each page's picture boxes the clefs found red and the key's signs blue (orange on a
// stave read wrong).
TEST(GeneratedSignatureStartTest, EveryStaveStartReadsAsDrawn) {
    for (const char* name : {"keys_300_r+0.5", "keys2_300", "keys2_300_r+0.5", "keys3_300", "keys3_300_r+0.5",
                             "keys4_300", "keys4_300_r+0.5", "keys5_300", "keys5_300_r+0.5"}) {
        SCOPED_TRACE(name);
        qvtest::TGeneratedPageFile file;
        std::string error;
        ASSERT_TRUE(qvtest::ReadGeneratedPage(PagePath(name), file, error)) << error;
        const TTruth truth = ReadTruth(name);
        auto recognizer = std::make_unique<CPageRecognizer>();
        ASSERT_EQ(recognizer->SetPage(file.header), 1);
        ASSERT_EQ(recognizer->PrepareImage(file.bits.data()), 1);
        TStaveTable& table = *recognizer->StaveTable();
        ASSERT_EQ(table.staveCount, int(file.staves.size()));
        qvtest::TScratchRows rows(kScratchRowValues);
        std::vector<int16_t> buffer(2000, 0);
        int right = 0;
        std::vector<std::pair<TShortRect, int>> boxes;  // colour index: the sign's kind, 0 a wrong stave
        for (int k = 0; k < table.staveCount; ++k) {
            TInForce want;
            for (const TSign& sign : truth.signs) {
                if (sign.stave != k || !sign.start) continue;
                if (sign.kind == "clef") want.clef = sign.code;
                if (sign.kind == "key") want.key = sign.code;
                if (sign.kind == "time") want.time = sign.code;
            }
            TStaveRecord& stave = table.records[k];
            recognizer->SelectStave(table, k);
            TShortRect clef{};
            TInForce got;
            got.clef = recognizer->RecognizeStaveClef(clef, rows.rows, rows.capacity, stave, k);
            TShortRect keys[8] = {clef};
            got.key = recognizer->KeySignatureFinder().RecognizeKeySignatureOn(
                1, got.clef, keys, stave, {buffer.data(), int(buffer.size())});
            TShortRect start = (got.key & 0xFF) != 0 ? keys[std::min(got.key & 0xFF, 8) - 1] : clef;
            const int time = recognizer->TimeSignatureFinder().RecognizeTimeSignatureAt(start, stave).Packed();
            got.time = time > 255 ? time : time == 4 || time == 2 ? time * 256 : time;
            EXPECT_EQ(got.clef, want.clef) << "stave " << k;
            EXPECT_EQ(got.key, want.key) << "stave " << k;
            EXPECT_EQ(got.time, want.time) << "stave " << k;
            const bool all = got.clef == want.clef && got.key == want.key && got.time == want.time;
            right += all;
            boxes.emplace_back(clef, all ? 1 : 0);
            for (int i = 0; i < std::min(got.key & 0xFF, 7); ++i) boxes.emplace_back(keys[i], all ? 2 : 0);
        }
        std::printf("%s: stave starts %d of %d right\n", name, right, table.staveCount);
        WriteSignPicture(PagePath(std::string("starts_found_") + name + ".png"), file, boxes);
    }
}

// The accidental in front of every drawn head, asked of the head's box and position on the clean
// and the turned page (each held to 99 %); each kind of sign boxed on the page's picture in its colour (red where the
// answer is wrong).
TEST(GeneratedSignatureAccidentalTest, TheDrawnHeadsGetTheirAccidentals) {
    for (const char* name : {"keys_300", "keys_300_r+0.5"}) {
        SCOPED_TRACE(name);
        qvtest::TGeneratedPageFile file;
        std::string error;
        ASSERT_TRUE(qvtest::ReadGeneratedPage(PagePath(name), file, error)) << error;
        const TTruth truth = ReadTruth(name);
        auto recognizer = std::make_unique<CPageRecognizer>();
        ASSERT_EQ(recognizer->SetPage(file.header), 1);
        ASSERT_EQ(recognizer->BuildPageLists(file.bits.data()), 1);
        std::vector<int16_t> buffer(2000, 0);
        int right = 0, heads = 0;
        int doubleSharps = 0, doubleSharpsRight = 0;
        std::vector<std::pair<TShortRect, int>> boxes;  // colour index: the sign's kind, 0 wrong
        for (const TSign& sign : truth.signs) {
            const TShortRect box{int16_t(std::lround(sign.left)), int16_t(std::lround(sign.top)),
                                 int16_t(std::lround(sign.right)), int16_t(std::lround(sign.bottom))};
            if (sign.kind != "accidental") {
                boxes.emplace_back(box, sign.kind == "clef" ? 1 : sign.kind == "key" ? 2 : 3);
                continue;
            }
            ASSERT_LT(size_t(sign.stave), file.staves.size());
            const qvtest::TTruthStave& stave = file.staves[size_t(sign.stave)];
            TStaffLineSample lines{};
            lines.x = box.left;
            lines.lineCount = 5;
            for (int l = 0; l < 5; ++l) lines.y[l] = int16_t(std::lround(stave.YAt(l, box.left)));
            const double centre = (sign.top + sign.bottom) / 2;
            int32_t value = 0x80 + int(std::lround((stave.YAt(4, box.left) - centre) / (truth.space / 2)));
            TShortRect head = box;
            recognizer->AccidentalFinder().RecognizeNoteAccidentals(
                &head, &value, 1, TProfileSpan{buffer.data(), int(buffer.size())}, lines);
            if (sign.code == 192) {
                ++doubleSharps;
                doubleSharpsRight += value == 192;
            } else {
                ++heads;
                right += value == sign.code;
            }
            if (value != sign.code)
                std::printf("%s: stave %d measure %d head at %d,%d: %d for %d\n", name, sign.stave, sign.measure,
                            box.left, int(centre), int(value), sign.code);
            boxes.emplace_back(value == sign.code ? head : box, value == sign.code ? 4 : 0);
        }
        std::printf("%s: sharps, flats, naturals and double flats %d of %d right, double sharps %d of %d\n", name,
                    right, heads, doubleSharpsRight, doubleSharps);
        EXPECT_GT(heads, 20);
        EXPECT_GT(doubleSharps, 3);
        // Every double sharp is found on both pages, and 99 % of the other signs.
        EXPECT_EQ(doubleSharpsRight, doubleSharps);
        EXPECT_GE(100 * right, 99 * heads);
        WriteSignPicture(PagePath(std::string("signs_found_") + name + ".png"), file, boxes);
    }
}

}  // namespace
