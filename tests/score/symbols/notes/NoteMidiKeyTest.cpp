#include <gtest/gtest.h>

#include <memory>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/marks/VisitingVe.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// Staff positions on a treble staff.
constexpr int32_t kE4 = 0x88000;
constexpr int32_t kF4 = 0x88001;
constexpr int32_t kB4 = 0x88004;
constexpr int32_t kF5 = 0x88008;

// One staff of one measure; columns at increasing positions, each with a chord in voice 0.
class NoteMidiKey : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{1, 1};
    CUndoTransaction m_direct{&m_score.doc, nullptr, &m_score.doc.GetIdCounter()};

    CMeasure* M() const { return m_score.Measure(0, 0); }
    CNoteChunk* Head(int32_t position, int32_t pitch, uint8_t accidental = CNoteChunk::kNoAccidental,
                     int32_t voice = 0) {
        CVerticalEventChunk* column = M()->FindVerticalEventAtPosition(position, false, false);
        if (column == nullptr || column->GetPosition() != position) {
            column = CVerticalEventChunk::InsertInMeasure(&m_direct, M(), position);
        }
        auto* stem = dynamic_cast<CStemChunk*>(column->GetVoiceSlot(voice));
        if (stem == nullptr)
            stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&m_direct, column, voice, 4));
        CNoteChunk* head = CNoteChunk::InsertOnStem(&m_direct, stem, pitch);
        if (accidental != CNoteChunk::kNoAccidental) head->SetAccidentalUndoable(&m_direct, accidental);
        return head;
    }
};

TEST_F(NoteMidiKey, AHeadSoundsTheKeySignatureAndTheAccidentalsBeforeIt) {
    M()->SetKeySignature(&m_direct, 1, CKeySignatureChunk::kSharps, false);
    CNoteChunk* f = Head(1000, kF4);
    CNoteChunk* fUpper = Head(1000, kF5);
    CNoteChunk* natural = Head(2000, kF4, CNoteChunk::kNatural);
    CNoteChunk* after = Head(3000, kF4);
    CNoteChunk* b = Head(3000, kB4, CNoteChunk::kFlat);
    CNoteChunk* bAfter = Head(4000, kB4);
    CNoteChunk* cautionary = Head(5000, kB4, CNoteChunk::kSharp | CNoteChunk::kParenthesized);
    M()->UpdateClefsAndAccidentals();

    EXPECT_EQ(f->GetMidiKey(true), 66);  // F# in G major
    EXPECT_EQ(fUpper->GetMidiKey(true), 78);
    EXPECT_EQ(natural->GetMidiKey(true), 65);
    EXPECT_EQ(after->GetMidiKey(true), 65);  // the natural stays in force
    EXPECT_EQ(after->GetAlterationInForce(), 0);
    EXPECT_EQ(b->GetMidiKey(true), 70);
    EXPECT_EQ(bAfter->GetMidiKey(true), 70);
    EXPECT_EQ(cautionary->GetMidiKey(true), 70);  // a parenthesised accidental changes nothing
    EXPECT_EQ(f->GetAlterationInForce(), 1);
}

TEST_F(NoteMidiKey, AMovedColumnTakesTheAccidentalsOfItsNewPlace) {
    CNoteChunk* sharp = Head(1000, kF4, CNoteChunk::kSharp);
    CNoteChunk* plain = Head(2000, kF4);
    EXPECT_EQ(plain->GetMidiKey(true), 66);
    sharp->GetStemChunk()->GetVerticalEvent()->MoveTo(&m_direct, 3000);
    EXPECT_EQ(plain->GetMidiKey(true), 65);
    EXPECT_EQ(sharp->GetMidiKey(true), 66);
}

TEST_F(NoteMidiKey, APercussionHeadSoundsTheStaffsDrumKit) {
    ASSERT_NE(M()->ChangeStartClefKind(&m_direct, CClefChunk::kPercussion), nullptr);
    CNoteChunk* middle = Head(1000, kB4);
    CNoteChunk* bottom = Head(2000, kE4);
    EXPECT_EQ(middle->GetMidiKey(true), 49);  // kit 5 of a five-line staff
    EXPECT_EQ(bottom->GetMidiKey(true), 46);
    M()->SetLineCount(1);
    EXPECT_EQ(middle->GetMidiKey(true), 49);  // kit 1
    EXPECT_EQ(bottom->GetMidiKey(true), 46);

    middle->SetMidiKeyUndoable(38, &m_direct);  // kit 1 keeps no snare: nothing changes
    EXPECT_EQ(middle->GetPitch(), kB4);
    M()->SetLineCount(5);
    middle->SetMidiKeyUndoable(38, &m_direct);
    EXPECT_EQ(middle->GetPitch(), 0x87FFE);
    EXPECT_EQ(middle->GetMidiKey(true), 38);
}

