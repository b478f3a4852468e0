/*
 * Holds the recognition state of one page and runs its symbol passes over it. BindPage attaches
 * the page, the per-stave calls then fill stave records that GetStave creates on demand, and the
 * page passes refine those records and the symbol managers. MarkRecognized keeps a copy of the
 * page before painting located symbols out, and PaintedInkPercent, FindLongSymbols and the word
 * filtering in DropMarksInWords depend on that copy. EmitToScore writes what is left, and Clear
 * empties the stores and records for the next page. Much of the work runs under Guard, so a
 * CLocExc costs one record, chord or manager and not the whole pass.
 */
#include "recognition/locate/LocContext.h"

#include <algorithm>
#include <new>

#include "edit/PropertiesOwner.h"
#include "recognition/locate/FreeNoteLocator.h"
#include "recognition/locate/LocExc.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/driver/TextRecognizer.h"
#include "recognition/ocr/OcrLine.h"
#include "recognition/ocr/TextReader.h"
#include "recognition/stems/StrokeRuns.h"

// The members are handed this while the context is still being built, in declaration order, so
// their constructors must not use members declared after them.
CLocContext::CLocContext(CRleImage* image, const CStaveTableRef* staves, CPageRecognizer* owner)
    : m_owner(owner),
      m_image(image),
      m_staveRef(staves),
      m_scanner(image, this),
      m_arpeggios(this),
      m_beams(this),
      m_rests(this),
      m_pedalPed(this),
      m_pedalStar(this),
      m_longSymbols(this),
      m_staffText(this, image) {
    // The order of these pushes must match EDynamic and the kMarkText table in
    // IsWordAroundDynamic, because the recognizers are picked by index everywhere else. A type
    // inserted in the middle shifts every index after it.
    m_dynamics.push_back(std::make_unique<CDynamicPPPP>(this));
    m_dynamics.push_back(std::make_unique<CDynamicPPP>(this));
    m_dynamics.push_back(std::make_unique<CDynamicPP>(this));
    m_dynamics.push_back(std::make_unique<CDynamicP>(this));
    m_dynamics.push_back(std::make_unique<CDynamicMP>(this));
    m_dynamics.push_back(std::make_unique<CDynamicFP>(this));
    m_dynamics.push_back(std::make_unique<CDynamicMF>(this));
    m_dynamics.push_back(std::make_unique<CDynamicF>(this));
    m_dynamics.push_back(std::make_unique<CDynamicFF>(this));
    m_dynamics.push_back(std::make_unique<CDynamicFFF>(this));
    m_dynamics.push_back(std::make_unique<CDynamicFFFF>(this));
    m_dynamics.push_back(std::make_unique<CDynamicSF>(this));
    m_dynamics.push_back(std::make_unique<CDynamicSFZ>(this));
    // This has to follow the pushes above, since Managers() lists the dynamics from m_dynamics and
    // a recognizer added later would get no log.
    for (CLocMgr* manager : Managers()) manager->SetLog(this);
    ReleaseStaves();
}

CLocContext::~CLocContext() = default;

// Builds a new list on each call; the pointers are borrowed from members and stay valid as long as
// the context and its m_dynamics entries do.
std::vector<CLocMgr*> CLocContext::Managers() {
    std::vector<CLocMgr*> all = {&m_trash,  &m_guitar,     &m_guitarChords, &m_beams,          &m_clefs,
                                 &m_keys,   &m_times,      &m_rests,        &m_barlines,       &m_jumps,
                                 &m_multiRests, &m_graceNotes, &m_measureRepeats, &m_longPedals, &m_pedalPed,
                                 &m_pedalStar};
    for (const auto& d : m_dynamics) all.push_back(d.get());
    return all;
}

// Keeps the pointers and copies nothing, so table, bitmap, geometry and settings must outlive the
// passes that use them. The results of the two free-symbol scans are reset here, so those of the
// previous page cannot be read as this page's.
void CLocContext::BindPage(TStaveTable* table, uint8_t* bits, const TPageGeometry* geometry,
                           const IPropertiesOwner* settings) {
    m_table = table;
    m_bits = bits;
    m_geometry = geometry;
    m_settings = settings;
    m_lastScans[0] = m_lastScans[1] = {};
    m_mask.Bind(bits, geometry, m_image);
}

