/*
 * Lets tablature tests start from a one-measure staff that already has a column to hang symbols
 * on. SetUp builds it through a transaction with no history, so that groundwork adds no undo
 * steps, while Stem and Note use the document's own transaction and commit one step per call. A
 * test makes a stem first and then hands it to Note.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace qvtest {

// A six-string tablature staff (default tuning 52, 57, 62, 67, 71, 76) of one measure with one
// column; stems and fret notes are added each in an undo step of its own.
class CTablatureColumnTest : public ::testing::Test {
protected:
    TColumnScore m_score{1, 1};
    CVerticalEventChunk* m_event = nullptr;

    void SetUp() override {
        CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
        ASSERT_NE(M()->ChangeStartClefKind(&direct, CClefChunk::kTablature), nullptr);
        M()->SetLineCount(6);
        // Stem puts its stems on this one column, so two stems of a test differ by voice, not by
        // position.
        m_event = CVerticalEventChunk::InsertInMeasure(&direct, M(), 0x1000);
        ASSERT_NE(m_event, nullptr);
    }
    CMeasure* M() const { return m_score.Measure(0, 0); }
    CUndoTransaction& T() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    CTabulatureStemChunk* Stem(int32_t voice) {
        T().Begin(44000);
        auto* stem =
            static_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertInVoice(&T(), m_event, voice, 4));
        T().Commit();
        return stem;
    }
    CTabulatureNoteChunk* Note(CTabulatureStemChunk* stem, int32_t string, int32_t fret) {
        T().Begin(44000);
        CTabulatureNoteChunk* note = CTabulatureNoteChunk::InsertOnStem(&T(), stem, string);
        // The fret is set before Commit, so inserting the note and giving it its fret undo
        // together.
        note->SetParamUndoable(&T(), CTabulatureNoteChunk::kParamFret, fret);
        T().Commit();
        return note;
    }
};

}  // namespace qvtest
