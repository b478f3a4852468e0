// The symbol stage of a page (signatures, measure strokes, then the localizer context's passes), the
// long-symbol stage, and the emission of what they located into the score builder.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecogJob.h"
#include "recognition/driver/RecognitionMessages.h"
#include "recognition/driver/TextRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/marks/ChordDiagrams.h"
#include "recognition/signatures/OctaveClefMark.h"
#include "platform/core/JobProgress.h"

namespace {
// The number of StepProgress calls in a full run: six in RunSymbolStage, seven in LocateSymbols,
// one each in FindLongSymbols and EmitSymbols. Adding or dropping a step there means changing this
// total.
constexpr int kSteps = 15;

int TopLine(const TStaveRecord& s) { return s.samples[0].y[0]; }
// The clamp keeps the index inside the sample's lines: five lines read y[4], while a count of 0
// reads y[0] and so gives a stave height of 0.
int BottomLine(const TStaveRecord& s) { return s.samples[0].y[std::clamp(s.samples[0].lineCount, 1, 12) - 1]; }
int StaveHeight(const TStaveRecord& s) { return BottomLine(s) - TopLine(s); }
int ListCount(const TBarlineList& list) { return std::clamp<int>(list.Count(), 0, kBarlineListRecords); }

// One pass of the stage: a localizer exception ends that pass only.
template <typename F>
void RunPass(CLocContext& context, F&& f) {
    try {
        f();
    } catch (const CLocExc& e) {
        // What the pass wrote before it threw stays in place; there is no rollback. Exceptions of
        // other types go through to the caller.
        context.LogException(e);
    }
}
}  // namespace

// A record 1 lying within one line spacing of the stave's left end is skipped as the start of the
// first measure. With leftX 100 and spacing 20, a left edge of 118 answers 2 and one of 121
// answers 1.
int FirstMeasureIndex(const TStaveRecord& stave, const TBarlineList& list) {
    if (ListCount(list) < 2) return 1;
    return list.records[1].left - stave.leftX > stave.spacing ? 1 : 2;
}

// The right edge of the last sign found at the start of stave k. Slot 8 holds the time signature,
// slots 1 to 7 the accidentals and slot 0 the clef, tried in that order. The key's low byte is the
// number of accidentals, so a key of 0x203 without a time signature answers signs[3].right.
int SignatureEnd(const TSignatureFrame& frame, int k) {
    const TShortRect* signs = frame.signs[k];
    if (signs[8].right > 0) return signs[8].right;
    const int accidentals = frame.key[k] & 0xFF;
    if (accidentals > 0) return signs[std::min(accidentals, 7)].right;
    return signs[0].right;
}

void SetFirstMeasureStarts(const TSignatureFrame& frame, const std::vector<std::vector<int>>& systems,
                           TBarlineTable& barlines) {
    for (const std::vector<int>& staves : systems) {
        int end = 0;
        bool any = false;
        for (int k : staves) {
            const int e = SignatureEnd(frame, k);
            // The first stave's end is taken as it is, not compared with the initial 0, so a
            // system whose ends are all negative keeps its largest negative value.
            end = any ? std::max(end, e) : e;
            any = true;
        }
        for (int k : staves) barlines.lists[k].records[1].right = int16_t(end);
    }
}

void HeadWidthSeeds(const TStaveRecord& stave, int& filled, int& hollow) {
    if (stave.samples[0].lineCount > 2) {
        // A stave 80 pixels high gives filled 3 + 20 = 23 and hollow 5 + 20 = 25.
        const int h = int16_t(StaveHeight(stave));
        filled = ((h + 16) >> 5) + ((h + 2) >> 2);
        hollow = ((h + 8) >> 4) + ((h + 2) >> 2);
    } else {
        // With one or two lines the height says little about the head size, so the line spacing is
        // used: a spacing of 20 gives filled 20 + 10 = 30 and hollow 20 + 5 = 25.
        const int s = stave.spacing;
        filled = s + (s + 1) / 2;
        hollow = s + (s + 2) / 4;
    }
    // Both seeds are cut to their low byte, so a value of 260 comes out as 4.
    filled &= 0xFF;
    hollow &= 0xFF;
}

// Without settings every option reads as off.
bool CPageRecognizer::Option(int32_t id) const { return m_settings != nullptr && m_settings->GetInternalBool(id); }

void CPageRecognizer::StepProgress(IProgressJob* progress) const {
    if (progress) progress->Step();
}

