// The painter's drawing of staves, barlines, signatures, notes, rests and tablature signs.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>

#include "painting/ScorePainter.h"
#include "score/symbols/notes/ArticulationSet.h"

namespace {

constexpr uint32_t kBaselineCentre = kTextAlignBaseline | kTextAlignCenter;
// Steps count upward on the page, two to a staff space. The multirest count at 0x8009 therefore
// stands five steps, or two and a half spaces, above this line.
constexpr int kMiddleLine = 0x8004;
constexpr int kMultiRestCountStep = 0x8009;
// DrawBarlineStroke tests these bits in a row's flags. The first lets a staff's barline reach up
// to the staff above it. The second is asked of the row above a hidden staff, so that the barline
// may carry on across the gap.
constexpr int kRowJoinsAbove = 4;
constexpr int kRowJoinsBelow = 8;
constexpr int kSelectedEntry = 15;
constexpr int kErrorEntry = 14;
constexpr int kBackgroundEntry = 12;
constexpr COLORREF kTabFrameColour = 0x0000AA;
// The reach is counted in steps, so 50 allows at most 25 ledger lines on either side of the staff,
// however far out the pitch lies.
constexpr int kLedgerReach = 50;
constexpr int kOrnamentFloor = 0x8800B;
constexpr int kOrnamentCeiling = 0x87FFD;
constexpr int kFermataAbove = 0x80;
constexpr int kFermataGlyph = 9;
constexpr int kSforzatoWord = 11;

// Text drawn first widened in the page background colour, then plainly, so it stands clear of the
// staff lines.
template <class TDraw>
void OverBackground(CScorePainter& painter, TDraw draw) {
    // The pushed colour must cover the widened pass alone. If the pop came after draw(0), the text
    // itself would be painted in the background colour and disappear into its own halo.
    painter.PushTextColor(painter.GetColourEntry(kBackgroundEntry));
    draw(1 + painter.Scale(91));
    painter.PopTextColors(1);
    draw(0);
}

}  // namespace

// ---- staff furniture

void CScorePainter::DrawStaffLines(int count, int bottomStep, uint32_t hiddenMask, int width, bool markCentre,
                                   bool selected, bool error, bool erase) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int w = std::max(1, Scale(91));
    const int left = Scale(m_runningX);
    const int right = Scale(m_runningX + width);
    // Selection wins over error. An error shows its own colour only on a colour display: in
    // monochrome or in print it falls back to the background entry, and the area is then filled
    // with plain background.
    const int entry =
        selected ? kSelectedEntry : (error && !m_monochrome && !m_printing ? kErrorEntry : kBackgroundEntry);
    PushColor(m_colours[entry]);
    // The fill has to come before the lines, since it covers the whole height of the staff and
    // would otherwise wipe them out.
    if (selected || error || erase) m_dc->Rectangle({left, row->y, right, row->BottomLineY()});
    RestoreObjectColor(1);
    for (int i = 0; i < count; ++i) {
        // Bit i hides line i, counted from the bottom line. The test against 32 comes first
        // because shifting a 32-bit mask by 32 or more is undefined, so lines beyond the 32nd
        // cannot be hidden.
        if (i < 32 && (hiddenMask >> i) & 1u) continue;
        // Lines lie two steps apart. Taking off half the thickness centres the line on its step,
        // which DrawBarlineSegment relies on when it extends a barline by the same half.
        const int y = StepToY(bottomStep + 2 * i) - w / 2;
        m_dc->Rectangle({left, y, right + 1, y + w});
    }
    if (markCentre) {
        PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
        DrawMeasureMarkGlyph(Scale(width / 2 + m_runningX), StepToY(kMiddleLine));
    }
}

