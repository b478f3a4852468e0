/*
 * Builds small scores and property sets in memory and returns each as named bytes. A CSeedDocument
 * supplies what the editing operations ask for: an id counter, a score, an undo history and a
 * transaction over them. AddPart lays out empty staves and columns, FillMusic or FillBeams fills
 * them between Begin and Commit, and SaveNumbered turns the result into a file. The line spanner
 * score comes ready made from MakeLineSpannerScore. Property streams skip the score entirely and
 * put a version before what the owner writes.
 */
#include "fuzz/support/SeedScores.h"

#include <memory>

#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "edit/UndoHistory.h"
#include "edit/UndoHost.h"
#include "edit/UndoTransaction.h"
#include "fuzz/SpannerScore.h"
#include "fuzz/support/PropertyOwner.h"
#include "fuzz/support/ScoreFile.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreAtomContext.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"

namespace qvfuzz {

namespace {

// A document as far as building a score by its operations needs one.
class CSeedDocument : public IPropertiesOwner, public IUndoHost, public IScoreAtomContext {
public:
    // The transaction receives the addresses of the history and the counter, which are declared
    // before it and so already exist.
    CSeedDocument() : m_transaction(this, &m_history, &m_counter) {
        m_history.SetDocument(this);
        CreateInternalSettings(false);
        CreatePreferences(false);
        m_score.AttachDocument(this, &m_counter);
    }
    // Clears the history while the score, the counter and the document itself still stand; the
    // members are destroyed only after this body.
    ~CSeedDocument() override { m_history.Clear(); }

    void SetModifiedFlag(bool) override {}
    void OnUndoableEdit() override {}
    CScore* GetAtomScore() override { return &m_score; }

    CScore& Score() { return m_score; }
    CUndoTransaction& Transaction() { return m_transaction; }
    CObjectIdCounter& Counter() { return m_counter; }

    // A part of empty staves and columns, appended to the score.
    CSystemManager* AddPart(const std::string& name, int staves, int columns) {
        auto part = std::make_unique<CPart>(static_cast<uint32_t>(m_counter.Next()));
        part->InitEmpty(&m_score);
        part->SetName(name);
        // Fetched before the move, since part is null afterwards. The manager is still used below,
        // when the score owns the part.
        CSystemManager* manager = part->GetSystemManager();
        m_score.AppendPart(std::move(part));
        // Staves go in before columns. Either count may be 0, which skips its loop and leaves a
        // part without staves or columns.
        for (int i = 0; i < staves; ++i) manager->InsertStaffAt(0, 0, i);
        for (int i = 0; i < columns; ++i) manager->InsertSystemRaw(i, CSystem::kDefaultWidth, 1);
        return manager;
    }