TEST_F(NoteMidiKey, SpellingWritesOnlyTheAccidentalsTheStateBeforeCallsFor) {
    struct Case {
        uint8_t earlier;  // accidental of an F4 in an earlier column (0: none)
        int32_t key;
        int32_t pitch;
        uint8_t accidental;
    };
    const Case cases[] = {
        {0, 66, kF4, CNoteChunk::kSharp},                          // spelled sharp, nothing in force
        {CNoteChunk::kSharp, 66, kF4, CNoteChunk::kNoAccidental},  // the sharp is in force already
        {CNoteChunk::kSharp, 65, kF4, CNoteChunk::kNatural},       // no accidental over a sharp
        {CNoteChunk::kDoubleSharp, 67, 0x88002, CNoteChunk::kNoAccidental},  // G: another step
        {CNoteChunk::kDoubleSharp, 66, kF4, CNoteChunk::kSharp},             // a sharp over a double sharp
        {CNoteChunk::kFlat, 65, kF4, CNoteChunk::kNatural},                  // no accidental over a flat
    };
    for (const Case& c : cases) {
        M()->ClearChunks(&m_direct, false);
        if (c.earlier != 0) Head(1000, kF4, c.earlier);
        CNoteChunk* head = Head(2000, kB4);
        head->SetMidiKeyUndoable(c.key, &m_direct);
        EXPECT_EQ(head->GetPitch(), c.pitch) << c.key << " after " << int(c.earlier);
        EXPECT_EQ(head->GetAccidental(), c.accidental) << c.key << " after " << int(c.earlier);
        EXPECT_EQ(head->GetMidiKey(true), c.key) << c.key << " after " << int(c.earlier);
    }
}

TEST_F(NoteMidiKey, SpellingFollowsTheKeyAndUndoes) {
    M()->SetKeySignature(&m_direct, 2, CKeySignatureChunk::kFlats, false);
    CNoteChunk* head = Head(1000, kE4);
    CUndoTransaction& t = m_score.Transaction();
    t.Begin(44000);
    head->SetMidiKeyUndoable(70, &t);  // Bb, in force from the key
    t.Commit();
    EXPECT_EQ(head->GetPitch(), kB4);
    EXPECT_EQ(head->GetAccidental(), CNoteChunk::kNoAccidental);
    EXPECT_EQ(head->GetMidiKey(true), 70);
    ASSERT_TRUE(m_score.doc.GetHistory().Undo());
    EXPECT_EQ(head->GetPitch(), kE4);
    EXPECT_EQ(head->GetMidiKey(true), 63);  // Eb
}

TEST_F(NoteMidiKey, KeysWithManyAccidentalsSpellByTheirOwnSteps) {
    // The key's own Cb, Fb, E# and B# are written without an accidental, not as a natural on the
    // next step, and a Cb or B# stands in the octave of its letter.
    struct Case {
        int32_t count;
        uint8_t kind;
        int32_t key;
        int32_t pitch;
    };
    for (const Case& c : {Case{7, CKeySignatureChunk::kFlats, 71, kB4 + 1}, Case{7, CKeySignatureChunk::kFlats, 64, kF4},
                          Case{6, CKeySignatureChunk::kSharps, 65, kE4}, Case{7, CKeySignatureChunk::kSharps, 72, kB4}}) {
        M()->ClearChunks(&m_direct, false);
        M()->SetKeySignature(&m_direct, c.count, c.kind, false);
        CNoteChunk* head = Head(1000, kF5);
        head->SetMidiKeyUndoable(c.key, &m_direct);
        EXPECT_EQ(head->GetPitch(), c.pitch) << c.key;
        EXPECT_EQ(head->GetAccidental(), CNoteChunk::kNoAccidental) << c.key;
        EXPECT_EQ(head->GetMidiKey(true), c.key);
    }
}

