// Pages of beamed groups: beats of two eighths, four sixteenths, eighth and sixteenths mixed,
// dotted rhythms with broken secondary beams, thirty-seconds, groups leaping across the stave,
// among quarters, halves, small chords and measures of two voices, with accidentals and ledger
// lines; the beams slope with the melody. The same generator writes the other music of printed
// pages: rests of every value, flagged single notes, whole notes and chords, the treble clef with
// an 8 below, key and time changes inside the lines, and a voice staff that enters after a line of
// piano alone. Laid out by the program's page layout and drawn by its painter; the truth holds
// every note head and rest with its onset in the measure. The profiles spoil the drawn page like a
// scanner would.
#include "tools/omrpages/BeamPages.h"
#include "tools/omrpages/PageConstants.h"
#include "tools/omrpages/PageTruth.h"

// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/layout/LayoutTestStyles.h"
#include "fixtures/score/MeasureTestSupport.h"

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

// What the measures hold.
enum class EContent { kBeams, kRests, kFlags, kWholes, kOctave, kChanges, kStaffCounts };

struct TBeamPlan {
    EContent content = EContent::kBeams;
    bool grand = false;
    int staves = 1;
    unsigned seed = 1;
    TProfile profile;
    int columns = 10;
    int perLine = 2;
    std::string title = "Beams";
};

// The page kinds: name, content, staves, columns, columns per line and title.
struct TContentKind {
    const char* name;
    EContent content;
    int staves, columns, perLine;
    const char* title;
};
const TContentKind kContentKinds[] = {
    {"beams_grand", EContent::kBeams, 2, 6, 2, "Piano Beams"},
    {"beams", EContent::kBeams, 1, 10, 2, "Beams"},
    {"restnotes_grand", EContent::kRests, 2, 6, 2, "Piano Rests"},
    {"restnotes", EContent::kRests, 1, 10, 2, "Rests"},
    {"flags_grand", EContent::kFlags, 2, 6, 2, "Piano Flags"},
    {"flags", EContent::kFlags, 1, 10, 2, "Flags"},
    {"wholes_grand", EContent::kWholes, 2, 8, 2, "Piano Chords"},
    {"wholes", EContent::kWholes, 1, 12, 3, "Whole Notes and Chords"},
    {"octave", EContent::kOctave, 1, 10, 2, "Guitar"},
    {"changes_grand", EContent::kChanges, 2, 12, 3, "Piano Changes"},
    {"changes", EContent::kChanges, 1, 12, 3, "Key and Time Changes"},
    {"staffcounts", EContent::kStaffCounts, 3, 8, 2, "Song"},
};