// Drops what belongs to one page, including the pointer to the caller's stave table. The scratch
// rows stay allocated, and AllocateStageMemory clears and reuses them for the next page.
void CPageRecognizer::ReleaseStageMemory() {
    m_signatureWork.table = nullptr;
    m_symbolMemory.frames.reset();
    m_symbolMemory.frameCount = 0;
    for (auto& buffer : m_symbolMemory.strokes) buffer.reset();
}

// Frames sized by the largest barline count of any stave, so that no measure column indexes past
// them; the ten stroke buffers.
int CPageRecognizer::AllocateStageMemory(const TStaveTable& table) {
    TSymbolStageMemory& memory = m_symbolMemory;
    int e = 0;
    const int count = std::clamp(table.staveCount, 0, kMaxStaves);
    for (int k = 0; k < count; ++k) e = std::max(e, ListCount(m_barlineStage.barlines->lists[k]));
    // The largest barline count e gives frames 0 to e + 2; with 6 barlines there are 9 frames.
    // FindLaterTimeSignatures gets e back by subtracting the same 3, so the two must change
    // together.
    memory.frameCount = e + 3;
    // The trailing parentheses zero the frames. Later steps rely on that, reading a clef or key of
    // 0 as none found.
    memory.frames.reset(new (std::nothrow) TSignatureFrame[size_t(memory.frameCount)]());
    if (!memory.frames) {
        ShowRecognitionMessage(m_messages, kMessageSignsMemory, kTextSignsMemory, kCaptionError);
        return 0;
    }
    // Two of the stroke buffers grow with the longer side of the page; the others have fixed sizes
    // in bytes.
    const size_t side = 8 * size_t(std::max(m_page.geometry.width, m_page.geometry.height));
    const size_t sizes[kStrokeBuffers] = {2008, 2008, 2008, 2008, side, side, 2008, 2008, 204800, 206848};
    for (int b = 0; b < kStrokeBuffers; ++b) {
        memory.strokeSizes[b] = sizes[b];
        memory.strokes[b].reset(new (std::nothrow) uint8_t[sizes[b]]());
        if (!memory.strokes[b]) {
            ShowRecognitionMessage(m_messages, kMessageChordsMemory, kTextChordsMemory, kCaptionError);
            return 0;
        }
    }
    // These two buffers are divided into records of 1024 words, or 2048 bytes, which makes room
    // for 100 records in buffer 8 and 101 in buffer 9. The first word of each record in use starts
    // at 4, and buffer 9 has one record more than there are staves.
    for (int b : {8, 9}) {
        auto* words = reinterpret_cast<int16_t*>(memory.strokes[b].get());
        const int records = b == 8 ? count : count + 1;
        for (int r = 0; r < records; ++r) words[size_t(r) * 1024] = 4;
    }
    // The storage is allocated for the first page and kept. The row pointers are set again and the
    // values zeroed on each call, so nothing of the page before shows through.
    if (memory.scratchRows.empty()) memory.scratchRows.assign(size_t(kScratchRows) * kScratchRowValues, 0);
    for (int r = 0; r < kScratchRows; ++r)
        memory.scratchTable[r] = memory.scratchRows.data() + size_t(r) * kScratchRowValues;
    std::fill(memory.scratchRows.begin(), memory.scratchRows.end(), int16_t(0));
    // Rows 6 and 7 are set up here once per page, while MeasureLoop sets the same start values in
    // rows 0 to 3 again for each stave.
    for (int r : {6, 7}) memory.scratchTable[r][0] = memory.scratchTable[r][1] = 4;
    return 1;
}

bool CPageRecognizer::RecognizeSymbols(TStaveTable& table, TRecogPage& page, IProgressJob* progress) {
    // The chain stops at the first stage that answers false, so a cancelled or failed page emits
    // nothing from here. EndSymbols follows in either case and does nothing if BeginSymbols
    // refused the page.
    const bool recognized = BeginSymbols(table, page, progress) && FindLongSymbols(progress) && EmitSymbols(progress);
    EndSymbols(progress);
    return recognized;
}

// Turns a localizer exception that no inner pass caught into a failed stage. This is stricter than
// RunPass, after which the stage goes on.
template <typename F>
bool CPageRecognizer::GuardStage(F&& f) {
    try {
        return f();
    } catch (const CLocExc& e) {
        m_locContext->LogException(e);
        return false;
    }
}

bool CPageRecognizer::BeginSymbols(TStaveTable& table, TRecogPage& page, IProgressJob* progress) {
    if (table.staveCount <= 0 || m_builder == nullptr) return false;
    if (progress) progress->OpenRange(kSteps);
    // Set before anything that can fail, so that EndSymbols closes the progress range and clears
    // the context even when the stage stops early.
    m_symbolMemory.begun = true;
    m_locContext->BindPage(&table, page.bits, &m_page.geometry, m_settings);
    return GuardStage([&] { return RunSymbolStage(table, page, progress); });
}

