/*
 * Decodes one tagged symbol record of an old score file and turns its raw bytes into values a
 * converter can use. Reading goes in two steps: the header gives the tag, count, offset and, for
 * most tags, a box; the body is then chosen by that tag, with field widths that depend on the
 * reader's version. Coordinates are scaled from dots to score units on the way in, so later code
 * works in units only. The getters at the end read nothing more: they interpret the stored bytes,
 * and their answers make sense only once the body has been read.
 */
#include "score/stream/LegacyRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/core/EnfReader.h"
#include "score/symbols/notes/ArticulationSet.h"

namespace legacy {

// Multiplies in 64 bits so that large dot counts do not overflow before the division. The result
// is cut toward zero: 100 dots at 300 dpi give 3048. dpi must not be zero.
int32_t DotsToUnits(int32_t dots, int32_t dpi) {
    return static_cast<int32_t>(static_cast<int64_t>(dots) * 9144 / dpi);
}

// Scales an offset within a span so that the full span is 32768: offset 50 in a span of 200 gives
// 8192. Offsets outside the span are not held to it, so negative results and results above 32768
// are possible.
int32_t MeasurePosition(int32_t offset, int32_t span) {
    if (span <= 0) return 0;
    const double position = static_cast<double>(offset) * 32768.0 / span;
    // A tiny span with a large offset can leave the 32-bit range, and converting such a double to
    // an integer would be undefined, hence the clamp first.
    return static_cast<int32_t>(std::clamp(position, -2147483648.0, 2147483647.0));
}

// Reads a 16-bit length and then the text. At most max bytes are kept, but the reader still moves
// past the full stored length, so the next field is read from the right place. The result also
// ends at the first zero byte.
std::string ReadOldString(CEnfReader& reader, int max) {
    const int length = reader.ReadU16();
    const int kept = std::min(length, std::max(max, 0));
    std::vector<char> bytes(static_cast<size_t>(kept));
    reader.ReadBytes(bytes.data(), kept);
    // When the part to be skipped runs past the data, the reader is left at its end and marked
    // failed instead of being given a position outside the data.
    if (length - kept > reader.BytesLeft()) {
        reader.SetPosition(reader.GetSize());
        reader.MarkFailed();
    } else {
        reader.SetPosition(reader.GetPosition() + (length - kept));
    }
    std::string text;
    for (char c : bytes) {
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

}  // namespace legacy

namespace {

using legacy::Tag;

// The cast restores the sign: the stored word 0xFFFF becomes -1.
int16_t ReadI16(CEnfReader& reader) { return static_cast<int16_t>(reader.ReadU16()); }

void Skip(CEnfReader& reader, int n) {
    if (n > reader.BytesLeft()) {
        reader.SetPosition(reader.GetSize());
        reader.MarkFailed();
        return;
    }
    reader.SetPosition(reader.GetPosition() + n);
}

bool IsArc(uint32_t tag) {
    return tag == Tag("slur") || tag == Tag("slu-") || tag == Tag("tie-") || tag == Tag("tieb");
}

// Rounds halves up for positive values only; a negative fraction is simply dropped. 2.5 gives 3,
// but -2.7 gives -2.
int32_t RoundHalfUp(double v) {
    const double t = std::trunc(v);
    return static_cast<int32_t>(v - t >= 0.5 ? t + 1 : t);
}

}  // namespace

CLegacyRecord::CLegacyRecord(CEnfReader& reader) : reader(reader) {}

void CLegacyRecord::ReadHeader(int32_t dpi) {
    const uint16_t version = reader.GetVersion();
    tag = reader.ReadU32();
    // From version 285 the offset is a signed word in dots and is scaled. Before that it is one
    // unsigned byte taken as it stands, and the top bit of the count byte is masked off, so count
    // is at most 127.
    if (version >= 285) {
        count = reader.ReadU8();
        flags = reader.ReadU8();
        offset = legacy::DotsToUnits(ReadI16(reader), dpi);
    } else {
        count = reader.ReadU8() & 0x7F;
        flags = 0;
        offset = reader.ReadU8();
    }
    // Before 275 both pedal step tags are read as 'ped^'.
    if (version < 275 && tag == Tag("ped~")) tag = Tag("ped^");
    // The low byte of the tag is its last character. Tags ending in '~' or '^' carry no box in the
    // data, so reading one would eat the first bytes of their body; their box fields stay
    // untouched.
    const uint8_t last = static_cast<uint8_t>(tag);
    if (last != '~' && last != '^') {
        left = legacy::DotsToUnits(ReadI16(reader), dpi);
        top = legacy::DotsToUnits(ReadI16(reader), dpi);
        right = legacy::DotsToUnits(ReadI16(reader), dpi);
        bottom = legacy::DotsToUnits(ReadI16(reader), dpi);
    }
}

void CLegacyRecord::ReadArcPoints(int32_t dpi) {
    for (TPoint& point : points) {
        point.x = legacy::DotsToUnits(ReadI16(reader), dpi);
        point.y = legacy::DotsToUnits(ReadI16(reader), dpi);
    }
}

// The record stores no length here, so each case must consume exactly the bytes its version wrote.
// Values that are read and dropped still matter, because they move the reader to the next field or
// record. An unknown tag consumes nothing beyond the header.
void CLegacyRecord::ReadBody(int32_t dpi) {
    const uint16_t v = reader.GetVersion();
    CEnfReader& r = reader;
    switch (tag) {
        case Tag("acct"):
        case Tag("all8"):
        case Tag("cres"):
        case Tag("ritt"):
            number = r.ReadU16();
            secondNumber = r.ReadU16();
            kind = v >= 278 ? r.ReadU16() : r.ReadU8();
            if ((tag == Tag("cres") || tag == Tag("acct")) && v >= 290) r.ReadU16();
            if (tag == Tag("ritt") && v >= 297) r.ReadU16();
            // A voice of -1 means the version is too old to store one. The other cases that read a
            // voice use the same value.
            if (tag == Tag("cres") || tag == Tag("all8")) voice = v >= 291 ? ReadI16(r) : -1;
            break;
        case Tag("acc^"):
        case Tag("all^"):
        case Tag("cre^"):
        case Tag("rit^"):
            r.ReadU16();
            r.ReadU16();
            if (v >= 278) {
                r.ReadU16();
            } else {
                r.ReadU8();
            }
            if (v >= 284) r.ReadU16();
            if ((tag == Tag("cre^") || tag == Tag("acc^")) && v >= 290) r.ReadU16();
            if (tag == Tag("rit^") && v >= 297) r.ReadU16();
            if (tag == Tag("cre^") || tag == Tag("all^")) voice = v >= 291 ? ReadI16(r) : -1;
            break;
        case Tag("bowg"):
        case Tag("brth"):
        case Tag("fing"):
        case Tag("pedl"):
            kind = r.ReadU8();
            break;
        case Tag("repe"):
        case Tag("clef"):
        case Tag("dyns"):
            kind = r.ReadU8();
            r.ReadU8();
            break;
        case Tag("rept"):
        case Tag("rep-"):
            r.ReadU16();
            r.ReadU8();
            break;
        case Tag("dyna"):
        case Tag("dyn-"):
            number = r.ReadU16();
            kind = r.ReadU8();
            if (v >= 290) r.ReadU8();
            voice = v >= 291 ? ReadI16(r) : -1;
            break;
        case Tag("tri-"):
            number = r.ReadU16();
            kind = r.ReadU8();
            voice = v >= 291 ? ReadI16(r) : -1;
            break;
        case Tag("tril"):
            number = r.ReadU16();
            kind = r.ReadU8();
            if (v >= 292) r.ReadU8();
            voice = v >= 291 ? ReadI16(r) : -1;
            break;
        case Tag("barl"):
            r.ReadU16();
            r.ReadU16();
            kind = r.ReadU8();
            r.ReadU8();
            numerator = r.ReadU8();
            denominator = r.ReadU8();
            break;
        case Tag("tmsg"):
            r.ReadU16();
            numerator = r.ReadU8();
            denominator = r.ReadU8();
            break;
        case Tag("kysg"):
            r.ReadU16();
            r.ReadU8();
            r.ReadU8();
            accidental = r.ReadU8() == 16 ? 128 : 32;
            number = r.ReadU8();
            r.ReadU8();
            break;
        case Tag("not~"): {
            r.ReadU8();
            const int32_t step = r.ReadU8();
            // The step byte lands above the low eight bits, added to a fixed base: step 60 (0x3C)
            // gives 0x7FBC00.
            pitchWord = (0x7F80 + step) << 8;
            r.ReadU8();
            r.ReadU8();
            accidental = r.ReadU8();
            if (v >= 290) {
                r.ReadU16();
            } else {
                r.ReadU8();
            }
            if (v >= 274) {
                r.ReadU8();
                r.ReadU8();
            }
            break;
        }
        case Tag("stem"):
            durationCode = r.ReadU8();
            dotCount = r.ReadU8();
            stemFlags = r.ReadU8();
            voice = r.ReadU8();
            r.ReadU8();
            articulations[0] = r.ReadU8();
            // Only the first articulation byte exists in every version. Before 273 the other five
            // are not in the data and keep the values they had, while two different bytes are
            // skipped.
            if (v >= 273) {
                for (int i = 1; i < 6; ++i) articulations[i] = r.ReadU8();
                if (v >= 289) Skip(r, 3);
            } else {
                Skip(r, 2);
            }
            r.ReadU8();
            if (v >= 293) r.ReadU8();
            if (v >= 296) Skip(r, 4);
            break;
        case Tag("beam"):
            number = r.ReadU16();
            r.ReadU8();
            r.ReadU8();
            if (v >= 280) {
                // These two lengths are read unsigned, unlike the box coordinates, so a word above
                // 0x7FFF stays positive.
                valueA = legacy::DotsToUnits(r.ReadU16(), dpi);
                valueB = legacy::DotsToUnits(r.ReadU16(), dpi);
            }
            break;
        case Tag("bea~"):
            number = r.ReadU16();
            r.ReadU8();
            r.ReadU8();
            break;
        case Tag("arpg"):
            number = r.ReadU16();
            valueA = r.ReadU8();
            valueB = r.ReadU8();
            valueC = r.ReadU8();
            if (v >= 299) fourthValue = r.ReadU8();
            break;
        case Tag("guch"): {
            chord.root = r.ReadU8();
            chord.bass = r.ReadU8();
            // Copies at most size - 1 characters and writes no terminator, so it relies on the
            // field being zeroed beforehand. Longer text is cut.
            const auto copyText = [](char* field, int size, const std::string& text) {
                for (int i = 0; i < size - 1 && i < static_cast<int>(text.size()); ++i) field[i] = text[i];
            };
            copyText(chord.tonality, CGuitarChunkData::kTonalitySize, legacy::ReadOldString(r, 4));
            copyText(chord.extension, CGuitarChunkData::kExtensionSize, legacy::ReadOldString(r, 6));
            copyText(chord.augmentation, CGuitarChunkData::kAugmentationSize, legacy::ReadOldString(r, 10));
            chord.frame = r.ReadU8();
            chord.position = r.ReadU8();
            const int strings = chord.frame >> 4;
            for (int i = 0; i < strings; ++i) chord.strings[i] = r.ReadU16();
            break;
        }
        case Tag("grcn"):
        case Tag("vrte"):
            r.ReadU32();
            r.ReadU8();
            r.ReadU8();
            poolOffset = v >= 266 ? r.ReadU16() : 0;
            break;
        case Tag("text"):
            poolOffset = r.ReadU16();
            r.ReadU16();
            break;
        case Tag("temk"):
            valueA = r.ReadU16();
            valueB = r.ReadU16();
            break;
        case Tag("temp"):
            kind = r.ReadU8();
            r.ReadU8();
            if (v >= 290) r.ReadU32();
            break;
        case Tag("pedd"):
            number = r.ReadU16();
            if (v >= 275) {
                secondNumber = r.ReadU16();
            } else {
                secondNumber = r.ReadU8();
            }
            kind = r.ReadU8();
            break;
        case Tag("ped^"):
        case Tag("ped~"):
            // The two layouts differ in order as well as width: from 275 the scaled valueA comes
            // first, earlier it comes last, and valueB grows from a byte to a word.
            if (v >= 275) {
                valueA = legacy::DotsToUnits(ReadI16(r), dpi);
                number = r.ReadU16();
                valueB = r.ReadU16();
                kind = r.ReadU8();
            } else {
                number = r.ReadU16();
                valueB = r.ReadU8();
                kind = r.ReadU8();
                valueA = legacy::DotsToUnits(ReadI16(r), dpi);
            }
            break;
        case Tag("tupl"):
            number = r.ReadU16();
            r.ReadU8();
            r.ReadU8();
            if (v >= 280) {
                r.ReadU16();
                r.ReadU16();
            }
            valueA = r.ReadU8();
            valueB = r.ReadU8();
            Skip(r, 4);
            break;
        case Tag("tup~"):
            number = r.ReadU16();
            Skip(r, 6);
            break;
        case Tag("slur"):
        case Tag("slu-"):
        case Tag("tie-"):
        case Tag("tieb"): {
            const bool slur = tag == Tag("slur") || tag == Tag("slu-");
            number = r.ReadU16();
            r.ReadU8();
            ReadArcPoints(dpi);
            r.ReadU16();
            r.ReadU16();
            // Slurs gained a voice at 291, ties only at 294, so a tie from version 292 still gets
            // -1.
            voice = (slur ? v >= 291 : v >= 294) ? ReadI16(r) : -1;
            if (slur && v >= 295) r.ReadU8();
            // Has to come after the points and the header box are read, since the curve is worked
            // out from both.
            if (v < 266) ComputeOldArc();
            break;
        }
        default:
            break;
    }
}

// The header must come first because the body is selected by its tag. Returns the count from the
// header.
int32_t CLegacyRecord::Read(int32_t dpi) {
    ReadHeader(dpi);
    ReadBody(dpi);
    return count;
}

// Files before 266 keep only the end points of an arc (points 3 and 4); the control points are
// made from them.
void CLegacyRecord::ComputeOldArc() {
    if (!IsArc(tag)) return;
    const TPoint a = points[2];
    const TPoint b = points[3];
    // An end point lying on the top edge of the box means the curve hangs below its ends;
    // otherwise it rises above them.
    const bool down = b.y == top || a.y == top;
    // The direction of travel decides the side of the bulge: right to left for a hanging arc, left
    // to right for a rising one. This lets one formula below serve both.
    const bool startAtA = down ? a.x >= b.x : a.x <= b.x;
    const TPoint p0 = startAtA ? a : b;
    const TPoint p1 = startAtA ? b : a;
    // Coinciding ends have no direction and a length of zero, which would be divided by below; the
    // points then stay as read.
    if (p0.x == p1.x && p0.y == p1.y) return;
    const double dx = double(p1.x) - p0.x;
    const double dy = double(p1.y) - p0.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // The helper point lies off the middle of the chord by 0.4 of its length, at a right angle to
    // it. A rising arc from (0,0) to (1000,0) gives (500,-400); a hanging one between the same
    // ends runs the other way and gives (500,400).
    const double hx = (p0.x + p1.x) / 2 + RoundHalfUp(dy * 0.4);
    const double hy = (p0.y + p1.y) / 2 - RoundHalfUp(dx * 0.4);
    double ratio = 0;
    if (tag == Tag("tie-") || tag == Tag("tieb")) {
        ratio = 140.0 / length;
        // Squeezes ratios between 0.1 and 1 into 0.1 to 0.5, so medium ties are flattened. A tie
        // of length 280 starts at 0.5 and ends near 0.278; one of length 140 or less skips this
        // and is capped at 0.6.
        if (ratio > 0.1 && ratio < 1) ratio = (ratio - 0.1) * 0.4 / 0.9 + 0.1;
        ratio = std::min(ratio, 0.6);
    } else {
        ratio = std::min(130.0 / length, 0.5);
    }
    // Moves an end point toward the helper point by ratio. For a rising slur of length 1000 the
    // ratio is 0.13, so (0,0) gives (65,-52) and (1000,0) gives (935,-52).
    const auto toward = [&](const TPoint& p) {
        TPoint c;
        c.x = static_cast<int16_t>(static_cast<int32_t>(p.x + ratio * (hx - p.x)));
        c.y = static_cast<int16_t>(static_cast<int32_t>(p.y + ratio * (hy - p.y)));
        return c;
    };
    const TPoint c0 = toward(p0);
    const TPoint c1 = toward(p1);
    const TPoint nearA = startAtA ? c0 : c1;
    const TPoint nearB = startAtA ? c1 : c0;
    // Each control point stays beside the end it was made from. A hanging arc keeps the stored
    // order of its ends, a rising one reverses it, so both run from right to left.
    if (down) {
        points = {a, nearA, nearB, b};
    } else {
        points = {b, nearB, nearA, a};
    }
}

// Several stored codes share one kind. Unlisted codes, and records that are not barlines, fall
// back to 1.
int32_t CLegacyRecord::GetBarlineKind() const {
    if (tag != Tag("barl")) return 1;
    switch (kind) {
        case 131:
        case 146:
            return 2;
        case 132:
        case 133:
        case 142:
            return 3;
        case 134:
        case 136:
        case 143:
            return 4;
        case 135:
        case 137:
        case 144:
            return 5;
        case 138:
        case 139:
        case 140:
        case 145:
            return 6;
        default:
            return 1;
    }
}

bool CLegacyRecord::HasBarlineFlags() const { return (numerator & 0xF0) != 0; }

// The low four bits of numerator give the first staff, counted from 1, and denominator gives how
// many follow from there. First 2 with 3 staves sets bits 1 to 3, which is 0x0E. A first of 0 or a
// count of 0 gives an empty mask.
uint32_t CLegacyRecord::GetBarlineStaffMask() const {
    const int32_t first = numerator & 0x0F;
    if (first == 0) return 0;
    uint32_t mask = 0;
    // Stopping at bit 32 keeps the shift within the width of the mask when the count is large.
    for (int32_t bit = first - 1; bit <= first + denominator - 2 && bit < 32; ++bit) mask |= 1u << bit;
    return mask;
}

// Trill records store no accidental byte, so theirs is derived from kind. The results 128 and 32
// are the same codes the key signature body stores.
int32_t CLegacyRecord::GetAccidental() const {
    if (tag != Tag("tril")) return accidental;
    switch (kind) {
        case 1:
            return 0;
        case 2:
            return 128;
        case 4:
            return 32;
        case 6:
            return 8;
        default:
            return accidental;
    }
}

// A rest is a stem record with no stem flag set at all, so setting even one bit makes it a stem
// with notes.
bool CLegacyRecord::IsRestRecord() const { return tag == Tag("stem") && stemFlags == 0; }

bool CLegacyRecord::KeepsStemDirection() const { return tag == Tag("stem") && (stemFlags & 8) != 0; }

// Only the listed pairs shorten to a single number, and both values must match: 3 and 2 give "3",
// while 3 and 4 give "3:4".
std::string CLegacyRecord::GetTupletLabel() const {
    static constexpr struct {
        int32_t actual, normal;
        const char* label;
    } kShort[] = {{2, 3, "2"}, {3, 2, "3"}, {4, 3, "4"}, {5, 4, "5"}, {6, 4, "6"}, {7, 2, "7"}};
    for (const auto& entry : kShort) {
        if (entry.actual == valueA && entry.normal == valueB) return entry.label;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%i:%i", valueA, valueB);
    return text;
}

CArticulationSet CLegacyRecord::GetArticulations() const {
    CArticulationSet set;
    set.Init();
    // The high bit switches the mark on and the low bit picks its value: with masks 0x80 and 0x40,
    // 0x80 gives 255, 0xC0 gives 1, and 0x40 alone gives 0.
    const auto pair = [](int32_t byte, int32_t high, int32_t low) {
        if ((byte & high) == 0) return 0;
        return (byte & low) != 0 ? 1 : 255;
    };
    const auto top2 = [](int32_t byte) {
        switch (byte & 0xC0) {
            case 0x80:
                return 255;
            case 0xC0:
                return 1;
            default:
                return 0;
        }
    };
    const int32_t a1 = articulations[0];
    set.Set(CArticulationSet::Index(0), pair(a1, 0x80, 0x40));
    set.Set(CArticulationSet::Index(1), pair(a1, 0x08, 0x04));
    set.Set(CArticulationSet::Index(2), pair(a1, 0x02, 0x01));
    set.Set(CArticulationSet::Index(3), pair(articulations[3], 0x80, 0x40));
    set.Set(CArticulationSet::Index(4), pair(a1, 0x20, 0x10));
    set.Set(CArticulationSet::Index(5), top2(articulations[1]));
    set.Set(CArticulationSet::Index(6), top2(articulations[2]));
    set.Set(CArticulationSet::Index(7), articulations[5] & 7);
    int32_t bowing = 0;
    if ((articulations[4] & 0x80) != 0) bowing = 255;
    // Tested second so that it wins when both bits are set: 0xC0 gives 254.
    if ((articulations[4] & 0x40) != 0) bowing = 254;
    set.Set(CArticulationSet::Index(8), bowing);
    // A tremolo of more strokes than the reader allows.
    set.Normalize();
    return set;
}

// Uses the two low bits of the byte whose top bits hold the bowing. 3 gives 1, 2 gives -1, and the
// lowest bit alone counts as no fermata.
int32_t CLegacyRecord::GetFermata() const {
    const int32_t a5 = articulations[4];
    if ((a5 & 3) == 3) return 1;
    return (a5 & 2) != 0 ? -1 : 0;
}