bool PlanOf(const std::string& kind, TBeamPlan& plan) {
    std::string rest;
    const TContentKind* found = nullptr;
    for (const TContentKind& k : kContentKinds) {
        const std::string name = k.name;
        // The name alone or followed by its options ("beams" is not "beams_grand").
        if (kind.rfind(name, 0) == 0 && (kind.size() == name.size() || kind[name.size()] == '-')) {
            found = &k;
            rest = kind.substr(name.size());
            break;
        }
    }
    if (found == nullptr) return false;
    plan.content = found->content;
    plan.staves = found->staves;
    plan.grand = found->staves == 2;
    plan.columns = found->columns;
    plan.perLine = found->perLine;
    plan.title = found->title;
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
    bool rest = false;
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
        : m_plan(plan), m_score(plan.staves, plan.columns), m_random(plan.seed * 7919u + 17u) {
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
    int OnsetOf(const CDurationChunk* chunk) const {
        const auto found = m_onsets.find(chunk);
        return found != m_onsets.end() ? found->second : -1;
    }
    // The time signature of column c as numerator and beat value.
    std::pair<int, int> TimeOf(int c) const {
        if (m_plan.content != EContent::kChanges) return {4, 4};
        static const std::pair<int, int> kTimes[] = {{4, 4}, {2, 4}, {2, 4}, {3, 4}, {6, 8}, {9, 8},
                                                     {9, 8}, {15, 8}, {3, 4}, {12, 8}, {2, 4}, {4, 4}};
        return kTimes[c % 12];
    }
    // The key of column c, sharps positive: changes at the third column and at the second column
    // of the later lines.
    int KeyOf(int c) const {
        if (m_plan.content != EContent::kChanges) return 0;
        static const int kKeys[] = {0, 0, -2, -2, 3, 3, 3, -1, -1, -1, 4, 4};
        return kKeys[c % 12];
    }
    // The voice staff of the song stays out of its first line.
    bool Hidden(int c, int s) const { return m_plan.content == EContent::kStaffCounts && s == 0 && c < m_plan.perLine; }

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

    TStem RestOf(int code, int dots) {
        TStem rest;
        rest.code = code;
        rest.dots = dots;
        rest.rest = true;
        return rest;
    }

    // A chord of one to four heads a third or a fourth apart, or a single head.
    TStem ChordOf(int code, int dots) {
        TStem stem = StemOf(code, dots, false);
        const int heads = Uniform(0, 2) == 0 ? 1 : Uniform(2, 4);
        for (int h = 1; h < heads && stem.positions.back() <= 138; ++h) {
            stem.positions.push_back(stem.positions.back() + Uniform(2, 3));
            stem.accidentals.push_back(0);
        }
        return stem;
    }

    // One beat of a quarter in single notes with flags (rests among them with `rests`): a list of
    // (code, dots, rest) taken in turn.
    void FlaggedBeat(bool rests, std::vector<TStem>& stems) {
        struct TItem {
            int code, dots;
            bool rest;
        };
        static const std::vector<std::vector<TItem>> notes = {
            {{4, 0, false}},
            {{5, 0, false}, {5, 0, false}},
            {{5, 1, false}, {6, 0, false}},
            {{6, 0, false}, {5, 1, false}},
            {{6, 0, false}, {6, 0, false}, {6, 0, false}, {6, 0, false}},
            {{7, 0, false}, {7, 0, false}, {6, 0, false}, {5, 0, false}},
            {{8, 0, false}, {8, 0, false}, {7, 0, false}, {6, 0, false}, {5, 0, false}},
            {{5, 0, false}, {6, 0, false}, {6, 0, false}},
        };
        static const std::vector<std::vector<TItem>> withRests = {
            {{4, 0, true}},
            {{5, 0, true}, {5, 0, false}},
            {{5, 0, false}, {5, 0, true}},
            {{6, 0, true}, {6, 0, false}, {5, 0, false}},
            {{5, 1, true}, {6, 0, false}},
            {{7, 0, true}, {7, 0, false}, {6, 0, false}, {5, 0, false}},
            {{8, 0, true}, {8, 0, false}, {7, 0, false}, {6, 0, false}, {5, 0, false}},
            {{6, 0, false}, {6, 0, true}, {5, 0, true}},
            {{4, 0, false}},
        };
        const auto& patterns = rests ? withRests : notes;
        for (const TItem& item : patterns[size_t(Uniform(0, int(patterns.size()) - 1))])
            stems.push_back(item.rest ? RestOf(item.code, item.dots)
                                      : StemOf(item.code, item.dots, item.code == 5 && Uniform(0, 3) == 0));
    }

    // One beat of a dotted quarter: a dotted quarter, quarter and eighth, eighth rest and quarter,
    // three beamed eighths, a dotted quarter rest, or eighth, eighth rest and eighth.
    void CompoundBeat(std::vector<TStem>& stems, std::vector<std::vector<int>>& groups) {
        switch (Uniform(0, 5)) {
        case 0: stems.push_back(StemOf(4, 1, true)); break;
        case 1:
            stems.push_back(StemOf(4, 0, false));
            stems.push_back(StemOf(5, 0, false));
            break;
        case 2:
            stems.push_back(RestOf(5, 0));
            stems.push_back(StemOf(4, 0, false));
            break;
        case 3:
            groups.emplace_back();
            for (int k = 0; k < 3; ++k) {
                groups.back().push_back(int(stems.size()));
                stems.push_back(StemOf(5, 0, false));
            }
            break;
        case 4: stems.push_back(RestOf(4, 1)); break;
        default:
            stems.push_back(StemOf(5, 0, false));
            stems.push_back(RestOf(5, 0));
            stems.push_back(StemOf(5, 0, false));
            break;
        }
    }

    // A measure of the other contents, `length` ticks long.
    void Compose(int length, bool compound, std::vector<TStem>& stems, std::vector<std::vector<int>>& groups) {
        const EContent content = m_plan.content;
        if (compound) {
            for (int t = 0; t < length; t += 3 * kQuarter / 2) CompoundBeat(stems, groups);
            return;
        }
        if (content == EContent::kRests && length == 4 * kQuarter && Uniform(0, 7) == 0) {
            stems.push_back(RestOf(2, 0));  // the whole-measure rest
            return;
        }
        if (content == EContent::kWholes) {
            // A whole note or chord, two halves, a half and two quarters, or a dotted half and a quarter.
            switch (length == 4 * kQuarter ? Uniform(0, 5) : 3) {
            case 0:
            case 1:
            case 2: stems.push_back(ChordOf(2, 0)); return;
            case 3:
                for (int t = 0; t < length; t += kQuarter) {
                    if (t + 2 * kQuarter <= length && Uniform(0, 1) == 0) {
                        stems.push_back(ChordOf(3, 0));
                        t += kQuarter;
                    } else {
                        stems.push_back(ChordOf(4, 0));
                    }
                }
                return;
            case 4:
                stems.push_back(ChordOf(3, 0));
                stems.push_back(ChordOf(3, 0));
                return;
            default:
                stems.push_back(ChordOf(3, 1));
                stems.push_back(ChordOf(4, 0));
                return;
            }
        }
        for (int t = 0; t < length;) {
            const int choice = Uniform(0, 9);
            if (content == EContent::kRests && choice == 0 && t % (2 * kQuarter) == 0 && t + 2 * kQuarter <= length) {
                stems.push_back(RestOf(3, 0));
                t += 2 * kQuarter;
            } else if (content == EContent::kRests && choice == 1 && t == 0 && 3 * kQuarter <= length) {
                stems.push_back(RestOf(3, 1));
                t += 3 * kQuarter;
            } else if (content == EContent::kRests && choice == 2 && t + 2 * kQuarter <= length) {
                stems.push_back(RestOf(4, 1));
                stems.push_back(StemOf(5, 0, false));
                t += 2 * kQuarter;
            } else if (content != EContent::kRests && choice == 0 && t % (2 * kQuarter) == 0 &&
                       t + 2 * kQuarter <= length) {
                stems.push_back(StemOf(3, 0, true));
                t += 2 * kQuarter;
            } else if (content != EContent::kRests && choice == 1 && t + 2 * kQuarter <= length) {
                stems.push_back(StemOf(4, 1, true));
                stems.push_back(StemOf(5, 0, false));
                t += 2 * kQuarter;
            } else {
                FlaggedBeat(content == EContent::kRests || (content == EContent::kChanges && choice == 9), stems);
                t += kQuarter;
            }
        }
    }

    void BuildMusic() {
        CUndoTransaction direct(nullptr, nullptr, &m_score.doc.GetIdCounter());
        for (int s = 0; s < m_plan.staves; ++s) {
            const int clef = m_plan.content == EContent::kOctave ? int(CClefChunk::kTrebleOctaveDown)
                             : s + 1 == m_plan.staves && m_plan.staves > 1 ? kBass
                                                                           : kTreble;
            m_score.Measure(0, s)->ChangeStartClefKind(&direct, clef);
        }
        for (int c = 0; c < m_plan.columns; ++c) {
            const auto [numerator, beat] = TimeOf(c);
            if (c == 0 || TimeOf(c - 1) != TimeOf(c)) m_score.Column(c)->SetTimeSignature(&direct, numerator, beat);
            if (c > 0 && KeyOf(c - 1) != KeyOf(c))
                for (int s = 0; s < m_plan.staves; ++s) {
                    const int key = KeyOf(c);
                    m_score.Measure(c, s)->SetKeySignature(
                        &direct, std::abs(key), key >= 0 ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats, false);
                }
        }
        for (int c = 0; c < m_plan.columns; ++c)
            for (int s = 0; s < m_plan.staves; ++s) {
                if (Hidden(c, s)) {
                    m_score.Measure(c, s)->Hide(nullptr, false);
                    continue;
                }
                Fill(direct, c, s);
            }
    }

    void Fill(CUndoTransaction& direct, int column, int staff) {
        std::vector<TStem> stems;
        std::vector<std::vector<int>> groups;
        if (m_plan.content == EContent::kBeams) {
            Measure(stems, groups);
        } else {
            const auto [numerator, beat] = TimeOf(column);
            Compose(numerator * 4 * kQuarter / beat, beat == 8 && numerator % 3 == 0, stems, groups);
        }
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
        for (size_t i = 0; i < stems.size(); ++i)
            if (!stems[i].rest) up[i] = meanUp({int(i)});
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
            if (e.rest) {
                CDurationChunk* rest = CRestChunk::InsertInVoice(&direct, event, e.voice, e.code);
                if (rest == nullptr) continue;
                if (e.dots > 0) rest->SetDots(e.dots);
                event->Restack();
                m_onsets[rest] = onsets[e.voice];
                onsets[e.voice] += Ticks(e.code, e.dots);
                continue;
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
        score->SetTitle(m_plan.title);
        m_score.part->SetParam(kPartShowTitle, 1);
        const int32_t indent = kUnitsPerInch / 2;
        m_score.Column(0)->SetParam(CLayoutLine::kParamLeftIndent, indent);
        const int32_t usable = CPageFormat().width - CPageFormat().leftMargin - CPageFormat().rightMargin;
        const int32_t width = (usable - indent) / m_plan.perLine - 100;
        // The lowest two staves of a piano under a brace, a staff above them alone.
        for (int s = 0; s < m_plan.staves; ++s)
            m_score.Staff(s)->SetBracketing(m_plan.staves == 1 || s + 2 < m_plan.staves ? kAlone
                                            : s + 2 == m_plan.staves                  ? kBraceTop
                                                                                      : kBraceBottom);
        for (int c = 0; c < m_plan.columns; ++c) {
            m_score.Column(c)->SetWidth(width);
            for (int s = 0; s < m_plan.staves; ++s) {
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
    std::map<const CDurationChunk*, int> m_onsets;
    CPageLayoutServices m_services;
    CPartPages* m_pages = nullptr;
    CTestStyleTable m_styles;
    CScorePainter m_painter{&m_styles};
};

// The note heads of a staff entry: centre, position, key, duration and onset of each; and its rests
// with their glyphs' origins, durations and onsets.
void NotesOf(Entry& entry, const TTruthStave& stave, int staveIndex, const CBeamScore& score, double space,
             CScorePainter& painter, CRecordingDC& dc, std::vector<TTruthNote>& notes, std::vector<TTruthRest>& rests) {
    for (int32_t index : entry.GetChunkRecords()) {
        TChunkHitRect* record = entry.GetChunkHitRect(index);
        if (record == nullptr || record->chunk == nullptr) continue;
        if (auto* rest = dynamic_cast<CRestChunk*>(record->chunk)) {
            dc.ClearCalls();
            DrawChunkRecord(painter, entry, record, kColorBlack);
            for (const TDcCall& call : dc.GetCalls()) {
                if (call.name != "TextOut" || call.args.size() < 2) continue;
                TTruthRest truth;
                truth.stave = staveIndex;
                truth.x = call.args[0];
                truth.y = call.args[1];
                truth.duration = rest->GetDurationCode();
                truth.dots = rest->GetDots();
                truth.onset = score.OnsetOf(rest);
                const CMeasure* measure = rest->GetMeasure();
                truth.measure = measure ? score.ColumnOf(measure->GetSystem()) : -1;
                rests.push_back(truth);
                break;
            }
            continue;
        }
        auto* note = dynamic_cast<CNoteChunk*>(record->chunk);
        if (note == nullptr) continue;
        auto* stem = dynamic_cast<CStemChunk*>(note->GetStem());
        if (stem == nullptr) continue;
        TTruthNote truth;
        truth.stave = staveIndex;
        dc.ClearCalls();
        DrawChunkRecord(painter, entry, record, kColorBlack);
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

}  // namespace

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
            NotesOf(*entry, stave, int(page.staves.size()) - 1, builder, space, painter, dc, page.notes, page.rests);
        }
        const int staves = int(page.staves.size()) - first;
        page.systems.push_back({first, staves, line->GetColumnCount()});
        if (staves >= 2 && plan.staves >= 2) page.groups.push_back({"brace", first + staves - 2, first + staves - 1});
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