bool CPageRecognizer::FindLongSymbols(IProgressJob* progress) {
    if (!m_symbolMemory.begun) return false;
    return GuardStage([&] {
        // The inner catch makes a localizer exception cost the long symbols only: the stage still
        // answers true and the emission follows. A cancel request is what turns the answer to
        // false here.
        try {
            m_locContext->FindLongSymbols();
        } catch (const CLocExc& e) {
            m_locContext->LogException(e);
        }
        StepProgress(progress);
        return progress == nullptr || !progress->IsCancelRequested();
    });
}

bool CPageRecognizer::EmitSymbols(IProgressJob* progress) {
    // The text reader is made in ReadPageText, so a page whose symbol stage stopped before that
    // has nothing to emit.
    if (!m_symbolMemory.begun || m_builder == nullptr || !m_symbolMemory.text) return false;
    CLocContext& context = *m_locContext;
    const auto pass = [&context](auto&& f) {
        try {
            f();
        } catch (const CLocExc& e) {
            context.LogException(e);
        }
    };
    return GuardStage([&] {
        CBuilderEmitter emitter(*m_builder);
        // The context is pruned against the page's words before EmitToScore reads it; done
        // afterwards, the dropped marks would already be in the score.
        pass([&] { context.DropMarksInWords(m_symbolMemory.text.get()); });
        pass([&] { context.EmitToScore(emitter, 0); });
        pass([&] { m_symbolMemory.text->EmitText(context); });
        pass([&] { context.EmitGuitarChords(emitter, 0); });
        StepProgress(progress);
        // Cancelling is not checked during emission, and a pass that threw has been logged, so a
        // page that gets this far counts as recognized.
        return true;
    });
}

void CPageRecognizer::EndSymbols(IProgressJob* progress) {
    if (!m_symbolMemory.begun) return;
    // Clearing the flag first makes a second call do nothing, so the progress range is closed once
    // for each time it was opened.
    m_symbolMemory.begun = false;
    m_locContext->Clear();
    ReleaseStageMemory();
    if (progress) progress->CloseRange();
    m_symbolMemory.text.reset();
}

bool CPageRecognizer::RunSymbolStage(TStaveTable& table, TRecogPage& page, IProgressJob* progress) {
    const auto cancelled = [progress] { return progress != nullptr && progress->IsCancelRequested(); };
    // A progress step, then whether the stage goes on.
    const auto step = [&] {
        StepProgress(progress);
        return !cancelled();
    };
    if (!ReadPageText(table, page, progress)) return false;
    StepProgress(progress);
    // A page that comes without a barline table gets an empty one, so the steps below can index a
    // list for each stave without testing for the table.
    if (!m_barlineStage.barlines) {
        m_barlineStage.barlines.reset(new (std::nothrow) TBarlineTable);
        if (!m_barlineStage.barlines) return false;
        m_barlineStage.barlines->Clear();
    }
    if (!AllocateStageMemory(table) || !AccidentalFinder().SizeSignProfile()) return false;
    StepProgress(progress);
    FindStaveStartSignatures(table);
    if (!step()) return false;
    // The grouping is taken once and shared by the three steps that work by system. It has to come
    // from a walk of its own because each walk moves the builder's cursor 0.
    const std::vector<std::vector<int>> systems = StaveSystems(table);
    FindMeasureStarts(table, systems);
    if (!step()) return false;
    FindLaterTimeSignatures(table);
    if (!step()) return false;
    // Runs after the measure loops because it needs the clef they left in the frame of the last
    // barline, and before LocateSymbols so that the areas it blocks are known to the symbol
    // passes.
    RunPass(*m_locContext, [&] { JoinCourtesyColumns(table, systems); });
    CollectSystemStartStrokes(table, systems);
    if (cancelled()) return false;
    StepProgress(progress);
    return LocateSymbols(table, progress);
}

// The page's text reader, reading the page when option 515 asks for text; false without memory.
bool CPageRecognizer::ReadPageText(TStaveTable& table, TRecogPage& page, IProgressJob* progress) {
    // Made even when text reading is switched off, because EmitSymbols refuses a page without a
    // reader.
    m_symbolMemory.text.reset(new (std::nothrow) CTextRecognizer(m_builder, m_locContext.get()));
    if (!m_symbolMemory.text) return false;
    m_symbolMemory.text->SetOptions({Option(516), Option(534), Option(535),
                                      m_settings != nullptr && m_settings->GetPrefBool(kOptionChordNamesOnly)});
    if (Option(kOptionText)) RunPass(*m_locContext, [&] { m_symbolMemory.text->RecognizePage(page, table, progress); });
    return true;
}

