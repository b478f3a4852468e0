/*
 * Checks how a document ties its score, undo history, transaction, id counter and autosave
 * together. A committed step passes from the transaction into the history, marks the document
 * modified and, once there is a score, counts as an edit for the autosave. The later tests write
 * real score files into a temporary folder of their own and either load them back or compare them
 * byte for byte with a fresh write of the same score. Autosave stores its file on another thread,
 * so that file is read only after WaitUntilStored.
 */
#include "app/Quavertine4Doc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "edit/MultiOperation.h"
#include "edit/PropertySet.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/Files.h"
#include "platform/qt/WinApp.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "tests/edit/TestCellAtom.h"
#include "fixtures/score/TestDocument.h"

namespace {

// Records one step that sets cell 1 of the model to 5.
void CommitOneStep(CQuavertine4Doc& doc, TCellModel& model) {
    // Callers declare the model before the document, so it is destroyed after the history whose
    // step works on it.
    doc.GetTransaction().Begin(44000);
    doc.GetTransaction().Add(CTestCellAtom::Set(model, 1, 5));
    doc.GetTransaction().Commit();
}

TEST(Quavertine4DocTest, StartsWithoutScoreAndWithItsOwnSettings) {
    CQuavertine4Doc doc;
    EXPECT_EQ(doc.GetScore(), nullptr);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetIdCounter().Get(), 0);
    // The document is several interfaces at once. The cast gives the address of that base, which
    // can differ from the address of the document object itself.
    EXPECT_EQ(doc.GetHistory().GetDocument(), static_cast<IUndoHost*>(&doc));
    EXPECT_EQ(doc.GetAutosave().GetDocument(), static_cast<IAutosaveDocument*>(&doc));
    EXPECT_EQ(doc.GetTransaction().GetDocument(), static_cast<IUndoHost*>(&doc));
    EXPECT_EQ(doc.GetTransaction().GetHistory(), &doc.GetHistory());

    EXPECT_EQ(doc.GetInternalInt(8299), 2);
    ASSERT_NE(doc.GetInternalSettings(), nullptr);
    EXPECT_FALSE(doc.GetInternalSettings()->IsPersistent());
    ASSERT_NE(doc.GetPreferences(), nullptr);
    EXPECT_FALSE(doc.GetPreferences()->IsPersistent());
    EXPECT_EQ(doc.GetPreferences()->GetCaption(), "Document Preferences");
}

TEST(Quavertine4DocTest, TransactionDrawsIdsFromTheDocumentCounter) {
    CQuavertine4Doc doc;
    doc.GetIdCounter().Set(100);
    // The counter holds the last id given out, so after Set(100) the next is 101. The local
    // transaction has no history but shares the counter and gets 102, so the two never hand out
    // the same id.
    EXPECT_EQ(doc.GetTransaction().NextObjectId(), 101);
    CUndoTransaction local(&doc, nullptr, &doc.GetIdCounter());
    EXPECT_EQ(local.NextObjectId(), 102);
    EXPECT_EQ(doc.GetIdCounter().Get(), 102);
}

// Only a recorded, non-empty step marks the document modified.
TEST(Quavertine4DocTest, CommitMarksModifiedOnlyForARecordedStep) {
    TCellModel model{{{1, 0}}, {}};
    CQuavertine4Doc doc;
    CUndoTransaction& transaction = doc.GetTransaction();

    transaction.Begin(44000);
    // A step with nothing in it is not recorded and leaves the document unmodified.
    transaction.Commit();
    EXPECT_FALSE(doc.IsModified());

    // A null history means the edit is accepted but not recorded, so there is nothing to undo and
    // the document does not count as changed.
    CUndoTransaction unrecorded(&doc, nullptr, &doc.GetIdCounter());
    unrecorded.Begin(44000);
    EXPECT_TRUE(unrecorded.Add(CTestCellAtom::Set(model, 1, 5)));
    unrecorded.Commit();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.GetHistory().CanUndo());

    transaction.Begin(44000);
    // 6 differs from the 5 of the unrecorded step, so this step is a change whichever value the
    // cell holds now.
    auto atom = CTestCellAtom::Set(model, 1, 6);
    // Add takes ownership, so the plain pointer is kept to look at the atom afterwards. It is read
    // before Commit, while the transaction still holds the atom.
    CTestCellAtom* raw = atom.get();
    transaction.Add(std::move(atom));
    EXPECT_EQ(raw->context, &doc);
    transaction.Commit();
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetHistory().CanUndo());
}

