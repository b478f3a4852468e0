/*
 * Lays the lyrics of a document's tracks out as horizontal strips, one per track, and paints them
 * with a bouncing ball for a given tick. Build makes the strips from the model and measures their
 * text; in ball mode AlignForBall then spreads them so that equal ticks share an x across tracks.
 * Paint asks Position for the x of the tick, which also sets each line's cursor, and colours the
 * syllables around that cursor. Build has to run before Paint, and again after the text height
 * changes, since the widths stored in the syllables come from that font.
 */
#include "midi/views/MidiKaraoke.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "edit/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiIterator.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/events/MidiTrackEvent.h"
#include "platform/gdi/DeviceContext.h"
#include "score/containers/PlayOrder.h"

// The choices 0, 1 and 2 stand for 1, 2 and 4 divisions of a quarter; a negative value ends up as
// 1.
int TKaraokeSettings::DivisionsOfFrequency(int frequency) {
    switch (frequency) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    // Another count is taken as it is, within what a ball can bounce to.
    default: return std::clamp(frequency, 1, kMaxDivisions);
    }
}

// Values 0 to 4 are choices giving heights 20, 30, 40, 50 and 60; other values count as a height
// and are clamped.
int TKaraokeSettings::HeightOfTextSize(int size) {
    return size >= 0 && size <= 4 ? 20 + 10 * size : std::clamp(size, kMinTextHeight, kMaxTextHeight);
}

TKaraokeSettings TKaraokeSettings::FromPreferences(const IPropertiesOwner& owner) {
    TKaraokeSettings settings;
    settings.background = owner.GetPrefDword(kPrefKaraokeBackground);
    settings.currentLyric = owner.GetPrefDword(kPrefKaraokeCurrentLyric);
    settings.lyricText = owner.GetPrefDword(kPrefKaraokeLyricText);
    settings.showDashes = owner.GetPrefBool(kPrefKaraokeShowDashes);
    settings.ballScroll = owner.GetPrefInt(kPrefKaraokeScrolling) != 0;
    settings.ballPicture = owner.GetPrefInt(kPrefKaraokeBallColor);
    settings.divisionsPerQuarter = DivisionsOfFrequency(owner.GetPrefInt(kPrefKaraokeBallFrequency));
    settings.textHeight = HeightOfTextSize(owner.GetPrefInt(kPrefKaraokeTextSize));
    return settings;
}

// A lyric of "_" shows no text of its own, and a "_" joiner is not shown either. With dashes on,
// "la" joined by "-" gives "la-"; with dashes off it gives "la".
std::string CMidiKaraokeLines::DisplayText(const std::string& lyric, char joiner, bool showDashes) {
    std::string text = lyric == "_" ? std::string() : lyric;
    if (showDashes && joiner != '_') text += joiner;
    return text;
}

// Used both for measuring in BuildLine and for drawing in Paint, so the stored widths fit the
// drawn text as long as textHeight stays the same.
CFont CMidiKaraokeLines::MakeFont() const {
    TLogFont logFont;
    logFont.height = m_settings.textHeight;
    logFont.weight = 400;
    logFont.outPrecision = 4;
    logFont.SetFaceName("Times New Roman");
    CFont font;
    font.CreateFontIndirect(logFont);
    return font;
}

// The result points into m_lines, so it must not be kept across a Build. A null track finds
// nothing.
TKaraokeLine* CMidiKaraokeLines::FindLine(const CMidiTrack* track) {
    for (TKaraokeLine& line : m_lines) {
        if (line.track == track && track != nullptr) return &line;
    }
    return nullptr;
}

void CMidiKaraokeLines::Build(CMidi& midi, CDC& measure) {
    // Made afresh from the model's tracks: a track that went takes its line along.
    m_lines.clear();
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        CMidiPart* part = midi.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            TKaraokeLine& line = m_lines.emplace_back();
            line.track = part->GetTrack(t);
            BuildLine(line, midi, measure);
        }
    }
    // Has to wait until the last line is built, because the alignment compares the syllables of
    // different tracks.
    if (m_settings.ballScroll) AlignForBall();
}