// Clefs, key signatures and time signatures at the stave starts, into frame 0 and the context.
void CPageRecognizer::FindStaveStartSignatures(TStaveTable& table) {
    CLocContext& context = *m_locContext;
    TSignatureFrame& frame0 = m_symbolMemory.frames[0];
    StaveWalk().Run(table, [&](int k, bool) {
        RunPass(context, [&] {
            const int clef = RecognizeStaveClef(frame0.signs[k][0], table.records[k], k);
            frame0.clef[k] = int16_t(clef);
            if (clef != 0) {
                const TShortRect& r = frame0.signs[k][0];
                int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
                // An octave figure changes the kind the score gets, not the class the signatures
                // are read by; the clef's box takes the figure in.
                const TOctaveClefMark octave = COctaveClefMark(m_rle, table.records[k]).Find(r);
                if (octave.shift != 0) {
                    rect[0] = std::min<int32_t>(rect[0], octave.box.left);
                    rect[1] = std::min<int32_t>(rect[1], octave.box.top);
                    rect[2] = std::max<int32_t>(rect[2], octave.box.right);
                    rect[3] = std::max<int32_t>(rect[3], octave.box.bottom);
                }
                context.Clefs().AddItem(k, rect, COctaveClefMark::ClefKind(clef, octave.shift));
            }
        });
    });
    // Key signatures at the stave starts.
    StaveWalk().Run(table, [&](int k, bool) {
        RunPass(context, [&] {
            const TStaveRecord& stave = table.records[k];
            TShortRect* signs = frame0.signs[k];
            // Without a clef, a box of zero width at the stave's first sample stands in for it, so
            // the key search has a starting place.
            if (frame0.clef[k] == 0)
                signs[0] = {int16_t(stave.samples[0].x), int16_t(TopLine(stave)), int16_t(stave.samples[0].x),
                            int16_t(BottomLine(stave))};
            // Slot 1 is seeded with the clef's box, which tells the key search where the clef
            // ends; accidentals found are written from this slot on.
            signs[1] = signs[0];
            const int key = KeySignatureFinder().RecognizeKeySignature(1, frame0.clef[k], signs + 1);
            frame0.key[k] = int16_t(key);
            if (key != 0) {
                int16_t rects[8][4] = {};
                // The low byte of the key is the number of accidentals and bit 0x200 is passed on
                // separately. A key of 0x203 copies three boxes and leaves the others zero; the
                // bound of 7 keeps slot 8, the time signature, out of the copy.
                for (int i = 0; i < std::min(key & 0xFF, 7); ++i)
                    rects[i][0] = signs[1 + i].left, rects[i][1] = signs[1 + i].top, rects[i][2] = signs[1 + i].right,
                    rects[i][3] = signs[1 + i].bottom;
                context.KeySignatures().AddKeySignature(k, key & 0x200, key & 0xFF, rects);
            }
        });
    });
    // Called once, after both walks, since it takes the whole frame and not a single stave.
    RunPass(context, [&] { TimeSignatureFinder().RecognizeTimeSignatures(0, frame0, table); });
}

// The stave indices of every system, in the builder's order.
std::vector<std::vector<int>> CPageRecognizer::StaveSystems(TStaveTable& table) {
    std::vector<std::vector<int>> systems;
    StaveWalk().Run(table, [&](int k, bool first) {
        // The test for an empty list guarantees that back() has an element whatever the walk
        // reports for its first stave.
        if (first || systems.empty()) systems.emplace_back();
        systems.back().push_back(k);
    });
    return systems;
}

// The first measure of every stave starts after the widest signature block of its system; then
// every stave's measure loop.
void CPageRecognizer::FindMeasureStarts(TStaveTable& table, const std::vector<std::vector<int>>& systems) {
    // Has to come before the measure loops, which read the right edge of record 1 as the end of
    // their first column.
    SetFirstMeasureStarts(m_symbolMemory.frames[0], systems, *m_barlineStage.barlines);
    StaveWalk().Run(table, [&](int k, bool) { RunPass(*m_locContext, [&] { MeasureLoop(table, k); }); });
}