CStaveRecord& CLocContext::GetStave(int32_t i) {
    // The unsigned cast folds both range checks into one: -1 becomes 4294967295 and is refused
    // like 64.
    if (uint32_t(i) >= uint32_t(kStaves)) throw CLocExc_BadNumStave(i);
    std::unique_ptr<CStaveRecord>& slot = m_staves[size_t(i)];
    if (!slot) {
        slot.reset(new (std::nothrow) CStaveRecord(this));
        if (!slot) throw CLocExc_NoMemory();
        // m_allocated counts all records, while m_staveCount is the length of the unbroken run
        // from slot 0. With slots 0, 1 and 3 filled they are 3 and 2; creating slot 2 makes both
        // 4. Loops up to m_staveCount can therefore dereference each slot without a null check.
        ++m_allocated;
        while (m_staveCount < kStaves && m_staves[size_t(m_staveCount)]) ++m_staveCount;
    }
    return *slot;
}

// Unlike GetStave this never creates a record: an empty slot throws the same exception as an index
// out of range.
CLocStem& CLocContext::GetStem(int32_t i, int32_t j) {
    if (uint32_t(i) >= uint32_t(kStaves) || !m_staves[size_t(i)]) throw CLocExc_BadNumStave(i);
    return m_staves[size_t(i)]->GetStem(j);
}

CLocContext::TStaveCounters& CLocContext::GetStaveCounters(int32_t i) {
    if (uint32_t(i) >= uint32_t(kStaves)) throw CLocExc_BadNumStave(i);
    return m_counters[size_t(i)];
}

int CLocContext::CountStaves() const { return m_staveCount; }

void CLocContext::ReleaseStaves() {
    for (auto& slot : m_staves) slot.reset();
    // Assigning {} applies the default member initializers, so both counters go back to 1, not 0.
    for (TStaveCounters& pair : m_counters) pair = {};
    for (int32_t& limit : m_jumpLimits) limit = 0;
    m_allocated = 0;
    m_staveCount = 0;
}

void CLocContext::Clear() {
    // The casts give the list one element type; the managers are of different classes and the
    // braces could not be deduced otherwise.
    for (CLocMgr* manager : {static_cast<CLocMgr*>(&m_trash), static_cast<CLocMgr*>(&m_guitar),
                             static_cast<CLocMgr*>(&m_beams), static_cast<CLocMgr*>(&m_clefs),
                             static_cast<CLocMgr*>(&m_guitarChords), static_cast<CLocMgr*>(&m_keys),
                             static_cast<CLocMgr*>(&m_times), static_cast<CLocMgr*>(&m_rests),
                             static_cast<CLocMgr*>(&m_jumps), static_cast<CLocMgr*>(&m_multiRests),
                             static_cast<CLocMgr*>(&m_graceNotes), static_cast<CLocMgr*>(&m_barlines),
                             static_cast<CLocMgr*>(&m_measureRepeats), static_cast<CLocMgr*>(&m_longPedals)})
        manager->RemoveAll();
    m_arpeggios.Clear();
    m_pedalPed.RemoveAll();
    m_pedalStar.RemoveAll();
    for (const auto& d : m_dynamics) d->RemoveAll();
    m_scanner.Clear();
    // Swapping with a temporary gives the memory back, which clear() alone would not do.
    // PrepareStaveScan sizes the profiles again for the next page.
    for (std::vector<int16_t>& profile : m_stemProfiles) std::vector<int16_t>().swap(profile);
    m_longSymbols.RemoveAll();
    m_staffText.Clear();
    m_tabReader.Clear();
    ReleaseStaves();
    m_savedBitmap.clear();
    m_savedBitmap.shrink_to_fit();
    m_mask.Release();
}

// The name is logged before the probe runs, so a pass that the probe stops by throwing still
// appears in the log.
void CLocContext::Note(const std::string& name) {
    if (m_passLog) m_passLog->push_back(name);
    if (m_probe) m_probe(name);
}

void CLocContext::LogException(const CLocExc& e) {
    if (m_passLog) m_passLog->push_back("caught " + e.GetText());
}

void CLocContext::ForEachRecord(const std::function<void(CStaveRecord&)>& f) {
    // The guard is inside the loop: a CLocExc from one record is logged and the next record is
    // still handled. Other exceptions pass through and end the pass.
    for (int i = 0; i < m_staveCount; ++i) Guard([&] { f(*m_staves[i]); });
}