// Draws a barline by reducing its kind to strokes and dots. Kind 1 is one thin line and 2 a double
// one. Kinds 3 to 6 share a heavy stroke: 3 adds a thin line on the left, 4 a thin line and dots
// on the right, 5 a thin line and dots on the left, and 6 has both sides. Kinds 7 and 8 depend on
// the place: within a line both become 4, while at its end 7 is a double line and 8 becomes 3.
void CScorePainter::DrawBarline(int kind, bool atLineStart, bool atLineEnd) {
    if (!m_dc) return;
    const int thin = std::max(1, Scale(91));
    const int thick = std::max(1, Scale(182));
    const int heavy = std::max(3, Scale(274));
    // Half the heavy stroke, rounded up and at least 2, so the stroke sits centred on x0. When
    // Scale returns 2, 4 and 6 for 91, 182 and 274, gap is 3 and the heavy stroke covers x0 - 3 to
    // x0 + 3.
    const int gap = 1 + Scale(274) > 5 ? (1 + Scale(274)) / 2 : 2;
    const int dotGap = std::max(2, Scale(182));
    const int halfThin = 1 + Scale(91) > 3 ? (1 + Scale(91)) / 2 : 1;
    const int halfThick = 1 + Scale(182) > 3 ? (1 + Scale(182)) / 2 : 1;
    const int x0 = Scale(m_runningX);
    // At the start of a line the stroke joins the staves whatever their flags say, because
    // atLineStart is passed on as forceJoin.
    auto stroke = [&](int x, int width) { DrawBarlineStroke(x, width, atLineStart); };
    auto doubleLine = [&] {
        stroke(x0 - halfThin - halfThick, thin);
        stroke(x0 + thick - halfThick, thin);
    };

    // The line's opening barline is a plain thin one, even for repeats and doubles.
    if (atLineStart && kind > 1 && kind <= 8) kind = 1;
    bool heavyDrawn = false;
    // A repeat start belongs to the following line, so at the line end its right-hand side is
    // dropped: 4 leaves a thin line, 6 keeps the repeat end as 5. The heavy stroke for 6 and 8 is
    // drawn here, and heavyDrawn keeps it from being drawn again below.
    if (atLineEnd) {
        if (kind == 4) {
            stroke(x0, thin);
            return;
        }
        if (kind == 7) {
            doubleLine();
            return;
        }
        if (kind == 6 || kind == 8) {
            kind = kind == 6 ? 5 : 3;
            stroke(x0 - gap, heavy);
            heavyDrawn = true;
        }
    }
    if (!heavyDrawn) {
        if (kind == 1) {
            stroke(x0, thin);
            return;
        }
        if (kind == 2) {
            doubleLine();
            return;
        }
        if (kind == 7 || kind == 8) kind = 4;
        if (kind < 3 || kind > 6) return;
        stroke(x0 - gap, heavy);
    }
    // The two sides mirror each other. With thin 2, thick 4, heavy 6, gap 3 and dotGap 4, the
    // right line covers x0 + 7 to x0 + 9 and the left one x0 - 9 to x0 - 7, each 4 clear of the
    // heavy stroke. The dots go to x0 + 17 and x0 - 17.
    if (kind == 4 || kind == 6) {
        stroke(x0 + gap + thick, thin);
        DrawRepeatDots(x0 + 2 * thick + dotGap + gap + thin);
    }
    if (kind == 3 || kind == 5 || kind == 6) stroke(x0 - gap - thin - thick, thin);
    if (kind == 5 || kind == 6) DrawRepeatDots(x0 - 2 * thick - dotGap - gap - thin);
}

// Draws one vertical stroke through the staves of the line, starting at the current row and
// skipping staves hidden at this x. Each visible staff gets its own segment, and join says how
// many rows higher that segment begins; 0 keeps it to its own staff.
void CScorePainter::DrawBarlineStroke(int x, int width, bool forceJoin) {
    const TPainterStaffRow* current = GetCurrentRowRecord();
    if (!m_dc || !current) return;
    const int at = m_runningX - current->x;
    for (int i = 0; i < current->stavesInLine; ++i) {
        const TPainterStaffRow* row = RowAt(m_currentPage, m_currentRow + i);
        if (!row) break;
        if (row->IsHiddenAt(at)) continue;
        int join = 0;
        if (i >= 1 && (forceJoin || (row->flags & kRowJoinsAbove))) {
            join = 1;
            // Climbs past hidden staves to the nearest visible one. With staves 0 and 2 visible, 1
            // hidden and forceJoin set, staff 2 starts at join 1, finds staff 1 hidden and moves
            // to join 2, so its segment runs from the top of staff 0. If staff 0 were hidden too,
            // nothing would be left to join, and join falls back to 0.
            for (;;) {
                const TPainterStaffRow* candidate = RowAt(m_currentPage, m_currentRow + i - join);
                if (!candidate || !candidate->IsHiddenAt(at)) break;
                const TPainterStaffRow* above = i - join - 1 >= 0 ? RowAt(m_currentPage, m_currentRow + i - join - 1) : nullptr;
                if (!above) {
                    join = 0;
                    break;
                }
                if (!forceJoin && !(above->flags & kRowJoinsBelow)) {
                    join = 0;
                    break;
                }
                ++join;
            }
        }
        DrawBarlineSegment(m_currentRow + i, x, width, join);
    }
}

