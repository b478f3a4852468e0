/*
 * Keeps running measurements of a text line as glyphs join it and uses them to judge further
 * glyphs. AddGlyph updates the right edge, the averages, the height and gap clusters, two baseline
 * points and the top and bottom references. FitsLine and IsRaisedBeside test a candidate against
 * that state, while the Check methods use it to relabel shapes that only their position tells
 * apart. The order of glyphs matters, since the references follow the latest regular glyph. Y
 * grows downward, so a larger bottom lies lower on the page.
 */
#include "recognition/ocr/OcrLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/classify/RoundDecimal.h"

// The escapes are code page 1252 bytes, like the labels. A hex escape swallows any hex digits
// after it, so a letter such as "a" can't directly follow one in the same literal.
const char* const kOcrKeyboard =
    "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM1234567890&%\xE4\xC4\xFC\xDC\xF6\xD6\xDF";

namespace {

const char* const kCapitalLetters = "ABEFGHKMNRTY";
const char* const kSmallLetters = "aemn";
// Labels holding one of these give no baseline point, because their bottom may lie below the
// baseline.
const char* const kDescenders = "qypjgJQ";

// Drops the fraction: a mean of 20 over 3 values fed 23 gives 83 / 4 = 20.75, stored as 20.
int32_t RunningMean(double mean, int32_t n, double v) { return int32_t(std::trunc((n * mean + v) / (n + 1))); }

}  // namespace

// Sorts values into two running means without storing them. A zero mean marks an empty cluster, so
// values must be positive. With seedOnEqual false, repeats of the first value stay in upper and
// lower remains empty until a different value comes.
void TTwoClusters::Add(double v, bool seedOnEqual) {
    if (upper == 0) {
        upper = v;
        upperCount = 1;
        return;
    }
    if (lower == 0 && (seedOnEqual || v != upper)) {
        if (v > upper) {
            lower = upper;
            upper = v;
        } else {
            lower = v;
        }
        ++lowerCount;
    }
    const double spread = upper - lower;
    auto feedLower = [&] {
        if (lowerCount == 0) {
            lower = v;
            lowerCount = 1;
        } else {
            lower = RunningMean(lower, lowerCount, v);
            ++lowerCount;
        }
    };
    auto feedUpper = [&] {
        upper = RunningMean(upper, upperCount, v);
        ++upperCount;
    };
    if (v > upper) {
        if (spread > v - upper) {
            feedUpper();
        } else {
            // The value lies at least as far above upper as the clusters lie apart, so both fold
            // into lower and it starts a new upper. With lower 20 (one value) and upper 30 (two),
            // 50 gives lower 26 (three) and upper 50 (one).
            lower = lowerCount > 0 ? std::trunc((lowerCount * lower + upperCount * upper) / (lowerCount + upperCount)) : upper;
            lowerCount += upperCount;
            upper = v;
            upperCount = 1;
        }
    } else if (v < lower) {
        if (spread > lower - v) {
            feedLower();
        } else {
            upper = std::trunc((lowerCount * lower + upperCount * upper) / std::max(1, lowerCount + upperCount));
            upperCount = 2 * upperCount;
            lower = v;
            lowerCount = 1;
        }
    } else if (v - lower < upper - v) {
        feedLower();
    } else {
        feedUpper();
    }
}

bool IsRegularGlyph(const COcrGuess& glyph) {
    return !glyph.LabelHolds("iIl* .,-_'") && glyph.Height() > 4;
}

COcrLine::COcrLine(int32_t lineNumber, const COcrGuess& first)
    : number(lineNumber), left(first.left), topReference(first.top), right(first.right),
      bottomReference(first.bottom), lastGlyph(first), firstStatus(first.status), y1(first.bottom) {
    if (!first.LabelHolds("* .,-_'") && first.IsAccepted()) {
        averageHeight = first.Height();
        regularCount = 1;
        averageWidth = first.Width();
        startX = first.left;
        startY = first.top;
        if (!first.LabelHolds(kDescenders)) x1 = (first.left + first.right) / 2;
    }
    AddLetterHeight(first);
}

void COcrLine::AddLetterHeight(const COcrGuess& glyph) {
    if (glyph.LabelHolds(kCapitalLetters)) {
        capitalSum += glyph.Height();
        ++capitalCount;
    } else if (glyph.LabelHolds(kSmallLetters)) {
        smallSum += glyph.Height();
        ++smallCount;
    }
}

