/*
 * Draws a score's symbols and words as text on the context from GetFontDC, and draws nothing when
 * there is none. A symbol method picks an index into kMusicGlyphCodes, selects a font, sets the
 * text alignment and hands over to DrawGlyph, which turns the index into a character. Word methods
 * go through DrawWord or DrawAligned instead. Font and alignment are state on the shared context,
 * so they must be set before the output call and may still be in force for whatever is drawn next.
 * Most offsets are fractions or multiples of the staff space, so they scale with the staff.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "painting/MusicGlyphs.h"
#include "painting/ScorePainter.h"

namespace {

// The vertical half of each pair decides what y means (baseline, top or bottom of the text), the
// horizontal half what x means. Changing a pair moves the glyphs of each method that uses it,
// because their offsets are worked out for that anchor.
constexpr uint32_t kBaselineLeft = kTextAlignBaseline | kTextAlignLeft;
constexpr uint32_t kBaselineRight = kTextAlignBaseline | kTextAlignRight;
constexpr uint32_t kBaselineCentre = kTextAlignBaseline | kTextAlignCenter;
constexpr uint32_t kTopCentre = kTextAlignTop | kTextAlignCenter;
constexpr uint32_t kBottomCentre = kTextAlignBottom | kTextAlignCenter;
constexpr uint32_t kBottomLeft = kTextAlignBottom | kTextAlignLeft;
constexpr uint32_t kTopLeft = kTextAlignTop | kTextAlignLeft;

// Accidental codes: natural 8, flat 32, double flat 48, sharp 128, double sharp 192; +4 in parentheses.
int AccidentalIndex(int code) {
    // The result is an index for DrawGlyph, not a character. An unknown code gives -1, on which
    // DrawAccidentalGlyph returns before it touches the font or alignment.
    switch (code) {
        case 128: return 31;
        case 132: return 32;
        case 192: return 33;
        case 196: return 34;
        case 32: return 35;
        case 36: return 36;
        case 48: return 37;
        case 52: return 38;
        case 8: return 39;
        case 12: return 40;
        default: return -1;
    }
}

// Takes the same codes as AccidentalIndex, but here the five plain signs come first and the five
// in parentheses follow. The two sets therefore differ by no fixed step: 128 gives 31 there and 95
// here, while 132 gives 32 and 100.
int AltAccidentalIndex(int code) {
    switch (code) {
        case 128: return 95;
        case 192: return 96;
        case 32: return 97;
        case 48: return 98;
        case 8: return 99;
        case 132: return 100;
        case 196: return 101;
        case 36: return 102;
        case 52: return 103;
        case 12: return 104;
        default: return -1;
    }
}

const char* DynamicText(int kind) {
    static const char* const kWords[] = {"ppp", "pp", "p",   "mp",   "mf",   "f",  "ff",
                                         "fff", "sf", "sfz", "pppp", "ffff", "fp"};
    // The words start at kind 3, so kind 3 is "ppp" and kind 15, at position 12, is "fp". Outside
    // that range the result is null, which DrawWord takes as nothing to draw. A new word needs the
    // upper bound raised with it.
    return kind >= 3 && kind <= 15 ? kWords[kind - 3] : nullptr;
}

const char* TempoText(int kind) {
    static const char* const kWords[] = {"Lento",   "Largo",      "Adagio",      "Andante", "Allegro",
                                         "Allegretto", "Presto", "Prestissimo", "a tempo"};
    // Kinds count from 1, so 5 reads position 4, "Allegro". Kind 0 and kinds above 9 give null and
    // draw nothing.
    return kind >= 1 && kind <= 9 ? kWords[kind - 1] : nullptr;
}

const char* TempoChangeText(int kind) {
    switch (kind) {
        case 3: return "accel.";
        case 4: return "decel.";
        case 9: return "rit.";
        default: return nullptr;
    }
}

std::string Format(const char* format, int value) {
    char buffer[32];
    // snprintf cuts the text at the buffer's size instead of running past it. The longest format
    // used here, " = %d  ", needs at most 16 characters even for the lowest int, so nothing is
    // lost at 32.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

void CScorePainter::DrawGlyph(int x, int y, int index) {
    CDC* dc = GetFontDC();
    // An index outside the table is dropped silently, so callers may pass a computed index without
    // a check. Font and alignment are left to the caller: the same index shows another picture, or
    // none, under a font with other characters.
    if (!dc || index < 0 || index >= kMusicGlyphCount) return;
    dc->TextOut(x, y, std::string(1, static_cast<char>(kMusicGlyphCodes[index])));
}

void CScorePainter::DrawWord(int x, int y, int fontKind, const char* text) {
    if (!GetFontDC() || !text) return;
    SelectFont(fontKind);
    // The baseline is lowered by half a staff space from the y passed in. No alignment is set
    // here, so the caller's context must already hold the one wanted.
    GetFontDC()->TextOut(x, y + GetCacheStaffSpace() / 2, text);
}

// ---- music glyphs

void CScorePainter::DrawNoteheadGlyph(int x, int y, int shape, bool right, bool hollow, int headWidth) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    const int s = GetCacheStaffSpace();
    SelectFont(kFontMusic);
    dc->SetTextAlign(right ? kBaselineRight : kBaselineLeft);
    // Shapes 1 to 5 map to entries 139 to 143 and ignore hollow; with any other shape, hollow
    // picks between 12 and 13.
    const int index = shape >= 1 && shape <= 5 ? 138 + shape : (hollow ? 12 : 13);
    // With right set, the glyph is right-aligned at x + headWidth, so the head covers the same
    // span from x but is fixed by its right edge. The drop is half a staff space rounded up plus
    // one: 5 for a space of 8.
    DrawGlyph(right ? x + headWidth : x, y + (s + 1) / 2 + 1, index);
}

void CScorePainter::DrawWholeNoteheadGlyph(int x, int y, int headClass, bool right) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    const int s = GetCacheStaffSpace();
    SelectFont(kFontMusic);
    dc->SetTextAlign(right ? kBaselineRight : kBaselineLeft);
    int gy = y + (s + 1) / 2 + 1;
    // Class 1 alone sits a further quarter space lower, rounded to nearest: 2 for a staff space of
    // 8. The horizontal shift below lets the head reach a quarter space past x on its anchored
    // side.
    if (headClass == 1) gy += (s + 2) / 4;
    DrawGlyph(right ? x + s / 4 : x - s / 4, gy, 9 + headClass);
}

void CScorePainter::DrawAltNoteheadGlyph(int x, int y, bool right, int headWidth) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(right ? kBaselineRight : kBaselineLeft);
    DrawGlyph(right ? x + headWidth : x, y + GetCacheStaffSpace() / 4, 88);
}

void CScorePainter::DrawFlagGlyph(int x, int y, int flagCount, bool flip) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(flip ? kBottomLeft : kBaselineLeft);
    // Each direction has its own run of entries: one flag is 14 unflipped and 19 flipped. The
    // unflipped run has room for five flags before it meets the flipped one. The flipped glyph
    // hangs from its bottom edge, so the alignment and the index must change together.
    DrawGlyph(x, y + 3 * GetCacheStaffSpace(), flip ? 18 + flagCount : 13 + flagCount);
}

void CScorePainter::DrawAltFlagGlyph(int x, int y, int flagCount, bool flip) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineLeft);
    // This pair stays in force for any count other than 1 and 2, so three or more flags share one
    // glyph per direction.
    int index = flip ? 127 : 126;
    if (flagCount == 1) index = flip ? 90 : 89;
    if (flagCount == 2) index = flip ? 125 : 124;
    DrawGlyph(x, y, index);
}

void CScorePainter::DrawTremoloGlyph(int x, int y, int strokes, bool flip) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    const int s = GetCacheStaffSpace();
    SelectFont(kFontMusic);
    dc->SetTextAlign(flip ? kBottomCentre : kTopCentre);
    // Unflipped, fewer strokes start higher: with a staff space of 8, one stroke has its top at y
    // - 24 and three at y - 16. Flipped, the bottom edge stays at y + 20 whatever the count.
    const int gy = flip ? y + s / 2 + 2 * s : y - (s / 2) * (5 - strokes) - s;
    DrawGlyph(x, gy, 73 + strokes);
}

void CScorePainter::DrawDotGlyph(int x, int y) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineCentre);
    DrawGlyph(x, y + GetCacheStaffSpace() / 3, kGlyphDot);
}

void CScorePainter::DrawAccidentalGlyph(int x, int y, int code, bool right) {
    CDC* dc = GetFontDC();
    const int index = AccidentalIndex(code);
    if (!dc || index < 0) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(right ? kBaselineRight : kBaselineCentre);
    DrawGlyph(x, y, index);
}

void CScorePainter::DrawAltAccidentalGlyph(int x, int y, int code, bool right) {
    CDC* dc = GetFontDC();
    const int index = AltAccidentalIndex(code);
    if (!dc || index < 0) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(right ? kBaselineRight : kBaselineCentre);
    DrawGlyph(x, y, index);
}

void CScorePainter::DrawRestGlyph(int x, int y, int restKind) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    const int s = GetCacheStaffSpace();
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineLeft);
    int gy = y;
    // Rest glyphs need different baselines to sit right on the staff. With a staff space of 8,
    // kind 2 goes up 8, kind 5 down 8, kinds 4 and 6 to 8 down 12, and kind 9 down 16; the others
    // stay at y.
    switch (restKind) {
        case 2: gy = y - s; break;
        case 4:
        case 6:
        case 7:
        case 8: gy = y + s + s / 2; break;
        case 5: gy = y + s; break;
        case 9: gy = y + 2 * s; break;
        default: break;
    }
    DrawGlyph(x, gy, 42 + restKind);
}

void CScorePainter::DrawClefGlyph(int clefKind, bool small, int x, int y) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    const int s = GetCacheStaffSpace();
    // Kind 11 has no entry in the glyph table and is spelled in letters from its own font, so it
    // must return before the index lookup. For a staff space of 8 the baselines fall at y, y + 12
    // and y + 24, an even step of one and a half spaces.
    if (clefKind == 11) {
        SelectFont(kFontTabClef);
        dc->SetTextAlign(kBaselineCentre);
        dc->TextOut(x + s, y, "T");
        dc->TextOut(x + s, y + 2 * s - s / 2, "A");
        dc->TextOut(x + s, y + 3 * s, "B");
        return;
    }
    int index = -1;
    switch (clefKind) {
        case 1: index = 24; break;
        case 2: index = 25; break;
        case 4: index = 26; break;
        case 10: index = kGlyphPercussionClef; break;
        default: return;
    }
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineLeft);
    // The table has no small percussion clef (three on lies the up-bow): both sizes draw the clef.
    if (small && clefKind != 10) index += 3;
    DrawGlyph(clefKind == 10 ? x + s : x, y, index);
}

void CScorePainter::DrawArticulationGlyph(int x, int y, int kind, bool above) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    static const int kIndexes[] = {52, 53, 56, 54, 58, 57, 121, 122, 120, 68};
    // The table follows the order of kinds, not of glyphs. Kinds 3 and 9 have a separate picture
    // below the note (55 and 69), and the other kinds look the same on both sides. A kind out of
    // range falls back to entry 0.
    int index = kind >= 0 && kind <= 9 ? kIndexes[kind] : 0;
    if (kind == 3 && !above) index = 55;
    if (kind == 9 && !above) index = 69;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineCentre);
    DrawGlyph(x, y, index);
}

void CScorePainter::DrawTrillAccidentalGlyph(int x, int y, int code) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    // Entry 70 remains for any code other than the three tested below, so an unknown code still
    // draws a glyph, unlike in DrawAccidentalGlyph.
    int index = 70;
    if (code == 8) index = 73;
    if (code == 32) index = 72;
    if (code == 128) index = 71;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineLeft);
    DrawGlyph(x, y + GetCacheStaffSpace() / 2, index);
}

void CScorePainter::DrawTimeSignatureGlyphs(int x, int y, int numerator, int denominator) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    const int s = GetCacheStaffSpace();
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineCentre);
    // A zero denominator means a single sign replaces the two numbers: 42 for numerator 2,
    // otherwise 41. It is placed one staff space below y, midway between the two number baselines
    // used further down.
    if (denominator == 0) {
        DrawGlyph(x, y + s, numerator == 2 ? 42 : 41);
        return;
    }
    DrawTimeSignatureNumber(dc, x, y, numerator);
    DrawTimeSignatureNumber(dc, x, y + 2 * s, denominator);
}

// Expects the music font and centred baseline alignment to be set already, as
// DrawTimeSignatureGlyphs does, and leaves that alignment in place on return.
void CScorePainter::DrawTimeSignatureNumber(CDC* dc, int x, int y, int value) {
    const std::string text = Format("%d", value);
    // Two or more digits are set by their ink, a small gap apart: the font's advance of a narrow
    // digit is less than its ink, which would overlap the next ("14" drawn as one figure).
    std::vector<TGlyphMetrics> metrics(text.size());
    int total = 0;
    // The size test keeps total at 0 for a single digit, and a failed measurement resets it to 0.
    // Zero thus means "not measured" and sends the text out whole, centred by the context.
    for (size_t i = 0; i < text.size() && text.size() > 1; ++i) {
        if (!GetGlyphMetrics(dc, text[i], &metrics[i])) {
            total = 0;
            break;
        }
        total += int(metrics[i].blackBoxX);
    }
    if (total == 0) {
        dc->TextOut(x, y, text);
        return;
    }
    const int gap = std::max(1, GetCacheStaffSpace() / 3);
    total += gap * int(text.size() - 1);
    // Example with ink widths 4 and 8 and a staff space of 9: the gap is 3 and the total 15, so
    // the ink starts at x - 7, the second digit's at x, and it ends at x + 8.
    int left = x - total / 2;
    dc->SetTextAlign(kBaselineLeft);
    for (size_t i = 0; i < text.size(); ++i) {
        // Taking off the glyph's own left bearing puts its ink, not its cell, exactly at left.
        // Without this the gaps would vary from digit to digit.
        dc->TextOut(left - metrics[i].glyphOrigin.x, y, std::string(1, text[i]));
        left += int(metrics[i].blackBoxX) + gap;
    }
    // The denominator is drawn by a second call with no alignment set between. In 12/8, a left
    // alignment kept from the "12" would push the 8 off centre.
    dc->SetTextAlign(kBaselineCentre);
}

void CScorePainter::DrawBreathGlyph(int x, int y) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineLeft);
    DrawGlyph(x, y, 123);
}

void CScorePainter::DrawPedalGlyph(int x, int y, int pedalKind) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineLeft);
    // The entries run backwards: kind 0 is 116 and kind 1 is 115.
    DrawGlyph(x, y + GetCacheStaffSpace(), 116 - pedalKind);
}

void CScorePainter::DrawRehearsalGlyph(int x, int y, int n, bool letters) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineLeft);
    // Letters and numbers are separate runs of entries; n = 1 gives 130 or 106.
    DrawGlyph(x, y + GetCacheStaffSpace(), letters ? 129 + n : 105 + n);
}

void CScorePainter::DrawCodaGlyph(int x, int y) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontCodaSign);
    dc->SetTextAlign(kBaselineCentre);
    // The index comes from the same code table as the other glyphs, but the character is drawn in
    // the coda sign font. DrawSegnoGlyph works the same way.
    DrawGlyph(x, y, kGlyphCoda);
}

void CScorePainter::DrawSegnoGlyph(int x, int y) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontCodaSign);
    dc->SetTextAlign(kBaselineCentre);
    DrawGlyph(x, y, 67);
}

void CScorePainter::DrawMultiRestGlyph(int x, int y) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    const int s = GetCacheStaffSpace();
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineCentre);
    // Each quotient is truncated by itself, so a staff space of 7 lowers the glyph by 1 + 3 = 4,
    // not by the 5 that three quarters would give.
    DrawGlyph(x, y + s / 4 + s / 2, 91);
}

void CScorePainter::DrawMeasureMarkGlyph(int x, int y) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineCentre);
    DrawGlyph(x, y, 118);
}

void CScorePainter::DrawBracketHookGlyph(bool top, int x, int y) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kBaselineLeft);
    DrawGlyph(x, y, top ? 92 : 93);
}

// ---- words and text

void CScorePainter::DrawDynamicWord(int x, int y, int dynamicKind) {
    DrawWord(x, y, kFontDynamics, DynamicText(dynamicKind));
}

void CScorePainter::DrawDynamicText(int x, int y, const std::string& text) {
    DrawWord(x, y, kFontDynamics, text.c_str());
}

void CScorePainter::DrawHairpinWord(int x, int y, bool crescendo) {
    DrawWord(x, y, kFontDynamics, crescendo ? "crescendo" : "decrescendo");
}

void CScorePainter::DrawTempoChangeWord(int x, int y, int kind) { DrawWord(x, y, kFontTempo, TempoChangeText(kind)); }

void CScorePainter::DrawTempoWord(int x, int y, int tempoKind) { DrawWord(x, y, kFontTempo, TempoText(tempoKind)); }

void CScorePainter::DrawTempoText(int x, int y, const std::string& text) { DrawWord(x, y, kFontTempo, text.c_str()); }

void CScorePainter::DrawExpressionText(int x, int y, const std::string& text) {
    DrawWord(x, y, kFontExpression, text.c_str());
}

void CScorePainter::DrawOctavaWord(int x, int y, bool above) { DrawWord(x, y, kFontOctava, above ? "8va" : "8vb"); }

void CScorePainter::DrawToCoda(int x, int y) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontJump);
    // The words end at x and the sign starts at x, so the two fonts meet there without any
    // measuring. The space in front of the sign keeps them apart.
    dc->SetTextAlign(kBaselineRight);
    dc->TextOut(x, y, "To Coda");
    SelectFont(kFontCodaSign);
    dc->SetTextAlign(kBaselineLeft);
    dc->TextOut(x, y, std::string(" ") + static_cast<char>(kMusicGlyphCodes[kGlyphCoda]));
}

void CScorePainter::DrawAligned(const TPainterText& text, uint32_t align) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(text.fontKind);
    // Only the alignment differs between the four callers below. Unlike DrawWord, the text's y is
    // used as it is, with no half-space drop.
    dc->SetTextAlign(align);
    dc->TextOut(text.x, text.y, text.text);
}

void CScorePainter::DrawTextTop(const TPainterText& text) { DrawAligned(text, kTopCentre); }
void CScorePainter::DrawTextCentered(const TPainterText& text) { DrawAligned(text, kBaselineCentre); }
void CScorePainter::DrawTextLeft(const TPainterText& text) { DrawAligned(text, kBaselineLeft); }
void CScorePainter::DrawTextRight(const TPainterText& text) { DrawAligned(text, kBaselineRight); }

// Works from left to right with x as a pen that moves past the note, its flag, the dots and then
// the text. It sets no alignment, and its offsets suit a left-aligned baseline. A symbol that
// can't be measured is drawn at the plain position and advanced by its text extent.
void CScorePainter::DrawTempoMark(int x, int y, int noteKey, int dots, int beatsPerMinute) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    constexpr char kNoFlag = 0x58;
    constexpr char kDot = 0x42;
    static const struct {
        int key;
        char note;
        char flag;
    } kNotes[] = {{2, 0x44, kNoFlag}, {3, 0x40, kNoFlag}, {4, 0x3E, kNoFlag}, {5, 0x3E, 0x46}, {6, 0x3E, 0x47},
                  {7, 0x3E, 0x48},    {8, 0x3E, 0x49},    {9, 0x3E, 0x4A},    {255, 0x00, 0x00}};
    // These defaults equal the row for key 4, so an unlisted key draws that note without a flag.
    char note = 0x3E, flag = kNoFlag;
    for (const auto& row : kNotes) {
        if (row.key == noteKey) {
            note = row.note;
            flag = row.flag;
            break;
        }
    }
    SelectFont(kFontMusic);
    TGlyphMetrics noteMetrics;
    const bool haveNote = GetGlyphMetrics(dc, note, &noteMetrics);
    if (haveNote)
        dc->TextOut(x - noteMetrics.glyphOrigin.x, y + noteMetrics.glyphOrigin.y - int(noteMetrics.blackBoxY),
                    std::string(1, note));
    else
        dc->TextOut(x, y, std::string(1, note));
    x += haveNote ? noteMetrics.cellIncX : dc->GetTextExtent(std::string(1, note)).cx;

    if (flag != kNoFlag) {
        TGlyphMetrics flagMetrics;
        if (GetGlyphMetrics(dc, flag, &flagMetrics)) {
            const int noteHeight = haveNote ? int(noteMetrics.blackBoxY) : 0;
            // Lines up the top of the flag's ink with the top of the note's. The note's ink stands
            // on y, so for a note 30 high both tops are at y - 30.
            dc->TextOut(x - flagMetrics.glyphOrigin.x, y + flagMetrics.glyphOrigin.y - noteHeight,
                        std::string(1, flag));
            x += flagMetrics.cellIncX;
        } else {
            dc->TextOut(x, y, std::string(1, flag));
            x += dc->GetTextExtent(std::string(1, flag)).cx;
        }
    }

    if (dots > 0) {
        TGlyphMetrics dotMetrics;
        const bool haveDot = GetGlyphMetrics(dc, kDot, &dotMetrics);
        const int advance = haveDot ? dotMetrics.cellIncX : dc->GetTextExtent(std::string(1, kDot)).cx;
        const int dy = haveDot ? y + dotMetrics.glyphOrigin.y - int(dotMetrics.blackBoxY) : y;
        // Steps back first because the loop advances before it draws. With an advance of 4 and a
        // bearing of 1, x drops by 5 and rises by 6, so the first dot's ink begins 2 past the pen,
        // and later dots follow 6 apart.
        x -= (haveDot ? dotMetrics.glyphOrigin.x : 0) + advance;
        for (int i = 0; i < dots; ++i) {
            x += advance * 3 / 2;
            dc->TextOut(x, dy, std::string(1, kDot));
        }
        x += advance;
    }

    SelectFont(kFontTempoEquals);
    if (haveNote) x += int(noteMetrics.blackBoxX) / 2;
    TGlyphMetrics zero;
    const std::string text = Format(" = %d  ", beatsPerMinute);
    // The digit zero stands in for the whole text: its metrics set the bottom of the figures on y,
    // level with the note's ink.
    if (GetGlyphMetrics(dc, '0', &zero))
        dc->TextOut(x - zero.glyphOrigin.x, y + zero.glyphOrigin.y - int(zero.blackBoxY), text);
    else
        dc->TextOut(x, y, text);
}

void CScorePainter::DrawTabFret(int x, int y, int fret, int maskWidth) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    // A non-zero maskWidth draws only the mask and not the number, so a masked fret takes a second
    // call with 0. Raising the top-aligned text by half the font height centres it on y.
    const int kind = maskWidth != 0 ? kFontTabMask : kFontTabFret;
    SelectFont(kind);
    dc->SetTextAlign(kTopCentre);
    const int ty = y - GetFontHeight(kind) / 2;
    if (maskWidth == 0) {
        dc->TextOut(x, ty, Format("%i", fret));
        return;
    }
    const std::string mask = fret > 9 ? "00" : "0";
    // The mask is zeros, one per digit, smeared sideways. A width of 4 puts copies at 2 and 4 on
    // either side.
    for (int dx : {maskWidth / 2, -(maskWidth / 2), maskWidth, -maskWidth}) dc->TextOut(x + dx, ty, mask);
}

int CScorePainter::DrawMaskedText(int x, int y, const std::string& text, int maskWidth) {
    CDC* dc = GetFontDC();
    if (!dc) return maskWidth;
    const int kind = maskWidth != 0 ? kFontTabMask : kFontTabFret;
    SelectFont(kind);
    dc->SetTextAlign(kTopLeft);
    const int ty = y - GetFontHeight(kind) / 2;
    if (maskWidth == 0) {
        dc->TextOut(x, ty, text);
        return maskWidth;
    }
    // Here the text itself is the mask, repeated in three rows of four copies. A width of 6 gives
    // rows at -2, 0 and 2 and sideways shifts of 3 and 6. The width passed in is returned
    // unchanged on every path.
    for (int d : {-maskWidth, 0, maskWidth}) {
        for (int dx : {maskWidth / 2, -(maskWidth / 2), maskWidth, -maskWidth}) dc->TextOut(x + dx, ty + d / 3, text);
    }
    return maskWidth;
}

// Splits the name into runs of one font each, measures them, then draws them centred on record.x.
// Returns the total width, which is 0 without a context or for an empty name.
int CScorePainter::DrawChordName(const TChordNameRecord& record) {
    CDC* dc = GetFontDC();
    if (!dc) return 0;
    const int textKind = record.small ? kFontChordNameSmall : kFontChordName;
    const int signKind = record.small ? kFontChordSignSmall : kFontChordSign;
    struct TChordNameRun {
        std::string text;
        int width = 0;
        int offset = 0;
        int kind = 0;
    };
    // Extents depend on the selected font, so the signs are measured under theirs first. The text
    // font must then stay selected through the loop, because flush measures with it.
    SelectFont(signKind);
    const std::string flat(1, static_cast<char>(kMusicGlyphCodes[kGlyphFlat]));
    const std::string sharp(1, static_cast<char>(kMusicGlyphCodes[kGlyphSharp]));
    const TSize flatSize = dc->GetTextExtent(flat);
    const TSize sharpSize = dc->GetTextExtent(sharp);
    SelectFont(textKind);

    std::vector<TChordNameRun> runs;
    std::string plain;
    auto flush = [&] {
        if (plain.empty()) return;
        runs.push_back({plain, dc->GetTextExtent(plain).cx, 0, textKind});
        plain.clear();
    };
    for (char ch : record.name) {
        // Any lower-case b becomes a flat, while a capital B stays text. "Bb7" gives the runs "B",
        // flat and "7"; with widths 10, 6 and 8 they start at x - 12, x - 2 and x + 4. The
        // negative offsets raise the signs, a flat 20 high by 2.
        if (ch == 'b') {
            flush();
            runs.push_back({flat, flatSize.cx, -flatSize.cy / 10, signKind});
        } else if (ch == '#') {
            flush();
            runs.push_back({sharp, sharpSize.cx, -sharpSize.cy / 6, signKind});
        } else {
            plain += ch;
        }
    }
    flush();

    int total = 0;
    for (const TChordNameRun& run : runs) total += run.width;
    int x = record.x - total / 2;
    // Runs follow each other from the left.
    dc->SetTextAlign(kBaselineLeft);
    for (const TChordNameRun& run : runs) {
        SelectFont(run.kind);
        dc->TextOut(x, record.y + run.offset, run.text);
        x += run.width;
    }
    return total;
}
