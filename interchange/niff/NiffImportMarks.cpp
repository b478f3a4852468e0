// The marks of one NIFF staff that stand on their own: breaths, jumps, dynamics, hairpins,
// fingerings, chord symbols and frames, texts and staff names, tempo, pedals and octave signs.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "interchange/niff/NiffChordName.h"
#include "interchange/niff/NiffFields.h"
#include "interchange/niff/NiffFormat.h"
#include "interchange/niff/NiffImport.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/base/MeasureSimplePosChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"

namespace {

// Jump kinds are positive and 0 means nothing, so a negative value lets one int carry this third
// outcome.
constexpr int kRepeatLast = -1;

// Height words of a mark: the staff's bottom line on its own staff, 256 per staff step, and the
// steps from the bottom line to the top line of a five-line staff.
constexpr int32_t kBottomLineWord = 0x8800000;
constexpr int32_t kFinePerStep = 256;
// Being 64-bit, this widens the height products it takes part in before they are divided by the
// staff's height.
constexpr int64_t kStepsPerStaff = 8;

// The jump kind of a repeat sign's code; kRepeatLast for the measure-repeat mark, 0 for nothing.
int JumpOfRepeatCode(int code) {
    // Codes 2 and 18 both give jump kind 8. A code not listed gives 0, and ConvertMarks then
    // creates nothing for it.
    switch (code) {
    case 1: return 6;
    case 2: return 8;
    case 7: return kRepeatLast;
    case 11: return 11;
    case 12: return 3;
    case 13: return 4;
    case 15: return 12;
    case 16: return 7;
    case 17: return 5;
    case 18: return 8;
    case 19: return 9;
    case 20: return 1;
    case 21: return 2;
    default: return 0;
    }
}

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes above 0x7F are where char is signed.
std::string Lower(std::string text) {
    for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Gives the word's place in the table counted from 1, so that 0 can mean no match: "Adagio" gives
// 3 and "a tempo" gives 9. The number is handed to CreateTempoWord, so the order of the table must
// not change. The whole text has to match, apart from case.
int TempoWordIndex(const std::string& text) {
    static const std::array<const char*, 9> kWords = {"lento",      "largo",  "adagio",      "andante", "allegro",
                                                      "allegretto", "presto", "prestissimo", "a tempo"};
    const std::string lower = Lower(text);
    for (size_t i = 0; i < kWords.size(); ++i) {
        if (lower == kWords[i]) return int(i) + 1;
    }
    return 0;
}

// Gives the spanner kind for a gradual tempo change, or 0 when the text is none of these. The
// match is exact after lowering, period included: "Rit." gives 9, while "rit" gives 0.
int TempoChangeKind(const std::string& text) {
    const std::string lower = Lower(text);
    if (lower == "rit." || lower == "ritenuto") return 9;
    if (lower == "accel." || lower == "accelerando") return 3;
    if (lower == "decel.") return 4;
    return 0;
}

// A barre or position digit of a frame's text: 0-9, then A-Z as 10 upward; -1 for anything else.
int FrameDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
    return -1;
}

}  // namespace

