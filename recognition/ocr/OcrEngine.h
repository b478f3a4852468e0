#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "recognition/classify/FeatureExtractor.h"
#include "recognition/classify/NormalizedPicture.h"
#include "recognition/classify/Vector.h"
#include "recognition/ocr/OcrGuess.h"
#include "recognition/ocr/OcrLine.h"

class CImage;
class CSVM;
struct TTextTreeModel;
struct TItalicModel;
struct TDigitModel;

// Mends a word's letter confusions beyond the line's own: a "1" leading small letters, an "I"
// among small letters.
void MendLetterConfusions(std::string& text);

// Reads glyphs into a page-wide character list and assembles them into lines and words. Every
// image it reads holds ink as set bits. One engine serves one page on one thread; the models are
// shared read-only. Without a text tree every glyph but dots and dashes is rejected; without a
// digit model every digit is.
class COcrEngine {
public:
    // The installed models.
    COcrEngine();
    COcrEngine(const TTextTreeModel* tree, const TItalicModel* italic, const TDigitModel* digits);
    ~COcrEngine();
    COcrEngine(const COcrEngine&) = delete;
    COcrEngine& operator=(const COcrEngine&) = delete;

    // The image glyphs are re-read and counted against, and the page position of its top-left
    // corner. Rectangles handed to AddComponent are relative to it; committing adds the offset.
    void SetImage(const CImage* image, int32_t offsetX, int32_t offsetY);

    // Recognises one component (its own image, its rectangle in the engine image) and commits its
    // glyphs; the record carries the component's ink count and accent in and the result out.
    // Returns the score, or -1 for a lone accent, which is skipped.
    double AddComponent(const CImage& component, const TRect& rect, COcrGuess& record, bool maySplit);
    // The digit form of AddComponent: no split, no re-read, no accents.
    double RecognizeNumberGlyph(const CImage& component, const TRect& rect, COcrGuess& record);
    // Builds lines, drops those without letters, mends broken glyphs, assembles words and result
    // lines. Runs once, after the last component.
    void Run();

    // The parts of Run, in its order.
    void BuildLines();
    void DropLetterlessLines();
    void MergeBrokenGlyphs();
    void AssembleWords();
    void GroupResultLines();

    // Recognises a rectangle of `image` whose top-left pixel lies at (cornerX, cornerY); the score
    // is 1 for a letter, digit or sign, 0.25 for ".-=_/" and the dot and dash shortcuts, 0 for a
    // reject, and a weighted mean for a split.
    double RecognizeGlyph(const CImage& image, TRect rect, COcrGuess& record, bool maySplit, bool append,
                          int32_t& tries, int32_t cornerX, int32_t cornerY);
    // The tree's label: a sharp s, "*" and the refused class, or the named character.
    static std::string NameLabel(const std::string& label);
    // Ink pixels of a rectangle of the engine image.
    int32_t CountInk(const TRect& rect) const;

    int32_t GetLineTextHeight(int32_t lineNumber) const;
    int32_t GetLineStartY(int32_t lineNumber) const;

    const COcrGlyphList& GetGlyphs() const { return m_glyphs; }
    COcrGlyphList& GetCharacters() { return m_characters; }
    const COcrGlyphList& GetCharacters() const { return m_characters; }
    const COcrGlyphList& GetWords() const { return m_words; }
    const std::vector<COcrTextLine>& GetResultLines() const { return m_resultLines; }
    const std::vector<std::unique_ptr<COcrLine>>& GetLines() const { return m_lines; }

private:
    void ClassifyGlyph(const TRect& rect);
    bool DetectDot(const TRect& rect, const CImage& image, int32_t cornerX, int32_t cornerY);
    // A plus sign the text tree refuses: a thin bar across and one down, crossing in the middle.
    bool DetectPlus(const TRect& rect) const;
    bool DetectDash(const TRect& rect);
    int32_t FindCutColumn() const;
    bool ReadLigature(const CImage& image, const TRect& rect, COcrGuess& record, int32_t& tries, int32_t cornerX,
                      int32_t cornerY);
    double SplitGlyph(const CImage& image, const TRect& rect, COcrGuess& record, int32_t& tries, int32_t cornerX,
                      int32_t cornerY);
    double RecognizeDigit(const CImage& image, TRect rect, COcrGuess& record, int32_t& tries);
    void CommitGlyphs(bool keep, COcrGuess& record);
    void AppendGlyph(const COcrGuess& glyph) { m_glyphs.push_back(glyph); }

    COcrLine* FindLine(int32_t lineNumber) const;
    // Recognises a character's page rectangle afresh from the engine image; the score.
    double ReRead(const TRect& pageRect, COcrGuess& result);
    double MergeGlyphPair(COcrGuess& w, const COcrGuess& a);
    // A stem no taller than the small letters ("l", "I", "1") and the piece beside it are one
    // letter whose hairline join broke (a thin print's "m" read "ln", "r" read "1-"): true when
    // their union reads as one small letter, which then takes w's place.
    bool MergeStemPiece(COcrGuess& w, const COcrGuess& a);
    void RefineGlyph(const COcrLine& line, COcrGuess& glyph);
    // True when ink lies under the glyph, within its height below it and half its width to its left:
    // the tail of a comma a scan broke off its head (too small a piece to be read), which left a
    // period.
    bool HasTailBelow(const COcrGuess& glyph) const;
    static constexpr int32_t kCommaTailInk = 3;
    void FinishWord(COcrGuess& word);

    const TTextTreeModel* m_tree = nullptr;
    const TItalicModel* m_italic = nullptr;
    const TDigitModel* m_digits = nullptr;
    std::unique_ptr<CSVM> m_root;
    CVector m_work;
    CVector m_features;
    COcrGuess m_current;
    COcrGlyphList m_glyphs;
    const CImage* m_image = nullptr;
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
    CNormalizedPictureInterface m_picture;
    CFeatureExtractor m_extractor;
    COcrGlyphList m_words;
    std::vector<COcrTextLine> m_resultLines;
    COcrGlyphList m_characters;
    std::vector<std::unique_ptr<COcrLine>> m_lines;
    // The refused glyphs that fit no line when the lines were built.
    std::vector<COcrGuess> m_unlined;
};