void CScorePainter::DrawBarlineSegment(int rowIndex, int x, int width, int joinCount) {
    const TPainterStaffRow* row = RowAt(m_currentPage, rowIndex);
    const TPainterStaffRow* top = RowAt(m_currentPage, rowIndex - joinCount);
    if (!m_dc || !row || !top) return;
    // Staff lines are centred on their steps, so the stroke needs half a line's thickness more at
    // both ends to meet their outer edges.
    const int half = std::max(1, Scale(91)) / 2;
    m_dc->Rectangle({x, top->y - half, x + width, row->BottomLineY() + half});
}

void CScorePainter::DrawRepeatDots(int x) {
    const TPainterStaffRow* current = GetCurrentRowRecord();
    if (!m_dc || !current) return;
    PrepareFonts(m_dc, current->space, m_referenceSpace, m_zoom);
    const int at = m_runningX - current->x;
    for (int i = 0; i < current->stavesInLine; ++i) {
        const TPainterStaffRow* row = RowAt(m_currentPage, m_currentRow + i);
        if (!row) break;
        if (row->IsHiddenAt(at)) continue;
        // The dots stand in the middle of the second and third spaces from the top. With a space
        // of 8 they lie 12 and 20 below row->y, on either side of the line at 16.
        const int y = row->y + row->space / 2;
        DrawDotGlyph(x, y + row->space);
        DrawDotGlyph(x, y + 2 * row->space);
    }
}

// A bracket that opens at the end of a line, or closes at the start of one, is left out here. The
// closing hook is moved left by one thick stroke, so it does not fall on the opening hook of a
// bracket that begins at the same barline.
void CScorePainter::DrawVoltas(bool atLineStart, bool atLineEnd, uint32_t passMask, bool endsHere) {
    if (!m_dc) return;
    const int thin = std::max(1, Scale(91));
    const int thick = std::max(1, Scale(182));
    const int x0 = Scale(m_runningX);
    if (passMask != 0 && !atLineEnd) DrawVoltaStart(x0, passMask, thin);
    if (endsHere && !atLineStart) DrawVoltaEnd(x0 - thick, thin);
}

void CScorePainter::DrawVoltaStart(int x, uint32_t passMask, int lineWidth) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    PrepareFonts(m_dc, s, m_referenceSpace, m_zoom);
    std::string label;
    // Bit n - 1 stands for pass n, so a mask of 5 gives the label " 1. 3.".
    for (int pass = 1; pass <= 32; ++pass) {
        if (((passMask >> (pass - 1)) & 1u) == 0) continue;
        label += ' ';
        label += std::to_string(pass);
        label += '.';
    }
    const int y = row->y;
    DrawTextLeft({x, y - 2 * s, kFontVolta, label});
    // The bracket's top is four and a quarter spaces above the staff, worked out in quarter spaces
    // to stay in integers: y 100 and space 8 give 66, with the hook ending at 98. DrawVoltaEnd and
    // DrawVoltaLine use the same formula, and all three must agree for the pieces to meet.
    const int high = (4 * y - 17 * s) / 4;
    m_dc->Rectangle({x, high, x + lineWidth, (4 * y - s) / 4});
    m_dc->Rectangle({x, high, x + 4 * s, high + lineWidth});
}

void CScorePainter::DrawVoltaEnd(int x, int lineWidth) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    const int y = row->y;
    const int high = (4 * y - 17 * s) / 4;
    m_dc->Rectangle({x, high, x + lineWidth, (4 * y - s) / 4});
    m_dc->Rectangle({x - 2 * s, high, x + lineWidth, high + lineWidth});
}

void CScorePainter::DrawVoltaLine(int left, bool hooked) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int thin = std::max(1, Scale(91));
    const int thick = std::max(1, Scale(182));
    const int x0 = Scale(m_runningX);
    const int high = (4 * row->y - 17 * row->space) / 4;
    // With a hook, the line stops at the hook's right edge: DrawVoltas puts the hook at x0 - thick
    // and it is thin wide. Without one, it runs on to x0 so the next measure can continue it.
    const int right = hooked ? x0 - thick + thin : x0;
    const int from = Scale(m_runningX + left);
    if (from < right) m_dc->Rectangle({from, high, right, high + thin});
}