namespace {

// The measure a column plays for the track: a measure that repeats the one before plays the nearest
// earlier one that does not.
CMidiMeasure* PlayedMeasure(const CMidiSystem* column, const CMidiTrack* track) {
    if (column == nullptr) return nullptr;
    for (CMidiMeasure* measure = column->GetTrackMeasure(track); measure != nullptr; measure = measure->GetPrevious()) {
        if (!measure->IsRepeatingPrevious()) return measure;
    }
    return nullptr;
}

}  // namespace

// Fills one strip from left to right: each syllable begins where the one before ended, so widths
// 30 and 40 give 0-30 and 30-70. These are strip coordinates; Paint subtracts the scroll offset.
void CMidiKaraokeLines::BuildLine(TKaraokeLine& line, CMidi& midi, CDC& measure) {
    line.syllables.clear();
    line.width = 0;
    line.height = 0;
    line.cursor = -1;
    CMidiTrack* track = line.track;
    CMidiPart* part = track->GetPart();
    // Leaves the height at 0, which makes Paint pass over the line.
    if (part == nullptr) return;
    const CFont font = MakeFont();
    const CFont previous = measure.SelectObject(font);

    // One measure column as it is played: its start tick in playing time and the verse index sung
    // on that pass.
    struct TColumn {
        CMidiSystem* system;
        int32_t start;
        int32_t verse;
    };
    std::vector<TColumn> columns;
    // The play order can bring the same column several times, each with its own start and pass, so
    // repeated music gets its syllables again with the next verse. Without an order the columns
    // run once in document order, with verse 0.
    std::unique_ptr<CPlayOrderList> order = CreateMidiPlayOrder(*part);
    if (order != nullptr && !order->IsEmpty()) {
        for (int32_t n = 0; n < order->GetCount(); ++n) {
            columns.push_back({dynamic_cast<CMidiSystem*>(order->GetMidiSystem(n)), ClampMidiTick(order->GetTimeBefore(n)),
                               order->GetEntry(n).pass});
        }
    } else {
        for (int s = 0; s < part->GetSystemCount(); ++s) {
            CMidiSystem* system = part->GetSystem(s);
            columns.push_back({system, system->GetStartTick(), 0});
        }
    }

    for (const TColumn& column : columns) {
        const CMidiMeasure* played = PlayedMeasure(column.system, track);
        // Also skips an order entry that is no CMidiSystem, as the cast above gives null for it.
        // Such a column takes up no width.
        if (played == nullptr) continue;
        std::vector<TMidiLyricLine> entries;
        played->CollectLyrics(entries);
        // A measure without lyrics becomes a blank stretch of fixed width, so the position keeps
        // moving through it. It adds no height: a track with nothing but such gaps is not painted.
        if (entries.empty()) {
            TKaraokeSyllable gap;
            gap.start = column.start;
            gap.duration = played->GetLength();
            gap.left = line.width;
            gap.right = line.width + kEmptyMeasureWidth;
            line.width += kEmptyMeasureWidth;
            line.syllables.push_back(std::move(gap));
            continue;
        }
        for (const TMidiLyricLine& entry : entries) {
            // Without this check the index below would be -1 for an empty entry. With two verses,
            // pass 2 takes index 1.
            if (entry.empty()) continue;
            // An entry with fewer verses gives its last one.
            const TMidiLyricItem& item = entry[size_t(std::min<int32_t>(column.verse, int32_t(entry.size()) - 1))];
            TKaraokeSyllable syllable;
            syllable.lyric = item.syllable.GetText();
            syllable.joiner = item.syllable.GetSeparator();
            syllable.verse = item.syllable.GetVerse();
            // The item's start counts from its measure; the sum is made in 64 bits so that it is
            // clamped rather than overflowing.
            syllable.start = ClampMidiTick(int64_t{item.start} + column.start);
            syllable.duration = item.duration;
            syllable.layout = DisplayText(syllable.lyric, syllable.joiner, m_settings.showDashes);
            // The space separates words, while syllables joined by "-" touch. It counts in the
            // width only; Paint draws the text without it.
            if (syllable.joiner != '-') syllable.layout += ' ';
            const TSize size = measure.GetTextExtent(syllable.layout);
            syllable.left = line.width;
            syllable.right = line.width + size.cx;
            line.width += size.cx;
            if (!syllable.layout.empty()) line.height = std::max(line.height, size.cy);
            line.syllables.push_back(std::move(syllable));
        }
    }
    measure.SelectObject(previous);
}

