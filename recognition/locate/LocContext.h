#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recognition/locate/LocExc.h"
#include "recognition/locate/LocMgr.h"
#include "recognition/locate/LocStandIns.h"
#include "recognition/locate/StaffTextFinder.h"
#include "recognition/locate/StaveRecord.h"
#include "recognition/locate/SymbolMask.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/marks/Arpeggios.h"
#include "recognition/marks/MarkSymbols.h"
#include "recognition/stems/BeamManager.h"
#include "recognition/stems/StemScanner.h"
#include "recognition/symbols/FreeSymbolScanner.h"

class CPageRecognizer;
class CRleImage;
class CStaveTableRef;
class CTextRecognizer;
class IProgressJob;
struct TStaveTable;
class IPropertiesOwner;
struct TPageGeometry;
struct TSymbolModel;
struct TStaveRecord;
struct TStaveTable;

// The localizer context of one page recognizer: a stave record per stave of the page (at most 64,
// allocated on first use), the locator managers, the free-symbol recognizers and stores, the
// symbol mask and the saved page bitmap. Cleared after every page; used by one thread.
class CLocContext {
public:
    static constexpr int kStaves = 64;
    static constexpr int32_t kOptionTablature = 531;
    static constexpr int32_t kOptionHeavyBeams = 521;
    static constexpr int32_t kOptionText = 515;
    static constexpr int32_t kOptionFretboardStrings = 513;

    struct TStaveCounters {
        int32_t first = 1;
        int32_t second = 1;
    };

    CLocContext(CRleImage* image, const CStaveTableRef* staves, CPageRecognizer* owner);
    ~CLocContext();
    CLocContext(const CLocContext&) = delete;
    CLocContext& operator=(const CLocContext&) = delete;

    // The page the passes work on: its table, bitmap and geometry, and the options.
    void BindPage(TStaveTable* table, uint8_t* bits, const TPageGeometry* geometry, const IPropertiesOwner* settings);

    // Slot i's record, allocated on first use; CLocExc_BadNumStave (i) outside 0 … 63,
    // CLocExc_NoMemory when it cannot be allocated.
    CStaveRecord& GetStave(int32_t i);
    // Chord j of an allocated stave record; CLocExc_BadNumStave (i) for an empty slot.
    CLocStem& GetStem(int32_t i, int32_t j);
    TStaveCounters& GetStaveCounters(int32_t i);
    int CountStaves() const;
    int AllocatedStaves() const { return m_allocated; }
    void ReleaseStaves();
    void Clear();

    // Per-stave work of the symbol stage. The stem scan of one measure reads three bands: above
    // the stave, the stave, below it.
    void PrepareStaveScan(const TShortRect* area, int stave);
    // Segno and coda signs in the window above a measure start (the measure's upper band); the
    // stave's windows move right of the last one. Each blob goes to RecognizeJumpSign.
    void FindJumpSigns(const TShortRect& upperBand, int stave);
    // True when the blob is a segno or coda, then added to the jumps (replacing smaller ones it
    // meets).
    bool RecognizeJumpSign(TShortRect blob, int stave);
    // The "CS0" model in place of the installed one (null: none, every blob refused).
    void SetJumpModel(const TSymbolModel* model) {
        m_jumpModel = model;
        m_jumpModelSet = true;
    }
    bool FindMultiMeasureRests(CMultiMeasureRestFinder& finder, const TShortRect& band, int32_t rect[4], int32_t& count);
    void SetStaveParams(int stave, const TStaveRecord& record, const uint16_t* pageSize, int filledSeed, int hollowSeed);
    // The scanner's stems into the stave's record, the rows becoming its transfer buffer; a CLocExc
    // leaves the stave with the stems added so far.
    void AddStaveStems(int stave, int16_t* const* rows);