bool CLocContext::FindDynamicsOrPedal(int32_t rect[4]) {
    // The search stops at the first manager that meets the rectangle, so rect ends up as the item
    // of the earliest match in this order.
    if (m_pedalPed.HasOverlappingItem(rect) || m_pedalStar.HasOverlappingItem(rect)) return true;
    for (int k : {kPPPP, kPPP, kPP, kP, kMP, kMF, kF, kFF, kFFF, kFFFF, kSF, kSFZ})
        if (m_dynamics[size_t(k)]->HasOverlappingItem(rect)) return true;
    return false;
}

// The length test keeps real words from being taken for marks: "mp" over a p item fails 2 <= 1 and
// the search goes on to the mp recognizer. The pedal star has no length limit.
bool CLocContext::IsDynamicsOrPedalText(int32_t rect[4], const std::string& text) {
    const size_t n = text.size();
    if (m_pedalPed.HasOverlappingItem(rect) && n <= 3) return true;
    if (m_pedalStar.HasOverlappingItem(rect)) return true;
    const std::pair<int, size_t> asked[] = {{kPPPP, 4}, {kPPP, 3}, {kPP, 2}, {kP, 1},   {kMP, 2},  {kMF, 2},
                                            {kF, 1},    {kFF, 2},  {kFFF, 3}, {kFFFF, 4}, {kSF, 2}, {kSFZ, 3}};
    // The overlap test stands before the length test on purpose of its side effect: rect takes the
    // item's rectangle even when the text is too long, and the managers after it are asked with
    // that new rectangle.
    for (const auto& [k, length] : asked)
        if (m_dynamics[size_t(k)]->HasOverlappingItem(rect) && n <= length) return true;
    return false;
}

void CLocContext::DropDynamicsInWords(std::vector<TWord>& words) {
    static const std::pair<size_t, std::vector<int>> kSteps[] = {
        {4, {kPPPP, kFFFF}}, {3, {kPPP, kFFF, kSFZ}}, {2, {kPP, kFF, kMF, kMP, kSF}}, {1, {kP, kF}}};
    for (TWord& word : words)
        for (const auto& [longer, managers] : kSteps) {
            // A word loses only marks shorter than itself. A word of three letters skips the first
            // two steps and is checked against the two-letter and one-letter marks, while a word
            // "pp" is checked against p and f only, so a real pp mark read as text survives.
            if (word.text.size() <= longer) continue;
            for (int k : managers) {
                CSymbol& manager = *m_dynamics[size_t(k)];
                // The search may replace word.rect with the item's rectangle, so callers that need
                // the original boxes must copy them first, as DropMarksInWords does.
                const int i = manager.FindItemInLine(word.rect);
                if (i >= 0) manager.RemoveItem(i);
            }
        }
}

// Compares the saved page with the current one pixel by pixel: ink is what the saved copy has,
// painted is the part of it that is gone now. The result is truncated, so 1 of 3 pixels gives 33.
// A result of 0 can also mean that there was no ink at all, which inkCount tells apart.
int32_t CLocContext::PaintedInkPercent(const int32_t rect[4], int32_t* inkCount) const {
    if (inkCount != nullptr) *inkCount = 0;
    if (m_bits == nullptr || m_geometry == nullptr) return 0;
    const size_t stride = m_geometry->stride, height = m_geometry->height;
    // The copy is empty until MarkRecognized has run; the size test also keeps the indexing below
    // inside the buffer.
    if (m_savedBitmap.size() != stride * height) return 0;
    // The rectangle is clipped to the page, with right and bottom exclusive.
    const int32_t left = std::max(rect[0], 0), right = std::min<int32_t>(rect[2], m_geometry->width);
    const int32_t top = std::max(rect[1], 0), bottom = std::min<int32_t>(rect[3], int32_t(height));
    // Rows run bottom-up; with polarity 1 a clear bit is ink.
    const uint8_t flip = m_geometry->polarity != 0 ? 0xFF : 0x00;
    int32_t ink = 0, painted = 0;
    for (int32_t y = top; y < bottom; ++y) {
        // For a height of 100, y = 0 is the last stored row, 99. Within a row the leftmost pixel
        // is the highest bit: x = 10 is byte 1 with mask 0x20.
        const size_t row = (height - 1 - size_t(y)) * stride;
        for (int32_t x = left; x < right; ++x) {
            const uint8_t mask = uint8_t(0x80 >> (x & 7));
            const bool was = (m_savedBitmap[row + size_t(x >> 3)] ^ flip) & mask;
            if (!was) continue;
            ++ink;
            if (!((m_bits[row + size_t(x >> 3)] ^ flip) & mask)) ++painted;
        }
    }
    if (inkCount != nullptr) *inkCount = ink;
    return ink > 0 ? painted * 100 / ink : 0;
}

