#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"

class CLocContext;
class CPageStave;
class CScoreBuilder;
class CTextReader;
class CVerticalEventChunk;
class COcrTextLine;
struct COcrGuess;
class IProgressJob;
struct TRecogPage;
struct TStaveTable;
struct TTextTreeModel;
struct TItalicModel;
struct TDigitModel;

// The page's text recognizer as the symbol stage drives it: reads the text between and around the
// staves (RecognizePage) and turns its lines into chord symbols, expressions, lyrics and text
// through the score builder (EmitText). Notes its calls in the context's pass log.
class CTextRecognizer {
public:
    // Recognition options 516 (lyrics outside systems), 534 (no lyrics), 535 (no chord symbols),
    // 532 (a chord symbol read from its name shows the name only, no frets).
    struct TOptions {
        bool lyricsOutsideSystems = false;
        bool suppressLyrics = false;
        bool suppressChords = false;
        bool chordNamesOnly = false;
    };

    CTextRecognizer(CScoreBuilder* builder, CLocContext* context);
    ~CTextRecognizer();
    void SetOptions(const TOptions& options) { m_options = options; }
    // The reader's models in place of the installed ones.
    void SetModels(const TTextTreeModel* tree, const TItalicModel* italic, const TDigitModel* digits) {
        m_tree = tree, m_italic = italic, m_digits = digits, m_ownModels = true;
    }

    void RecognizePage(TRecogPage& page, TStaveTable& table, IProgressJob* progress);
    void EmitText(CLocContext& context);
    CScoreBuilder* Builder() const { return m_builder; }
    const CTextReader* Reader() const { return m_reader.get(); }

private:
    struct TVerses {
        int32_t count = 0;
        int32_t lastStartY = 0;
        // The pitch of the last two verses when both hold two or more words (0 while unknown), and
        // whether the last one does.
        int32_t pitch = 0;
        bool lastHasWords = false;
        // Each verse's top (its words' highest ink) and the columns that took its syllables.
        std::vector<int32_t> tops;
        std::vector<std::vector<CVerticalEventChunk*>> events;
    };

    // `wordOverVerse`: the line is IsWordOverVerse, no verse.
    void InterpretLine(COcrTextLine& line, bool wordOverVerse);
    int32_t LineStartY(const COcrTextLine& line) const;
    // A line of one lettered word over a verse of the same stave (a line of two or more lettered
    // words below it that IsVerseLine takes, with a word under the same note as this one, or this
    // one under no note) is a direction set under the stave ("molto" under its "f", "bold"), above
    // the lyrics, not a verse: verses are numbered from the first line of lyrics down. Keeps the
    // builder's cursor.
    bool IsWordOverVerse(const std::vector<COcrTextLine>& lines, size_t index);
    void PlaceChordSymbols(COcrTextLine& line, int32_t startY);
    // `verse`: the line is a verse (IsVerseLine); its single words that IsVerseWord takes are left to
    // the lyrics.
    bool PlaceExpressions(COcrTextLine& line, int32_t startY, bool verse);
    // True when the line lies in the verse band of the stave above it, nearer it than the stave
    // below, and most of its lettered words (two or more) stand under its notes. Keeps the
    // builder's cursor.
    bool IsVerseLine(const COcrTextLine& line, int32_t startY);
    // The vertical events of cursor 0's stave across its system that a syllable can stand under:
    // those with a note (a rest sings nothing), and their source extents.
    std::vector<CVerticalEventChunk*> SungEvents();
    std::vector<std::pair<int32_t, int32_t>> StaveEventExtents();
    // `italic`: every word of the text is mostly italic; a dynamic is printed in italics, so an
    // upright "p" or "f" (a lyric syllable, a part's name) is never read as one.
    bool PlaceExpression(const std::string& text, const TRect& rect, bool italic);
    // Selects the stave a dynamic at r belongs to: it stands under its stave, so in the gap between
    // two staves of one system it is the upper one's unless more than twice as far from it as from
    // the lower; elsewhere the nearest stave's.
    bool SelectDynamicsStave(const TRect& r);
    bool PlaceLyrics(COcrTextLine& line, int32_t startY);
    bool IsVerseOfLastStave(const COcrTextLine& line, const CPageStave& stave,
                          const std::vector<std::pair<int32_t, int32_t>>& extents);
    void PlaceFreeText(COcrTextLine& line, int32_t startY, int32_t height, bool italic, bool verse);
    // True when r lies above the page's first stave by more than one and a half of its heights: the
    // page's head, where the credits stand (a measure number stands nearer its stave).
    bool IsInPageHead(const TRect& r);
    // A first lyric line that shares no note with the verses below it, which share notes with one
    // another, and stands no farther above them than their pitch is a later verse, set nearer the
    // stave where the others leave room.
    static void MoveRaisedVerse(TVerses& verses);

    CScoreBuilder* m_builder;
    CLocContext* m_context;
    TOptions m_options;
    std::unique_ptr<CTextReader> m_reader;
    const TTextTreeModel* m_tree = nullptr;
    const TItalicModel* m_italic = nullptr;
    const TDigitModel* m_digits = nullptr;
    bool m_ownModels = false;
    std::map<const CPageStave*, TVerses> m_verses;
};

// A word at least half of whose ink the symbol passes located as notes, stems, beams, rests,
// signatures or marks (and painted out of the page) is music read as letters, not text.
constexpr int32_t kSymbolInkPercent = 50;
bool IsSymbolInk(const CLocContext& context, const COcrGuess& word);

// A word no longer than the dynamics or pedal mark found under it is that mark read as letters:
// the mark stays, and the word makes no second dynamic.
bool IsDynamicsOrPedalWord(CLocContext& context, const COcrGuess& word);

// The text bands of a page: above the first stave, between each two staves, below the last (page
// coordinates); one band of the whole page without staves.
std::vector<TRect> BuildPageTextBands(const TStaveTable& table, int32_t width, int32_t height);