void COcrLine::AddHeight(int32_t height) {
    if (height < 8) return;
    heights.Add(height, true);
}

void COcrLine::AddGap(int32_t gap) {
    // AddGlyph caps wide gaps at 20 beforehand, so a word space is still counted, as 20.
    if (gap < 1 || gap > 20) return;
    gaps.Add(gap, false);
}

void COcrLine::AddGlyph(COcrGuess& glyph) {
    // Must come before the rejection test: a refused glyph relabelled here becomes accepted and is
    // measured like the others.
    CheckApostropheComma(glyph);
    glyph.lineNumber = number;
    if (glyph.IsRejected()) {
        // A rejected glyph moves only the right edge, so the next gap is measured from it, while
        // lastGlyph and the averages keep to accepted glyphs.
        right = glyph.right;
        return;
    }
    lastGlyph = glyph;
    if (!glyph.LabelHolds("* .,-_'") && !glyph.LabelHolds("()?!/=:;#$&")) {
        AddHeight(glyph.Height());
        if (!glyph.LabelHolds(kDescenders)) {
            const int32_t cx = (glyph.left + glyph.right) / 2;
            if (x1 == x2) {
                x1 = cx;
                y1 = glyph.bottom;
            } else {
                // The first point stays put and the second moves to each later non-descending
                // glyph, so the baseline spans as much of the line as possible.
                x2 = cx;
                y2 = glyph.bottom;
            }
        }
    }
    const int32_t gap = glyph.left - right;
    if (gap > 0) AddGap(std::min(gap, 20));
    right = std::max(right, glyph.right);
    AddLetterHeight(glyph);
    if (IsRegularGlyph(glyph)) {
        averageHeight = (glyph.Height() + regularCount * averageHeight) / (regularCount + 1);
        averageWidth = (glyph.Width() + regularCount * averageWidth) / (regularCount + 1);
        topReference = glyph.top;
        bottomReference = glyph.bottom;
        ++regularCount;
    }
    if (startX == -1 && !glyph.LabelHolds(" .,-_")) {
        startX = glyph.left;
        startY = glyph.top;
    }
}

// Compares the glyph's centre with the top, middle and bottom of the references. With top 100 and
// bottom 140, a centre above 110 suggests an apostrophe and one below 130 a comma; the glyph must
// also be narrow and clearly shorter than average.
void COcrLine::CheckApostropheComma(COcrGuess& glyph) const {
    const double c = (glyph.top + glyph.bottom) / 2.0;
    const double e = std::fabs(c - (topReference + bottomReference) / 2.0);
    const char* candidate = nullptr;
    if (std::fabs(c - topReference) < e)
        candidate = "'";
    else if (std::fabs(c - bottomReference) < e)
        candidate = ",";
    if (!candidate || glyph.Width() <= 0) return;
    if (double(glyph.Height()) / glyph.Width() >= 1.5 && glyph.Height() <= 0.8 * averageHeight) {
        glyph.label = candidate;
        glyph.status = COcrGuess::kAccepted;
    }
}

double COcrLine::BaselineAt(int32_t x) const {
    // Equal x values would divide by zero, so the baseline is then taken as level at y1.
    if (x == -1 || x2 == x1) return y1;
    return y1 + double(y2 - y1) * (x - x1) / double(x2 - x1);
}

bool COcrLine::IsTall(const COcrGuess& glyph) const {
    const int32_t h = glyph.Height();
    if (capitalCount >= 5) return 0.9 * capitalSum / capitalCount <= h;
    const double low = heights.lower, high = heights.upper;
    // Once the two height clusters differ by more than a fifth of the lower, the glyph is tall if
    // it is nearer the upper one.
    if (high - low > 0.2 * low) return std::fabs(low - h) > std::fabs(high - h);
    // Heights of one size and a capital seen: the line's first glyph, a capital, feeds no height
    // mode, so the modes may hold the small letters alone ("Beams"); the capitals decide.
    return capitalCount > 0 && 0.9 * capitalSum / capitalCount <= h;
}

bool COcrLine::Descends(const COcrGuess& glyph) const {
    const int32_t cx = (glyph.left + glyph.right) / 2;
    // A nonzero x2 means two baseline points exist. The 5 pixels of slack keep a slightly low
    // letter from counting as descending.
    if (x2 != 0) return BaselineAt(cx) + 5 <= glyph.bottom;
    if (x1 != 0) return glyph.bottom >= y1 + 5;
    return std::abs(glyph.bottom - bottomReference) >= 0.1 * glyph.Height();
}