// Two staves; heads of the lower staff written on the upper one.
TEST(CrossStaffHeads, AHeadOnTheStaffAboveUsesAndChangesThatStaffsAccidentals) {
    qvtest::TColumnScore score{2, 1};
    CUndoTransaction direct{&score.doc, nullptr, &score.doc.GetIdCounter()};
    CMeasure* upper = score.Measure(0, 0);
    CMeasure* lower = score.Measure(0, 1);
    ASSERT_NE(lower->ChangeStartClefKind(&direct, CClefChunk::kBass), nullptr);
    const auto head = [&](CMeasure* measure, int32_t position, int32_t pitch, uint8_t accidental) {
        CVerticalEventChunk* column = CVerticalEventChunk::InsertInMeasure(&direct, measure, position);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, column, 0, 4));
        CNoteChunk* note = CNoteChunk::InsertOnStem(&direct, stem, pitch);
        if (accidental != CNoteChunk::kNoAccidental) note->SetAccidentalUndoable(&direct, accidental);
        return note;
    };
    constexpr int32_t kAbove = 0x200000;
    const int32_t f4Above = (kF4 & 0xFFFF) | kAbove;
    CNoteChunk* sharp = head(upper, 1000, kF4, CNoteChunk::kSharp);
    CNoteChunk* crossed = head(lower, 2000, f4Above, CNoteChunk::kNoAccidental);
    CNoteChunk* natural = head(lower, 3000, f4Above, CNoteChunk::kNatural);
    CNoteChunk* later = head(upper, 4000, kF4, CNoteChunk::kNoAccidental);
    upper->UpdateClefsAndAccidentals();
    lower->UpdateClefsAndAccidentals();

    EXPECT_EQ(sharp->GetMidiKey(true), 66);
    EXPECT_EQ(crossed->GetMidiKey(true), 66);  // the treble clef and the sharp of the staff above
    EXPECT_EQ(natural->GetMidiKey(true), 65);
    EXPECT_EQ(later->GetMidiKey(true), 65);  // the natural written from below holds on the staff above

    // One visitor per column and side, standing in the upper measure where its column stands.
    CVerticalEventChunk* column = crossed->GetStemChunk()->GetVerticalEvent();
    CVisitingVe* visitor = column->FindVisitingVe(kAbove);
    ASSERT_NE(visitor, nullptr);
    EXPECT_EQ(column->GetVisitingVe(kAbove), visitor);
    EXPECT_EQ(column->GetVisitingVe(0x80000), nullptr);
    EXPECT_EQ(visitor->GetMeasure(), upper);
    EXPECT_EQ(visitor->GetPosition(), 2000);
    column->MoveTo(&direct, 5000);
    EXPECT_EQ(visitor->GetPosition(), 5000);
    EXPECT_EQ(crossed->GetMidiKey(true), 65);  // now after the natural written at 3000
    // Deleting the column takes its visitor out of the upper measure.
    const uint32_t visitorId = visitor->GetId();
    column->Delete(&direct, 0);
    EXPECT_EQ(upper->FindChunkById(visitorId), nullptr);
}

// A head written on the other staff leaves a visitor in that staff's measure; freeing the score
// frees both, whichever of the column and its visitor goes first (the sanitizers check the links).
TEST(CrossStaffHeads, AColumnAndItsVisitorGoWithTheScoreInEitherOrder) {
    constexpr int32_t kBelow = 0x10000;
    constexpr int32_t kAbove = 0x200000;
    for (const int32_t side : {kAbove, kBelow}) {
        auto score = std::make_unique<qvtest::TColumnScore>(2, 1);
        {
            CUndoTransaction direct{&score->doc, nullptr, &score->doc.GetIdCounter()};
            // Measures go in staff order: a column of the lower staff outlives the visitor above it.
            CMeasure* home = score->Measure(0, side == kAbove ? 1 : 0);
            CMeasure* other = score->Measure(0, side == kAbove ? 0 : 1);
            CVerticalEventChunk* plain = CVerticalEventChunk::InsertInMeasure(&direct, home, 500);
            CStemChunk::InsertInVoice(&direct, plain, 0, 4);
            CVerticalEventChunk* column = CVerticalEventChunk::InsertInMeasure(&direct, home, 1000);
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, column, 0, 4));
            ASSERT_NE(CNoteChunk::InsertOnStem(&direct, stem, (kF4 & 0xFFFF) | side), nullptr);
            home->UpdateClefsAndAccidentals();
            other->UpdateClefsAndAccidentals();

            CVisitingVe* visitor = column->FindVisitingVe(side);
            ASSERT_NE(visitor, nullptr) << side;
            EXPECT_EQ(visitor->GetOwner(), column);
            EXPECT_EQ(visitor->GetMeasure(), other);
            EXPECT_EQ(column->FindVisitingVe(side == kAbove ? kBelow : kAbove), nullptr);
            EXPECT_EQ(plain->FindVisitingVe(kAbove), nullptr);
            EXPECT_EQ(plain->FindVisitingVe(kBelow), nullptr);
            EXPECT_EQ(plain->GetVerseBeingEdited(), -1);
        }
        score.reset();
    }
}

}  // namespace