// Time signatures of the later columns; a signature found moves its measure's start past it.
void CPageRecognizer::FindLaterTimeSignatures(TStaveTable& table) {
    // The largest barline count of any stave, recovered from the frame count.
    const int e = m_symbolMemory.frameCount - 3;
    for (int m = 1; m < e; ++m) {
        RunPass(*m_locContext,
                [&] { TimeSignatureFinder().RecognizeTimeSignatures(0, m_symbolMemory.frames[m], table); });
        StaveWalk().Run(table, [&](int k, bool) {
            const int v = m_symbolMemory.frames[m].signs[k][8].right;
            TBarlineList& list = m_barlineStage.barlines->lists[k];
            // Word 2 of the list is an offset from column numbers to record numbers: with an
            // offset of 0, column 3 belongs to record 3. The range test below keeps the sum inside
            // the record array, and the maximum lets a measure's start move right but not back
            // left.
            const int w = list.Word(2);
            if (v > 0 && w + m >= 0 && w + m < kBarlineListRecords)
                list.records[w + m].right = std::max<int16_t>(list.records[w + m].right, int16_t(v));
        });
    }
}

// The strokes at the start of every system, into stroke buffers 6 and 7.
void CPageRecognizer::CollectSystemStartStrokes(TStaveTable& table, const std::vector<std::vector<int>>& systems) {
    std::memset(m_symbolMemory.strokes[6].get(), 0, m_symbolMemory.strokeSizes[6]);
    std::memset(m_symbolMemory.strokes[7].get(), 0, m_symbolMemory.strokeSizes[7]);
    auto* words6 = reinterpret_cast<int16_t*>(m_symbolMemory.strokes[6].get());
    auto* words7 = reinterpret_cast<int16_t*>(m_symbolMemory.strokes[7].get());
    words7[0] = words7[1] = 4;
    words6[0] = words6[1] = 104;
    for (const std::vector<int>& staves : systems) {
        RunPass(*m_locContext, [&] {
            const int first = staves.front();
            // GetStaveBands is not told which stave to work on, so the system's first stave is
            // made current beforehand.
            StaveWalk().Select(table, first);
            TStaffLineSample samples[2];
            // Both samples are taken at the same place, one small unit inside the stave's left
            // end, with the heights of five lines interpolated from the stave's record.
            for (TStaffLineSample& sample : samples) {
                sample = {};
                sample.x = table.records[first].leftX + m_page.smallUnit;
                sample.lineCount = 5;
                InterpolateStaffLines(sample, table.records[first]);
            }
            TMeasureBands bands{};
            if (GetStaveBands(samples, bands)) CollectStaveStrokes(bands);
            // Each stave of the system gets the value that words6[0] holds once the system's
            // strokes have been collected, at index 4 + k.
            for (int k : staves)
                if (4 + k < int(m_symbolMemory.strokeSizes[6] / 2)) words6[4 + k] = words6[0];
        });
    }
}

// The localizer context's passes: free symbols, every stave, stems, beams and heads, tablature and
// staff text, then the free symbols again on the page with the symbols found painted out. False
// when cancelled.
bool CPageRecognizer::LocateSymbols(TStaveTable& table, IProgressJob* progress) {
    CLocContext& context = *m_locContext;
    const auto pass = [&context](auto&& f) { RunPass(context, f); };
    const auto step = [progress, this] {
        StepProgress(progress);
        return progress == nullptr || !progress->IsCancelRequested();
    };
    pass([&] { context.ScanFreeSymbols(); });
    if (!step()) return false;

    // Every stave is localized before the next pass, because stems shared across staves can be
    // matched only when the stems of both staves are in the context.
    StaveWalk().Run(table, [&](int k, bool) { pass([&] { LocalizeStave(table, k); }); });

    pass([&] { context.ShareCrossStaveStems(); });
    pass([&] { context.DetectStemEnds(); });
    pass([&] { context.FindBeams(); });
    // Cancelling is looked at between groups of passes, so a request made during the stem passes
    // takes effect after the beams.
    if (!step()) return false;
    pass([&] { context.RecognizeNoteHeads(); });
    pass([&] { context.ResolveStems(); });
    pass([&] { context.FindGraceNotes(); });
    if (!step()) return false;
    pass([&] { context.ReadTablature(); });
    if (!step()) return false;
    pass([&] { context.FindStaffText(progress); });
    if (!step()) return false;
    pass([&] { context.MarkRecognized(); });
    if (!step()) return false;
    pass([&] { context.RescanFreeSymbols(); });
    return step();
}

