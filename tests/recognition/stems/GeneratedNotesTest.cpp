// Generated pages of unbeamed notes read by the stem chain (stem scan, end strokes, heads, flags,
// emission) on the truth's staves: every note of the truth against the notes written, and a
// picture of the stems, heads and flags found.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/staves/StaveTable.h"
#include "tests/recognition/GeneratedPages.h"
#include "tests/recognition/locate/LocTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PagePath(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name; }

struct TNote {
    int stave = 0, measure = 0;
    double x = 0, y = 0;
    int position = 0, key = 0, duration = 0;
    bool accidental = false;  // the truth's key is not the white key of its place
    bool treble = true;
};

// The truth's notes, with the staff of each stave within its system.
std::vector<TNote> ReadNotes(const std::string& name, std::map<int, int>& staffOf) {
    std::vector<TNote> notes;
    std::ifstream in(PagePath(name) + ".txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> t;
        for (std::string w; words >> w;) t.push_back(w);
        if (t.empty()) continue;
        auto field = [&](const std::string& key, size_t from) {
            for (size_t i = from; i + 1 < t.size(); i += 2)
                if (t[i] == key) return std::atof(t[i + 1].c_str());
            return 0.0;
        };
        if (t[0] == "system" && t.size() > 2) {
            const int first = int(field("first", 2)), staves = int(field("staves", 2));
            for (int k = 0; k < staves; ++k) staffOf[first + k] = k;
        } else if (t[0] == "note") {
            TNote n;
            n.stave = int(field("stave", 1));
            n.measure = int(field("measure", 1));
            n.x = field("x", 1);
            n.y = field("y", 1);
            n.position = int(field("position", 1));
            n.key = int(field("key", 1));
            n.duration = int(field("duration", 1));
            notes.push_back(n);
        }
    }
    return notes;
}

// Records the notes of the chords written: stave, box centre, position and duration code.
class TNoteEmitter : public qvtest::TRecordingEmitter {
public:
    std::vector<TNote> notes;
    int stave = 0;
    bool AddStem(int, int32_t, int32_t code, int32_t, bool, CBeamChunkData*) override {
        m_code = code;
        return true;
    }
    void AddNote(int32_t position, int32_t, int32_t selector, const int32_t r[4]) override {
        TNote n;
        n.stave = stave + selector;
        n.x = (r[0] + r[2]) / 2.0;
        n.y = (r[1] + r[3]) / 2.0;
        n.position = position;
        n.duration = m_code;
        notes.push_back(n);
    }

private:
    int32_t m_code = 0;
};

// One page read by the stem chain: the stave table from the truth, each stave's stems scanned in
// bands above, on and below it, their heads found, the chords settled against their neighbours as the
// symbol stage does (a column of flag tails beside a stack takes no head from it) and written.
struct TRecognizedNotes {
    std::vector<TNote> notes;
    std::vector<CLocStem> chords;
    qvtest::TGeneratedPageFile page;
};

// The truth's staves as stave records: nine samples over each stave's length.
void TableOfTruth(const qvtest::TGeneratedPageFile& page, TStaveTable& table) {
    table.Clear();
    table.staveCount = int(std::min<size_t>(page.staves.size(), kMaxStaves));
    for (int i = 0; i < table.staveCount; ++i) {
        const qvtest::TTruthStave& truth = page.staves[size_t(i)];
        TStaveRecord& stave = table.records[i];
        stave.leftX = int(std::ceil(truth.left));
        stave.rightX = int(truth.right) - 1;
        stave.lineThickness = 3 * truth.lines;  // the column-ink level of lines of 3 pixels at 300 dpi
        stave.sampleCount = kMaxStaveSamples;
        for (int k = 0; k < kMaxStaveSamples; ++k) {
            TStaffLineSample& sample = stave.samples[k];
            sample.x = stave.leftX + (stave.rightX - stave.leftX) * k / (kMaxStaveSamples - 1);
            sample.lineCount = truth.lines;
            for (int l = 0; l < truth.lines; ++l) sample.y[l] = int(std::lround(truth.YAt(l, sample.x)));
        }
        stave.spacing = (stave.samples[0].y[truth.lines - 1] - stave.samples[0].y[0]) / (truth.lines - 1);
    }
}