TEST(Quavertine4DocTest, HistoryOfDocumentWithoutScoreGivesNoAutosaveNotice) {
    TCellModel model{{{1, 0}}, {}};
    CQuavertine4Doc doc;
    CommitOneStep(doc, model);
    doc.GetHistory().Undo();
    doc.GetHistory().Redo();
    // Commit, undo and redo have all run. With a score the same three would count 3, as
    // PushUndoAndRedoEachCountAnEditForAutosave shows.
    EXPECT_EQ(doc.GetAutosave().GetEditCount(), 0);
}

TEST(Quavertine4DocTest, OwnsItsScoreAndLendsItTheCounter) {
    CQuavertine4Doc doc;
    auto score = std::make_unique<CScore>();
    CScore* raw = score.get();
    doc.SetScore(std::move(score));
    EXPECT_EQ(doc.GetScore(), raw);
    EXPECT_EQ(raw->GetDocument(), static_cast<IPropertiesOwner*>(&doc));
    // Score and document draw from one counter, so objects made through either get different ids.
    EXPECT_EQ(raw->GetIdCounter(), &doc.GetIdCounter());
}

TEST(Quavertine4DocTest, AScoreIsLaidOutOnPagesWhenTheDocumentTakesIt) {
    CQuavertine4Doc doc;
    auto score = std::make_unique<CScore>();
    // The part's id already comes from the counter of the document that will take the score, so
    // later ids drawn there do not repeat it.
    auto part = std::make_unique<CPart>(doc.GetIdCounter().Next());
    part->InitEmpty(score.get());
    CPart* raw = part.get();
    score->AppendPart(std::move(part));
    raw->GetSystemManager()->InsertStaffAt(0, 0, 0);
    for (int i = 0; i < 4; ++i) raw->GetSystemManager()->InsertSystemRaw(i, CSystem::kDefaultWidth, 1);
    // Nothing is laid out while the score stands alone, which shows that the layout found below
    // comes from SetScore.
    ASSERT_EQ(raw->GetPageLayout(), nullptr);
    doc.SetScore(std::move(score));
    EXPECT_NE(doc.GetScore()->GetLayout(), nullptr);
    EXPECT_NE(raw->GetPageLayout(), nullptr);
    EXPECT_GE(raw->GetPageCount(), 1);
}

TEST(Quavertine4DocTest, ANewScoreStartsWithAnEmptyHistory) {
    TCellModel model{{{1, 0}}, {}};
    CQuavertine4Doc doc;
    doc.SetScore(std::make_unique<CScore>());
    CommitOneStep(doc, model);
    doc.GetHistory().Undo();
    // Makes sure there is a step to lose; otherwise the checks after the second SetScore would
    // pass on a history that was empty anyway. A step kept from the former score could reach
    // objects that went with it.
    ASSERT_TRUE(doc.GetHistory().CanRedo());
    doc.SetScore(std::make_unique<CScore>());
    EXPECT_FALSE(doc.GetHistory().CanUndo());
    EXPECT_FALSE(doc.GetHistory().CanRedo());
    EXPECT_FALSE(doc.GetHistory().Undo());
}

TEST(Quavertine4DocTest, PushUndoAndRedoEachCountAnEditForAutosave) {
    TCellModel model{{{1, 0}}, {}};
    CQuavertine4Doc doc;
    doc.SetScore(std::make_unique<CScore>());
    CommitOneStep(doc, model);
    EXPECT_EQ(doc.GetAutosave().GetEditCount(), 1);
    doc.GetHistory().Undo();
    doc.GetHistory().Redo();
    // One for the commit, one for the undo and one for the redo: 1 + 1 + 1 = 3.
    EXPECT_EQ(doc.GetAutosave().GetEditCount(), 3);
    doc.GetHistory().Redo();  // nothing to redo: no edit
    EXPECT_EQ(doc.GetAutosave().GetEditCount(), 3);
}

}  // namespace