// Measure starts of stave k: strokes at the start of every measure, then the clef, key and time
// codes of every column into the frames.
void CPageRecognizer::MeasureLoop(TStaveTable& table, int k) {
    TStaveRecord& stave = table.records[k];
    TBarlineList& list = m_barlineStage.barlines->lists[k];
    const int c = ListCount(list);
    const int w = list.Word(2);
    const int height = StaveHeight(stave);
    // The rows are shared by the staves, so they restart here; otherwise strokes of the stave
    // before would be counted with this one's.
    for (int r = 0; r < 4; ++r) m_symbolMemory.scratchTable[r][0] = m_symbolMemory.scratchTable[r][1] = 4;
    for (int l = std::max(w + 1, 1); l <= c; ++l) {
        TMeasureBands area{};
        if (!GetMeasureBands(l, area, list)) break;
        // Strokes are sought near the start of the measure only: each band is cut to twice the
        // stave height, so a stave 80 pixels high is searched at most 160 pixels from the band's
        // left edge.
        for (TShortRect* band : {&area.upper, &area.stave, &area.lower})
            band->right = int16_t(std::min<int>(band->right, band->left + 2 * height));
        CollectMeasureStrokes(area);
    }
    list.Word(3) = int16_t(FirstMeasureIndex(stave, list));
    // A stave without barlines is one measure up to its right end.
    const int columns = std::min(std::max(c, 1), m_symbolMemory.frameCount - 1);
    for (int m = 1; m <= columns; ++m) {
        TSignatureFrame& frame = m_symbolMemory.frames[m];
        const TSignatureFrame& before = m_symbolMemory.frames[m - 1];
        // A column starts with the clef, time and sign boxes of the one before, and the code below
        // replaces what changes there.
        frame.clef[k] = before.clef[k];
        frame.time[k] = before.time[k];
        std::copy(before.signs[k], before.signs[k] + 9, frame.signs[k]);
        int16_t key = 0;
        // A column without a key change has its key reset to 0 further down, so the key in force
        // is the nearest nonzero one to the left. Keys of 3, 0, 0 in frames 0 to 2 give column 3 a
        // key of 3. A negative key also ends the search but counts as 0.
        for (int f = m - 1; f >= 0; --f)
            if (m_symbolMemory.frames[f].key[k] != 0) {
                key = m_symbolMemory.frames[f].key[k];
                break;
            }
        frame.key[k] = key < 0 ? int16_t(0) : key;
        int a = 0;
        // The column ends at its record's right edge, or at the stave's right end when no barline
        // follows. What is left after the last barline is dropped when it is narrower than a
        // quarter of the stave height: with a height of 80, 19 pixels are dropped and 20 are kept.
        if (m < c) {
            a = list.records[m].right;
        } else {
            a = stave.rightX;
            if (c >= 2 && a - list.records[c - 1].right < height / 4) break;
        }
        // The right edge of the time signature slot is where the clef search starts. Values below
        // -1 are negated, so -140 means 140, while -1 stays as it is.
        int g = frame.signs[k][8].right;
        if (g < -1) g = -g;
        // A clef change may follow the key change at the measure's start, its last sign touching the
        // clef: that sign's box then reaches into the clef, and the search from the key's end misses it.
        int keyBar = -1;
        if (m >= 2 && m - 1 < c && m_symbolMemory.frames[m - 1].key[k] > 0) {
            const TShortRect& last = frame.signs[k][8];
            if (last.left > list.records[m - 1].right && last.left < g) keyBar = list.records[m - 1].right;
        }
        // A clef is looked for only on five-line staves with room for one: at a stave height of 80
        // the gap must be wider than 60 pixels.
        if (a - g > 3 * height / 4 && stave.samples[0].lineCount == 5) {
            TShortRect window{int16_t(g), int16_t(TopLine(stave)), int16_t(a), int16_t(BottomLine(stave))};
            // An ossia may be shorter than the columns it stands over, so the window is held to
            // its own ends.
            if (stave.ossiaMark != 0) {
                window.left = int16_t(std::max<int>(window.left, stave.leftX));
                window.right = int16_t(std::min<int>(window.right, stave.rightX));
            }
            int clef = RecognizeMeasureClef(window, k);
            // The second search runs only if the first found nothing, and the key change is
            // trimmed only once a clef is confirmed behind it. If both fail, the clef carried over
            // from the column before stays in force.
            if (clef == 0 && keyBar >= 0 && keyBar < window.left) {
                clef = RecognizeClefBehindKey(window, keyBar, k);
                if (clef != 0) KeySignatureFinder().TrimKeyChangeAtClef(k, keyBar, m);
            }
            if (clef != 0) frame.clef[k] = int16_t(clef);
        }
        // The clef slot now marks the column's end with a box one small unit wide, replacing the
        // box carried over from the column before. It is set before the key change search, which
        // is handed this frame.
        frame.signs[k][0] = {int16_t(a), int16_t(TopLine(stave)), int16_t(a + m_page.smallUnit), int16_t(BottomLine(stave))};
        // From column 2 on, a column with no key change at its end has its key and time reset, and
        // so has any column that ends left of the signature it inherited. Column 1 otherwise keeps
        // the values it took from frame 0.
        if (a >= g && m >= 2) {
            if (KeySignatureFinder().RecognizeKeyChange(k, a, frame) == 0) frame.key[k] = 0, frame.time[k] = {};
        } else if (a < g) {
            frame.key[k] = 0, frame.time[k] = {};
        }
    }
    // Called inside the walk because it reads the table's previous stave, which Select has just
    // set for k.
    FindChordDiagrams(table, k);
}