TRecognizedNotes Recognize(const std::string& name) {
    TRecognizedNotes r;
    std::string error;
    EXPECT_TRUE(qvtest::ReadGeneratedPage(PagePath(name), r.page, error)) << error;
    CPageRecognizer recognizer;
    EXPECT_EQ(recognizer.SetPage(r.page.header), 1);
    EXPECT_EQ(recognizer.BuildPageLists(r.page.bits.data()), 1);
    const TPageGeometry& g = recognizer.Geometry();
    TStaveTable& table = *recognizer.StaveTable();
    TableOfTruth(r.page, table);
    CLocContext& context = recognizer.LocContext();
    context.BindPage(&table, r.page.bits.data(), &g, nullptr);
    std::vector<std::vector<int16_t>> rowData(11, std::vector<int16_t>(size_t(std::max(g.width, g.height)) + 8, 0));
    std::vector<int16_t*> rows;
    for (auto& row : rowData) rows.push_back(row.data());
    const uint16_t* pageSize = &g.width;
    for (int k = 0; k < table.staveCount; ++k) {
        const TStaveRecord& stave = table.records[k];
        const int s = stave.spacing;
        const int top = stave.samples[0].y[0], bottom = stave.samples[0].y[stave.samples[0].lineCount - 1];
        const int topEnd = std::min(top, stave.samples[kMaxStaveSamples - 1].y[0]);
        const int bottomEnd = std::max(bottom, stave.samples[kMaxStaveSamples - 1].y[stave.samples[0].lineCount - 1]);
        // Bands reaching halfway to the neighbouring staves, at most five spaces.
        int above = topEnd - 5 * s, below = bottomEnd + 5 * s;
        if (k > 0) above = std::max(above, (table.records[k - 1].samples[0].y[4] + topEnd) / 2);
        if (k + 1 < table.staveCount) below = std::min(below, (table.records[k + 1].samples[0].y[0] + bottomEnd) / 2);
        TShortRect bands[3];
        SetShortRect(bands[0], stave.leftX, std::max(above, 0), stave.rightX, topEnd);
        SetShortRect(bands[1], stave.leftX, topEnd, stave.rightX, bottomEnd + 1);
        SetShortRect(bands[2], stave.leftX, bottomEnd + 1, stave.rightX, std::min(below, int(g.height)));
        context.PrepareStaveScan(bands, k);
        const int h = bottom - top;
        context.SetStaveParams(k, stave, pageSize, ((h + 16) >> 5) + ((h + 2) >> 2), ((h + 8) >> 4) + ((h + 2) >> 2));
        context.AddStaveStems(k, rows.data());
    }
    context.DetectStemEnds();
    context.RecognizeNoteHeads();
    context.ResolveStems();
    TNoteEmitter emitter;
    for (int k = 0; k < context.AllocatedStaves(); ++k) {
        CStaveRecord& record = context.GetStave(k);
        emitter.stave = k;
        for (int32_t j = 0; j < record.Count(); ++j) {
            CLocStem& chord = record.GetStem(j);
            r.chords.push_back(chord);
            try {
                chord.EmitToScore(emitter, 0, record.Params(), 0, 0, nullptr);
            } catch (const CLocExc&) {
            }
        }
    }
    r.notes = emitter.notes;
    return r;
}

// The MIDI key of a position on a treble stave (bottom line E4) or a bass stave (G2) without
// accidentals.
int WhiteKey(int position, bool treble) {
    static const int kSteps[] = {0, 2, 4, 5, 7, 9, 11};  // C D E F G A B
    const int d = position - 128 + (treble ? 2 : -10);     // diatonic steps from C4
    const int octave = d >= 0 ? d / 7 : -((6 - d) / 7);
    return 60 + 12 * octave + kSteps[d - 7 * octave];
}

struct TScore {
    int notes = 0, found = 0, keyed = 0, keysRight = 0, durationsRight = 0, extra = 0;
    int eighthsOrLonger = 0, eighthsOrLongerRight = 0;
    std::vector<const TNote*> missed;
};

// Every truth note matched with a recognized note of its staff and measure at its position whose
// box holds its centre column (within half a space); the MIDI key is compared where the measure
// holds no accidental (the accidentals in front of notes are read by a later stage).
TScore Compare(const std::vector<TNote>& truth, const std::vector<TNote>& found, double space) {
    TScore score;
    std::vector<bool> used(found.size(), false);
    for (const TNote& t : truth) {
        ++score.notes;
        int best = -1;
        for (size_t i = 0; i < found.size(); ++i) {
            const TNote& f = found[i];
            if (used[i] || f.stave != t.stave || f.position != t.position || std::fabs(f.x - t.x) > space) continue;
            best = int(i);
            break;
        }
        if (best < 0) {
            score.missed.push_back(&t);
            continue;
        }
        used[size_t(best)] = true;
        ++score.found;
        if (found[size_t(best)].duration == t.duration) ++score.durationsRight;
        if (t.duration <= 5) {
            ++score.eighthsOrLonger;
            if (found[size_t(best)].duration == t.duration) ++score.eighthsOrLongerRight;
        }
        if (!t.accidental) {
            ++score.keyed;
            if (WhiteKey(found[size_t(best)].position, t.treble) == t.key) ++score.keysRight;
        }
    }
    for (bool u : used) score.extra += u ? 0 : 1;
    return score;
}