void CScorePainter::DrawMeasureNumber(int number, int clearStep) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row || number < 1) return;
    PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    int y = row->y - row->space / 2;
    // An accidental reaches up to two spaces above its step: the number stands above that.
    if (clearStep != 0) y = std::min(y, StepToY(clearStep) - 2 * row->space);
    DrawTextCentered({Scale(m_runningX), y, kFontMeasureNumber, std::to_string(number)});
}

void CScorePainter::DrawMultiRest(int x, int count) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    const int px = Scale(x + m_runningX);
    DrawMultiRestGlyph(px, StepToY(kMiddleLine));
    DrawAligned({px, StepToY(kMultiRestCountStep), kFontMultiRest, std::to_string(count)}, kBaselineCentre);
}

void CScorePainter::DrawClef(int kind, int x, int step, bool small) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    PrepareFonts(m_dc, s, m_referenceSpace, m_zoom);
    const int px = Scale(x + m_runningX);
    const int y = StepToY(step);
    int glyph = kind;
    // Kinds 6 to 9 are glyph 1 or 2 with an added "8", above the clef for 6 and 8 and below it for
    // 7 and 9. Other kinds are passed on as the glyph number. The offsets are measured in d, which
    // shrinks for a small clef: kind 7 at full size with a space of 8 puts the digit 20 right of
    // px and 20 below y.
    if (kind >= 6 && kind <= 9) {
        int d = s;
        int ex = 0;
        int ey = 0;
        switch (kind) {
            case 6:
                glyph = 1;
                if (small) d = s / 2;
                ex = px + d / 2;
                ey = y - 3 * d;
                break;
            case 7:
                glyph = 1;
                if (small) d = s * 3 / 4;
                ex = px + d / 2 + 2 * d;
                ey = y + d / 2 + 2 * d;
                break;
            case 8:
                glyph = 2;
                if (small) d = s * 3 / 4;
                ex = px + d / 2;
                ey = y - d;
                break;
            default:
                glyph = 2;
                if (small) d = s * 3 / 4;
                ex = px + 2 * d;
                ey = y + 3 * d;
                break;
        }
        DrawAligned({ex, ey, kFontTabClef, "8"}, kBaselineCentre);
    }
    DrawClefGlyph(glyph, small, px, y);
}

void CScorePainter::DrawClefLabel(int x, int step, const std::string& text) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    const int px = Scale(x + m_runningX);
    const int y = StepToY(step);
    OverBackground(*this, [&](int mask) { DrawMaskedText(px, y, text, mask); });
}

void CScorePainter::DrawKeySignature(int x, int accidental, int naturalCount, const int* naturalSteps, int count,
                                     const int* steps) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    PrepareFonts(m_dc, s, m_referenceSpace, m_zoom);
    // Naturals come first and px carries on into the second loop, so the new signs follow without
    // a gap. Two naturals stand at 0.5 and 1.5 spaces and the first new sign at 2.5. A null step
    // array counts as empty.
    int px = Scale(x + m_runningX) + s / 2;
    for (int i = 0; naturalSteps && i < naturalCount; ++i, px += s) {
        DrawAccidentalGlyph(px, StepToY(naturalSteps[i]), 8, false);
    }
    for (int i = 0; steps && i < count; ++i, px += s) DrawAccidentalGlyph(px, StepToY(steps[i]), accidental, false);
}

void CScorePainter::DrawTimeSignature(int x, int numerator, int denominator, bool small) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    // A small signature uses half-size fonts and is placed one and a half spaces above the staff
    // rather than on the middle line. The fonts stay at that size afterwards, which is one reason
    // the drawing methods here call PrepareFonts for themselves.
    PrepareFonts(m_dc, small ? s / 2 : s, m_referenceSpace, m_zoom);
    const int y = small ? row->y - s / 2 - s : StepToY(kMiddleLine);
    DrawTimeSignatureGlyphs(Scale(x + m_runningX), y, numerator, denominator);
}

// ---- notes, rests and tablature

