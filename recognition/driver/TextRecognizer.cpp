/*
 * Turns the printed text of a page into score symbols in two steps. RecognizePage inverts the page
 * bitmap and reads words from the bands around the staves; EmitText then drops words that are
 * really symbols and interprets each line in turn as chord symbols, expressions, lyrics and, for
 * what remains, free text. A word claimed by one step is marked used so that later steps pass over
 * it. The steps share the builder's cursor 0, saved in slots 2 and 3 during lookups, and the
 * verses gathered per stave in m_verses. RecognizePage must come first, because EmitText does
 * nothing without a reader.
 */
#include "recognition/driver/TextRecognizer.h"

#include <algorithm>
#include <string>

#include "platform/gdi/DibTypes.h"
#include "recognition/builder/PageModel.h"
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/classify/Image.h"
#include "recognition/driver/RecogJob.h"
#include "recognition/locate/LocContext.h"
#include "recognition/ocr/TextInterpretation.h"
#include "recognition/ocr/TextReader.h"
#include "recognition/staves/StaveTable.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/tables/GuitarChunkData.h"

namespace {

void ToArray(const TRect& r, int32_t out[4]) {
    out[0] = r.left;
    out[1] = r.top;
    out[2] = r.right;
    out[3] = r.bottom;
}

TRect Union(const TRect& a, const TRect& b) {
    return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

// A space inside a syllable, in the score's code page 1252.
constexpr char kNoBreakSpace = '\xA0';

// Strips only plain spaces, so a no-break space stays; a text of nothing but spaces becomes empty.
void TrimSpaces(std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Tells whether the share of painted ink in the word's box reaches kSymbolInkPercent, which means
// the "word" was read off a symbol and not off lettering.
bool IsSymbolInk(const CLocContext& context, const COcrGuess& word) {
    const TRect r = word.Rect();
    const int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
    return context.PaintedInkPercent(rect) >= kSymbolInkPercent;
}

// A word of a verse that is its syllable whatever it spells: an upright one ("coda", "fine",
// "Adagio"), or a lone letter, whose slant says too little (a serif "f" looks italic).
bool IsVerseWord(const std::string& text, bool italic) { return !italic || text.size() == 1; }

bool IsDynamicsOrPedalWord(CLocContext& context, const COcrGuess& word) {
    const TRect r = word.Rect();
    int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
    return context.IsDynamicsOrPedalText(rect, word.label);
}

// Gives one band above the first stave, one between each pair of neighbours and one below the
// last, so two staves make three bands. Without staves the whole page is one band.
std::vector<TRect> BuildPageTextBands(const TStaveTable& table, int32_t width, int32_t height) {
    const int32_t n = std::clamp(table.staveCount, 0, kMaxStaves);
    std::vector<TRect> bands;
    // Samples are read from index 1 up, never index 0. A sampleCount of 0 is raised to 1, so the
    // first and last sample are then the same one.
    auto sample = [&](int32_t s, bool last) -> const TStaffLineSample& {
        const TStaveRecord& record = table.records[s];
        const int32_t count = std::clamp(record.sampleCount, 1, kMaxStaveSamples - 1);
        return record.samples[last ? count : 1];
    };
    auto top = [&](int32_t s, bool last) { return sample(s, last).y[0]; };
    auto bottom = [&](int32_t s, bool last) {
        const TStaffLineSample& k = sample(s, last);
        // The bottom line is the last one the sample has: a lineCount of 5 reads y[4]. The clamp
        // keeps the index between 0 and 11 whatever the record holds.
        return k.y[std::clamp(k.lineCount, 1, 12) - 1];
    };
    if (n == 0) return {TRect{0, 0, width, height}};
    // On a tilted stave the lower end of its top line counts: ends at 100 and 110 take the band
    // down to 110, so text beside the higher end is not cut off.
    bands.push_back(TRect{0, 0, width, std::max(top(0, false), top(0, true))});
    // The band is as wide as the two staves together reach and begins at the higher end of the
    // upper stave's bottom line, so a tilt cuts off no text close under that stave.
    for (int32_t i = 0; i + 1 < n; ++i)
        bands.push_back(TRect{std::min(sample(i, false).x, sample(i + 1, false).x), std::min(bottom(i, false), bottom(i, true)),
                              std::max(sample(i, true).x, sample(i + 1, true).x), top(i + 1, false)});
    bands.push_back(TRect{0, std::max(bottom(n - 1, false), bottom(n - 1, true)), width, height});
    return bands;
}

CTextRecognizer::CTextRecognizer(CScoreBuilder* builder, CLocContext* context)
    : m_builder(builder), m_context(context) {}

CTextRecognizer::~CTextRecognizer() = default;

// Only reads; nothing enters the score until EmitText. An early return leaves m_reader as it was,
// and a successful run replaces it together with its earlier results.
void CTextRecognizer::RecognizePage(TRecogPage& page, TStaveTable& table, IProgressJob*) {
    if (m_context) m_context->Note("CTextRecognizer::RecognizePage");
    if (page.image == nullptr || page.bits == nullptr) return;
    const int32_t width = page.image->biWidth, height = std::abs(page.image->biHeight);
    if (width <= 0 || height <= 0) return;
    // The page's rows run bottom-up with a 0 bit black; the reader wants ink as set bits.
    CImage image(width, height);
    // Source rows are padded to whole 32-bit words, but only the bytes that hold pixels are
    // copied. A width of 33 gives a stride of 8 bytes and 5 bytes to copy.
    const size_t stride = size_t((width + 31) / 32) * 4, bytes = size_t((width + 7) / 8);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = page.bits + size_t(height - 1 - y) * stride;
        uint8_t* row = image.GetRow(y);
        if (!row) return;
        for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(~source[i]);
    }
    // With its own models the recognizer builds the engine from m_tree, m_italic and m_digits;
    // otherwise the reader is made with its defaults.
    m_reader = m_ownModels ? std::make_unique<CTextReader>(std::make_unique<COcrEngine>(m_tree, m_italic, m_digits))
                           : std::make_unique<CTextReader>();
    m_reader->RecognizeRegions(image, BuildPageTextBands(table, width, height), width / 2);
}

// Works on a copy of the reader's lines, so erasing words and marking them used leaves the
// reader's result untouched. Verses are compared only after the last line is placed, because
// MoveRaisedVerse needs the complete event list of each verse.
void CTextRecognizer::EmitText(CLocContext& context) {
    context.Note("CTextRecognizer::EmitText");
    if (!m_reader || !m_builder) return;
    // The lines are the reader's; interpretation marks the words it uses.
    std::vector<COcrTextLine> lines = m_reader->GetResultLines();
    for (COcrTextLine& line : lines) {
        // A word goes when its box is mostly painted symbol ink, unless it stands around a dropped
        // mark, or when the context knows it as dynamics or pedal text. A line may end up with no
        // words; InterpretLine skips it.
        std::erase_if(line.words, [&](const COcrGuess& word) {
            const TRect r = word.Rect();
            const int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
            return (IsSymbolInk(context, word) && !context.IsWordAroundDroppedMark(rect)) ||
                   IsDynamicsOrPedalWord(context, word);
        });
    }
    // These answers are worked out before any line is interpreted, because IsWordOverVerse looks
    // at the lines further down, while InterpretLine marks words used and adds to m_verses, which
    // IsVerseLine reads.
    std::vector<bool> overVerse(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) overVerse[i] = IsWordOverVerse(lines, i);
    for (size_t i = 0; i < lines.size(); ++i) InterpretLine(lines[i], overVerse[i]);
    for (auto& [stave, verses] : m_verses) MoveRaisedVerse(verses);
}

// Handles a verse printed first but sung last: it moves behind the others when it never shares an
// event with them. This needs at least three verses, since the second and third supply both the
// usual pitch and the proof that the lower verses sing together.
void CTextRecognizer::MoveRaisedVerse(TVerses& verses) {
    const size_t count = verses.events.size();
    if (count < 3 || verses.tops.size() != count || verses.events[0].empty()) return;
    const int32_t pitch = verses.tops[2] - verses.tops[1];
    // The first verse may stand at most 1.1 pitches above the second. Tops of 100, 130 and 160
    // pass (300 against 330); tops of 100, 140 and 170 stop here (400 against 330).
    if (pitch <= 0 || 10 * (verses.tops[1] - verses.tops[0]) > 11 * pitch) return;
    auto shared = [&](size_t a, size_t b) {
        for (const CVerticalEventChunk* event : verses.events[a])
            if (std::find(verses.events[b].begin(), verses.events[b].end(), event) != verses.events[b].end()) return true;
        return false;
    };
    // The verses below sing together; the first one sings only where they are silent.
    if (!shared(1, 2)) return;
    for (size_t v = 1; v < count; ++v)
        if (shared(0, v)) return;
    // Every verse moves up by one, and the first goes last.
    std::vector<CVerticalEventChunk*> columns;
    // An event sung by several verses is in several lists. It must be collected once, or its
    // syllables would be moved round more than once.
    for (const auto& events : verses.events)
        for (CVerticalEventChunk* event : events)
            if (std::find(columns.begin(), columns.end(), event) == columns.end()) columns.push_back(event);
    for (CVerticalEventChunk* event : columns) {
        // The old syllables are read before any is written, because each slot takes its
        // neighbour's. With three verses slot 0 gets old 1, slot 1 gets old 2 and slot 2 gets old
        // 0; the syllable's own verse number is set to match its new slot.
        std::vector<CLyricSyllable> old;
        for (size_t v = 0; v < count; ++v) old.push_back(event->GetLyric(int32_t(v)));
        for (size_t v = 0; v < count; ++v) {
            CLyricSyllable syllable = old[(v + 1) % count];
            syllable.SetVerse(int32_t(v));
            event->SetLyric(syllable, int32_t(v));
        }
        // The first verse is silent where the others sing, so its new place at the end is often
        // empty and is trimmed.
        event->TrimTrailingEmptyLyrics();
    }
    // The lists turn the same way as the slots, so index v still means verse v.
    std::rotate(verses.events.begin(), verses.events.begin() + 1, verses.events.end());
    std::rotate(verses.tops.begin(), verses.tops.begin() + 1, verses.tops.end());
}

// The height comes from the engine under the line number of the first word, so a reader must
// exist. A line without words gives 0.
int32_t CTextRecognizer::LineStartY(const COcrTextLine& line) const {
    return line.words.empty() ? 0 : m_reader->GetEngine().GetLineStartY(line.words.front().lineNumber);
}

// Tells whether a line with a single lettered word is a direction standing above a verse of the
// same stave. InterpretLine then keeps it out of the lyrics, where it would count as a verse and
// push the real ones down. The cursor is put back before returning.
bool CTextRecognizer::IsWordOverVerse(const std::vector<COcrTextLine>& lines, size_t index) {
    auto lettered = [](const COcrTextLine& line) {
        return std::count_if(line.words.begin(), line.words.end(), [](const COcrGuess& w) { return HasLetter(w.label); });
    };
    // Exactly one lettered word is required, which also guarantees that the search for it below
    // finds one.
    if (lettered(lines[index]) != 1) return false;
    // IsVerseLine saves the cursor in slot 2.
    constexpr int kSaved = 3;
    m_builder->CopyCursor(0, kSaved);
    auto staveOver = [&](int32_t y) { return m_builder->SelectStaveOver(0, y) ? m_builder->GetCursorStave(0) : nullptr; };
    const int32_t startY = LineStartY(lines[index]);
    const CPageStave* stave = staveOver(startY);
    const std::vector<std::pair<int32_t, int32_t>> extents =
        stave != nullptr ? StaveEventExtents() : std::vector<std::pair<int32_t, int32_t>>();
    const COcrGuess& word =
        *std::find_if(lines[index].words.begin(), lines[index].words.end(), [](const COcrGuess& w) { return HasLetter(w.label); });
    const int note = FindLyricEvent(extents, word.left, word.right);
    // A later verse set nearer the stave sings where the lines below are silent (MoveRaisedVerse); a
    // direction stands by a note they sing, or by none.
    auto singsThere = [&](const COcrTextLine& other) {
        return note < 0 || std::any_of(other.words.begin(), other.words.end(), [&](const COcrGuess& w) {
                   return HasLetter(w.label) && FindLyricEvent(extents, w.left, w.right) == note;
               });
    };
    // Two things must hold, possibly through different lines: some line below is a verse, and some
    // line below has a word under the same note. A word under no note needs only the first.
    bool verse = false, sung = note < 0;
    for (size_t j = index + 1; stave != nullptr && j < lines.size() && !(verse && sung); ++j) {
        // A line counts up to three stave heights under the stave: with a stave from 160 to 200 it
        // must start at 320 or higher on the page.
        const int32_t y = LineStartY(lines[j]);
        // Lines of the stave's lyric band only (a footer is no verse).
        if (y <= startY || y - stave->Rect().bottom > 3 * (stave->Rect().bottom - stave->Rect().top) ||
            lettered(lines[j]) < 2 || staveOver(y) != stave)
            continue;
        sung = sung || singsThere(lines[j]);
        verse = verse || IsVerseLine(lines[j], y);
    }
    const bool over = verse && sung;
    m_builder->CopyCursor(kSaved, 0);
    return over;
}

// Tries the readings from the strictest to the loosest: chords, expressions, lyrics, free text.
// What one of them leaves unused falls through to the next.
void CTextRecognizer::InterpretLine(COcrTextLine& line, bool wordOverVerse) {
    if (line.words.empty()) return;
    const int32_t number = line.words.front().lineNumber;
    COcrEngine& engine = m_reader->GetEngine();
    const int32_t height = 2 * engine.GetLineTextHeight(number);
    const int32_t startY = engine.GetLineStartY(number);
    const bool italic = line.IsItalic();
    if (!m_options.suppressChords) PlaceChordSymbols(line, startY);
    // Asked before PlaceLyrics, which adds this line's own top to m_verses; asked afterwards, the
    // line would be measured against itself.
    const bool verse = IsVerseLine(line, startY);
    if (PlaceExpressions(line, startY, verse)) return;
    // A lyric line's words under no note keep what was read, as free text (a number as well).
    if (!m_options.suppressLyrics && !wordOverVerse && PlaceLyrics(line, startY) &&
        std::none_of(line.words.begin(), line.words.end(),
                     [](const COcrGuess& w) { return !w.used && HasLetterOrDigit(w.label); }))
        return;
    PlaceFreeText(line, startY, height, italic, verse);
}

// Counts the chords first without marking anything, so a line that turns out to be ordinary text
// keeps its words free for the later steps.
void CTextRecognizer::PlaceChordSymbols(COcrTextLine& line, int32_t startY) {
    if (!m_builder->SelectSystemTopStaveUnder(0, startY)) return;
    size_t chords = 0;
    for (const COcrGuess& word : line.words) {
        CGuitarChunkData chord;
        chords += ParseChordSymbol(word.label, chord) ? 1 : 0;
    }
    // More than half of the words must parse: one of one and two of three are enough, one of two
    // is not.
    if (chords <= line.words.size() / 2) return;
    for (COcrGuess& word : line.words) {
        CGuitarChunkData chord;
        if (!ParseChordSymbol(word.label, chord)) continue;
        int32_t rect[4];
        ToArray(word.Rect(), rect);
        m_builder->AddGuitarChord(0, rect, chord, true, m_options.chordNamesOnly ? CGuitarChordChunk::kDisplayNameOnly : 0);
        word.used = true;
    }
}

// Leaves cursor 0 on the stave a dynamic mark belongs to; the caller saves and restores it.
// Between two staves of a system the upper one is favoured, and in other cases the stave nearest
// to the mark's middle is taken.
bool CTextRecognizer::SelectDynamicsStave(const TRect& r) {
    if (m_builder->SelectStaveOver(0, r.top)) {
        const CPageSystem* system = m_builder->GetCursorSystem(0);
        const CPageStave* upper = m_builder->GetCursorStave(0);
        const size_t i = size_t(m_builder->GetCursorStaveInSystem(0));
        const CPageStave* lower = system != nullptr && i + 1 < system->StaveCount() ? system->Stave(i + 1) : nullptr;
        if (upper != nullptr && lower != nullptr && lower->Kind() == 0 && r.bottom < lower->Rect().top) {
            // The upper stave keeps the mark while its gap is at most twice the lower one's: with
            // 10 below the mark, a gap of 20 above still goes to the upper stave and 21 goes to
            // the lower.
            if (r.top - upper->Rect().bottom <= 2 * (lower->Rect().top - r.bottom)) return true;
            return m_builder->SelectStave(0, lower->Index());
        }
    }
    return m_builder->SelectNearestStave(0, (r.top + r.bottom) / 2);
}

// Returns false only for a text that is no known expression or for dynamics that are not italic.
// It returns true even when no stave could be selected, so the words still count as used and do
// not come back as free text.
bool CTextRecognizer::PlaceExpression(const std::string& text, const TRect& r, bool italic) {
    const auto expression = LookupExpression(text);
    if (!expression || (expression->kind == EExpressionKind::Dynamics && !italic)) return false;
    int32_t rect[4];
    ToArray(r, rect);
    const int32_t centre = (r.top + r.bottom) / 2;
    constexpr int kSaved = 2;
    // The cursor is restored because the line's other expressions still rely on the stave the
    // caller selected.
    auto onNearestStave = [&](auto&& add) {
        m_builder->CopyCursor(0, kSaved);
        if (m_builder->SelectNearestStave(0, centre)) add();
        m_builder->CopyCursor(kSaved, 0);
    };
    switch (expression->kind) {
        case EExpressionKind::Dynamics:
            m_builder->CopyCursor(0, kSaved);
            if (SelectDynamicsStave(r)) m_builder->AddDynamics(0, rect, expression->value);
            m_builder->CopyCursor(kSaved, 0);
            break;
        case EExpressionKind::Crescendo:
            onNearestStave([&] {
                if (CLongChunkData* made = m_builder->AddCrescendo(0, rect, expression->value))
                    made->SetUncommonName(expression->display);
            });
            break;
        // This kind, like jumps, tempos and trills, uses the cursor as it stands; both callers
        // first try to set it to the stave under the line.
        case EExpressionKind::Accelerando:
            if (CLongChunkData* made = m_builder->AddAccelerando(0, rect, expression->value))
                made->SetUncommonName(expression->display);
            break;
        case EExpressionKind::OctaveLine:
            // A mark the staff text finder made into a line already.
            if (m_context != nullptr && m_context->StaffText().HitsBlock(rect)) break;
            onNearestStave([&] { m_builder->AddOctaveLine(0, rect); });
            break;
        case EExpressionKind::Jump:
            m_builder->AddJump(0, rect, expression->value);
            break;
        case EExpressionKind::Tempo:
            m_builder->AddTempo(0, rect, expression->value);
            break;
        case EExpressionKind::Trill:
            m_builder->AddTrill(0, rect);
            break;
    }
    return true;
}

// Keeps the cursor stave's events in which at least one voice holds something other than a rest,
// since a syllable cannot be sung on a rest or an empty slot.
std::vector<CVerticalEventChunk*> CTextRecognizer::SungEvents() {
    std::vector<CVerticalEventChunk*> events;
    m_builder->GetStaveVerticalEvents(events, 0);
    std::erase_if(events, [](const CVerticalEventChunk* event) {
        for (int32_t v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            const CDurationChunk* slot = event->GetVoiceSlot(v);
            if (slot != nullptr && dynamic_cast<const CRestChunk*>(slot) == nullptr) return false;
        }
        return true;
    });
    return events;
}

// Lists the extents in the order of SungEvents, so an index found among them is also an index into
// those events, provided the cursor is on the same stave for both calls.
std::vector<std::pair<int32_t, int32_t>> CTextRecognizer::StaveEventExtents() {
    const std::vector<CVerticalEventChunk*> events = SungEvents();
    std::vector<std::pair<int32_t, int32_t>> extents;
    for (const CVerticalEventChunk* event : events) extents.emplace_back(event->GetSourceLeft(), event->GetSourceRight());
    return extents;
}

// Tells whether the line reads as a verse of the stave above: near enough to it, not nearer to the
// next stave, and with most of its lettered words under notes. The line must have words, or top
// and bottom keep their starting extremes. The cursor is restored from slot 2.
bool CTextRecognizer::IsVerseLine(const COcrTextLine& line, int32_t startY) {
    constexpr int kSaved = 2;
    m_builder->CopyCursor(0, kSaved);
    bool verse = false;
    const CPageStave* stave = m_builder->SelectStaveOver(0, startY) ? m_builder->GetCursorStave(0) : nullptr;
    // A line nearer the stave below it is that stave's (a mark above it), not a verse.
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const COcrGuess& word : line.words) top = std::min(top, word.top), bottom = std::max(bottom, word.bottom);
    const CPageStave* next = m_builder->SelectStaveUnder(0, bottom) ? m_builder->GetCursorStave(0) : nullptr;
    // Below a verse of the stave the line is as far from the stave as from that verse.
    int32_t above = stave != nullptr ? top - stave->Rect().bottom : 0;
    // With the stave's bottom at 200, its last verse at 260 and this line at 290, the distance is
    // 30 and not 90, so the next stave claims the line only from closer than 30. The entry may
    // exist without tops, since PlaceLyrics creates it before it accepts a line.
    if (const auto verses = m_verses.find(stave); verses != m_verses.end() && !verses->second.tops.empty())
        above = std::min(above, top - verses->second.tops.back());
    const bool nearerNext =
        stave != nullptr && next != nullptr && next != stave && next->Rect().top >= bottom && next->Rect().top - bottom < above;
    if (stave != nullptr && !nearerNext &&
        startY - stave->Rect().bottom <= 3 * (stave->Rect().bottom - stave->Rect().top) &&
        m_builder->SelectStaveOver(0, startY)) {
        // The notes of the stave above, not of the one below that the cursor went to.
        const std::vector<std::pair<int32_t, int32_t>> extents = StaveEventExtents();
        size_t lettered = 0, placed = 0;
        for (const COcrGuess& word : line.words) {
            if (!HasLetter(word.label)) continue;
            ++lettered;
            placed += FindLyricEvent(extents, word.left, word.right) >= 0 ? 1 : 0;
        }
        // Three of five words under notes make a verse (6 > 5); two of four do not (4 > 4 fails).
        verse = lettered >= 2 && 2 * placed > lettered;
    }
    m_builder->CopyCursor(kSaved, 0);
    return verse;
}

// Tries runs of five words first and single words last, so a long expression is found whole before
// a shorter one can claim part of it. Returns true when no word of the line is left over.
bool CTextRecognizer::PlaceExpressions(COcrTextLine& line, int32_t startY, bool verse) {
    m_builder->SelectStaveUnder(0, startY);
    std::vector<COcrGuess*> words;
    for (COcrGuess& word : line.words) words.push_back(&word);
    // A verse's hyphen or extender parts its syllables: it joins no expression ("cresc. -").
    auto separates = [&](const COcrGuess* w) {
        return verse && !w->label.empty() && w->label.find_first_not_of("-_") == std::string::npos;
    };
    for (size_t k = 5; k >= 1; --k)
        for (size_t i = 0; i < words.size(); ++i) {
            if (words[i]->used || !HasLetterOrDigit(words[i]->label)) continue;
            // Within a verse an upright word or a lone letter is a syllable, so it may become an
            // expression only as part of a longer run.
            if (k == 1 && verse && IsVerseWord(words[i]->label, words[i]->IsMostlyItalic())) continue;
            std::string text;
            TRect rect = words[i]->Rect();
            size_t taken = 0;
            bool italic = true;
            // The run ends early at a used word or a separator and is then skipped, as the shorter
            // lengths cover it. One upright word makes the whole run upright, which rules out
            // dynamics.
            for (size_t j = i; j < words.size() && taken < k && !words[j]->used && !separates(words[j]); ++j, ++taken) {
                text += (taken ? " " : "") + words[j]->label;
                rect = Union(rect, words[j]->Rect());
                italic = italic && words[j]->IsMostlyItalic();
            }
            if (taken != k || !PlaceExpression(text, rect, italic)) continue;
            for (size_t j = i; j < i + k; ++j) words[j]->used = true;
        }
    return std::all_of(words.begin(), words.end(), [](const COcrGuess* w) { return w->used; });
}

// The extents must be those of the given stave. Unlike IsVerseLine, this leaves out words already
// used and is content with a single lettered word.
bool CTextRecognizer::IsVerseOfLastStave(const COcrTextLine& line, const CPageStave& stave,
                                       const std::vector<std::pair<int32_t, int32_t>>& extents) {
    // A lone stave's lyrics are its system's own.
    if (stave.System() != nullptr && stave.System()->StaveCount() == 1) return true;
    // Below the last stave of a system of several the line is the stave's verse only when it lies
    // nearer that stave than the staves below and most of its words stand under its notes; other
    // text there belongs to no stave of the system (a heading of what follows, a footnote).
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const COcrGuess& word : line.words) top = std::min(top, word.top), bottom = std::max(bottom, word.bottom);
    constexpr int kSaved = 2;
    m_builder->CopyCursor(0, kSaved);
    const CPageStave* next = m_builder->SelectStaveUnder(0, bottom) ? m_builder->GetCursorStave(0) : nullptr;
    m_builder->CopyCursor(kSaved, 0);
    // A tie goes to the stave below: a gap of 30 on both sides means the line is not this stave's
    // verse.
    if (next != nullptr && next != &stave && next->Rect().top >= bottom &&
        next->Rect().top - bottom <= top - stave.Rect().bottom)
        return false;
    size_t lettered = 0, placed = 0;
    for (const COcrGuess& word : line.words) {
        if (word.used || !HasLetter(word.label)) continue;
        ++lettered;
        placed += FindLyricEvent(extents, word.left, word.right) >= 0 ? 1 : 0;
    }
    return lettered > 0 && 2 * placed > lettered;
}