// The page at half size in grey with the chords drawn over it: stems blue, filled heads green,
// hollow heads orange, flag regions red, dots and marks violet, truth notes not found as red crosses.
void WritePicture(const std::string& path, const TRecognizedNotes& r, const TScore& score) {
    const TBitmapInfoHeader& h = r.page.header;
    const int pw = int(h.biWidth), ph = int(std::abs(h.biHeight));
    const int stride = ((pw + 31) / 32) * 4;
    const int w = pw / 2, height = ph / 2;
    std::vector<uint8_t> rgb(size_t(w) * height * 3, 255);
    auto ink = [&](int x, int y) {
        return (r.page.bits[size_t(ph - 1 - y) * stride + size_t(x / 8)] & (0x80 >> (x % 8))) == 0;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(2 * x, 2 * y) || ink(2 * x + 1, 2 * y) || ink(2 * x, 2 * y + 1) || ink(2 * x + 1, 2 * y + 1))
                for (int k = 0; k < 3; ++k) rgb[(size_t(y) * w + x) * 3 + k] = 150;
    auto frame = [&](const TRect& full, uint8_t red, uint8_t green, uint8_t blue) {
        const TRect rect{full.left / 2, full.top / 2, std::max(full.right / 2, full.left / 2 + 1),
                         std::max(full.bottom / 2, full.top / 2 + 1)};
        for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, height); ++y)
            for (int x = std::max(rect.left, 0); x < std::min(rect.right, w); ++x) {
                if (y != rect.top && y != rect.bottom - 1 && x != rect.left && x != rect.right - 1) continue;
                uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                p[0] = red, p[1] = green, p[2] = blue;
            }
    };
    for (const CLocStem& chord : r.chords) {
        if (chord.headCount == 0) continue;
        frame(chord.stem, 0, 0, 255);
        for (int i = 0; i < chord.headCount; ++i) {
            const TNoteHead& head = chord.heads[i];
            if (head.filled) frame(head.rect, 0, 170, 0);
            else frame(head.rect, 240, 140, 0);
            if (head.dots > 0) frame(head.dotsRect, 150, 0, 200);
        }
        if (chord.freeEndFlags > 0) frame(chord.freeEndRect, 230, 0, 0);
        for (int k = 0; k < CLocStem::kMarks; ++k)
            if (chord.marks & (1u << k)) frame(chord.markRects[k], 150, 0, 200);
    }
    for (const TNote* t : score.missed) {
        const int cx = int(t->x), cy = int(t->y);
        for (int d = -8; d <= 8; d += 2) {
            frame(TRect{cx + d, cy + d, cx + d + 2, cy + d + 2}, 230, 0, 0);
            frame(TRect{cx + d, cy - d, cx + d + 2, cy - d + 2}, 230, 0, 0);
        }
    }
    EXPECT_TRUE(qvtest::WritePng(path, w, height, rgb));
}

class GeneratedNotesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GeneratedNotesTest, NotesAreReadWithTheirPitchAndDuration) {
    const std::string name = GetParam();
    std::map<int, int> staffOf;
    std::vector<TNote> truth = ReadNotes(name, staffOf);
    ASSERT_GT(truth.size(), 50u) << name;
    const TRecognizedNotes r = Recognize(name);
    const double space = r.page.staves.empty() ? 20 : (r.page.staves[0].ys[0].back() - r.page.staves[0].ys[0][0]) / 4;
    // A key other than the white key of its place (treble above, bass below) comes from an
    // accidental, which a later stage reads.
    for (TNote& t : truth) {
        t.treble = staffOf[t.stave] == 0;
        t.accidental = t.key != WhiteKey(t.position, t.treble);
    }
    const TScore score = Compare(truth, r.notes, space);
    WritePicture(PagePath("stems_" + name + ".png"), r, score);
    std::printf("%s: %d notes, %d found, %d durations right (%d of %d eighths or longer), %d of %d keys right, "
                "%d extra\n",
                name.c_str(), score.notes, score.found, score.durationsRight, score.eighthsOrLongerRight,
                score.eighthsOrLonger, score.keysRight, score.keyed, score.extra);
    // Every head is found at its place with its duration; its key is right wherever no accidental
    // changes it.
    EXPECT_EQ(score.found, score.notes) << name;
    EXPECT_EQ(score.keysRight, score.keyed) << name;
    EXPECT_EQ(score.eighthsOrLongerRight, score.eighthsOrLonger) << name;
    EXPECT_EQ(score.durationsRight, score.notes) << name;
    EXPECT_EQ(score.extra, 0) << name;
}

INSTANTIATE_TEST_SUITE_P(Pages, GeneratedNotesTest, ::testing::Values("notes_300", "notes_grand_300", "notes_grand_300_r+0.5",
                                                                   "notes_300_r+0.5"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