namespace {

// The recovery copy is a score file of the document's score; the document stays as it was.
TEST(Quavertine4DocTest, SaveEnfCopyWritesTheScoreAndLeavesTheDocumentAlone) {
    // The process id in the name keeps test programs running at the same time out of each other's
    // folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qv_enfcopy_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "copy.enf").string();

    CQuavertine4Doc doc;
    // Without a score the call fails and does not leave an empty file behind.
    EXPECT_FALSE(doc.SaveEnfCopy(path));
    EXPECT_FALSE(std::filesystem::exists(path));

    doc.SetScore(std::make_unique<CScore>());
    auto part = std::make_unique<CPart>(doc.GetIdCounter().Next());
    part->InitEmpty(doc.GetScore());
    doc.GetScore()->AppendPart(std::move(part));
    // Set by hand so that the check after the copy means something: a recovery copy is not a save
    // and must not clear the flag.
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.SaveEnfCopy(path));
    EXPECT_TRUE(doc.IsModified());

    // The same score written to memory by the same Save. The copy has to match it byte for byte,
    // not merely load.
    CEnfWriter expected;
    doc.GetScore()->Save(expected, false);
    CEnfReader reader(path);
    ASSERT_TRUE(reader.LoadFile());
    EXPECT_EQ(std::vector<uint8_t>(reader.GetData(), reader.GetData() + reader.GetSize()), expected.GetBuffer());
    CScore loaded;
    CObjectIdCounter counter;
    // The loaded score gets a counter of its own and no document, attached before reading, so
    // reading does not touch the ids of the document under test.
    loaded.AttachDocument(nullptr, &counter);
    std::string error;
    EXPECT_TRUE(loaded.LoadFromStream(reader, &error)) << error;
    EXPECT_EQ(loaded.GetPartCount(), 1);

    // A folder that does not exist cannot take the copy.
    EXPECT_FALSE(doc.SaveEnfCopy((folder / "missing" / "copy.enf").string()));
    std::filesystem::remove_all(folder);
}