    // Page passes, in the order the symbol stage runs them.
    // The first free-symbol scan: the strips outside the staves, dynamics and pedals.
    void ScanFreeSymbols();
    void ShareCrossStaveStems();
    void DetectStemEnds();
    void FindBeams() { m_beams.FindBeams(); }
    void RecognizeNoteHeads();
    void ResolveStems();
    void FindGraceNotes();
    void ReadTablature();
    // Ottava marks beside the staves, with text reading on (option 515) only: the finder reads
    // with the OCR.
    void FindStaffText(IProgressJob* progress = nullptr);
    void MarkRecognized();
    // The second scan: every strip of the page as the mask left it, rests, stemless note heads
    // (handed to the free-note locator), arpeggios and measure repeats.
    void RescanFreeSymbols();
    void FindLongSymbols();
    // After the second scan: the rests, key signatures and clefs sorted, then the steps below.
    void ReconcileMarks();
    // Augmentation dots of chords just left of an eighth or sixteenth rest that the rest covers go.
    void TrimDotsByRests();
    // A key signature all of whose accidentals are those of note heads, one of them within a head's
    // width of its head, goes. A key with a glyph of its own stays, and the head accidentals that
    // lie on its glyphs go: they are the key's glyphs read a second time.
    void RemoveKeySignaturesOnHeads();
    // Five long, evenly spaced lines in `region` (a measure's band above a stave of staff space S)
    // are a small ossia stave: its record goes into `table` at `index` (with `insert`; otherwise
    // after the last record), the region becomes the found stave and `rightLimit` its right edge.
    // `profile` holds `length` values. False, with nothing changed, when there is none.
    bool DetectOssiaStave(int S, TShortRect& region, int16_t& rightLimit, TStaveTable& table, int index, bool insert,
                          int16_t* profile, int length);
    // Marks of chords that lie on a guitar item, beam, rest or dynamics mark go; one mark found on
    // two overlapping chords stays with the nearer.
    void ResolveFeatureMarks();
    void ResolveSharedMark(CStaveRecord& record, int chord, uint32_t bit, int kind);
    // A mark below a chord that is nearer to a chord of the next stave, above it, goes to that one.
    void ResolveMarksBetweenStaves();
    // 1 when the mark belongs to a chord of stave n (that has the bit).
    int ClaimMarkForNextStave(const int32_t rect[4], uint32_t bit, int kind, int n, const CLocStem& asking);
    // The words the text reader read take the dynamics items and the arcs inside them.
    void DropMarksInWords(CTextRecognizer* text);
    // True for a word DropMarksInWords kept around a dynamic though the mark painted most of its
    // ink ("mp" inside "empty"): its ink is letters, not music.
    bool IsWordAroundDroppedMark(const int32_t word[4]) const;
    // A word the reader read: its rectangle (replaced by the items it meets) and its text.
    struct TWord {
        int32_t rect[4];
        std::string text;
    };
    // Dynamics items inside words longer than their marks go (fp is never asked); a word of the
    // line below or above that only touches a mark leaves it.
    void DropDynamicsInWords(std::vector<TWord>& words);
    void EmitToScore(ILocEmitter& emitter, int c);
    void EmitGuitarChords(ILocEmitter& emitter, int c);

    // Steps of the passes.
    // The stem-chord steps of ResolveStems, and the emission of the chords no beam wrote.
    void RemoveHeadlessStems();
    void SplitChords();
    void ResolveStemPairs();
    void ResolveCrossStaffChords();
    void RemoveFalseStems();
    // The chord after chord j of stave i, with the beam links shifted; 0 when it did not fit.
    int InsertSplitChord(int32_t i, int32_t j, const CLocStem& chord);
    // Chord j of stave i goes, with its beam links.
    void RemoveStemChord(int32_t i, int32_t j);
    void EmitStemChords(ILocEmitter& emitter, int c);
    void MarkStemChords(int flag);
    int FindAllAccidentals();
    void ResolveNeighbourOverlaps();
    void SwapImageRuns();