// Builds one map from tick to x for all lines, then moves the syllables onto it. Suppose two
// tracks have syllables at ticks 0 and 10, each lasting 10, with widths 30 and 30 in one and 50
// and 30 in the other. The map becomes 0:0, 10:50, 20:80, and both tracks get 0-50 and 50-80.
void CMidiKaraokeLines::AlignForBall() {
    std::map<int32_t, int32_t> map;
    // The x of the nearest entry not later than t, or 0 when there is none.
    const auto atOrBefore = [&map](int32_t t) {
        auto it = map.upper_bound(t);
        return it == map.begin() ? 0 : std::prev(it)->second;
    };
    // Puts t at x and pushes the later entries right if x lies beyond the next one, keeping their
    // distances. With 0:0, 10:50, 20:80, putting 5 at 60 gives 5:60, 10:60, 20:90. The callers
    // pass an x no smaller than atOrBefore(t), so x does not fall as ticks grow.
    const auto put = [&map](int32_t t, int32_t x) {
        if (!map.empty()) {
            const auto after = map.lower_bound(t);
            const int32_t there = after != map.end() ? after->second : map.rbegin()->second;
            const int32_t shift = x - there;
            if (shift > 0) {
                for (auto it = after; it != map.end(); ++it) it->second += shift;
            }
        }
        map[t] = x;
    };
    for (TKaraokeLine& line : m_lines) {
        for (const TKaraokeSyllable& syllable : line.syllables) {
            int32_t t = syllable.start;
            int32_t x = std::max(syllable.left, atOrBefore(t));
            put(t, x);
            if (syllable.duration > 0) {
                t = ClampMidiTick(int64_t{t} + syllable.duration);
                x = std::max(x + (syllable.right - syllable.left), atOrBefore(t));
                put(t, x);
            }
        }
    }
    if (map.empty()) return;
    for (TKaraokeLine& line : m_lines) {
        for (TKaraokeSyllable& syllable : line.syllables) {
            const int32_t left = std::max(syllable.left, atOrBefore(syllable.start));
            // The syllable moves with its width kept; below, its right edge is stretched to the x
            // of its end tick, if that is further right.
            syllable.right += left - syllable.left;
            syllable.left = left;
            if (syllable.duration > 0) {
                syllable.right = std::max(syllable.right, atOrBefore(ClampMidiTick(int64_t{syllable.start} + syllable.duration)));
            }
        }
    }
}

// Turns a tick into an x on the strip and sets the cursor: -1 before the first syllable, the
// syllable's index while it is current, the syllable count once the last has ended. The search
// relies on syllables being in order of start; among equal starts the last one wins.
int32_t CMidiKaraokeLines::Position(TKaraokeLine& line, int32_t tick) {
    const std::vector<TKaraokeSyllable>& syllables = line.syllables;
    if (syllables.empty()) {
        line.cursor = -1;
        return 0;
    }
    const auto after = std::upper_bound(syllables.begin(), syllables.end(), tick,
                                        [](int32_t t, const TKaraokeSyllable& s) { return t < s.start; });
    if (after == syllables.begin()) {
        line.cursor = -1;
        // Before the first syllable the strip moves one unit a tick: with a first start of 480 at
        // left 0, tick 470 gives -10.
        return ClampMidiTick(int64_t{syllables.front().left} + tick - syllables.front().start);
    }
    const int cursor = static_cast<int>(after - syllables.begin()) - 1;
    const TKaraokeSyllable& here = syllables[size_t(cursor)];
    const bool last = size_t(cursor) + 1 == syllables.size();
    // Aiming at the next syllable's left edge, not at this one's end, makes the position glide
    // through rests. The last syllable has only its own end and right edge to aim at.
    const int64_t nextStart = last ? int64_t{here.start} + here.duration : syllables[size_t(cursor) + 1].start;
    const int64_t nextLeft = last ? here.right : syllables[size_t(cursor) + 1].left;
    line.cursor = cursor;
    if (last && here.duration > 0 && tick >= nextStart) line.cursor = static_cast<int>(syllables.size());
    // Avoids a division by zero for a last syllable without duration; a following syllable starts
    // after the tick, so it cannot cause one.
    if (nextStart == here.start) return here.left;
    // From left 100 at tick 480 to left 180 at tick 960, tick 720 gives 140. Past the end of the
    // last syllable the same slope carries on.
    return ClampMidiTick(here.left + (nextLeft - here.left) * (int64_t{tick} - here.start) / (nextStart - here.start));
}