void CScorePainter::DrawNotehead(int x, int headClass, int step, bool right, int shape) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    const int px = Scale(x + m_runningX);
    // Classes below 3 have no stem, matching the durationCode test in DrawStem. For the others,
    // the x handed over is the stem's left edge, computed as in DrawStem so that head and stem
    // line up.
    if (headClass < 3) {
        DrawWholeNoteheadGlyph(px + m_stemWidth - m_stemWidth / 2, StepToY(step), headClass, right);
    } else {
        DrawNoteheadGlyph(px - m_stemWidth / 2, StepToY(step), shape, right, headClass < 4, m_stemWidth);
    }
}

void CScorePainter::DrawAltNotehead(int x, int step, bool right) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    DrawAltNoteheadGlyph(Scale(x + m_runningX) - m_stemWidth / 2, StepToY(step), right, m_stemWidth);
}

void CScorePainter::DrawAccidental(int x, int step, int code) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    DrawAccidentalGlyph(Scale(x + m_runningX), StepToY(step), code, true);
}

void CScorePainter::DrawAltAccidental(int x, int step, int code) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    DrawAltAccidentalGlyph(Scale(x + m_runningX), StepToY(step), code, true);
}

void CScorePainter::DrawDots(int x, int count, int n, const int* steps) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row || !steps) return;
    const int s = row->space;
    PrepareFonts(m_dc, s, m_referenceSpace, m_zoom);
    const int px = Scale(x + m_runningX);
    for (int i = 0; i < n; ++i) {
        // Each step gets the same row of dots, three quarters of a space apart.
        for (int j = 0; j < count; ++j) DrawDotGlyph(px + j * s * 3 / 4, StepToY(steps[i]));
    }
}

void CScorePainter::DrawStem(int x, int durationCode, int lowestStep, int highestStep, int stemLength, bool small,
                             int tremoloStrokes, bool tremoloShift) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    // stemLength is signed and counted in 1/256 of a step, positive for up. The free end is
    // measured from the outermost head on the stem's side, and the stem runs back to the farthest
    // head on the other side. A length of -1792 is seven steps down: from a lowest step of 0x8004
    // the stem ends at 0x7FFD. Zero counts as down and adds nothing beyond the heads.
    const bool down = stemLength < 1;
    const int endY = PitchToY(stemLength + (down ? lowestStep : highestStep) * 256);
    const int otherY = StepToY(down ? highestStep : lowestStep);
    const int left = Scale(x + m_runningX) - m_stemWidth / 2;
    if (durationCode > 2) m_dc->Rectangle({left, std::min(endY, otherY), left + m_stemWidth, std::max(endY, otherY)});
    PrepareFonts(m_dc, s, m_referenceSpace, m_zoom);
    // Codes from 5 up carry flags, and code 5 asks for flag 1. The flag hangs on endY, the free
    // end of the stem.
    if (durationCode > 4) {
        if (small) {
            DrawAltFlagGlyph(left, endY, durationCode - 4, stemLength < 0);
        } else {
            DrawFlagGlyph(left, endY, durationCode - 4, stemLength < 0);
        }
    }
    if (tremoloStrokes > 0 && !small) {
        int y = endY;
        // Without a stem the strokes are lifted a space off the head. For a real stem,
        // tremoloShift moves them one space from the free end back towards the heads.
        if (stemLength == 0) y -= s;
        if (tremoloShift) y += stemLength < 0 ? -s : s;
        DrawTremoloGlyph(left, y, tremoloStrokes, down);
    }
}