// Separates a word that merely contains a mark's letters from the mark itself, by looking for
// surviving ink to the left and right of the item. Both the item's position and the mark's letters
// in the text are required before any ink is counted.
bool CLocContext::IsWordAroundDynamic(const int32_t word[4], const std::string& text) const {
    static const char* const kMarkText[] = {"pppp", "ppp", "pp", "p", "mp", "fp", "mf",
                                            "f",    "ff",  "fff", "ffff", "sf", "sfz"};
    for (size_t k = 0; k < m_dynamics.size() && k < std::size(kMarkText); ++k) {
        const CSymbol& manager = *m_dynamics[k];
        // A copy is searched with, because the call overwrites it with the item's rectangle and
        // the word's own edges are still needed for the two sides.
        int32_t item[4] = {word[0], word[1], word[2], word[3]};
        const int i = manager.FindItemInLine(item);
        if (i < 0 || text.find(kMarkText[k]) == std::string::npos) continue;
        // A letter: at least half a staff space of the word beside the mark, its ink (a staff
        // space of pixels at least) mostly not painted out.
        const int32_t s = StaffSpace(manager.GetItem(i).stave);
        const int32_t sides[2][4] = {{word[0], word[1], item[0], word[3]}, {item[2], word[1], word[2], word[3]}};
        for (const auto& side : sides) {
            // With a staff space of 20 a side must be at least 10 columns wide. A mark that
            // reaches past the word's edge gives a negative width and is skipped here as well.
            if (2 * (side[2] - side[0]) < s) continue;
            int32_t ink = 0;
            if (PaintedInkPercent(side, &ink) < kSymbolInkPercent && ink >= s) return true;
        }
    }
    return false;
}

// The fallback of 20 lets callers use the result as a size without checking for a missing table or
// a bad stave number.
int32_t CLocContext::StaffSpace(int32_t stave) const {
    if (m_table == nullptr || stave < 0 || stave >= std::min(m_table->staveCount, kMaxStaves)) return 20;
    return m_table->records[stave].spacing;
}

// Per-stave work.

void CLocContext::PrepareStaveScan(const TShortRect* area, int stave) {
    Note("PrepareStaveScan");
    // The stave and the managers are set before the checks, so the scanner knows its stave even
    // when the function returns without scanning.
    m_scanner.SetStave(stave);
    m_scanner.SetManagers(&m_guitar, &m_clefs);
    if (m_image == nullptr || m_table == nullptr || area == nullptr) return;
    const int staves = std::min(m_table->staveCount, kMaxStaves);
    if (stave < 0 || stave >= staves) return;
    // The first stave has no neighbour above and the last none below; the scanner gets null for
    // these.
    const TStaveRecord* above = stave > 0 ? &m_table->records[stave - 1] : nullptr;
    const TStaveRecord* below = stave + 1 < staves ? &m_table->records[stave + 1] : nullptr;
    const size_t length = size_t(m_image->Geometry().width) + 1;
    // The profiles only grow here, so the measures of a page share one allocation. They hold one
    // entry more than the page width.
    for (std::vector<int16_t>& profile : m_stemProfiles)
        if (profile.size() < length) profile.resize(length);
    m_scanner.Run(above, &m_table->records[stave], below, m_stemProfiles[0].data(), m_stemProfiles[1].data(), area);
}


bool CLocContext::FindMultiMeasureRests(CMultiMeasureRestFinder& finder, const TShortRect& band, int32_t rect[4],
                                        int32_t& count) {
    return finder.FindInMeasure(band, rect, count);
}

// Creates the stave's record if it does not exist yet, which is how a stave enters the passes that
// loop over the records. Without settings the heavy-beam option counts as off.
void CLocContext::SetStaveParams(int stave, const TStaveRecord& record, const uint16_t* pageSize, int filledSeed,
                                 int hollowSeed) {
    const bool heavy = m_settings != nullptr && m_settings->GetInternalBool(kOptionHeavyBeams);
    GetStave(stave).Params().Set(&record, pageSize, filledSeed, hollowSeed, heavy);
}