    // What a rest's emission asks of the mark tests: the fermata code (bit 4 above, bit 8 below)
    // with their rectangles, and a dot in the window (its x; with `dot`, also its own rectangle)
    // whose right edge keeps `margin` columns off the window's right side.
    int32_t FindFermatas(int32_t stave, const int32_t rest[4], int32_t above[4], int32_t below[4]);
    bool FindDot(const int32_t window[4], int16_t* const* rows, int32_t minSize, int32_t maxSize, int32_t margin,
                 int32_t& x, TRect* dot = nullptr);
    // True when the rectangle overlaps a pedal mark or a dynamics item (fp not asked); the rectangle
    // becomes that item's.
    bool FindDynamicsOrPedal(int32_t rect[4]);
    // An eighth rest (kind 5), a guitar item (its top raised by a sixth of its height), or the box
    // of a beam's ends meeting the rectangle (touching counts), which becomes the one found.
    bool FindRestAt(int32_t rect[4]);
    bool FindGuitarItemAt(int32_t rect[4]);
    bool FindBeamAt(int32_t rect[4]);
    // True when the text over the rectangle is no longer than the pedal or dynamics mark found
    // there; every manager that meets the rectangle replaces it with its item's.
    bool IsDynamicsOrPedalText(int32_t rect[4], const std::string& text);
    CStemScanner& StemScanner() { return m_scanner; }
    // What the first (0) or second (1) free-symbol scan of the page found.
    const TFreeSymbolScan& FreeSymbolScan(int run) const { return m_lastScans[run == 0 ? 0 : 1]; }
    void AddArpeggioCandidate(int32_t stave, const int32_t rect[4]) { m_arpeggios.Add(stave, rect); }
    CArpeggioCandidates& Arpeggios() { return m_arpeggios; }
    // The share in hundredths of the rectangle's ink that MarkRecognized painted out of the page as
    // located symbols (0 before it ran, or without ink); `ink` receives the ink's pixel count.
    int32_t PaintedInkPercent(const int32_t rect[4], int32_t* ink = nullptr) const;
    // True when a dynamics item stands in the word's line, the word's text holds the mark's, and
    // the word holds letters beside it that were not painted out: the word is text around the
    // mark ("mp" inside "empty"), however much of its ink the mark painted.
    bool IsWordAroundDynamic(const int32_t word[4], const std::string& text) const;
    // The stave's staff space from the stave table (20 without one).
    int32_t StaffSpace(int32_t stave) const;

    // The pass log: every pass and stand-in notes its name; a probe sees each note (and may throw
    // or ask for a cancel); handlers log "caught " and the exception's text.
    void SetPassLog(std::vector<std::string>* log) { m_passLog = log; }
    void SetPassProbe(std::function<void(const std::string&)> probe) { m_probe = std::move(probe); }
    void Note(const std::string& name);
    void LogException(const CLocExc& e);