// What stands after a system's last barline, short of the staves' right ends, is no measure when it
// is only a courtesy key or time signature on every stave: its column joins the one before.
void CPageRecognizer::JoinCourtesyColumns(const TStaveTable& table, const std::vector<std::vector<int>>& systems) {
    // The systems are paired with the builder's by order alone, so nothing is joined when the two
    // counts differ, as when the walk stopped at its stave limit.
    if (m_builder == nullptr || !m_barlineStage.barlines || int(systems.size()) != m_builder->GetSystemCount()) return;
    m_builder->ResetCursor(0);
    for (const std::vector<int>& staves : systems) {
        if (!m_builder->SelectSystem(0, CScoreBuilder::kAdvance)) break;
        bool courtesy = !staves.empty();
        for (int k : staves) {
            if (!courtesy) break;
            const TBarlineList& list = m_barlineStage.barlines->lists[k];
            const TStaveRecord& stave = table.records[k];
            const int c = ListCount(list);
            // The last record's number is also used as a frame number below, so it must lie within
            // the frames; a stave with fewer than three records has no column to spare for
            // joining.
            if (c < 3 || c - 1 >= m_symbolMemory.frameCount) {
                courtesy = false;
                break;
            }
            const int x = list.records[c - 1].right;
            // The quarter of a stave height is the same limit by which MeasureLoop keeps a column
            // after the last barline, so the columns tested here are ones it has read.
            courtesy = stave.rightX - x >= StaveHeight(stave) / 4 &&
                       KeySignatureFinder().CourtesyOnlyAt(k, x, m_symbolMemory.frames[c - 1].clef[k]);
        }
        // One stave with anything else after the barline keeps the column for the whole system,
        // since the builder's measure columns are shared by its staves.
        if (!courtesy) continue;
        const CPageSystem* system = m_builder->GetCursorSystem(0);
        const TBarlineList& first = m_barlineStage.barlines->lists[staves.front()];
        // The builder is given the barline's position relative to the system's first stave: a
        // barline at 1500 on a stave starting at 120 is passed as 1380. If the builder refuses the
        // join, the signatures stay in the context.
        if (system == nullptr || system->StaveCount() == 0 ||
            !m_builder->JoinLastColumn(0, first.records[ListCount(first) - 1].left - system->Stave(0)->Rect().left))
            continue;
        // The signature changes nothing in the measure before it, and its ink is read as no symbol.
        for (int k : staves) {
            const TBarlineList& list = m_barlineStage.barlines->lists[k];
            const TStaveRecord& stave = table.records[k];
            const int x = list.records[ListCount(list) - 1].right;
            // Items are visited from the last to the first so that removing one does not shift
            // those still to come. A signature starting up to one small unit left of the barline's
            // right edge is taken as belonging to the courtesy column.
            for (CLocMgr* signs : {static_cast<CLocMgr*>(&m_locContext->KeySignatures()),
                                   static_cast<CLocMgr*>(&m_locContext->TimeSignatures())})
                for (int i = signs->GetCount() - 1; i >= 0; --i)
                    if (signs->GetItem(i).stave == k && signs->GetItem(i).rect[0] >= x - m_page.smallUnit) signs->RemoveItem(i);
            // The blocked area reaches two line spacings above and below the stave, to take in
            // signs that stick out of it.
            const int32_t box[4] = {x, TopLine(stave) - 2 * stave.spacing, stave.rightX, BottomLine(stave) + 2 * stave.spacing};
            m_locContext->Trash().AddRect(k, box);
        }
    }
    m_builder->ResetCursor(0);
}