void CLocContext::AddStaveStems(int stave, int16_t* const* rows) {
    Guard([&] {
        // Contained candidates must go before the copy below, or they would become chords of the
        // stave.
        m_scanner.RemoveContained();
        GetStave(stave).AddStems(rows, m_scanner.Candidates());
    });
}

// Page passes. The stem, beam, head and text analyses come with their own stages; until then each
// notes its call and finds nothing. The free-symbol scans are in symbols/FreeSymbolPasses.cpp.

void CLocContext::DetectStemEnds() {
    Note("DetectStemEnds");
    ForEachRecord([](CStaveRecord& record) { record.DetectAllEndStrokes(); });
}

void CLocContext::RecognizeNoteHeads() {
    Note("RecognizeNoteHeads");
    ForEachRecord([](CStaveRecord& record) { record.RecognizeAllHeads(); });
}

void CLocContext::ReadTablature() {
    Note("ReadTablature");
    if (m_settings != nullptr && m_settings->GetInternalBool(kOptionTablature)) m_tabReader.Clear();
}

void CLocContext::FindStaffText(IProgressJob* progress) {
    Note("FindStaffText");
    if (m_table != nullptr && m_settings != nullptr && m_settings->GetInternalBool(kOptionText))
        m_staffText.Run(*m_table, progress);
}

// Guarded chord by chord, so one that throws stays unmarked while the rest of its stave is still
// painted.
void CLocContext::MarkStemChords(int flag) {
    for (int i = 0; i < m_staveCount; ++i) {
        CStaveRecord& record = *m_staves[i];
        for (int32_t j = 0; j < record.Count(); ++j) Guard([&] { record.GetStem(j).MarkInMask(m_mask, flag, record.Params()); });
    }
}

// Returns the total found over all staves, which MarkRecognized uses to decide on a second
// painting round. A chord that throws adds nothing to the sum.
int CLocContext::FindAllAccidentals() {
    int sum = 0;
    for (int i = 0; i < m_staveCount; ++i) {
        CStaveRecord& record = *m_staves[i];
        for (int32_t j = 0; j < record.Count(); ++j)
            Guard([&] {
                CLocStem& stem = record.GetStem(j);
                // The heads are put in order before the search, which works on the chord as
                // OrderHeads leaves it.
                stem.OrderHeads();
                sum += stem.FindAccidentals(record.Params(), 1);
            });
    }
    return sum;
}

void CLocContext::MarkRecognized() {
    Note("MarkRecognized");
    if (m_table == nullptr) return;
    m_mask.Build(*m_table, 3);
    // The copy must be taken after Build and before the first MarkStemChords; later it would
    // already lack the located symbols, and PaintedInkPercent would find nothing painted.
    m_savedBitmap = m_mask.CopyPageBitmap();
    MarkStemChords(0);
    CLocMgr* painted[] = {&m_trash, &m_guitar, &m_beams, &m_clefs, &m_keys, &m_times, &m_barlines, &m_rests,
                          &m_pedalPed, &m_pedalStar, m_dynamics[kPP].get(), m_dynamics[kP].get(),
                          m_dynamics[kMP].get(), m_dynamics[kFP].get(), m_dynamics[kMF].get(), m_dynamics[kF].get(),
                          m_dynamics[kFF].get(), m_dynamics[kSF].get(), m_dynamics[kSFZ].get()};
    for (CLocMgr* manager : painted) manager->MarkInMask(m_mask);
    m_mask.RestoreStaffBands();
    // Runs are rebuilt last, so that they match the bitmap after both the painting and the
    // restored bands. The accidental search below comes after this step.
    m_mask.RebuildRuns();
    // Only newly found accidentals leave something more to paint; without them the first round
    // stands. The overlap step has its own guard, so its failure does not prevent the second
    // painting.
    if (FindAllAccidentals() >= 1) {
        Guard([&] { ResolveNeighbourOverlaps(); });
        MarkStemChords(1);
        m_mask.RestoreStaffBands();
        m_mask.RebuildRuns();
    }
}

// Exchanges the two bitmaps instead of copying, so a second call undoes the first. Between the two
// calls m_savedBitmap holds the painted page.
void CLocContext::SwapImageRuns() { m_mask.SwapPageBitmap(m_savedBitmap); }