    CLocMgrTrash& Trash() { return m_trash; }
    CLocMgrGuitar& Guitar() { return m_guitar; }
    CLocMgrGuitarChord& GuitarChords() { return m_guitarChords; }
    // The string spacings of a chord diagram: the fretboard-strings option less one; negative
    // (the option 0 or unset) for any count.
    int32_t GetFretboardStringCount() const;
    CLocMgrBeam& Beams() { return m_beams; }
    CLocMgrClef& Clefs() { return m_clefs; }
    CLocMgrKeySign& KeySignatures() { return m_keys; }
    CLocMgrTimeSign& TimeSignatures() { return m_times; }
    CLocMgrRest& Rests() { return m_rests; }
    CLocMgrBarline& Barlines() { return m_barlines; }
    CLocMgrJumps& Jumps() { return m_jumps; }
    CLocMgrMultiMeasureRests& MultiMeasureRests() { return m_multiRests; }
    CLocMgrGraceNotes& GraceNotes() { return m_graceNotes; }
    CLocMgrMeasureRepeat& MeasureRepeats() { return m_measureRepeats; }
    CLocMgrLongPedal& LongPedals() { return m_longPedals; }
    CLongSymbols& LongSymbols() { return m_longSymbols; }
    CStaffTextFinder& StaffText() { return m_staffText; }
    CSymbol& Dynamics(int k) { return *m_dynamics[size_t(k)]; }
    CSymbol& Pedal(int k) { return k == 0 ? static_cast<CSymbol&>(m_pedalPed) : m_pedalStar; }
    // Every manager, in member order (the pedal and dynamics recognizers last).
    std::vector<CLocMgr*> Managers();
    CSymbolMask& Mask() { return m_mask; }
    const std::vector<uint8_t>& SavedBitmap() const { return m_savedBitmap; }
    CRleImage* Image() const { return m_image; }
    CPageRecognizer* Owner() const { return m_owner; }
    TStaveTable* Table() const { return m_table; }
    // The recognition options of the page (none outside a run).
    const IPropertiesOwner* Settings() const { return m_settings; }

private:
    // One handler around f: a CLocExc is logged and ends only this work.
    template <typename F>
    void Guard(F&& f) {
        try {
            f();
        } catch (const CLocExc& e) {
            LogException(e);
        }
    }
    void ForEachRecord(const std::function<void(CStaveRecord&)>& f);
    void EmitManager(CLocMgr& manager, ILocEmitter& emitter, int c);

    CPageRecognizer* m_owner;
    CRleImage* m_image;
    const CStaveTableRef* m_staveRef;
    int32_t m_allocated = 0;
    int32_t m_staveCount = 0;  // the first slot without a record
    std::unique_ptr<CStaveRecord> m_staves[kStaves];
    CStemScanner m_scanner;
    std::vector<int16_t> m_stemProfiles[2];  // the scanner's column profiles, a page width each
    CArpeggioCandidates m_arpeggios;
    CLocMgrTrash m_trash;
    CLocMgrGuitar m_guitar;
    CLocMgrGuitarChord m_guitarChords;
    CLocMgrBeam m_beams;
    CLocMgrClef m_clefs;
    CLocMgrKeySign m_keys;
    CLocMgrTimeSign m_times;
    CLocMgrRest m_rests;
    CLocMgrBarline m_barlines;
    CLocMgrJumps m_jumps;
    CLocMgrMultiMeasureRests m_multiRests;
    CLocMgrGraceNotes m_graceNotes;
    CLocMgrMeasureRepeat m_measureRepeats;
    CLocMgrLongPedal m_longPedals;
    CPedalPed m_pedalPed;
    CPedalStar m_pedalStar;
    std::vector<std::unique_ptr<CSymbol>> m_dynamics;  // pppp, ppp, pp, p, mp, fp, mf, f, ff, fff, ffff, sf, sfz
    CLongSymbols m_longSymbols;
    CStaffTextFinder m_staffText;
    CTabReader m_tabReader;
    CSymbolMask m_mask;
    int32_t m_jumpLimits[kStaves] = {};
    const TSymbolModel* m_jumpModel = nullptr;
    bool m_jumpModelSet = false;
    std::vector<uint8_t> m_savedBitmap;
    std::vector<std::array<int32_t, 4>> m_wordsAroundMarks;  // IsWordAroundDroppedMark
    TStaveCounters m_counters[kStaves];
    TFreeSymbolScan m_lastScans[2];

    TStaveTable* m_table = nullptr;
    const uint8_t* m_bits = nullptr;
    const TPageGeometry* m_geometry = nullptr;
    const IPropertiesOwner* m_settings = nullptr;
    std::vector<std::string>* m_passLog = nullptr;
    std::function<void(const std::string&)> m_probe;
};

// Indices of the dynamics recognizers.
enum EDynamic { kPPPP, kPPP, kPP, kP, kMP, kFP, kMF, kF, kFF, kFFF, kFFFF, kSF, kSFZ };
