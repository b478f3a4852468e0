#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "recognition/locate/LocMgr.h"
#include "recognition/rle/RleImage.h"

class CDynamicsChecker;
class CLocContext;
struct TStaveTable;

// The black pixels of a page's run lists, asked pixel by pixel or by row and column ranges (right
// and bottom exclusive); everything outside the page is white.
class CMarkPixels {
public:
    explicit CMarkPixels(const CRleImage* image) : m_image(image) {}
    bool Black(int x, int y) const { return RowCount(y, x, x + 1) > 0; }
    int RowCount(int y, int from, int to) const;
    int ColumnCount(int x, int from, int to) const;
    // The run of the pixel's colour through (x, y) within [from, to) of its row: [start, end).
    void RowRun(int x, int y, int from, int to, int& start, int& end) const;
    void ColumnRun(int x, int y, int from, int to, int& start, int& end) const;
    const CRleImage* Image() const { return m_image; }

private:
    const CRleImage* m_image;
};

// The invariants of a candidate, a thousand times Hu's first invariant and the square roots of the
// magnitudes of the second to sixth, each truncated.
using TMarkInvariants = std::array<int32_t, 6>;
TMarkInvariants ComputeMarkInvariants(const CRleImage* image, const int32_t rect[4], int32_t* count = nullptr);

// A locator manager that also judges free-symbol candidates: a program-wide symbol code, the six
// reference invariants and the largest accepted distance. Items are {stave, rectangle}.
class CSymbol : public CLocMgr {
public:
    CSymbol(CLocContext* context, int32_t code, TMarkInvariants references, int32_t limit)
        : m_context(context), m_code(code), m_references(references), m_limit(limit) {}
    explicit CSymbol(CLocContext* context) : CSymbol(context, 0, {}, 20) {}

    // The distance score (truncated) of the candidate on the stave, or -1 when it is not this mark.
    virtual int RecognizeCandidate(const int32_t rect[4], int stave, const CDynamicsChecker& checker);
    // The page the tests read: its run lists and its stave table.
    void Bind(const CRleImage* image, const TStaveTable* table) {
        m_image = image;
        m_table = table;
    }

    void AddItemRect(int32_t stave, const int32_t rect[4]) { AddItem(stave, rect, m_code); }
    // The first item meeting the rectangle (touching edges count), whose rectangle then replaces
    // the given one; -1 when none does.
    int FindOverlappingItem(int32_t rect[4]) const;
    bool HasOverlappingItem(int32_t rect[4]) const { return FindOverlappingItem(rect) >= 0; }
    // The same for an item standing in the rectangle's line: one meeting it whose middle row lies
    // within its rows.
    int FindItemInLine(int32_t rect[4]) const;
    // True when an item of the stave contains the rectangle.
    bool IsInsideItem(const int32_t rect[4], int32_t stave) const;
    int32_t Code() const { return m_code; }
    int32_t Limit() const { return m_limit; }

protected:
    // The distance of the checker's invariants to `references`, truncated; -1 above the limit.
    int Distance(const CDynamicsChecker& checker, const TMarkInvariants& references) const;
    int32_t Space(int stave) const;

    CLocContext* m_context;
    int32_t m_code;
    TMarkInvariants m_references;
    int32_t m_limit;
    const CRleImage* m_image = nullptr;
    const TStaveTable* m_table = nullptr;
};

// A dynamics manager: its items become dynamics symbols of the level of its code.
class CDynamicSymbol : public CSymbol {
public:
    using CSymbol::CSymbol;
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
    // The score's dynamics level of a symbol code (5 for a code that names none).
    static int32_t LevelOfCode(int32_t code);
};

// A pedal manager: its items become pedal-down marks (code 16532) or releases.
class CPedalSymbol : public CSymbol {
public:
    using CSymbol::CSymbol;
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
};

#define QV_MARK_SYMBOL(name, base)                         \
    class name : public base {                             \
    public:                                                \
        explicit name(CLocContext* context);               \
        int RecognizeCandidate(const int32_t rect[4], int stave, const CDynamicsChecker& checker) override; \
    };
QV_MARK_SYMBOL(CDynamicPPPP, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicPPP, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicPP, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicP, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicMP, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicFP, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicMF, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicF, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicFF, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicFFF, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicFFFF, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicSF, CDynamicSymbol)
QV_MARK_SYMBOL(CDynamicSFZ, CDynamicSymbol)
QV_MARK_SYMBOL(CPedalPed, CPedalSymbol)
QV_MARK_SYMBOL(CPedalStar, CPedalSymbol)
#undef QV_MARK_SYMBOL

// The letter tests of the dynamics marks on a rectangle (left, top, right, bottom) of the page, S
// the staff space of its stave.
namespace marks {
bool PTest(const CMarkPixels& pixels, const int32_t rect[4], int space);
bool MTest(const CMarkPixels& pixels, const int32_t rect[4], int space);
bool FTest(const CMarkPixels& pixels, const int32_t rect[4], int space);
bool FpTest(const CMarkPixels& pixels, const int32_t rect[4], int space);
bool SfTest(const CMarkPixels& pixels, const int32_t rect[4], int space);
bool SfzTest(const CMarkPixels& pixels, const int32_t rect[4], int space);
// A run of `letters` touching p's (ppp, pppp) or f's (fff, ffff): its height, width and the rows
// that cross every letter's stroke.
bool PRunTest(const CMarkPixels& pixels, const int32_t rect[4], int space, int letters);
bool FRunTest(const CMarkPixels& pixels, const int32_t rect[4], int space, int letters);
}  // namespace marks