void CLocContext::FindLongSymbols() {
    Note("FindLongSymbols");
    // Without a saved copy nothing has been painted out, and the search can run on the page as it
    // is.
    if (m_savedBitmap.empty()) {
        m_longSymbols.Find();
        return;
    }
    // Long symbols are searched on the page with the located symbols still in it, since painting
    // those out could cut a line that crosses them. The runs must be rebuilt to follow the
    // exchanged bitmap.
    SwapImageRuns();
    m_mask.RebuildRuns();
    try {
        m_longSymbols.Find();
    } catch (...) {
        // The painted page has to come back on this path too, or the passes after it would meet
        // the located symbols again. The exception is then passed on.
        SwapImageRuns();
        throw;
    }
    SwapImageRuns();
}

// Filters the reader's words down to real text, then uses them to remove arcs, elisions and
// dynamics that were found inside it. Without a reader there is nothing to compare and all marks
// stay.
void CLocContext::DropMarksInWords(CTextRecognizer* text) {
    Note("DropMarksInWords");
    const CTextReader* reader = text ? text->Reader() : nullptr;
    if (reader == nullptr) return;
    std::vector<TWord> words;
    m_wordsAroundMarks.clear();
    std::vector<TLongBox> gaps;  // between neighbouring words of a line
    for (const COcrTextLine& line : reader->GetResultLines()) {
        // Marks where this line's words begin, so that gaps are formed only within a line. With
        // five words already collected, first is 5 and the first pair is words 5 and 6.
        const size_t first = words.size();
        for (const COcrGuess& guess : line.words) {
            const TRect r = guess.Rect();
            TWord word{{r.left, r.top, r.right, r.bottom}, guess.label};
            // Ink mostly painted out is music, unless it is a mark with letters beside it.
            if (IsSymbolInk(*this, guess)) {
                // This must be asked while the dynamics items still exist; DropDynamicsInWords
                // removes them at the end.
                if (!IsWordAroundDynamic(word.rect, word.text)) continue;
                m_wordsAroundMarks.push_back({r.left, r.top, r.right, r.bottom});
            }
            words.push_back(word);
        }
        // Neighbours are the words that were kept, so a gap can span a guess rejected as music.
        // Words ending at 100 and starting at 130 give a box from 100 to 130, as high as both
        // together; touching or overlapping words give none.
        for (size_t i = first + 1; i < words.size(); ++i) {
            const int32_t* a = words[i - 1].rect;
            const int32_t* b = words[i].rect;
            if (a[2] < b[0]) gaps.push_back({a[2], std::min(a[1], b[1]), b[0], std::max(a[3], b[3])});
        }
    }
    std::vector<TLongBox> boxes;
    // The boxes are copied now because DropDynamicsInWords may change the rectangles in words.
    for (const TWord& word : words) boxes.push_back({word.rect[0], word.rect[1], word.rect[2], word.rect[3]});
    m_longSymbols.DropArcsInWords(boxes);
    m_longSymbols.DropElisions(gaps);
    DropDynamicsInWords(words);
}

// Matches all four edges exactly, so it must be asked with the rectangle the reader gave, not one
// adjusted by a search.
bool CLocContext::IsWordAroundDroppedMark(const int32_t word[4]) const {
    return std::any_of(m_wordsAroundMarks.begin(), m_wordsAroundMarks.end(), [&](const std::array<int32_t, 4>& r) {
        return r[0] == word[0] && r[1] == word[1] && r[2] == word[2] && r[3] == word[3];
    });
}

void CLocContext::EmitManager(CLocMgr& manager, ILocEmitter& emitter, int c) {
    Guard([&] { manager.EmitAll(emitter, c); });
}

