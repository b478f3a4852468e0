// Pages of beamed groups: beats of two eighths, four sixteenths, eighth and sixteenths mixed,
// dotted rhythms with broken secondary beams, thirty-seconds, groups leaping across the stave,
// among quarters, halves, small chords and measures of two voices, with accidentals and ledger
// lines; the beams slope with the melody. Laid out by the program's page layout and drawn by its
// painter; the truth holds every note head with its onset in the measure. The profiles spoil the
// drawn page like a scanner would.
#include "tools/omrpages/BeamPages.h"
#include "tools/omrpages/PageConstants.h"
#include "tools/omrpages/PageTruth.h"

// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "layout/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/NoteChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/VerticalEventChunk.h"
#include "tests/layout/LayoutTestStyles.h"
#include "tests/score/MeasureTestSupport.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

#include "platform/qt/QtDC.h"
#include "platform/qt/QtFontLibrary.h"

namespace omrpages {
namespace {

using Entry = CLayoutStaffEntry;

constexpr int kQuarter = 384;  // onset ticks of a quarter note

struct TBeamPlan {
    bool grand = false;
    unsigned seed = 1;
    TProfile profile;
    int columns = 10;
    int perLine = 2;
};

bool PlanOf(const std::string& kind, TBeamPlan& plan) {
    std::string rest;
    if (kind.rfind("beams_grand", 0) == 0) {
        plan.grand = true;
        plan.columns = 6;
        rest = kind.substr(11);
    } else if (kind.rfind("beams", 0) == 0) {
        rest = kind.substr(5);
    } else {
        return false;
    }
    while (!rest.empty()) {
        if (rest[0] != '-') return false;
        const size_t next = rest.find('-', 1);
        const std::string word = rest.substr(1, next == std::string::npos ? std::string::npos : next - 1);
        rest = next == std::string::npos ? std::string() : rest.substr(next);
        if (word.size() > 1 && word[0] == 's' && std::isdigit(static_cast<unsigned char>(word[1]))) {
            plan.seed = unsigned(std::strtoul(word.c_str() + 1, nullptr, 10));
        } else if (!ProfileOf(word, plan.profile)) {
            return false;
        }
    }
    return true;
}

// One stem of a beat: duration code, dots, heads and accidentals; its voice, its direction when
// forced (1 up, 0 down, -1 from its group), and whether it shares the event of the stem before.
struct TStem {
    int code = 4;
    int dots = 0;
    std::vector<int> positions;
    std::vector<uint8_t> accidentals;
    int voice = 0;
    int up = -1;
    bool withPrevious = false;
};

// The beat patterns: each a list of (code, dots) filling one quarter; beamed when longer than one.
const std::vector<std::vector<std::pair<int, int>>>& BeatPatterns() {
    static const std::vector<std::vector<std::pair<int, int>>> patterns = {
        {{4, 0}},                                  // quarter
        {{5, 0}, {5, 0}},                          // two eighths
        {{6, 0}, {6, 0}, {6, 0}, {6, 0}},          // four sixteenths
        {{5, 0}, {6, 0}, {6, 0}},                  // eighth, two sixteenths
        {{6, 0}, {6, 0}, {5, 0}},                  // two sixteenths, eighth
        {{5, 1}, {6, 0}},                          // dotted eighth, sixteenth
        {{6, 0}, {5, 1}},                          // sixteenth, dotted eighth
        {{7, 0}, {7, 0}, {7, 0}, {7, 0}, {5, 0}},  // four thirty-seconds, eighth
        {{7, 0}, {7, 0}, {6, 0}, {5, 0}},          // two thirty-seconds, sixteenth, eighth
    };
    return patterns;
}

int Ticks(int code, int dots) {
    int ticks = 4 * kQuarter >> std::max(0, code - 2);
    int add = ticks / 2;
    for (int d = 0; d < dots; ++d, add /= 2) ticks += add;
    return ticks;
}

class CBeamScore {
public:
    CBeamScore(const TBeamPlan& plan, int dpi)
        : m_plan(plan), m_score(plan.grand ? 2 : 1, plan.columns), m_random(plan.seed * 7919u + 17u) {
        m_styles.Add(-12, "Times New Roman");
        m_styles.Add(-11, "Times New Roman");
        m_styles.Add(-24, "Times New Roman");
        m_styles.Add(-10, "Times New Roman");
        m_styles.Add(-10, "Times New Roman");
        m_score.doc.SetPrefInt(kPrefMeasureNumbers, 0);
        m_painter.SetDocument(&m_score.doc);
        m_painter.SetZoom(ZoomOf(dpi));
        BuildMusic();
        LayOut();
    }
    ~CBeamScore() { m_score.doc.GetScore()->AttachLayout(nullptr); }
    CBeamScore(const CBeamScore&) = delete;
    CBeamScore& operator=(const CBeamScore&) = delete;

