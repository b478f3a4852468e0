#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "layout/PageLayoutServices.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Score.h"
#include "fixtures/score/TestDocument.h"
#include "tests/support/TestPaths.h"

namespace qvtest {
namespace {

// The saved bytes of the file imported with its layout attached, as the program opens it, its
// measures worked out once their notes are in or after every note.
std::vector<uint8_t> ImportedBytes(const std::string& path, bool batching) {
    CTestDocument doc;
    doc.SetScore(std::make_unique<CScore>());
    CPageLayoutServices layout;
    doc.GetScore()->AttachLayout(&layout);
    {
        CUndoTransaction transaction(nullptr, nullptr, &doc.GetIdCounter());
        transaction.Begin(0);
        CMusicXmlReader reader(*doc.GetScore(), nullptr);
        reader.SetMeasureBatching(batching);
        EXPECT_TRUE(reader.Import(transaction, path)) << path;
        transaction.Commit();
    }
    CEnfWriter writer;
    doc.GetScore()->Save(writer, false);
    doc.GetScore()->AttachLayout(nullptr);
    EXPECT_FALSE(writer.HasFailed());
    return writer.GetBuffer();
}

// Chords, voices and backups, tuplets, grace notes, accidentals, clef and key changes, a voice
// changing staff, alone, with its grace notes or in chords.
TEST(MusicXmlMeasureBatching, SavesTheSameScoreAsTimingAfterEveryNote) {
    const std::filesystem::path suite(kMusicXmlSuite);
    if (!std::filesystem::exists(suite)) GTEST_SKIP() << "no MusicXML suite at " << suite;
    for (const char* name : {"01a-Pitches-Pitches.xml", "03b-Rhythm-Backup.xml", "12a-Clefs.xml",
                             "13a-KeySignatures.xml", "21h-Chord-Accidentals.xml", "23a-Tuplets.xml",
                             "24a-GraceNotes.xml", "24e-GraceNote-StaffChange.xml", "24h-GraceNote-Simultaneous.xml",
                             "43d-MultiStaff-StaffChange.xml", "43h-MultiStaff-Chords.xml",
                             "43i-MultiStaff-StaffChange-SingleVoice.xml", "46c-Midmeasure-Clef.xml"}) {
        SCOPED_TRACE(name);
        const std::string path = (suite / name).string();
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "missing " << path;
            continue;
        }
        const std::vector<uint8_t> batched = ImportedBytes(path, true);
        EXPECT_FALSE(batched.empty());
        EXPECT_TRUE(batched == ImportedBytes(path, false));
    }
}

}  // namespace
}  // namespace qvtest
