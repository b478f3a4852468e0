#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreFileCache.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "fixtures/score/TestDocument.h"

namespace qvtest {

using TRecordBytes = std::vector<uint8_t>;

// The part as its record bytes: the barlines, columns, measures, their chunks and signatures as
// the writers store them, then per staff what its record will hold (staves have no writer of their
// own yet): id, ossia position, bracketing, names, template, drum kits, voice programs and the ids
// of its measures.
inline TRecordBytes PartRecords(const CPart& part) {
    CEnfWriter writer;
    const CSystemManager& manager = *part.GetSystemManager();
    manager.WriteColumnRecords(writer, false);
    for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
        const CStaff& staff = *manager.GetStaff(s);
        writer.BeginRecord(enf::Tag("staf"), staff.GetId());
        writer.WriteBigEndian(static_cast<uint32_t>(staff.GetOssiaPosition()), 4);
        writer.WriteBigEndian(staff.GetBracketing(), 4);
        writer.WriteBlock(staff.GetRawName().data(), staff.GetRawName().size());
        writer.WriteBlock(staff.GetRawAbbreviation().data(), staff.GetRawAbbreviation().size());
        writer.WriteBigEndian(static_cast<uint32_t>(staff.GetInstrumentIndex()), 4);
        staff.GetDrumKits().Write(writer);
        for (int32_t voice = 0; voice < 4; ++voice) writer.WriteBigEndian(staff.GetVoiceProgram(voice), 1);
        std::vector<uint32_t> measures;
        for (const CMeasure* measure : staff.GetMeasures())
            measures.push_back(measure ? measure->GetId() : 0);
        writer.WriteIdList(measures);
        writer.EndRecord();
    }
    return writer.GetBuffer();
}

inline ::testing::AssertionResult SameRecords(const TRecordBytes& actual, const TRecordBytes& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "records differ from byte " << at << " on (" << actual.size()
                                         << " bytes, expected " << expected.size() << ")";
}

// The score's links both ways hold (CScore::FindBrokenInvariant); a part in no score passes.
inline ::testing::AssertionResult LinksHold(const CPart& part) {
    const std::string broken = part.GetScore() != nullptr ? part.GetScore()->FindBrokenInvariant() : "";
    if (broken.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "invariant broken: " << broken;
}

// The document's autosave pieces, taken now, join to the bytes of a whole write of its score: no
// atom applied since the last take left a piece it changed unmarked.
inline ::testing::AssertionResult FilePiecesHold(CTestDocument& doc) {
    const CScore* score = doc.GetScore();
    if (score == nullptr) return ::testing::AssertionSuccess();
    TPieceTable pieces;
    if (!doc.GetFileCache().Take(*score, pieces)) return ::testing::AssertionFailure() << "a writer refused an item";
    std::string reason;
    if (SameAsWholeWrite(*score, pieces, &reason)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "autosave pieces: " << reason;
}

// The undo oracle: runs the edit as one recorded step, then checks the part's record bytes over
// do, undo, redo and undo again. The edit must change the part; undo gives back the bytes from
// before it, redo those after it, and a second undo those from before again. After each the
// score's links hold and the autosave pieces taken since the step before are whole.
inline void ExpectUndoRestores(CTestDocument& doc, const CPart& part,
                               const std::function<void(CUndoTransaction&)>& edit) {
    const TRecordBytes before = PartRecords(part);
    // What the test set up before came without atoms: the pieces are all taken afresh first.
    doc.GetFileCache().MarkAll();
    EXPECT_TRUE(FilePiecesHold(doc)) << "before the edit";
    CUndoTransaction& transaction = doc.GetTransaction();
    transaction.Begin(44000);
    edit(transaction);
    ASSERT_TRUE(transaction.Commit());
    const TRecordBytes after = PartRecords(part);
    EXPECT_NE(after, before) << "the edit changed nothing";
    EXPECT_TRUE(LinksHold(part)) << "after the edit";
    EXPECT_TRUE(FilePiecesHold(doc)) << "after the edit";
    CUndoHistory& history = doc.GetHistory();
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(SameRecords(PartRecords(part), before)) << "after undo";
    EXPECT_TRUE(LinksHold(part)) << "after undo";
    EXPECT_TRUE(FilePiecesHold(doc)) << "after undo";
    ASSERT_TRUE(history.Redo());
    EXPECT_TRUE(SameRecords(PartRecords(part), after)) << "after redo";
    EXPECT_TRUE(LinksHold(part)) << "after redo";
    EXPECT_TRUE(FilePiecesHold(doc)) << "after redo";
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(SameRecords(PartRecords(part), before)) << "after the second undo";
    EXPECT_TRUE(LinksHold(part)) << "after the second undo";
    EXPECT_TRUE(FilePiecesHold(doc)) << "after the second undo";
}

}  // namespace qvtest