    CPartPages* Pages() const { return m_pages; }
    CScorePainter& Painter() { return m_painter; }
    int ColumnOf(const CSystem* column) const {
        for (int c = 0; c < m_plan.columns; ++c)
            if (m_score.Column(c) == column) return c;
        return -1;
    }
    int OnsetOf(const CStemChunk* stem) const {
        const auto found = m_onsets.find(stem);
        return found != m_onsets.end() ? found->second : -1;
    }

private:
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // The melody walks by steps and small leaps between ledger positions two below and two above.
    int NextPosition() {
        m_position = std::clamp(m_position + Uniform(-3, 3), 122, 142);
        return m_position;
    }

    TStem StemOf(int code, int dots, bool chordsAllowed) {
        TStem stem;
        stem.code = code;
        stem.dots = dots;
        stem.positions.push_back(NextPosition());
        if (chordsAllowed && Uniform(0, 4) == 0 && stem.positions[0] <= 140) stem.positions.push_back(stem.positions[0] + 2);
        if (chordsAllowed && stem.positions.size() == 2 && Uniform(0, 2) == 0 && stem.positions[1] <= 140)
            stem.positions.push_back(stem.positions[1] + 2);
        static const uint8_t kAccidentals[] = {8, 32, 128};
        for (size_t h = 0; h < stem.positions.size(); ++h)
            stem.accidentals.push_back(Uniform(0, 11) == 0 ? kAccidentals[Uniform(0, 2)] : 0);
        return stem;
    }

    // A measure of 4/4 in groups: the stems and which of them share a beam. One measure in eight
    // holds two voices (quarters, the upper voice's stems up, the lower's down); one beamed group
    // in six leaps between ledger notes below and above the stave (asked to be kneed, low notes on
    // up stems and high ones on down stems; the layout draws the group on one side).
    void Measure(std::vector<TStem>& stems, std::vector<std::vector<int>>& groups) {
        if (Uniform(0, 7) == 0) {
            for (int beat = 0; beat < 4; ++beat) {
                m_position = Uniform(134, 140);
                stems.push_back(StemOf(4, 0, false));
                stems.back().up = 1;
                m_position = Uniform(122, 128);
                stems.push_back(StemOf(4, 0, false));
                stems.back().up = 0;
                stems.back().voice = 1;
                stems.back().withPrevious = true;
            }
            m_position = 132;
            return;
        }
        int beat = 0;
        while (beat < 4) {
            const int choice = Uniform(0, 11);
            if (choice == 0 && beat % 2 == 0) {
                stems.push_back(StemOf(3, 0, true));  // a half note
                beat += 2;
                continue;
            }
            if (choice == 1 && beat % 2 == 0) {
                groups.emplace_back();
                for (int k = 0; k < 4; ++k) {  // four eighths over two beats
                    groups.back().push_back(int(stems.size()));
                    stems.push_back(StemOf(5, 0, false));
                }
                beat += 2;
                continue;
            }
            const auto& patterns = BeatPatterns();
            const auto& pattern = patterns[size_t(Uniform(0, int(patterns.size()) - 1))];
            if (pattern.size() == 1) {
                stems.push_back(StemOf(4, 0, true));
            } else {
                groups.emplace_back();
                const bool kneed = Uniform(0, 5) == 0;
                for (const auto& [code, dots] : pattern) {
                    groups.back().push_back(int(stems.size()));
                    if (kneed) m_position = groups.back().size() % 2 ? Uniform(121, 124) : Uniform(140, 143);
                    stems.push_back(StemOf(code, dots, !kneed && code == 5 && Uniform(0, 3) == 0));
                    if (kneed) stems.back().up = stems.back().positions[0] < 132 ? 1 : 0;
                }
                if (kneed) m_position = 132;
            }
            ++beat;
        }
    }