// Each group is emitted under its own guard, so a CLocExc in one leaves the others in the score.
// The first Note stands outside any guard: an exception from the probe there ends the whole
// emission.
void CLocContext::EmitToScore(ILocEmitter& emitter, int c) {
    Note("EmitToScore");
    for (CLocMgr* manager : {static_cast<CLocMgr*>(&m_keys), static_cast<CLocMgr*>(&m_times),
                             static_cast<CLocMgr*>(&m_clefs), static_cast<CLocMgr*>(&m_beams)})
        EmitManager(*manager, emitter, c);
    // Has to follow the beams, because it writes only the chords that no beam has written.
    EmitStemChords(emitter, c);
    EmitManager(m_rests, emitter, c);
    Guard([&] {
        // The name is noted inside the guard, so a CLocExc thrown by the probe skips only this
        // step. An emitter without a builder gets no arpeggios.
        Note("EmitArpeggios");
        if (CScoreBuilder* builder = emitter.Builder()) m_arpeggios.EmitAll(*builder, c);
    });
    EmitManager(m_pedalPed, emitter, c);
    EmitManager(m_pedalStar, emitter, c);
    // sf, sfz and the runs of letters too: a mark painted out of the page and left out of the
    // score would be lost.
    for (int k : {kPPPP, kPPP, kPP, kP, kMP, kFP, kMF, kF, kFF, kFFF, kFFFF, kSF, kSFZ})
        EmitManager(*m_dynamics[size_t(k)], emitter, c);
    Guard([&] { m_longSymbols.EmitToScore(emitter, c); });
    for (CLocMgr* manager : {static_cast<CLocMgr*>(&m_jumps), static_cast<CLocMgr*>(&m_multiRests),
                             static_cast<CLocMgr*>(&m_graceNotes), static_cast<CLocMgr*>(&m_measureRepeats),
                             static_cast<CLocMgr*>(&m_longPedals)})
        EmitManager(*manager, emitter, c);
    Guard([&] {
        Note("EmitStaffText");
        m_staffText.EmitOctaveLines(emitter, c);
    });
    Guard([&] { Note("EmitTabNotes"); });
}

int32_t CLocContext::GetFretboardStringCount() const {
    // An option of 6 strings gives 5 spacings; 0 or missing settings give -1, which stands for any
    // count.
    return (m_settings != nullptr ? m_settings->GetInternalInt(kOptionFretboardStrings) : 0) - 1;
}

void CLocContext::EmitGuitarChords(ILocEmitter& emitter, int c) {
    Note("EmitGuitarChords");
    EmitManager(m_guitarChords, emitter, c);
}

// A rest's fermata: the chord's fermata test with the staff space in the place of the line
// thickness and the rest's width in the place of the head width, between the stave's outer lines
// at the rest.
int32_t CLocContext::FindFermatas(int32_t stave, const int32_t rest[4], int32_t above[4], int32_t below[4]) {
    if (m_owner == nullptr || m_table == nullptr || stave < 0 || stave >= std::min(m_table->staveCount, kMaxStaves))
        return 0;
    TStaffLineSample lines;
    // The staff lines are sampled at the middle of the rest, so a sloping or bent stave is
    // measured where the rest stands.
    lines.x = (rest[0] + rest[2]) / 2;
    InterpolateStaffLines(lines, m_table->records[stave]);
    // Keeps count - 1 a usable index into lines.y even when no line was found.
    const int count = std::clamp(lines.lineCount, 1, 12);
    CStaveParams& params = GetStave(stave).Params();
    // Rows 4 and 5 of the stave's transfer buffer serve as working space, so nothing needed later
    // may be kept in them across this call.
    int16_t* rows[2] = {params.GetTransferRow(4), params.GetTransferRow(5)};
    TShortRect a, b;
    const int32_t code = m_owner->MarkFinder().FindFermatas(
        qvstroke::ShortRect(rest[0], rest[1], rest[2], rest[3]), StaffSpace(stave), rest[2] - rest[0],
        lines.y[0], lines.y[count - 1], rows, a, b);
    const int32_t up[4] = {a.left, a.top, a.right, a.bottom}, down[4] = {b.left, b.top, b.right, b.bottom};
    // Each rectangle is written only when its bit is set: code 4 fills above and leaves below as
    // it was, 12 fills both. Callers must test the code before reading them.
    if (code & 4) std::copy(up, up + 4, above);
    if (code & 8) std::copy(down, down + 4, below);
    return code;
}

// The finder's nonzero result is the dot's x. When no dot is found, x and dot keep their previous
// values, so only the return value tells whether they are valid. rows must hold at least two
// buffers.
bool CLocContext::FindDot(const int32_t window[4], int16_t* const* rows, int32_t minSize, int32_t maxSize,
                          int32_t margin, int32_t& x, TRect* dot) {
    if (m_owner == nullptr) return false;
    TShortRect out;
    const int found = m_owner->MarkFinder().FindAugmentationDot(
        qvstroke::ShortRect(window[0], window[1], window[2], window[3]), rows[0], rows[1], minSize, maxSize,
        margin, out);
    if (found == 0) return false;
    x = found;
    if (dot != nullptr) *dot = TRect{out.left, out.top, out.right, out.bottom};
    return true;
}