    // The measure takes over the event, and the pointer returned does not own it. No transaction
    // is involved here, unlike the stems and rests placed on the event later; callers test the
    // result for null.
    CVerticalEventChunk* AddEvent(CMeasure* measure, int32_t position) {
        auto event = std::make_unique<CVerticalEventChunk>(static_cast<uint32_t>(m_counter.Next()));
        event->SetPosition(position);
        return static_cast<CVerticalEventChunk*>(measure->AdoptChunk(std::move(event)));
    }

private:
    // Members are destroyed in reverse order, so the counter outlives the score attached to it,
    // and the history outlives the transaction that points to it.
    CObjectIdCounter m_counter;
    CScore m_score;
    CUndoHistory m_history;
    CUndoTransaction m_transaction;
};

// Two staves through three columns: clefs, a key and a time signature, chords, rests, repeat
// barlines with a jump and a multi-measure rest.
void FillMusic(CSeedDocument& doc, CSystemManager* manager) {
    // Needs at least one column, because the first one is used without a test. The loops follow
    // the counts of the part, so the same code serves two staves by three columns and one staff by
    // two.
    CUndoTransaction& t = doc.Transaction();
    t.Begin(kStepInsertNote);
    CSystem* first = manager->GetSystem(0);
    CTimeSignatureChunk* time =
        CTimeSignatureChunk::InsertTimeSignature(&t, first, static_cast<uint32_t>(doc.Counter().Next()));
    if (time != nullptr) time->ChangeUndoable(&t, 3, 4, 0);
    for (int32_t staff = 0; staff < manager->GetStaffCount(); ++staff) {
        CMeasure* measure = first->GetMeasure(staff);
        if (measure == nullptr) continue;
        if (CClefChunk* clef =
                CClefChunk::InsertClef(&t, measure, 0, static_cast<uint32_t>(doc.Counter().Next()))) {
            // The top staff gets kind 1 and any further staff kind 3; a part of one staff
            // therefore has only the first.
            clef->ChangeKind(&t, staff == 0 ? 1 : 3);
        }
        if (CKeySignatureChunk* key = CKeySignatureChunk::InsertKeySignature(
                &t, static_cast<uint32_t>(doc.Counter().Next()), measure)) {
            key->ChangeUndoable(&t, 2, 1, 0);
        }
    }
    // Only the top staff of the first two columns gets notes. With three columns the last stays
    // free of them; with two, the last column holds notes and also takes the multi-measure rest
    // below.
    for (int32_t column = 0; column < manager->GetSystemCount() && column < 2; ++column) {
        CMeasure* measure = manager->GetSystem(column)->GetMeasure(0);
        if (measure == nullptr) continue;
        CVerticalEventChunk* chordEvent = doc.AddEvent(measure, 0x1000);
        if (chordEvent != nullptr) {
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, chordEvent, 0, 4));
            if (stem != nullptr) {
                // Two notes on the same stem make the chord; the mark and the dot are set on the
                // stem, not on a note.
                CNoteChunk::InsertOnStem(&t, stem, 0x88000);
                CNoteChunk::InsertOnStem(&t, stem, 0x88002)->SetAccidentalUndoable(&t, CNoteChunk::kSharp);
                stem->SetMarkUndoable(&t, CArticulationSet::kMarkStaccato, true);
                stem->SetDotsUndoable(&t, 1, false);
            }
            // Shares the event with the chord but goes into voice 1, so one position carries two
            // voices.
            CRestChunk::InsertInVoice(&t, chordEvent, 1, 3);
        }
        if (CVerticalEventChunk* restEvent = doc.AddEvent(measure, 0x4000)) {
            CRestChunk::InsertInVoice(&t, restEvent, 0, 5);
        }
    }
    t.Commit();

    // The changes from here on are made directly on the chunks, without the transaction committed
    // above.
    if (CBarlineChunk* barline = first->GetBarline(false)) {
        barline->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kEndRepeat);
        barline->AddJump(std::make_unique<CJumpChunk>(static_cast<uint32_t>(doc.Counter().Next()), 2));
    }
    // Relies on the part having more than one column: with a single one, first and last would be
    // the same and the final barline would replace the repeat.
    if (CSystem* last = manager->GetLastSystem()) {
        last->SetMultiRestCount(4);
        if (CBarlineChunk* end = last->GetBarline(false)) end->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kFinal);
    }
}

// One staff through three columns of four eighths each: a beam over the barline between the first
// two columns, a triplet and a two-note tremolo in the last one, through the editing operations.
void FillBeams(CSeedDocument& doc, CSystemManager* manager) {
    CUndoTransaction& t = doc.Transaction();
    t.Begin(kStepInsertNote);
    // Filled column by column, so with nothing skipped a stem's index is 4 * column + i: stems[4]
    // is the first of the second column.
    std::vector<CStemChunk*> stems;
    for (int32_t column = 0; column < manager->GetSystemCount(); ++column) {
        CMeasure* measure = manager->GetSystem(column)->GetMeasure(0);
        for (int32_t i = 0; measure != nullptr && i < 4; ++i) {
            // The four positions in each column are 0x1000, 0x2800, 0x4000 and 0x5800.
            CVerticalEventChunk* event = doc.AddEvent(measure, 0x1000 + 0x1800 * i);
            auto* stem = event != nullptr ? static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, event, 0, 5))
                                          : nullptr;
            if (stem == nullptr) continue;
            CNoteChunk::InsertOnStem(&t, stem, 0x88002 + i);
            stems.push_back(stem);
        }
    }
    // Three columns of four. A skipped stem would shift every later index and tie the wrong stems
    // together, so the beam, triplet and tremolo are then left out and just the notes are
    // committed.
    if (stems.size() == 12) {
        if (CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&t, manager->GetStaff(0))) {
            // Stems 2 and 3 end the first column, 4 and 5 begin the second, which takes the beam
            // over the barline. It is fitted once all four belong to it.
            for (size_t i = 2; i < 6; ++i) beam->AssociateChunk(&t, stems[i]);
            beam->FitToStems(&t);
        }
        CMeasure* last = manager->GetSystem(2)->GetMeasure(0);
        // The range 0x0800 to 0x4800 takes in the events at 0x1000, 0x2800 and 0x4000 and leaves
        // out the one at 0x5800.
        if (CTupletChunkData* triplet = CTupletChunkData::CreateTuplet(&t, last, 0x0800, last, 0x4800)) {
            // Voice 0 is the one the stems were inserted in.
            triplet->ChangeVoice(&t, 0);
        }
        // The last two stems of the last column; stems[10], at 0x4000, also lies within the
        // triplet's range.
        CLongTremoloChunkData::CreateTwoNoteTremolo(&t, stems[10], stems[11]);
    }
    t.Commit();
    // Runs after the commit, on the staff that took the beam, and before the caller saves the
    // score. Staff 0 must exist.
    manager->GetStaff(0)->RebuildLongChunks();
}

}  // namespace