namespace {

// True when the glyph sits on the line's baseline (within its own height above it).
bool OnBaseline(const COcrLine& line, const COcrGuess& glyph) {
    // For a dash 3 pixels high and a baseline at 50, the bottom must lie below 47; a hyphen ending
    // at 40 therefore stays a hyphen.
    const int32_t h = glyph.Height(), cx = (glyph.left + glyph.right) / 2;
    if (line.x2 != 0) return line.BaselineAt(cx) - h < glyph.bottom;
    if (line.x1 != 0) return line.y1 - h < glyph.bottom;
    const double centre = (glyph.top + glyph.bottom) / 2.0;
    const double middle = (line.topReference + line.bottomReference) / 2.0;
    return std::fabs(centre - line.bottomReference) < std::fabs(centre - middle) &&
           std::abs(glyph.bottom - line.bottomReference) < h;
}

}  // namespace

void COcrLine::CheckUnderscore(COcrGuess& glyph) const {
    if (glyph.label == "-" && OnBaseline(*this, glyph)) glyph.label = "_";
}

void COcrLine::CheckPeriod(COcrGuess& glyph) const {
    if (glyph.label == "." && !OnBaseline(*this, glyph)) glyph.label = "*";
}

void COcrLine::CheckCapitalP(COcrGuess& glyph) const {
    // Both cases share a shape, so the descent decides. It needs more than one regular glyph to
    // measure against.
    if (glyph.label == "p" && regularCount > 1 && !Descends(glyph)) glyph.label = "P";
}

int32_t COcrLine::GetTextHeight() const {
    if (capitalCount > 0) {
        const int32_t a = capitalSum / capitalCount;
        // The capitals' mean counts only if the upper height cluster exceeds half of it; with no
        // heights fed yet, the later rules decide.
        if (2 * heights.upper > a) return a;
    }
    if (heights.upperCount > 0 && 1.2 * heights.lower < heights.upper) return int32_t(heights.upper);
    return RoundDecimal(1.029 * averageHeight + 0.2);
}

TPoint COcrLine::GetStartPoint() const {
    if (startX == -1) return TPoint{left, topReference};
    return TPoint{startX, startY};
}

std::string COcrTextLine::JoinWords() const {
    std::string text;
    // Each word is followed by a space, the last one included.
    for (const COcrGuess& word : words) text += word.label + " ";
    return text;
}

bool COcrTextLine::IsItalic() const {
    int32_t italic = 0;
    for (const COcrGuess& word : words) italic += word.IsMostlyItalic() ? 1 : 0;
    return 2 * italic > int32_t(words.size());
}

bool COcrGuess::FitsLine(const COcrLine& line) const {
    const COcrGuess& last = line.lastGlyph;
    const bool dotOrComma = LabelHolds(",.");
    if (line.right - right > 2 && !dotOrComma && last.IsRejected()) return false;
    const int32_t h = Height();
    if (h == 0) return false;
    const double r = double(line.averageHeight) / h;
    // The overlap needed with the line's band: a glyph 20 high against a band of 30 must reach 7
    // pixels into it.
    int32_t d = int32_t(std::trunc(0.35 * std::min(h, line.bottomReference - line.topReference)));
    const bool smallMark = LabelHolds("-_,.") || last.LabelHolds("-_,.");
    if ((r < 0.5 || r > 2) && left - line.right > 40 && !smallMark) return false;
    // Small marks get 2 pixels more room. For a period 3 high, d falls from 1 to -1, so it may lie
    // a pixel outside the band.
    if (smallMark) d -= 2;
    return line.bottomReference >= top + d && bottom >= line.topReference + d;
}

bool COcrGuess::IsRaisedBeside(const COcrLine& line) const {
    const int32_t lineHeight = line.bottomReference - line.topReference;
    if (right <= line.right || top >= line.topReference) return false;
    if (Height() >= 0.75 * lineHeight) return false;
    // A quote mark after small letters lies wholly above them, at most half their height, and
    // follows within a letter's height ("Some \" Tester\"").
    if (bottom < line.topReference)
        return 2 * (line.topReference - bottom) <= lineHeight && left - line.right < lineHeight && Height() > Width();
    // A raised glyph reaching into the band passes if it is at most 19 high, whatever its
    // distance; a taller one must start within twice its width of the line's end.
    return Height() <= 19 || left - line.right < 2 * Width();
}