    void BuildMusic() {
        CUndoTransaction direct(nullptr, nullptr, &m_score.doc.GetIdCounter());
        m_score.Measure(0, 0)->ChangeStartClefKind(&direct, 1);
        if (m_plan.grand) m_score.Measure(0, 1)->ChangeStartClefKind(&direct, 2);
        m_score.Column(0)->SetTimeSignature(&direct, 4, 4);
        for (int c = 0; c < m_plan.columns; ++c)
            for (int s = 0; s < (m_plan.grand ? 2 : 1); ++s) Fill(direct, c, s);
    }

    void Fill(CUndoTransaction& direct, int column, int staff) {
        std::vector<TStem> stems;
        std::vector<std::vector<int>> groups;
        Measure(stems, groups);
        CMeasure* measure = m_score.Measure(column, staff);
        const int32_t start = 0x0A00;
        const int32_t span = kMeasureEnd - 0x0C00 - start;
        std::vector<CStemChunk*> made(stems.size(), nullptr);
        // The direction of a group (or a lone stem) from the mean of its heads.
        std::vector<bool> up(stems.size(), true);
        auto meanUp = [&](const std::vector<int>& members) {
            int sum = 0, count = 0;
            for (int m : members)
                for (int p : stems[size_t(m)].positions) sum += p, ++count;
            return sum < 132 * count;
        };
        for (size_t i = 0; i < stems.size(); ++i) up[i] = meanUp({int(i)});
        for (const auto& group : groups)
            for (int m : group) up[size_t(m)] = meanUp(group);
        for (size_t i = 0; i < stems.size(); ++i)
            if (stems[i].up >= 0) up[i] = stems[i].up == 1;
        int events = 0;
        for (const TStem& e : stems) events += e.withPrevious ? 0 : 1;
        int onsets[2] = {0, 0};
        int index = -1;
        CVerticalEventChunk* event = nullptr;
        for (size_t i = 0; i < stems.size(); ++i) {
            const TStem& e = stems[i];
            if (!e.withPrevious || event == nullptr) {
                ++index;
                const int32_t at = start + int32_t(int64_t(span) * index / std::max(1, events));
                event = CVerticalEventChunk::InsertInMeasure(&direct, measure, at);
            }
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, e.voice, e.code));
            if (stem == nullptr) continue;
            for (size_t h = 0; h < e.positions.size(); ++h) {
                CNoteChunk* note = CNoteChunk::InsertOnStem(&direct, stem, 0x88000 + (e.positions[h] - kBottomLine));
                if (note != nullptr && e.accidentals[h] != 0) note->SetAccidental(e.accidentals[h]);
            }
            if (e.dots > 0) stem->SetDots(e.dots);
            if (!up[i]) stem->SetStemLength(-CStemChunk::kDefaultStemLength);
            event->Restack();
            made[i] = stem;
            m_onsets[stem] = onsets[e.voice];
            onsets[e.voice] += Ticks(e.code, e.dots);
        }
        for (const auto& group : groups) {
            std::vector<CDurationChunk*> members;
            for (int m : group)
                if (made[size_t(m)] != nullptr) members.push_back(made[size_t(m)]);
            measure->CreateBeam(&direct, members);
        }
    }

    void LayOut() {
        CScore* score = m_score.doc.GetScore();
        score->SetTitle(m_plan.grand ? "Piano Beams" : "Beams");
        m_score.part->SetParam(kPartShowTitle, 1);
        const int32_t indent = kUnitsPerInch / 2;
        m_score.Column(0)->SetParam(CLayoutLine::kParamLeftIndent, indent);
        const int32_t usable = CPageFormat().width - CPageFormat().leftMargin - CPageFormat().rightMargin;
        const int32_t width = (usable - indent) / m_plan.perLine - 100;
        if (m_plan.grand) {
            m_score.Staff(0)->SetBracketing(kBraceTop);
            m_score.Staff(1)->SetBracketing(kBraceBottom);
        } else {
            m_score.Staff(0)->SetBracketing(kAlone);
        }
        for (int c = 0; c < m_plan.columns; ++c) {
            m_score.Column(c)->SetWidth(width);
            for (int s = 0; s < (m_plan.grand ? 2 : 1); ++s) {
                CMeasure* measure = m_score.Measure(c, s);
                measure->SetParam(CMeasure::kParamStartMargin, kSpace);
                measure->SetParam(CMeasure::kParamLeftPadding, 6 * kSpace);
                measure->SetParam(CMeasure::kParamRightPadding, 6 * kSpace);
            }
        }
        score->AttachLayout(&m_services);
        m_score.part->UpdateLayout();
        m_pages = CPartPages::Of(m_score.part);
        PaintOnce(*m_pages, m_painter);
    }