// Chord diagrams above stave k into the guitar-chord manager; their rectangles become areas that
// the later passes leave alone.
void CPageRecognizer::FindChordDiagrams(TStaveTable& table, int k) {
    CLocContext& context = *m_locContext;
    context.Note("FindChordDiagrams");
    if (table.records[k].ossiaMark != 0) return;
    TStaffLineSample samples[2];
    TMeasureBands bands{};
    if (!GetStaveBands(samples, bands)) return;
    // The stave above is the nearest one that is not an ossia, or null for the top stave; it is
    // passed to the finder together with the top of the upper band.
    const int previous = table.previousStave;
    const TStaveRecord* above = previous >= 0 && previous < kMaxStaves ? &table.records[previous] : nullptr;
    const CChordDiagramFinder finder(m_rle, m_page.smallUnit);
    const std::vector<TChordDiagram> found =
        finder.FindChordDiagrams(table.records[k], above, bands.upper.top, context.GetFretboardStringCount());
    for (const TChordDiagram& diagram : found) {
        const int32_t rect[4] = {diagram.rect.left, diagram.rect.top, diagram.rect.right, diagram.rect.bottom};
        const auto bytes = diagram.chord.ToBytes();
        context.GuitarChords().AddChord(k, rect, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // The blocked areas are entered in reverse order and with -1 in place of a stave number,
    // unlike the chords themselves, which are filed under stave k.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const int32_t rect[4] = {it->rect.left, it->rect.top, it->rect.right, it->rect.bottom};
        context.Guitar().AddGuitarItem(-1, rect);
    }
}

// The localizer's per-stave work: stems of every measure, multi-measure rests, jump signs, the
// stave's parameters and its stems into its record.
void CPageRecognizer::LocalizeStave(TStaveTable& table, int k) {
    CLocContext& context = *m_locContext;
    TStaveRecord& stave = table.records[k];
    if (stave.sampleCount < 2) {
        // The stave keeps an empty record, so that the walks over the records reach the staves
        // after it.
        context.GetStave(k);
        context.Note("stave " + std::to_string(k) + " skipped: fewer than two line samples");
        return;
    }
    int filled = 0;
    int hollow = 0;
    HeadWidthSeeds(stave, filled, hollow);
    int16_t* const* rows = m_symbolMemory.scratchTable;
    // MeasureLoop used these rows for the staves one after another, so they still hold strokes of
    // the last one; AddStaveStems would file those under this stave.
    for (int r = 0; r < 4; ++r) std::fill(rows[r], rows[r] + kScratchRowValues, int16_t(0));
    // A stave with at most one barline measures up to its right end.
    TBarlineList list = m_barlineStage.barlines->lists[k];
    const int count = ListCount(list);
    int entries = count;
    // The list is a local copy, so the closing record added here stays out of the shared table.
    // With two records, a right end of 2000 and a small unit of 10, record 2 becomes 1980 to 2000
    // and there are three entries; with none or one, the new record goes to index 1.
    if (count <= 2) {
        TBarlineRecord added = count >= 2 ? list.records[1] : TBarlineRecord{};
        added.left = int16_t(stave.rightX - 2 * m_page.smallUnit);
        added.right = int16_t(stave.rightX);
        const int at = std::max(count, 1);
        list.records[at] = added;
        entries = at + 1;
        list.Count() = int16_t(entries);
    }
    // Decided on the stored list, not on the copy with its added record.
    const int m0 = FirstMeasureIndex(stave, m_barlineStage.barlines->lists[k]);
    std::vector<TMeasureBands> areas;
    for (int m = m0; m < entries; ++m) {
        TMeasureBands area{};
        if (!GetMeasureBands(m, area, list)) break;
        const TShortRect bands[3] = {area.upper, area.stave, area.lower};
        context.PrepareStaveScan(bands, k);
        areas.push_back(area);
    }
    if (context.Image() != nullptr) {
        CMultiMeasureRestFinder finder(&context);
        finder.Bind(stave);
        // Runs after the bands of every measure have been prepared, on the areas gathered above,
        // with the finder bound to the stave once.
        for (const TMeasureBands& area : areas) {
            int32_t rect[4] = {};
            int32_t number = 0;
            if (context.FindMultiMeasureRests(finder, area.stave, rect, number))
                context.MultiMeasureRests().AddItem(k, rect, number);
        }
    }
    // Uses the stored list and starts at record 1 whatever the first measure is, so a stave with
    // fewer than two records is not searched for jump signs.
    for (int m = 1; m < count; ++m) {
        TMeasureBands area{};
        if (!GetMeasureBands(m, area, m_barlineStage.barlines->lists[k])) break;
        context.FindJumpSigns(area.upper, k);
    }
    const uint16_t* pageSize = &m_page.geometry.width;
    context.SetStaveParams(k, stave, pageSize, filled, hollow);
    context.AddStaveStems(k, rows);
}

// The recognizers the stage calls that come with later stages: each notes its call and finds
// nothing.

void CPageRecognizer::CollectStaveStrokes(const TMeasureBands&) { m_locContext->Note("CollectStaveStrokes"); }