// A retrieved recovery file becomes the document's score; the document is marked retrieved and
// modified. Files that are no score leave the document as it was.
TEST(Quavertine4DocTest, ARecoveryFileOpensAsARetrievedModifiedDocument) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qv_recovered_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "recover0004.enf").string();
    {
        // This document is gone before the file is opened, so the two staves counted below can
        // only come from the file.
        CQuavertine4Doc saved;
        saved.SetScore(std::make_unique<CScore>());
        auto part = std::make_unique<CPart>(saved.GetIdCounter().Next());
        part->InitEmpty(saved.GetScore());
        part->GetSystemManager()->InsertStaffAt(0, 0, 0);
        part->GetSystemManager()->InsertStaffAt(0, 0, 1);
        part->GetSystemManager()->InsertSystemRaw(0, CSystem::kDefaultWidth, 1);
        saved.GetScore()->AppendPart(std::move(part));
        ASSERT_TRUE(saved.SaveEnfCopy(path));
    }
    CQuavertine4Doc doc;
    ASSERT_TRUE(doc.OpenRecoveredFile(path));
    ASSERT_NE(doc.GetScore(), nullptr);
    ASSERT_EQ(doc.GetScore()->GetPartCount(), 1);
    EXPECT_EQ(doc.GetScore()->GetPart(0)->GetSystemManager()->GetStaffCount(), 2);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.IsRetrieved());
    // Opening is no step of its own: the document is modified, yet there is nothing to undo.
    EXPECT_FALSE(doc.GetHistory().CanUndo());
    // The document keeps the file it came from until its work is safe elsewhere.
    EXPECT_EQ(doc.GetAutosave().GetRecoveredFile(), path);
    EXPECT_TRUE(std::filesystem::exists(path));

    const std::string garbage = (folder / "recover0005.enf").string();
    {
        std::ofstream out(garbage, std::ios::binary);
        out << "not a score file at all";
    }
    // One file that exists but holds no score, and one that does not exist. Each is tried on a new
    // document, which must stay entirely as it was made.
    for (const std::string& bad : {garbage, (folder / "missing.enf").string()}) {
        SCOPED_TRACE(bad);
        CQuavertine4Doc other;
        EXPECT_FALSE(other.OpenRecoveredFile(bad));
        EXPECT_EQ(other.GetScore(), nullptr);
        EXPECT_FALSE(other.IsModified());
        EXPECT_FALSE(other.IsRetrieved());
        EXPECT_TRUE(other.GetAutosave().GetRecoveredFile().empty());
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// The autosave's copy is the score's bytes, stored by its own thread; once it is there, or once the
// document is saved, the recovery file the document was retrieved from goes.
TEST(Quavertine4DocTest, TheRetrievedFileGoesOnceAnAutosaveOrASaveHoldsTheWork) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("qv_docautosave_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const char* former = std::getenv("TEMP");
    // Copied at once, because setenv may invalidate the pointer getenv returned. Afterwards the
    // pointer only tells whether TEMP was set at all.
    const std::string formerTemp = former != nullptr ? former : "";
    ::setenv("TEMP", folder.c_str(), 1);
    const std::string recovered = (folder / "recover0042.enf").string();
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "autosave");
        {
            // Written anew in each round, since the round before ends with the recovery file
            // removed.
            CQuavertine4Doc source;
            source.SetScore(std::make_unique<CScore>());
            auto part = std::make_unique<CPart>(source.GetIdCounter().Next());
            part->InitEmpty(source.GetScore());
            source.GetScore()->AppendPart(std::move(part));
            ASSERT_TRUE(source.SaveEnfCopy(recovered));
        }
        CQuavertine4Doc doc;
        ASSERT_TRUE(doc.OpenRecoveredFile(recovered));
        if (save) {
            ASSERT_TRUE(doc.SaveByType((folder / "mine.enf").string(), CQuavertine4Doc::kSaveEnf, true));
        } else {
            ASSERT_TRUE(doc.GetAutosave().Save());
            // Save only hands the bytes to the writing thread. No event loop is turned here, so
            // when this returns the file must be complete and the result taken up as well, or the
            // recovery file would still be there.
            doc.GetAutosave().WaitUntilStored();
            CEnfWriter expected;
            doc.GetScore()->Save(expected, false);
            CEnfReader reader(doc.GetAutosave().GetFilePath());
            ASSERT_TRUE(reader.LoadFile());
            EXPECT_EQ(std::vector<uint8_t>(reader.GetData(), reader.GetData() + reader.GetSize()),
                      expected.GetBuffer());
        }
        EXPECT_FALSE(fs::exists(recovered));
        EXPECT_TRUE(doc.GetAutosave().GetRecoveredFile().empty());
    }
    if (former != nullptr)
        ::setenv("TEMP", formerTemp.c_str(), 1);
    else
        ::unsetenv("TEMP");
    fs::remove_all(folder);
}

}  // namespace