// Walks the objects of staff c once in file order. Time slices move the running offset, and each
// mark handled here is created through m_builder at its own offset, mapped from file units by
// MapX. Notes and ordinary rests are passed over, as the rhythm pass makes them.
void CNiffImport::ConvertMarks(int c) {
    CNiffRead& r = *m_reader;
    TSliceState state;
    // The frame of the latest guitar grid on this staff. A chord symbol anchored to a grid names
    // this frame, so the grid has to come before its symbol; with no frame yet the symbol is
    // dropped.
    CGuitarChordChunk* lastFrame = nullptr;
    const auto tagShort = [&](CNiffRead::TChunk chunk, int id, int* value) {
        return CNiffRead::ReadTagShort(r.FindTag(chunk, id), 0, value);
    };
    // Accepts null, so a builder's result can be passed straight in. It only sets the flag and
    // leaves it alone when the mark is not hidden.
    const auto hide = [](CMeasureChunk* chunk, bool hidden) {
        if (chunk != nullptr && hidden) chunk->SetHiddenFlag(true);
    };
    // The reader keeps the position of the walk, so it is reset first; the loop then fetches the
    // first object with step 0 and each later one with step 1.
    r.NextObject(c, CNiffRead::kReset);
    for (CNiffRead::TChunk chunk = r.NextObject(c, 0); chunk != nullptr; chunk = r.NextObject(c, 1)) {
        const int kind = r.GetChunkKind(chunk);
        if (kind == niff::kKindTimeSlice) {
            // A slice creates nothing itself; the marks after it are measured from the offset it
            // leaves in state.
            Slice(state, chunk);
            continue;
        }
        int ax = 0;
        const bool placed = CNiffRead::ReadTagShort(r.FindTag(chunk, niff::kTagAbsPlace), 0, &ax);
        // A mark without a placement stands at the offset of its slice. Some kinds below need an
        // explicit placement and test placed again.
        const int32_t x = Advance(state.x, placed ? ax : 0);
        const bool hidden = r.FindTag(chunk, niff::kTagInvisible) != nullptr;
        switch (kind) {
        case niff::kKindRest: {
            int shape = 0;
            CNiffRead::ReadByte(chunk, 0, &shape);
            // Only the breath shape is taken here, and only with a placement of its own.
            if (shape == niff::kBreathShape && placed) hide(m_builder->CreateBreath(MapX(c, x)), hidden);
            break;
        }
        case niff::kKindRepeat: {
            int code = 0;
            CNiffRead::ReadShort(chunk, 0, &code);
            const int jump = JumpOfRepeatCode(code);
            if (jump == kRepeatLast) {
                m_builder->MarkRepeatLast(MapX(c, x));
            } else if (jump > 0) {
                m_builder->CreateJump(MapX(c, x), jump);
            }
            break;
        }
        case niff::kKindDynamic: {
            int code = 0;
            CNiffRead::ReadByte(chunk, 0, &code);
            const int32_t offset = MapX(c, x);
            // The mark's height from its bottom edge, which the export writes one staff step under
            // the mark's place, measured from the bottom line.
            const auto place = [&](CMeasureChunk* made) {
                // The cast gives null for a failed creation or a chunk of another type. The height
                // is then skipped, but the hidden flag is still applied to whatever was made.
                auto* mark = dynamic_cast<CMeasureSimplePosChunk*>(made);
                int ay = 0;
                const CNiffRead::TRect staff = r.GetStaffRect(c);
                const int h = staff.bottom - staff.top + 1;
                if (mark != nullptr && h > 0 && CNiffRead::ReadTagShort(r.FindTag(chunk, niff::kTagAbsPlace), 2, &ay)) {
                    const int64_t steps = -int64_t(ay) * kStepsPerStaff;
                    // Integer division truncates, so half the staff height is added away from zero
                    // first, which rounds to the nearest step. With h = 80 and ay = 25, steps is
                    // -200, (-200 - 40) / 80 is -3, and the added step gives -2, two steps under
                    // the bottom line.
                    const int32_t step = int32_t((steps >= 0 ? steps + h / 2 : steps - h / 2) / h) + 1;
                    mark->SetVerticalPositionRaw(kBottomLineWord + std::clamp(step, -64, 64) * kFinePerStep);
                }
                hide(made, hidden);
            };
            // Codes 2 to 9 shift up by one, to 3 to 10; codes 1 and 10 lie outside that run and
            // get 13 and 14.
            if (code == 1) {
                place(m_builder->CreateDynamic(offset, 13));
            } else if (code >= 2 && code <= 9) {
                place(m_builder->CreateDynamic(offset, code + 1));
            } else if (code == 10) {
                place(m_builder->CreateDynamic(offset, 14));
            } else if (code >= 16 && code <= 19) {
                // Codes 16 and 17 give crescendo kind 1, 18 and 19 kind 2. No width is read for
                // these, so -1 is passed in place of an end offset.
                CLongChunkData* word = m_builder->CreateSpanner(CCrescendoChunkData::kTag, code <= 17 ? 1 : 2, offset, -1);
                if (word != nullptr && hidden) word->SetHidden(m_builder->GetTransaction(), true);
            }
            break;
        }
        case niff::kKindHairpin: {
            int width = 0, height = 0, direction = 0;
            // A hairpin needs its placement, width and height tags; without any one of them it is
            // not made.
            if (!placed || !tagShort(chunk, niff::kTagWidth, &width) || !tagShort(chunk, niff::kTagHeight, &height)) break;
            CNiffRead::ReadByte(chunk, 0, &direction);
            // The width is added in file units before mapping, so both ends go through MapX. Any
            // direction other than 1, an unread one included, gives kind 2.
            CLongChunkData* hairpin = m_builder->CreateHairpin(MapX(c, x), MapX(c, Advance(x, width)), direction == 1 ? 1 : 2);
            int ay = 0;
            const CNiffRead::TRect staff = r.GetStaffRect(c);
            const int h = staff.bottom - staff.top + 1;
            if (hairpin != nullptr && h > 0 && CNiffRead::ReadTagShort(r.FindTag(chunk, niff::kTagAbsPlace), 2, &ay)) {
                // Its base height: the file's place under the bottom line, in 1/256 steps.
                const int64_t fine = -int64_t(ay) * kStepsPerStaff * kFinePerStep;
                // Rounds like the dynamics but keeps fractions of a step and adds no extra step: h
                // = 80 and ay = 25 give -51200 / 80 = -640, which is 2.5 steps down. The clamp to
                // 64 steps runs in 64 bits, before the value is narrowed.
                const int64_t rounded = (fine >= 0 ? fine + h / 2 : fine - h / 2) / h;
                hairpin->SetBasePosition(kBottomLineWord + int32_t(std::clamp<int64_t>(rounded, -64 * kFinePerStep, 64 * kFinePerStep)));
            }
            if (hairpin != nullptr && hidden) hairpin->SetHidden(m_builder->GetTransaction(), true);
            break;
        }
        case niff::kKindFingering: {
            int shape = 0;
            CNiffRead::ReadByte(chunk, 0, &shape);
            // Shapes 1 to 10 become fingerings 0 to 9; one not anchored to a time slice, or
            // without a placement, is skipped.
            if (niff::AnchorOf(r, chunk) != niff::kTimeSlice || !placed || shape < 1 || shape > 10) break;
            hide(m_builder->CreateFingering(MapX(c, x), shape - 1), hidden);
            break;
        }
        case niff::kKindChordSymbol: {
            const CNiffChordName name(ReadText(chunk, 0));
            // Both tests require the form to be still undecided, so the first "m", "M", "min" or
            // "maj" settles it for the import and other qualities leave it open. This comes before
            // the anchor is looked at, so a symbol that ends up without a chord counts too.
            if (m_longQualities < 0 && (name.quality == "m" || name.quality == "M")) m_longQualities = 0;
            if (m_longQualities < 0 && (name.quality == "min" || name.quality == "maj")) m_longQualities = 1;
            const uint32_t anchor = niff::AnchorOf(r, chunk);
            CGuitarChordChunk* chord = nullptr;
            if (anchor == niff::FourCC("gtgr")) {
                chord = lastFrame;
            } else if (anchor == niff::kTimeSlice) {
                chord = m_builder->CreateGuitarChord(MapX(c, x));
                hide(chord, hidden);
                // A chord symbol without its grid is a name alone, not a name over an empty grid.
                if (chord != nullptr) {
                    CGuitarChunkData nameOnly = chord->GetChord();
                    nameOnly.frame = 0;
                    chord->SetChord(nameOnly);
                }
            }
            if (chord != nullptr)
                chord->SetChordName(name.root, name.bass, name.quality.c_str(), name.extension.c_str(), name.rest.c_str());
            break;
        }
        case niff::kKindGuitarGrid: {
            int frets = 0, strings = 0;
            CNiffRead::ReadByte(chunk, 0, &frets);
            CNiffRead::ReadByte(chunk, 1, &strings);
            strings = std::min(strings, 16);
            const std::string text = ReadText(chunk, 2);
            CGuitarChordChunk* frame = m_builder->CreateGuitarChord(MapX(c, x));
            if (frame == nullptr) break;
            hide(frame, hidden);
            CGuitarChunkData data = frame->GetChord();
            // The string count goes in the high four bits and the fret count in the low four: 6
            // strings and 4 frets give 0x64.
            data.frame = uint8_t(strings * 16 + (frets & 0x0F));
            data.position = 0;
            // Strings the text does not reach keep this 0.
            data.strings.fill(0);
            const bool reversed = r.IsReversedForm();
            int i = 0;
            for (; i < strings && i < int(text.size()); ++i) {
                const char ch = text[size_t(i)];
                uint16_t word = 0;
                if (ch == '0') {
                    word = 0;
                } else if (ch == '9') {
                    word = 16;
                } else if (ch >= '1' && ch <= '8') {
                    // Digits 1 to 8 become 17 to 24, so '3' gives 19.
                    word = uint16_t(16 + ch - '0');
                } else if (reversed && ch == 'A') {
                    word = 32;
                } else {
                    word = uint16_t((16 | (ch - 48)) & 0xFF);
                }
                data.strings[size_t(i)] = word;
            }
            // Stored before the barres are read, because those are set on the frame itself and not
            // in this local copy.
            frame->SetChord(data);
            if (reversed) {
                // What follows the string characters holds barres and a position. With 6 strings,
                // "\053/5" sets a barre from string 0 to string 5 at fret 3, then position 5.
                for (size_t k = size_t(i); k < text.size(); ++k) {
                    if (text[k] == '\\' && k + 3 < text.size()) {
                        const int s = FrameDigit(text[k + 1]), e = FrameDigit(text[k + 2]), v = FrameDigit(text[k + 3]);
                        if (s >= 0 && e >= 0 && v >= 0 && s < strings && e < strings) {
                            frame->SetBarreFret(s, v);
                            frame->SetBarreEnd(s, e);
                        }
                        // Together with the loop's own step this passes the whole group, also when
                        // its digits were refused, so they are not read again as marks.
                        k += 3;
                    } else if (text[k] == '/' && k + 1 < text.size()) {
                        const int d = FrameDigit(text[k + 1]);
                        if (d >= 0) {
                            // Read back from the frame because data dates from before the barre
                            // calls; storing that again would bring back the older values.
                            CGuitarChunkData withPosition = frame->GetChord();
                            withPosition.position = uint8_t((withPosition.position & 0xF0) | (d & 0x0F));
                            frame->SetChord(withPosition);
                        }
                        k += 1;
                    }
                }
            }
            lastFrame = frame;
            break;
        }
        case niff::kKindText: {
            const std::string text = ReadText(chunk, 0);
            // Tested before the empty-text check, so an empty staff name is still passed on.
            if (r.FindTag(chunk, niff::kTagStaffName) != nullptr) {
                m_builder->SetStaffName(text);
                break;
            }
            // A hidden text is kept, and hidden, only when it has a placement.
            if ((!placed && hidden) || text.empty()) break;
            int font = -1;
            int style = 0;
            // The font id indexes m_fonts; a missing or out-of-range id leaves style 0.
            if (tagShort(chunk, niff::kTagFontId, &font) && font >= 0 && font < int(m_fonts.size()))
                style = m_fonts[size_t(font)];
            hide(m_builder->CreateText(MapX(c, x), text, style), hidden);
            break;
        }
        case niff::kKindTempo: {
            // The string offset comes first in the chunk and takes 4 or 2 bytes, so the three
            // numbers after it start at byte 4 or byte 2.
            const int width = r.HasLongStringOffsets() ? 4 : 2;
            const int32_t textOffset = StringOffset(chunk, 0);
            const int32_t offset = MapX(c, x);
            if (textOffset < 0) {
                int numerator = 0, denominator = 0, bpm = 0;
                CNiffRead::ReadShort(chunk, width, &numerator);
                CNiffRead::ReadShort(chunk, width + 2, &denominator);
                CNiffRead::ReadShort(chunk, width + 4, &bpm);
                if (numerator == 0 || denominator == 0 || bpm == 0) break;
                // A rate outside 30 to 200 is zeroed, which makes the test below drop the mark.
                if (bpm < 30 || bpm > 200) bpm = 0;
                int value = 0;
                bool dotted = false;
                // Only these four note values are known: 3/8 is a dotted quarter, so it shares
                // value 4 with 1/4. Any other fraction leaves 0 and no mark is made.
                if (numerator == 1 && denominator == 8) value = 5;
                if (numerator == 1 && denominator == 4) value = 4;
                if (numerator == 1 && denominator == 2) value = 3;
                if (numerator == 3 && denominator == 8) value = 4, dotted = true;
                if (bpm != 0 && value != 0) hide(m_builder->CreateTempoMark(offset, value, dotted, bpm, hidden), hidden);
                break;
            }
            // The words match only as a whole, so surrounding blanks are trimmed first. Text found
            // in neither list creates nothing.
            const std::string text = niff::TrimBlanks(m_reader->GetString(textOffset));
            if (const int index = TempoWordIndex(text); index > 0) {
                hide(m_builder->CreateTempoWord(offset, index), hidden);
            } else if (const int change = TempoChangeKind(text); change > 0) {
                // No width is read for a tempo change, so its line is given a length of six staff
                // spaces, measured at its start.
                m_builder->CreateSpanner(CAccelerandoChunkData::kTag, change, offset,
                                         offset + 6 * m_builder->StaffSpaceAt(offset));
            }
            break;
        }
        case niff::kKindPedalPiano: {
            int code = 0;
            CNiffRead::ReadByte(chunk, 0, &code);
            // Code 1 is passed on as 1 and code 2 as 0; other codes make no pedal mark.
            if (code == 1 || code == 2) hide(m_builder->CreatePedal(MapX(c, x), code == 1 ? 1 : 0), hidden);
            break;
        }
        case niff::kKindOctave: {
            int octaves = 0, side = 0, width = 0;
            CNiffRead::ReadByte(chunk, 0, &octaves);
            CNiffRead::ReadByte(chunk, 1, &side);
            // The line needs a placement and a width for its two ends, and an octave count of zero
            // makes none.
            if (!placed || !tagShort(chunk, niff::kTagWidth, &width) || octaves == 0) break;
            CLongChunkData* line =
                m_builder->CreateSpanner(CAll8ChunkData::kTag, side == 1 ? 5 : 6, MapX(c, x), MapX(c, Advance(x, width)));
            if (line != nullptr && hidden) line->SetHidden(m_builder->GetTransaction(), true);
            break;
        }
        default:
            break;
        }
    }
}
