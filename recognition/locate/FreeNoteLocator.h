#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"

class CLocContext;
class CLocStem;
class CNoteColumnRecognizer;

// What a commit did with the chords collected on the page.
struct TFreeNoteCommit {
    int32_t inserted = 0;       // chords copied into their stave records
    int32_t timeSignatures = 0; // dropped: they met a located time signature
    int32_t failed = 0;         // dropped by a localizer exception
};

// Collects the heads that the note-column recognizer finds in free blobs into stemless chords, one
// list per stave, and once the blobs are done completes every chord (duplicate heads, accidentals,
// marks, dots, bounds) and inserts a copy into its stave record, where the later page passes treat
// it as any other chord.
class CFreeNoteLocator {
public:
    explicit CFreeNoteLocator(CLocContext& context);
    ~CFreeNoteLocator();
    CFreeNoteLocator(const CFreeNoteLocator&) = delete;
    CFreeNoteLocator& operator=(const CFreeNoteLocator&) = delete;

    // The heads of one blob of stave `stave`: they join the first chord of the stave whose centre
    // lies within two head widths, else they start a chord. False when the recognizer holds no
    // head or the stave has no list.
    bool AddHeadColumn(int32_t stave, const CNoteColumnRecognizer& recognizer);
    // Completes and inserts every chord on the page as it was before the symbols were marked;
    // false only when there are no lists.
    bool Commit(TFreeNoteCommit* result = nullptr);

    int32_t StaveCount() const { return int32_t(m_lists.size()); }
    const std::vector<std::unique_ptr<CLocStem>>& Chords(int32_t stave) const { return m_lists[size_t(stave)]; }

    // Ledger lines between a head and the stave (0 inside the stave).
    int32_t MeasureLedgerLines(int32_t position, const TRect& head, int32_t stave);
    // Of two heads a half space apart at nearly the same left edge the one on the line goes.
    static void RemoveDuplicateHeads(CLocStem& chord);
    // Before the first chord whose stem starts further left; beam links follow. False when the
    // stave record is full.
    bool InsertIntoStave(int32_t stave, const CLocStem& chord);

private:
    bool MeetsTimeSignature(const TRect& bounds) const;
    void Complete(int32_t stave, CLocStem& chord);

    CLocContext& m_context;
    std::vector<std::vector<std::unique_ptr<CLocStem>>> m_lists;
};

// The page's stemless notes, found in the blobs of every stave left free by the located symbols
// (heads at most a few spaces from the stave); the free-symbol scan takes the blob search over and
// hands its blobs to CNoteColumnRecognizer and CFreeNoteLocator itself. The chords inserted.
int32_t LocateStemlessNotes(CLocContext& context);