// Heads may stand on both sides of the stem, so each ledger line gets its left and right reach
// separately: longer on a side whose heads extend to that step, half a space on the other. With
// the bottom line at 0x8000, lowestLeft 0x7FFC and lowestRight 0x7FFE, the line at 0x7FFE is long
// on both sides and the one at 0x7FFC only on the left.
void CScorePainter::DrawLedgerLines(int x, int lowestLeft, int highestLeft, int lowestRight, int highestRight,
                                    int headType, int bottomLineStep, int topLineStep) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    const int w = std::max(1, Scale(91));
    const int px = Scale(x + m_runningX);
    const int floor = bottomLineStep - kLedgerReach;
    const int ceiling = topLineStep + kLedgerReach;
    lowestLeft = std::max(lowestLeft, floor);
    lowestRight = std::max(lowestRight, floor);
    highestLeft = std::min(highestLeft, ceiling);
    highestRight = std::min(highestRight, ceiling);
    auto line = [&](int step, int left, int right) {
        const int y = StepToY(step) - w / 2;
        if (w > 1) {
            m_dc->Rectangle({px - left, y, px + right, y + w});
        } else {
            m_dc->MoveTo(px - left, y);
            m_dc->LineTo(px + right, y);
        }
    };
    const int k = headType == 1 ? 3 : (headType == 2 ? 7 : 6);
    // Going two steps at a time stops at the last line the head touches or passes: a head at
    // 0x7FFD, in a space, gets the line at 0x7FFE but none at 0x7FFC.
    for (int step = bottomLineStep - 2; step >= std::min(lowestLeft, lowestRight); step -= 2) {
        line(step, step < lowestLeft ? s / 2 : s * k / 4, step < lowestRight ? s / 2 : s * k / 4);
    }
    for (int step = topLineStep + 2; step <= std::max(highestLeft, highestRight); step += 2) {
        line(step, highestLeft < step ? s / 2 : s * 6 / 4, highestRight < step ? s / 2 : s * 6 / 4);
    }
}

void CScorePainter::DrawArticulations(int x, int aboveStep, int belowStep, const CArticulationSet* record,
                                      int fermata) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    StackArticulations(Scale(x + m_runningX), aboveStep, belowStep, record, fermata, true);
}

// Runs the same stacking with drawing off, so the measured depth cannot drift from what
// DrawArticulations draws. The upper cursor never affects the result, which is why px and
// aboveStep can be 0.
int CScorePainter::ArticulationsBottom(int belowStep, const CArticulationSet* record, int fermata) {
    return StackArticulations(0, 0, belowStep, record, fermata, false);
}

int CScorePainter::StackArticulations(int px, int aboveStep, int belowStep, const CArticulationSet* record, int fermata,
                                      bool draw) {
    // Two cursors hold the next free step on either side and move away from the notes as marks are
    // added, so the order of the blocks is the order of the marks outward. In the record a
    // negative value puts a mark above, a positive one below, and zero leaves it out.
    int above = aboveStep;
    int below = belowStep;
    auto glyph = [&](int step, int kind, bool up) {
        if (draw) DrawArticulationGlyph(px, StepToY(step), kind, up);
    };
    auto accidental = [&](int step, int code) {
        if (draw) DrawAltAccidentalGlyph(px, StepToY(step), code, false);
    };

    if (record) {
        using A = CArticulationSet;
        const int upper = record->GetByte(A::kOrnamentUpper);
        const int lower = record->GetByte(A::kOrnamentLower);
        // Plain marks: at the cursor, then two steps on; an accent below sits a step lower.
        struct TPlain {
            A::Index index;
            int kind;
            int belowDrop;
        };
        // With belowStep at 0x7FFE, a tenuto and an accent below go to 0x7FFE and 0x7FFB, and the
        // cursor ends at 0x7FF9.
        for (const TPlain& mark : {TPlain{A::kTenuto, 1, 0}, TPlain{A::kStaccato, 0, 0}, TPlain{A::kAccent, 2, 1},
                                   TPlain{A::kSoftAccent, 3, 1}}) {
            const int value = record->Get(mark.index);
            if (value < 0) {
                glyph(above, mark.kind, true);
                above += 2;
            } else if (value > 0) {
                glyph(below - mark.belowDrop, mark.kind, false);
                below -= 2 + mark.belowDrop;
            }
        }
        if (const int value = record->Get(A::kMordent); value < 0) {
            above = std::max(above, kOrnamentFloor);
            glyph(above, 5, true);
            // The upper accidental goes over the sign and the lower one under it, on either side
            // of the staff. Above the staff the upper one is therefore drawn after the sign, while
            // below the staff it comes first.
            if (upper) {
                accidental(above + 3, upper);
                above += 5;
            } else {
                above += 2;
            }
        } else if (value > 0) {
            below = std::min(below, kOrnamentCeiling);
            if (upper) {
                accidental(below, upper);
                below -= 2;
            }
            glyph(below - 1, 5, false);
            below -= 3;
        }
        if (const int value = record->Get(A::kInvertedMordent); value < 0) {
            above = std::max(above, kOrnamentFloor);
            if (lower) {
                accidental(above, lower);
                above += 2;
            }
            glyph(above, 4, true);
            above += 2;
        } else if (value > 0) {
            below = std::min(below, kOrnamentCeiling);
            glyph(below - 1, 4, false);
            if (lower) {
                accidental(below - 3, lower);
                below -= 5;
            } else {
                below -= 3;
            }
        }
        // The turn can carry both accidentals. From a cursor at 0x800A above, the lower one is
        // drawn at 0x800A, the sign at 0x800C and the upper one at 0x800F, leaving the cursor at
        // 0x8011.
        if (const int value = record->Get(A::kTurn); value < 0) {
            if (lower) {
                accidental(above, lower);
                above += 2;
            }
            glyph(above, 8, true);
            if (upper) {
                accidental(above + 3, upper);
                above += 5;
            } else {
                above += 3;
            }
        } else if (value > 0) {
            if (upper) {
                accidental(below, upper);
                below -= 2;
            }
            glyph(below - 1, 8, false);
            if (lower) {
                accidental(below - 3, lower);
                below -= 5;
            } else {
                below -= 3;
            }
        }
        const int bowing = record->GetByte(A::kBowing);
        // The value is read as a byte, so the codes for above, -1 and -2, are compared as 255 and
        // 254.
        for (const auto& [kind, up, down] : {std::tuple{6, 255, 1}, std::tuple{7, 254, 2}}) {
            if (bowing == up) {
                glyph(above, kind, true);
                above += 2;
            } else if (bowing == down) {
                glyph(below, kind, false);
                below -= 2;
            }
        }
    }
    // The fermata stands clear of the marks under it.
    if (fermata & kFermataAbove) {
        glyph(above == aboveStep ? above : above + 2, kFermataGlyph, true);
    } else if (fermata > 0) {
        if (below != belowStep) --below;
        glyph(below - 2, kFermataGlyph, false);
        below -= 4;
    }
    if (record) {
        const int sforzato = record->Get(CArticulationSet::kSforzato);
        // The word goes below everything else, whichever side the other marks took. Its space is
        // reserved even when draw is off, so that ArticulationsBottom accounts for it.
        if (sforzato == 1 || sforzato == 2) {
            if (draw) DrawDynamicWord(px, StepToY(below - 2), kSforzatoWord + sforzato - 1);
            below -= 4;
        }
    }
    return below;
}