// The ball is on the floor at even multiples of the period and at the top at odd ones. With 480
// ticks a quarter and 2 divisions the period is 240: floor at tick 0, y 0 at 240, floor again at
// 480.
int32_t CMidiKaraokeLines::BallTop(int32_t tick, int32_t ticksPerQuarter, int divisions, int32_t areaHeight) {
    const int32_t period = std::max(1, ticksPerQuarter / std::max(1, divisions));
    constexpr double kPi = 3.14159265358979323846;
    const double lift = std::fabs(std::sin(double(tick) * kPi / 2.0 / double(period)));
    return areaHeight - kBallSize - static_cast<int32_t>(lift * double(areaHeight - kBallSize));
}

// Mixes v parts out of c: 0 towards 200 with v 50 and c 100 gives 100. A v of c or more gives the
// full target colour, and a c of 0 or less gives the start colour instead of dividing by it.
COLORREF CMidiKaraokeLines::Blend(COLORREF from, COLORREF to, int32_t v, int32_t c) {
    if (v <= 0 || c <= 0) return from;
    v = std::min(v, c);
    const auto channel = [&](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(a + (int32_t(b) - int32_t(a)) * v / c);
    };
    return MakeRgb(channel(RedOf(from), RedOf(to)), channel(GreenOf(from), GreenOf(to)), channel(BlueOf(from), BlueOf(to)));
}

void CMidiKaraokeLines::DrawBall(CDC& dc, int32_t x, int32_t y) const {
    // A shaded ball: dark on light backgrounds, light on dark ones.
    const bool forDark = m_settings.ballPicture > 0 && m_settings.ballPicture % 2 == 1;
    const COLORREF rim = forDark ? MakeRgb(255, 255, 160) : MakeRgb(128, 0, 64);
    const COLORREF body = forDark ? MakeRgb(255, 220, 0) : MakeRgb(220, 30, 90);
    // Only these first two selections keep what they replace, as that is the caller's pen and
    // brush; the later ones replace the ball's own.
    const CPen previousPen = dc.SelectObject(CPen(kPenSolid, 1, rim));
    const CBrush previousBrush = dc.SelectObject(CBrush(body));
    dc.Ellipse(TRect{x + 2, y + 2, x + kBallSize - 2, y + kBallSize - 2});
    // The null pen leaves the highlight without an outline.
    dc.SelectObject(CPen(kPenNull, 0, 0));
    dc.SelectObject(CBrush(forDark ? MakeRgb(255, 255, 230) : MakeRgb(255, 170, 200)));
    dc.Ellipse(TRect{x + 9, y + 7, x + 16, y + 14});
    dc.SelectObject(previousBrush);
    dc.SelectObject(previousPen);
}