// Places the line as the next verse of the stave above it. True means only that the line was
// accepted as lyrics; words under no note stay unused, and InterpretLine passes them on to
// PlaceFreeText. The cursor is left on the stave.
bool CTextRecognizer::PlaceLyrics(COcrTextLine& line, int32_t startY) {
    if (!m_builder->SelectStaveOver(0, startY)) return false;
    const CPageStave* stave = m_builder->GetCursorStave(0);
    if (!stave) return false;
    const int32_t h = stave->Rect().bottom - stave->Rect().top;
    TVerses& verses = m_verses[stave];
    const int32_t v = verses.count;
    // The first verse must start within three stave heights below the stave, and each later one
    // within two heights of the verse before. The last verse number allowed is 7, which makes
    // eight verses.
    if ((v == 0 && startY - stave->Rect().bottom > 3 * h) || (v >= 1 && startY - verses.lastStartY > 2 * h) || v > 7)
        return false;
    // Verses follow one another at an even pitch; a line well beyond the next verse's place is
    // text set between the systems (a tempo or an expression above the next stave, a footnote).
    // Lines of one word (an expression under the stave) give no pitch.
    if (verses.pitch > 0 && 2 * (startY - verses.lastStartY) > 3 * verses.pitch) return false;
    // A line without letters, such as hyphens alone, may be accepted but does not count as a
    // verse: it changes neither the verse number nor the pitch.
    if (std::none_of(line.words.begin(), line.words.end(), [](const COcrGuess& w) { return HasLetter(w.label); }))
        return !stave->IsLastInSystem() || m_options.lyricsOutsideSystems ||
               (stave->System() != nullptr && stave->System()->StaveCount() == 1);
    const std::vector<CVerticalEventChunk*> events = SungEvents();
    const std::vector<std::pair<int32_t, int32_t>> extents = StaveEventExtents();
    if (stave->IsLastInSystem() && !m_options.lyricsOutsideSystems && !IsVerseOfLastStave(line, *stave, extents))
        return false;
    // These point into line.words, so marks and mended labels reach the line itself; its words
    // must not be added to or removed while they are in use.
    std::vector<COcrGuess*> syllables;
    for (COcrGuess& word : line.words)
        if (!word.used) syllables.push_back(&word);
    const bool hasWords =
        std::count_if(line.words.begin(), line.words.end(), [](const COcrGuess& w) { return HasLetter(w.label); }) >= 2;
    // The pitch must be taken before lastStartY is overwritten, and only between two successive
    // verses of at least two lettered words each.
    if (v >= 1 && hasWords && verses.lastHasWords) verses.pitch = startY - verses.lastStartY;
    verses.count = v + 1;
    verses.lastStartY = startY;
    verses.lastHasWords = hasWords;
    int32_t top = INT32_MAX;
    for (const COcrGuess& word : line.words) top = std::min(top, word.top);
    // The count, tops and events grow together, so the last entry of events is this verse's list;
    // MoveRaisedVerse refuses lists of unequal length.
    verses.tops.push_back(top);
    verses.events.emplace_back();
    // Each piece carries the index of its word in syllables, which is how a placed piece finds the
    // words to mark as used after joining and splitting.
    std::vector<TLyricPiece> words;
    for (size_t i = 0; i < syllables.size(); ++i)
        words.push_back({syllables[i]->label, syllables[i]->left,
                         LyricLettersRight(m_reader->GetCharacters(), *syllables[i]), ' ', i});
    MendVerseNumber(words, extents);
    // The mended text goes back into the label because PlaceFreeText prints the label if the word
    // finds no note.
    if (!words.empty()) syllables[0]->label = words[0].text;
    SplitJoinedLyricWords(words, extents);
    // Words set under one note are one syllable (an elision, "b c", or words sung on one note,
    // "molto f"), joined by a no-break space: the verse's word correction parts words at spaces,
    // and one word would take the note from the other.
    std::vector<TLyricPiece> pieces = LyricSyllables(words);
    SplitWordAcrossNotes(pieces, extents);
    int32_t tallest = 0;
    for (const COcrGuess* w : syllables) tallest = std::max(tallest, w->Height());
    // A space is wider than a fifth of the line's tallest word.
    JoinPartedWords(pieces, extents, tallest / 5);
    JoinVerseList(pieces, extents, tallest);
    // Holds one event index for each piece, negative for no note, so pieces must not change from
    // here on.
    const std::vector<int> found = FindLyricEvents(pieces, extents, 2 * tallest);
    CVerticalEventChunk* previous = nullptr;
    std::string previousText;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TLyricPiece& piece = pieces[i];
        char separator = piece.separator;
        if (found[i] < 0) continue;
        std::string text;
        // For example, "a%~c" becomes "abc". A piece of nothing but "~" ends up empty and is
        // skipped.
        for (char c : piece.text)
            if (c != '~') text += c == '%' ? 'b' : c;
        if (text.empty()) continue;
        MendNumberSyllable(text);
        CVerticalEventChunk* event = events[size_t(found[i])];
        // A second piece on the same event is put behind the first, and the joined text is then
        // set for the same event and verse. A verse number is not joined with the syllable after
        // it.
        if (event == previous && !previousText.empty() && !IsVerseNumber(previousText))
            text = previousText + kNoBreakSpace + text;
        // "oh_" becomes "oh" with an extender, and the next event gets a "_" of its own. Since
        // previous stays on this event, that "_" is never joined to a later piece. A lone "_" is
        // left as it is.
        if (text.size() > 1 && text.back() == '_') {
            text.pop_back();
            separator = CLyricSyllable::kExtender;
            if (CVerticalEventChunk* next = event->GetNextVe(false, true)) {
                next->SetLyric(CLyricSyllable("_", CLyricSyllable::kWordEnd, v), v);
                verses.events.back().push_back(next);
            }
        }
        event->SetLyric(CLyricSyllable(text, separator, v), v);
        verses.events.back().push_back(event);
        // Marks every word that went into the piece: one starting at word 3 with a count of 2
        // marks words 3 and 4.
        for (size_t k = 0; k < piece.words && piece.word + k < syllables.size(); ++k) syllables[piece.word + k]->used = true;
        previous = event;
        previousText = separator == CLyricSyllable::kWordEnd ? text : std::string();
    }
    // Hyphens and extenders read as words of their own belong to the syllables before them.
    for (COcrGuess* w : syllables)
        if (!w->label.empty() && w->label.find_first_not_of("-_") == std::string::npos) w->used = true;
    return true;
}