void CScorePainter::DrawRest(int x, int restKind, int step) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    DrawRestGlyph(Scale(x + m_runningX), StepToY(step), restKind);
}

void CScorePainter::DrawTabRest(int x, int restKind, int dots, bool above) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    // Two steps make a space, so halving the pitch difference turns it into spaces. A difference
    // of 10 puts a rest below at 6.5 spaces under row->y; one above stands 1.5 spaces over it.
    const int y = above ? row->y - s / 2 - s
                        : row->y + s / 2 + s * ((row->topPitch - row->bottomPitch) / 2 + 1);
    PrepareFonts(m_dc, s / 2, m_referenceSpace, m_zoom);
    const int px = Scale(x + m_runningX) + s / 2;
    DrawRestGlyph(px, y, restKind);
    // The spacing is that of DrawDots at half size. With a space of 16 the dots stand 12, 18 and
    // 24 right of px.
    for (int i = 0; i < dots; ++i) DrawDotGlyph(px + s * (i + 2) * 3 / 8, y);
}

void CScorePainter::DrawTabRhythm(int x, int durationCode, int dots, bool above) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    int left = Scale(x + m_runningX) - m_stemWidth / 2;
    // An upward stem stands on the right of its head, so it is moved right to leave room for the
    // head.
    if (above) left += s / 2;
    int headY = 0;
    int stemEnd = 0;
    if (above) {
        headY = row->y - s;
        stemEnd = headY - s - s / 2;
    } else {
        headY = row->y + s * ((row->topPitch - row->bottomPitch) / 2 + 1);
        stemEnd = headY + s + s / 2;
    }
    if (durationCode > 2) m_dc->Rectangle({left, std::min(headY, stemEnd), left + m_stemWidth, std::max(headY, stemEnd)});
    PrepareFonts(m_dc, s / 2, m_referenceSpace, m_zoom);
    if (durationCode > 4) DrawFlagGlyph(left, stemEnd, durationCode - 4, !above);
    if (durationCode >= 3) {
        DrawNoteheadGlyph(left, headY, 0, above, durationCode == 3, m_stemWidth);
    } else {
        DrawWholeNoteheadGlyph(left, headY, durationCode, above);
    }
    for (int i = 1; i <= dots; ++i) {
        // The head lies left of an upward stem and right of a downward one, so dots below the
        // staff need the larger offset to clear it. With a space of 48, the first dot is 9 past
        // the stem above the staff and 38 past it below.
        const int dx = left + m_stemWidth + i * s * 3 / 8 + (above ? -(s * 3 / 16) : s * 5 / 12);
        DrawDotGlyph(dx, above ? headY + (s + 5) / 6 : headY - s / 6);
    }
}