// Each block has a document of its own, destroyed before the next is built, so ids and history do
// not carry over; only the saved bytes remain. MakeSeeds uses the names as file names.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedScoreFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    {
        CSeedDocument doc;
        files.emplace_back("empty-score", SaveNumbered(doc.Score()));
    }
    {
        CSeedDocument doc;
        doc.AddPart("Solo", 1, 1);
        files.emplace_back("one-measure", SaveNumbered(doc.Score()));
    }
    {
        CSeedDocument doc;
        FillMusic(doc, doc.AddPart("Piano", 2, 3));
        files.emplace_back("piano-three-columns", SaveNumbered(doc.Score()));
    }
    {
        CSeedDocument doc;
        FillMusic(doc, doc.AddPart("Violin", 1, 2));
        doc.AddPart("Cello", 1, 2);
        doc.AddPart("Empty", 0, 0);
        files.emplace_back("three-parts", SaveNumbered(doc.Score()));
    }
    {
        // Declared before the score so that it is destroyed after it.
        CObjectIdCounter counter;
        const std::unique_ptr<CScore> score = MakeLineSpannerScore(counter);
        files.emplace_back("line-spanners", SaveNumbered(*score));
    }
    {
        CSeedDocument doc;
        FillBeams(doc, doc.AddPart("Flute", 1, 3));
        // MakeSeeds looks for this very name to seed the spanner target; under another name that
        // folder would get no file, without an error.
        files.emplace_back("beams-tuplets", SaveNumbered(doc.Score()));
    }
    return files;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedPropertyStreams() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> streams;
    const auto stream = [](uint16_t version, const IPropertiesOwner& owner) {
        CEnfWriter writer;
        // The version goes in front, high byte first, as the owner's own output is appended after
        // it.
        writer.WriteBigEndian(version, 2);
        owner.WriteToStream(writer);
        return writer.GetBuffer();
    };
    CPropertyOwner defaults;
    streams.emplace_back("defaults", stream(enf::kVersionCurrent, defaults));
    CPropertyOwner changed;
    // The results of FindItemOf are used without a test, so each id must exist in CPropertyOwner
    // with exactly the type named here.
    changed.GetPreferences()->FindItemOf<CPropertyItem_int>(2)->SetValue(-123456);
    changed.GetPreferences()->FindItemOf<CPropertyItem_double>(3)->SetValue(-0.29);
    // Has its top bit set, so it does not fit a signed 32-bit value.
    changed.GetPreferences()->FindItemOf<CPropertyItem_dword>(5)->SetValue(0xDEADBEEF);
    // The literal is split because e is a hex digit: written together, the escape would take it in
    // as part of the number. The string holds the single byte DF followed by e.
    changed.GetInternalSettings()->FindItemOf<CPropertyItem_string>(104)->SetValue("Stra\xDF" "e");
    changed.GetInternalSettings()->FindItemOf<CPropertyItem_bool>(101)->SetValue(false);
    streams.emplace_back("changed", stream(enf::kVersionCurrent, changed));
    return streams;
}

}  // namespace qvfuzz