// Returns the y below the last painted line, or the client's bottom without a document. It also
// updates the cursors and offsets of the lines, and m_ballOffset carries the scroll page over to
// the next call.
int32_t CMidiKaraokeLines::Paint(CDC& dc, const TRect& client, int32_t tick, const CMidi* midi) {
    dc.FillSolidRect(client, m_settings.background);
    if (midi == nullptr) return client.bottom;
    const CFont font = MakeFont();
    const CFont previousFont = dc.SelectObject(font);
    const COLORREF previousBk = dc.SetBkColor(m_settings.background);
    const int previousMode = dc.SetBkMode(kBkTransparent);
    const int32_t width = client.Width();
    const int32_t margin = width / 10;
    const int32_t top = client.Height() / 3;

    int32_t ballX = margin;
    if (m_settings.ballScroll) {
        // In ball mode the lines share one offset, and the ball follows the average of their
        // positions.
        int64_t sum = 0;
        int32_t count = 0;
        for (TKaraokeLine& line : m_lines) {
            if (line.track == nullptr || line.height <= 0) continue;
            sum += Position(line, tick);
            ++count;
        }
        const int32_t g = count == 0 ? -1 : ClampMidiTick((sum - 1) / count);
        // The strip scrolls by pages. At width 1000 the margin is 100 and the page 900, so
        // position 950 with offset 0 changes the offset to 900 and puts the ball at 50. The
        // minimum of 1 keeps the loops below advancing in a very narrow window.
        const int32_t page = std::max(1, width - margin);
        while (m_ballOffset > -margin && g - m_ballOffset < margin) m_ballOffset = std::max(-margin, m_ballOffset - page);
        while (g - m_ballOffset > width - margin) m_ballOffset += page;
        ballX = g - m_ballOffset;
        for (TKaraokeLine& line : m_lines) line.offset = m_ballOffset;
    } else {
        for (TKaraokeLine& line : m_lines) {
            if (line.track == nullptr || line.height <= 0) continue;
            // Here each line scrolls by itself so that its current position stays at the margin,
            // where the ball bounces in place.
            line.offset = Position(line, tick) - margin;
        }
    }
    const int32_t ticksPerQuarter = midi->GetTicksPerQuarter();
    DrawBall(dc, client.left + ballX, client.top + BallTop(tick, ticksPerQuarter, m_settings.divisionsPerQuarter, top));

    int32_t y = client.top + top;
    for (const TKaraokeLine& line : m_lines) {
        if (line.track == nullptr || line.height <= 0) continue;
        const int32_t f = line.offset;
        const auto draw = [&](const TKaraokeSyllable& syllable, COLORREF colour) {
            const std::string text = DisplayText(syllable.lyric, syllable.joiner, m_settings.showDashes);
            if (text.empty()) return;
            dc.SetTextColor(colour);
            const TSize size = dc.GetTextExtent(text);
            dc.TextOut(client.left + syllable.left - f, y + (line.height - size.cy) / 2, text);
        };
        const int count = static_cast<int>(line.syllables.size());
        const int cursor = line.cursor;
        if (cursor >= 0 && cursor < count) draw(line.syllables[size_t(cursor)], m_settings.currentLyric);
        // Goes back from the nearest sung syllable and stops at the first one wholly off the left
        // edge. The colour fades with the distance: with the ball at 100, a syllable centred at 50
        // is halfway to the background. A cursor equal to the count starts at the last syllable.
        for (int s = std::min(cursor, count) - 1; s >= 0; --s) {
            const TKaraokeSyllable& syllable = line.syllables[size_t(s)];
            if (syllable.right - f < 0) break;
            const int32_t centre = (syllable.left + syllable.right) / 2 - f;
            draw(syllable, Blend(m_settings.background, m_settings.lyricText, centre, ballX));
        }
        // Starts at the first syllable when the cursor is -1, and stops at one that begins beyond
        // the right edge.
        for (int s = std::max(cursor + 1, 0); s < count; ++s) {
            const TKaraokeSyllable& syllable = line.syllables[size_t(s)];
            if (syllable.left - f > width) break;
            draw(syllable, m_settings.lyricText);
        }
        y += line.height;
    }
    dc.SetBkMode(previousMode);
    dc.SetBkColor(previousBk);
    dc.SelectObject(previousFont);
    return y;
}