namespace {

// The autosave's file after an edit of one column is the whole write, byte for byte; the result of
// the writing thread comes back by the call it posts, with no further edit, tick or save.
TEST(Quavertine4DocTest, AnAutosaveAfterAnEditIsTheWholeWriteAndItsResultComesBackByItself) {
    namespace fs = std::filesystem;
    // The writing thread's result arrives as a posted call, which needs Qt's application object to
    // be delivered.
    EnsureQtApplication();
    const fs::path folder = fs::temp_directory_path() / ("qv_docautosave_edit_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const char* former = std::getenv("TEMP");
    const std::string formerTemp = former != nullptr ? former : "";
    ::setenv("TEMP", folder.c_str(), 1);
    {
        // The document lives in an inner block, so its autosave has ended before TEMP is put back
        // and the folder removed.
        CQuavertine4Doc doc;
        CSystemManager* manager = qvtest::MakeGridScore(doc, 2, 6, [](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
            // The second argument runs through five values by position, so neighbours differ: c +
            // s = 6 gives 6 % 5 = 1, so 0x88001, and the next one 0x88002.
            measure.CreateStemAt(&direct, 0x88000 + (c + s) % 5, 0.0, 1u << 9, 0);
        });
        const std::string recovered = (folder / "recover0077.enf").string();
        // The temporary stream closes at the end of the statement. Only the file's existence
        // matters here, as it is handed to the autosave and never opened as a score.
        std::ofstream(recovered) << "x";
        doc.GetAutosave().KeepRecoveredFile(recovered);
        // Compares the stored file with a complete new write of the score, so a save that reused
        // bytes of a column changed since would be found out.
        auto expectWhole = [&] {
            doc.GetAutosave().WaitUntilStored();
            CEnfWriter expected;
            doc.GetScore()->Save(expected, false);
            std::vector<uint8_t> stored;
            ASSERT_TRUE(qv::ReadWholeFile(doc.GetAutosave().GetFilePath(), stored));
            EXPECT_EQ(stored, expected.GetBuffer());
        };
        ASSERT_TRUE(doc.GetAutosave().Save());
        // Only the posted call takes the result up: then the retrieved file goes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // WaitUntilStored must not be called before this loop, as it could take up the result
        // itself. The deadline turns a result that never comes into a failed check instead of an
        // endless wait.
        while (fs::exists(recovered) && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(fs::exists(recovered));
        expectWhole();

        CUndoTransaction& transaction = doc.GetTransaction();
        transaction.Begin(44000);
        // A single measure changes while the rest of the grid stays, so most of the second save is
        // the same as the first. The undo below then makes the third save go back to the earlier
        // content.
        manager->GetSystem(3)->GetMeasure(1)->CreateStemAt(&transaction, 0x88009, 0.5, 1u << 7, 0);
        ASSERT_TRUE(transaction.Commit());
        ASSERT_TRUE(doc.GetAutosave().Save());
        expectWhole();
        doc.GetHistory().Undo();
        ASSERT_TRUE(doc.GetAutosave().Save());
        expectWhole();
    }
    if (former != nullptr)
        ::setenv("TEMP", formerTemp.c_str(), 1);
    else
        ::unsetenv("TEMP");
    fs::remove_all(folder);
}

}  // namespace

namespace {

// The document's palette state travels in its score file; a state never stored keeps the bytes
// the file brought.
TEST(Quavertine4DocTest, ThePaletteStateIsSavedWithTheScoreAndAStateNeverStoredKeepsTheFilesBytes) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qv_palette_state_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "palettes.enf").string();
    // Reads the palette bytes through a separate score loaded from the file, so what is compared
    // is what was written and not what the document still holds in memory.
    auto savedBytes = [&path]() {
        CEnfReader reader(path);
        EXPECT_TRUE(reader.LoadFile());
        CScore loaded;
        CObjectIdCounter counter;
        loaded.AttachDocument(nullptr, &counter);
        std::string error;
        EXPECT_TRUE(loaded.LoadFromStream(reader, &error)) << error;
        return loaded.GetPaletteBytes();
    };
    CQuavertine4Doc doc;
    doc.SetScore(std::make_unique<CScore>());
    auto part = std::make_unique<CPart>(doc.GetIdCounter().Next());
    part->InitEmpty(doc.GetScore());
    doc.GetScore()->AppendPart(std::move(part));

    // A record of an older layout (six palettes) that this program cannot use goes back as it came.
    // Valid, edit mode, no tools, no values, six hidden palettes, no pop-ups.
    const std::vector<uint8_t> foreign = {1, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Put straight into the score, with the document's own palette state left untouched, so the
    // save has no state to write in its place.
    doc.GetScore()->SetPaletteBytes(foreign);
    ASSERT_TRUE(doc.SaveEnfCopy(path));
    EXPECT_EQ(savedBytes(), foreign);

    // A reference into the document, so the changes below reach the next save. Once valid is set,
    // the state replaces the foreign record.
    TPaletteState& state = doc.GetPaletteState();
    state.valid = true;
    state.selected[4] = true;
    state.customValues = {3, 6, 8, 5, 2};
    state.palettes[2] = {true, 40, 500};
    // The negative coordinate checks that the sign survives being written as bytes and read back.
    state.popups[17] = {true, -20, 7};
    state.editMode = 0x800;
    ASSERT_TRUE(doc.SaveEnfCopy(path));
    TPaletteState read;
    read.FromBytes(savedBytes());
    EXPECT_EQ(read, state);
    std::filesystem::remove_all(folder);
}

}  // namespace