void CScorePainter::DrawTabFretNumber(int x, int step, int fret) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    const int px = Scale(x + m_runningX);
    const int y = StepToY(step);
    OverBackground(*this, [&](int mask) { DrawTabFret(px, y, fret, mask); });
}

void CScorePainter::DrawTabFrame(int x0, int fine0, int x1, int fine1) {
    if (!m_dc) return;
    const int left = Scale(x0 + m_runningX);
    const int right = Scale(x1 + m_runningX);
    // The heights are in the fine units of DrawStem, 256 to a step, and need no StepToY.
    const int top = PitchToY(fine0);
    const int bottom = PitchToY(fine1);
    PushPen(kTabFrameColour, Scale(182), kPenSolid);
    m_dc->MoveTo(left, top);
    m_dc->LineTo(right, top);
    m_dc->LineTo(right, bottom);
    m_dc->LineTo(left, bottom);
    m_dc->LineTo(left, top);
    PopPens(1);
}

void CScorePainter::DrawGhostNotehead(int x, int step) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int centreX = Scale(x + m_runningX) - row->space / 2;
    const int yAbove = StepToY(step + 1);
    const int yBelow = StepToY(step - 1);
    const int d = std::abs(yBelow - yAbove);
    const int centreY = (yAbove + yBelow) / 2;
    // d is the height of one staff space. A d of 10 gives r 4 and extra 2, a box 10 wide; a d of
    // 11 gives r 4 and extra 1, a box 9 wide. No pen or colour is set here, so the circle takes
    // what is current on the device.
    const int r = static_cast<int>(d / 2.5);
    const int extra = d % 2 != 0 ? 1 : 2;
    m_dc->Ellipse({centreX - r, centreY - r, centreX + r + extra, centreY + r + extra});
}

void CScorePainter::DrawNoteConnector(int x0, int fine0, int x1, int fine1, bool dashed, int voice, int flags) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    // Both ends are drawn in by half a space so the line keeps clear of the heads it connects.
    const int ax = Scale(x0 + m_runningX) + s / 2;
    const int bx = Scale(x1 + m_runningX) - s / 2;
    const int ay = PitchToY(fine0);
    const int by = PitchToY(fine1);
    PushPen(ComputeObjectColor(voice, flags, m_defaultColour), m_stemWidth, kPenSolid);
    if (dashed) {
        DrawDashedLine(ax, ay, bx, by, s / 2);
    } else {
        m_dc->MoveTo(ax, ay);
        m_dc->LineTo(bx, by);
    }
    PopPens(1);
}

void CScorePainter::DrawDashedLine(int x0, int y0, int x1, int y1, int dash) {
    if (!m_dc) return;
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int length = std::max(std::abs(dx), std::abs(dy));
    if (length == 0) return;
    // A dash of 0, which half of a tiny staff space can give, would keep the loop from ever
    // advancing.
    dash = std::max(dash, 1);
    // Dashes start every two dash lengths along the longer axis.
    for (int at = 0; at < length; at += 2 * dash) {
        // Both axes are scaled from the position on the longer one, which keeps the dashes on the
        // slope. For dx 20, dy 10 and dash 4 they cover 0 to 4, 8 to 12 and 16 to 20, the second
        // running from (8, 4) to (12, 6). The product is taken in 64 bits so long lines cannot
        // overflow it.
        const int end = std::min(at + dash, length);
        m_dc->MoveTo(x0 + static_cast<int>(static_cast<long long>(dx) * at / length),
                     y0 + static_cast<int>(static_cast<long long>(dy) * at / length));
        m_dc->LineTo(x0 + static_cast<int>(static_cast<long long>(dx) * end / length),
                     y0 + static_cast<int>(static_cast<long long>(dy) * end / length));
    }
}