// True when no stave lies above the box and the gap to the first one below is over one and a half
// stave heights: for a height of 40, a gap of 61 counts and 60 does not.
bool CTextRecognizer::IsInPageHead(const TRect& r) {
    constexpr int kSaved = 2;
    m_builder->CopyCursor(0, kSaved);
    bool head = false;
    if (!m_builder->SelectStaveOver(0, r.top) && m_builder->SelectStaveUnder(0, r.bottom)) {
        const CPageStave* stave = m_builder->GetCursorStave(0);
        const int32_t h = stave != nullptr ? stave->Rect().bottom - stave->Rect().top : 0;
        head = h > 0 && 2 * (stave->Rect().top - r.bottom) > 3 * h;
    }
    m_builder->CopyCursor(kSaved, 0);
    return head;
}

// Gathers the words still unused into phrases, parted at wide gaps, and gives each a last chance
// as an expression before it becomes text. Phrases that fail the tests in finish are dropped.
void CTextRecognizer::PlaceFreeText(COcrTextLine& line, int32_t startY, int32_t height, bool italic, bool verse) {
    m_builder->SelectStaveUnder(0, startY);
    int32_t h = 0;
    for (const COcrGuess& word : line.words) h = std::max(h, word.Height());
    std::string phrase;
    TRect rect{};
    const COcrGuess* last = nullptr;
    bool phraseItalic = true;
    size_t words = 0;
    auto finish = [&](bool lastOfLine) {
        TrimSpaces(phrase);
        // A verse's single upright word skips the expression lookup but can still become text.
        const bool syllable = verse && words == 1 && IsVerseWord(phrase, phraseItalic);
        if (!phrase.empty() && (syllable || !PlaceExpression(phrase, rect, phraseItalic))) {
            // A single letter passes only as A to H in the line's last phrase, or in the page's
            // head.
            const bool lone = lastOfLine && phrase.size() == 1 && phrase[0] >= 'A' && phrase[0] <= 'H';
            // A number with its signs ("(100,-160)", "3/4") is text as well; bare digits (a measure
            // number, fingerings) and a verse's "2." are not, but in the page's head (a page number).
            const bool number = phrase.size() > 2 && HasLetterOrDigit(phrase) &&
                                phrase.find_first_of("()+-,/:=") != std::string::npos;
            if ((HasLetter(phrase) && phrase.size() > 1) || lone || number ||
                (HasLetterOrDigit(phrase) && IsInPageHead(rect))) {
                int32_t r[4];
                ToArray(rect, r);
                // The height and slant are the whole line's; phraseItalic serves only the
                // expression lookup.
                m_builder->AddText(0, r, phrase, height, italic);
            }
        }
        phrase.clear();
        phraseItalic = true;
        words = 0;
    };
    for (const COcrGuess& word : line.words) {
        if (word.used) continue;
        // The gap must exceed twice the line's tallest word: with a height of 20 and a phrase
        // ending at 300, a word starting at 341 opens a new phrase and one at 340 does not.
        if (last && word.left > rect.right + 2 * h) finish(false);
        std::string text;
        for (char c : word.label)
            if (c != '~') text += c;
        // The first word sets the box outright, because a union with the zero box would stretch it
        // to the page's corner.
        rect = phrase.empty() ? word.Rect() : Union(rect, word.Rect());
        phrase += text + " ";
        phraseItalic = phraseItalic && word.IsMostlyItalic();
        ++words;
        last = &word;
    }
    // The last phrase has no gap after it to close it; if no words were left, the phrase is empty
    // and nothing happens.
    finish(true);
}