    const TBeamPlan& m_plan;
    qvtest::TColumnScore m_score;
    std::mt19937 m_random;
    int m_position = 132;
    std::map<const CStemChunk*, int> m_onsets;
    CPageLayoutServices m_services;
    CPartPages* m_pages = nullptr;
    CTestStyleTable m_styles;
    CScorePainter m_painter{&m_styles};
};

// The note heads of a staff entry: centre, position, key, duration and onset of each.
void NotesOf(Entry& entry, const TTruthStave& stave, int staveIndex, const CBeamScore& score, double space,
             CScorePainter& painter, CRecordingDC& dc, std::vector<TTruthNote>& notes) {
    for (int32_t index : entry.GetChunkRecords()) {
        TChunkHitRect* record = entry.GetChunkHitRect(index);
        if (record == nullptr || record->chunk == nullptr) continue;
        auto* note = dynamic_cast<CNoteChunk*>(record->chunk);
        if (note == nullptr) continue;
        auto* stem = dynamic_cast<CStemChunk*>(note->GetStem());
        if (stem == nullptr) continue;
        TTruthNote truth;
        truth.stave = staveIndex;
        dc.ClearCalls();
        entry.DrawChunkRecord(painter, record, kColorBlack);
        bool drawn = false;
        for (const TDcCall& call : dc.GetCalls()) {
            if (call.name != "TextOut" || call.args.size() < 2) continue;
            const double half = 0.59 * space;
            truth.x = (call.textAlign & 2) ? call.args[0] - half : call.args[0] + half;
            drawn = true;
            break;
        }
        if (!drawn) continue;
        truth.position = kBottomLine + int((note->GetPitch() & 0xFFFF) - 0x8000);
        truth.y = stave.lineY.back() - (truth.position - kBottomLine) * space / 2;
        truth.key = note->GetMidiKey(true);
        truth.duration = stem->GetDurationCode();
        truth.dots = stem->GetDots();
        truth.onset = score.OnsetOf(stem);
        const CMeasure* measure = stem->GetMeasure();
        truth.measure = measure ? score.ColumnOf(measure->GetSystem()) : -1;
        notes.push_back(truth);
    }
}

// A separable Gaussian blur of the ink (0 or 1) into coverage values.
std::vector<float> Blur(const std::vector<uint8_t>& ink, int width, int height, double sigma) {
    std::vector<float> a(ink.begin(), ink.end());
    if (sigma <= 0) return a;
    const int r = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(size_t(2 * r + 1));
    float sum = 0;
    for (int k = -r; k <= r; ++k) sum += kernel[size_t(k + r)] = float(std::exp(-k * k / (2 * sigma * sigma)));
    for (float& k : kernel) k /= sum;
    std::vector<float> b(a.size(), 0.f);
    for (int y = 0; y < height; ++y) {
        const float* row = &a[size_t(y) * width];
        float* out = &b[size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            float v = 0;
            for (int k = -r; k <= r; ++k) v += kernel[size_t(k + r)] * row[std::clamp(x + k, 0, width - 1)];
            out[x] = v;
        }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 0;
            for (int k = -r; k <= r; ++k) v += kernel[size_t(k + r)] * b[size_t(std::clamp(y + k, 0, height - 1)) * width + x];
            a[size_t(y) * width + x] = v;
        }
    return a;
}

}  // namespace

const std::vector<TProfile>& Profiles() {
    static const std::vector<TProfile> profiles = {
        {"clean", 0, 0, 0, 0.5, false, 0},
        {"office", 0.3, 0, 0.7, 0.5, false, 0.001},
        {"poor", 1.0, 1.0, 1.2, 0.35, true, 0.003},
        {"thin", 0.3, 0, 0, 0.65, false, 0.001},
    };
    return profiles;
}

bool ProfileOf(const std::string& name, TProfile& profile) {
    for (const TProfile& p : Profiles())
        if (p.name == name) {
            profile = p;
            return true;
        }
    return false;
}

void SpoilPage(TGeneratedPage& page, const TProfile& profile, unsigned seed) {
    const int w = page.width, h = page.height;
    if (w <= 0 || h <= 0) return;
    std::mt19937 random(seed * 2654435761u + 11u);
    if (profile.curvature != 0) {
        std::vector<uint8_t> bowed(page.ink.size(), 0);
        const double edge = profile.curvature * 6.0 * page.dpi / 300.0;
        for (int x = 0; x < w; ++x) {
            const double u = 2.0 * x / w - 1.0;
            const int dy = int(std::lround(edge * u * u));
            for (int y = 0; y < h; ++y) {
                const int sy = y - dy;
                if (sy >= 0 && sy < h) bowed[size_t(y) * w + x] = page.ink[size_t(sy) * w + x];
            }
        }
        page.ink.swap(bowed);
    }
    if (profile.sigma > 0 || profile.threshold != 0.5 || profile.edgeNoise) {
        // Without a blur the threshold still thins or thickens: coverage over a 3 × 3 box.
        const std::vector<float> cover = profile.sigma > 0 ? Blur(page.ink, w, h, profile.sigma) : Blur(page.ink, w, h, 0.6);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        for (size_t i = 0; i < cover.size(); ++i) {
            bool ink = cover[i] >= float(profile.threshold) - 1e-4f;
            if (profile.edgeNoise && std::fabs(cover[i] - float(profile.threshold)) < 0.2f && unit(random) < 0.25f)
                ink = !ink;
            page.ink[i] = ink ? 1 : 0;
        }
    }
    if (profile.specks > 0) {
        // Flips spaced geometrically: the same as a coin per pixel, quicker.
        std::geometric_distribution<size_t> gap(profile.specks);
        for (size_t i = gap(random); i < page.ink.size(); i += 1 + gap(random)) page.ink[i] ^= 1;
    }
}

bool IsBeamKind(const std::string& kind) {
    TBeamPlan plan;
    return PlanOf(kind, plan);
}

std::vector<TGeneratedPage> DrawBeamPages(const std::string& kind, int dpi, double degrees) {
    TBeamPlan plan;
    if (!PlanOf(kind, plan)) return {};
    EnsureQtGui();
    CBeamScore builder(plan, dpi);
    CScorePainter& painter = builder.Painter();
    CPartPages* pages = builder.Pages();
    if (pages->GetPageCount() < 1) return {};
    CLayoutPage* layoutPage = pages->GetPage(0);
    TGeneratedPage page = PaintedPage(kind, dpi, painter, *layoutPage);
    const int width = page.width, height = page.height, thin = page.thickness;
    const double space = page.space;
    CRecordingDC dc(TRect{0, 0, width, height});
    painter.BeginPaint(&dc, false, false);
    painter.SelectPage(layoutPage);
    for (int32_t l = 0; l < layoutPage->GetLineCount(); ++l) {
        CLayoutLine* line = layoutPage->GetLine(l);
        const int first = int(page.staves.size());
        for (int32_t e = 0; e < line->GetStaffCount(); ++e) {
            Entry* entry = line->GetStaffEntry(e);
            TTruthStave stave;
            stave.system = l;
            if (!StaveOf(*entry, *line, painter, dc, thin, 8 * space, stave)) continue;
            page.staves.push_back(stave);
            NotesOf(*entry, stave, int(page.staves.size()) - 1, builder, space, painter, dc, page.notes);
        }
        page.systems.push_back({first, int(page.staves.size()) - first, line->GetColumnCount()});
        if (page.staves.size() - size_t(first) == 2) page.groups.push_back({"brace", first, first + 1});
    }
    painter.EndPaint();
    if (!page.systems.empty()) {
        const TTruthSystem& s = page.systems.front();
        page.parts.emplace_back(s.first, s.first + s.staves - 1);
    }
    page.degrees = degrees + plan.profile.degrees;
    const unsigned seed = plan.seed * 131u + unsigned(dpi);
    FinishPage(page, seed);
    SpoilPage(page, plan.profile, seed);
    return {page};
}

}  // namespace omrpages
