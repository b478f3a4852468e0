/*
 * Checks that a score survives being written to a byte buffer and read back, and that the loader
 * copes with files a normal save would not produce. Scores built in code are saved, loaded into
 * fresh documents and compared through a text description and a walk over their links.
 * Hand-written record streams cover unusual record orders, stray parts, staves and measures, other
 * headers and damaged bytes. The rest covers what surrounds a load: renumbering, cloning, carried
 * keys and clefs, measure numbers and progress reports. Loading replaces the document's score, so
 * pointers into the former one end there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/stream/EnfIdCounter.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/VisitingPedalChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/text/TextData.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"
#include "fixtures/score/TestDocument.h"

namespace {

using qvtest::Bytes;
using qvtest::CTestDocument;
using qvtest::TBytes;

// BuildScore reaches directly for staff 2 and column 2 and puts its text in column 3. Fewer than
// three staves or three columns would break it, and fewer than four columns would silently drop
// the text.
constexpr int kFileStaves = 3;
constexpr int kFileColumns = 5;

// Messages shown while the object lives are recorded instead.
class TMessageLog {
public:
    TMessageLog() {
        // The sink captures this object's address, so the log must stay where it was made while it
        // is installed. Each message is answered with its default, which lets the code that asked
        // go on without a dialog.
        m_former = QvSetMessageBoxSink([this](unsigned id, const std::string&, unsigned flags) {
            ids.push_back(id);
            return QvDefaultMessageBoxAnswer(flags);
        });
    }
    // Putting the former sink back lets logs nest, provided they end in the reverse order of their
    // creation.
    ~TMessageLog() { QvSetMessageBoxSink(m_former); }
    std::vector<unsigned> ids;

private:
    QvMessageBoxSink m_former;
};

// A document whose score is built in code: two parts of three staves and five columns, with
// clefs, a key, a time signature, chords and rests in every measure.
void BuildScore(CTestDocument& doc) {
    doc.SetScore(std::make_unique<CScore>());
    CScore* score = doc.GetScore();
    score->SetTitle("Round trip");
    score->SetSubtitle("Two parts");
    // These three values are read back later as one number, 3 * 10000 + 1 * 1000 + 72 = 31072.
    score->SetDefaultTempo(3, 1, 72);
    CUndoTransaction& t = doc.GetTransaction();
    for (int p = 0; p < 2; ++p) {
        auto part = std::make_unique<CPart>(static_cast<uint32_t>(doc.GetIdCounter().Next()));
        part->InitEmpty(score);
        part->SetName(p == 0 ? "Strings" : "Winds");
        part->SetParam(0, 1);
        // The two parts get 300 and 301, so parts that changed places would show in the
        // description.
        part->SetParam(2, 300 + p);
        part->SetPageImage(1, "C:\\scans\\page2.tif", 2, "");
        // The unique_ptr is empty after the move below, so the part is reached through this
        // pointer from then on. The score owns it.
        CPart* raw = part.get();
        score->AppendPart(std::move(part));
        CSystemManager* manager = raw->GetSystemManager();
        for (int s = 0; s < kFileStaves; ++s) manager->InsertStaffAt(0, 0, s);
        for (int c = 0; c < kFileColumns; ++c)
            manager->InsertSystemRaw(c, CSystem::kDefaultWidth + 100 * c, 1);
        manager->GetStaff(1)->SetName("Viola");
        manager->GetStaff(1)->SetAbbreviation("Vla.");
        // Program, volume and solo are set on voice 1 of the last staff. The text description
        // shows just the program, which is why the round-trip test compares the whole instrument
        // separately.
        TVoiceInstrument voice;
        voice.program = 40;
        voice.volumeSet = true;
        voice.volume = 90;
        voice.solo = 1;
        manager->GetStaff(2)->SetVoiceInstrument(1, voice);
        // Later columns are numbered past the measures this rest stands for, so the numbers in the
        // description depend on it.
        manager->GetSystem(2)->SetMultiRestCount(3);

        t.Begin(44000);
        CTimeSignatureChunk* time =
            CTimeSignatureChunk::InsertTimeSignature(&t, manager->GetSystem(0), t.NextObjectId());
        time->ChangeUndoable(&t, 3, 4, 0);
        for (int s = 0; s < kFileStaves; ++s) {
            CMeasure* first = manager->GetSystem(0)->GetMeasure(s);
            // A clef is inserted in the first column alone. The other measures name it because it
            // is carried along the staff, which the load has to bring about again.
            CClefChunk* clef = CClefChunk::InsertClef(&t, first, 0, t.NextObjectId());
            clef->ChangeKind(&t, s == 2 ? CClefChunk::kBass : CClefChunk::kTreble);
            for (int c = 0; c < kFileColumns; ++c) {
                CMeasure* measure = manager->GetSystem(c)->GetMeasure(s);
                measure->Hide(&t, true);
                for (int e = 0; e < 2; ++e) {
                    auto* event = new CVerticalEventChunk(static_cast<uint32_t>(t.NextObjectId()));
                    // The events sit at 0 and 16384. The slur further down starts on the first
                    // event of column 0 and ends at 16384 in column 1, so a change here has to be
                    // made there as well.
                    event->SetPosition(e * 16384);
                    EXPECT_TRUE(measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(event)));
                    auto* stem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, event, 0, 4));
                    // One pitch follows the column and the other the staff. A measure that ended
                    // up in the wrong place would therefore show different notes in the
                    // description.
                    CNoteChunk::InsertOnStem(&t, stem, 0x88000 + c);
                    CNoteChunk::InsertOnStem(&t, stem, 0x88004 + s);
                    CRestChunk::InsertInVoice(&t, event, 1, 4);
                    // Lyrics go on the first staff alone and in one verse, which gives the verse
                    // counts of 1 and 0 that a later test expects.
                    if (s == 0) event->SetLyric(CLyricSyllable(c == 0 ? "La" : "la", e == 0 ? '-' : ' ', 0), 0);
                }
                if (s == 1 && c == 3) {
                    CTextChunk* text = CTextChunk::InsertText(&t, measure, 8192);
                    text->SetTextUndoable(&t, CTextData("dolce", 0));
                }
            }
        }
        // A slur from the first measure to the second of the middle staff.
        EXPECT_NE(CSlurChunkData::CreateSlur(&t, manager->GetSystem(0)->GetMeasure(1), 0,
                                             manager->GetSystem(1)->GetMeasure(1), 16384),
                  nullptr);
        // A key from the second measure of the first staff on.
        manager->GetSystem(1)->GetMeasure(0)->SetKeySignature(&t, 2, CKeySignatureChunk::kSharps, false);
        t.Commit();
    }
}

Bytes SaveFile(const CScore& score) {
    CEnfWriter writer;
    // The false asks for the whole score; with true the save is limited to selected parts.
    score.Save(writer, false);
    EXPECT_FALSE(writer.HasFailed());
    return writer.GetBuffer();
}

bool LoadFile(CTestDocument& doc, const Bytes& bytes, std::string* error = nullptr) {
    // The load fills an empty score that already belongs to the document, so the objects take
    // their ids from the document's counter. The former score is gone even if the load then fails.
    doc.SetScore(std::make_unique<CScore>());
    CEnfReader reader;
    reader.InitFromBytes(bytes);
    return doc.GetScore()->LoadFromStream(reader, error);
}

// The tags of the records of a saved file, in order.
std::vector<std::string> RecordTags(const Bytes& bytes) {
    std::vector<std::string> tags;
    // Records start after the four bytes of magic and the two of the version.
    size_t at = 6;
    while (at + 10 <= bytes.size()) {
        tags.emplace_back(reinterpret_cast<const char*>(&bytes[at]), 4);
        // The length is stored high byte first and counts the ten-byte frame as well, so adding it
        // to the record's start gives the next record. Bytes 0x01 0x2C, for example, mean 300.
        const size_t length = (size_t(bytes[at + 4]) << 8) | bytes[at + 5];
        // A length below ten cannot cover its own frame, and zero would keep the loop on the same
        // spot for ever. The tag has already been noted by then.
        if (length < 10) break;
        at += length;
    }
    return tags;
}

// What a score holds, as text: parts, staves, columns, barline numbers and every measure's chunks.
std::string DescribeFile(const CScore& score) {
    // Object ids are left out on purpose. A load numbers everything anew, so the text can be
    // compared between a score and its reloaded copy only while it holds contents and order alone.
    std::string text = score.GetTitle() + "/" + score.GetSubtitle();
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        const CSystemManager* manager = part->GetSystemManager();
        text += "\npart " + part->GetName() + " " + std::to_string(part->GetParam(0)) + " " +
                std::to_string(part->GetParam(2));
        for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
            const CStaff* staff = manager->GetStaff(s);
            text += "\n staff " + staff->GetRawName() + "|" + staff->GetRawAbbreviation() + " v1:" +
                    std::to_string(staff->GetVoiceProgram(1)) + " spanners " +
                    std::to_string(staff->GetLongChunks().size());
        }
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            const CSystem* column = manager->GetSystem(c);
            text += "\n column " + std::to_string(column->GetNominalWidth()) + " #" +
                    std::to_string(column->GetMeasureNumber()) + " rest " +
                    std::to_string(column->GetMultiRestCount());
            if (column->GetTimeSignature() != nullptr) {
                text += " time " + std::to_string(column->GetTimeSignature()->GetNumerator());
            }
            for (int32_t s = 0; s < column->GetMeasureCount(); ++s) {
                const CMeasure* measure = column->GetMeasure(s);
                text += "\n  measure" + std::string(measure->IsVisible() ? "" : " hidden");
                if (measure->GetKeySignature() != nullptr) {
                    text += " key " + std::to_string(measure->GetKeySignature()->GetCount());
                }
                if (measure->GetStartClef() != nullptr) {
                    text += " clef " + std::to_string(measure->GetStartClef()->GetKind());
                }
                for (const CMeasureChunk* chunk : measure->GetChunks()) {
                    const uint32_t tag = chunk->GetTag();
                    // Drawn segments are rebuilt, never stored.
                    if ((tag & 0xFF) == '~') continue;
                    // A tag packs four characters with the first in the highest byte, so it is
                    // unpacked from the top down.
                    text += " " + std::string{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
                    if (const auto* words = dynamic_cast<const CTextChunk*>(chunk)) {
                        text += "'" + words->GetText().GetLine(0) + "'";
                    }
                    if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk)) {
                        for (const CLyricSyllable& syllable : event->GetLyrics()) {
                            text += "<" + syllable.GetText() + syllable.GetSeparator() + ">";
                        }
                        // Voices without a chord or rest are skipped, and the voice number is
                        // written with the others, so music that slips into another voice still
                        // changes the text.
                        for (int v = 0; v < 4; ++v) {
                            const CDurationChunk* voice = event->GetVoiceSlot(v);
                            if (voice == nullptr) continue;
                            text += "[" + std::to_string(v) + ":" + std::to_string(voice->GetTime());
                            if (const auto* stem = dynamic_cast<const CStemChunk*>(voice)) {
                                for (CNoteChunk* note = stem->GetFirstNote(); note != nullptr;
                                     note = stem->GetNextNote(note)) {
                                    text += " " + std::to_string(note->GetPitch());
                                }
                            }
                            text += "]";
                        }
                    }
                }
            }
        }
    }
    return text;
}

// The invariants of a loaded part structure; empty when they all hold.
std::string CheckConsistent(const CScore& score) {
    // The walk stops at the first break and returns a short name for it. Each measure is reached
    // through its column and must be the same object its staff holds at that index, with links
    // back to both.
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        const CSystemManager* manager = part->GetSystemManager();
        if (manager == nullptr) return "part without manager";
        if (part->GetScore() != &score || part->GetIndex() != p) return "part links";
        for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
            const CStaff* staff = manager->GetStaff(s);
            if (staff == nullptr || staff->GetIndex() != s) return "staff slot";
            // The counts are compared before the measures are looked up, so a staff with too few
            // or too many measures is reported as such and not as a wrong link.
            if (staff->GetMeasureCount() != manager->GetSystemCount()) return "staff measure count";
        }
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            const CSystem* column = manager->GetSystem(c);
            if (column == nullptr || column->GetIndex() != c) return "column slot";
            if (column->GetMeasureCount() != manager->GetStaffCount()) return "column measure count";
            for (int32_t s = 0; s < column->GetMeasureCount(); ++s) {
                const CMeasure* measure = column->GetMeasure(s);
                if (measure == nullptr) return "empty measure slot";
                if (measure->GetStaff() != manager->GetStaff(s) || measure->GetSystem() != column) {
                    return "measure links";
                }
                if (manager->GetStaff(s)->GetMeasure(c) != measure) return "staff does not hold its measure";
            }
            // Neighbouring columns must share one barline object, not two equal ones, hence the
            // comparison of pointers. Past the last column the lookup gives null and there is
            // nothing to compare.
            const CSystem* next = manager->GetSystem(c + 1);
            if (next != nullptr && next->GetBarline(true) != column->GetBarline(false)) return "barline not shared";
        }
    }
    return {};
}

TEST(ScoreFile, TwoPartsRoundTripAndTheSecondSaveIsByteIdentical) {
    CTestDocument built;
    BuildScore(built);
    const Bytes first = SaveFile(*built.GetScore());

    CTestDocument loaded;
    std::string error;
    ASSERT_TRUE(LoadFile(loaded, first, &error)) << error;
    EXPECT_EQ(CheckConsistent(*loaded.GetScore()), "");
    EXPECT_EQ(DescribeFile(*loaded.GetScore()), DescribeFile(*built.GetScore()));
    EXPECT_EQ(loaded.GetScore()->GetPart(1)->GetSystemManager()->GetStaff(2)->GetVoiceInstrument(1),
              built.GetScore()->GetPart(1)->GetSystemManager()->GetStaff(2)->GetVoiceInstrument(1));
    std::string path;
    int32_t page = 0;
    EXPECT_TRUE(loaded.GetScore()->GetPart(0)->GetPageImageInfo(1, path, page));
    EXPECT_EQ(path, "C:\\scans\\page2.tif");
    // The part was given page 2 for this slot, and the query answers with 1, one less. Slot 0 was
    // not filled, so the query for it must report failure.
    EXPECT_EQ(page, 1);
    EXPECT_FALSE(loaded.GetScore()->GetPart(0)->GetPageImageInfo(0, path, page));
    int32_t noteValue = 0, dots = 0, bpm = 0;
    loaded.GetScore()->GetTempoParams(noteValue, dots, bpm);
    EXPECT_EQ(noteValue * 10000 + dots * 1000 + bpm, 31072);

    // Every part writes its n + 1 barlines once.
    const std::vector<std::string> tags = RecordTags(first);
    std::vector<int> barlinesPerPart;
    // The count relies on a part's record coming ahead of its barlines, since a barline is added
    // to the latest part seen.
    for (const std::string& tag : tags) {
        if (tag == "part") barlinesPerPart.push_back(0);
        if (tag == "brln") ++barlinesPerPart.back();
    }
    // Five columns need six barlines, because each inner one serves the column on either side.
    // Writing both ends of every column would give ten.
    EXPECT_EQ(barlinesPerPart, std::vector<int>(2, kFileColumns + 1));
    EXPECT_EQ(tags.front(), "scor");
    // One slur was made in each of the two parts.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "slu-"), 2);
    ASSERT_EQ(loaded.GetScore()->GetPart(0)->GetSystemManager()->GetStaff(1)->GetLongChunks().size(), 1u);

    // The first save carries the ids of the built score and the second those given by the load, so
    // these two are compared by size. From the second save on the numbering has settled, and
    // saving, loading and saving again must repeat the bytes.
    const Bytes second = SaveFile(*loaded.GetScore());
    CTestDocument again;
    ASSERT_TRUE(LoadFile(again, second, &error)) << error;
    EXPECT_EQ(SaveFile(*again.GetScore()), second);
    EXPECT_EQ(second.size(), first.size());
}

// The load gives the objects of the file ids of the score: each staff finds its spanners by the
// ids they have now, not by the file's.
TEST(ScoreFile, ALoadedStaffFindsItsSpannersByTheirNewIds) {
    CTestDocument built;
    BuildScore(built);
    const CStaff* source = built.GetScore()->GetPart(0)->GetSystemManager()->GetStaff(1);
    ASSERT_EQ(source->GetLongChunks().size(), 1u);
    // The id is read from the built score because that is the one written to the file.
    const uint32_t fileId = source->GetLongChunks().front()->GetId();
    CTestDocument loaded;
    loaded.GetIdCounter().Set(100000);  // the loaded score's ids lie apart from the file's
    std::string error;
    ASSERT_TRUE(LoadFile(loaded, SaveFile(*built.GetScore()), &error)) << error;
    const CStaff* staff = loaded.GetScore()->GetPart(0)->GetSystemManager()->GetStaff(1);
    ASSERT_EQ(staff->GetLongChunks().size(), 1u);
    const CLongChunkData* slur = staff->GetLongChunks().front().get();
    // If the two ids happened to be equal, the lookups below could not tell the new numbering from
    // the old. The same holds for the matching assertion in the next test.
    ASSERT_NE(slur->GetId(), fileId);
    EXPECT_EQ(staff->FindChunkById(slur->GetId()), slur);
    EXPECT_EQ(staff->FindChunkById(fileId), nullptr);
}

// Recognition numbers the merged pages' objects anew: the staves find their spanners by the new ids.
TEST(ScoreFile, ARenumberedStaffFindsItsSpannersByTheirNewIds) {
    CTestDocument built;
    BuildScore(built);
    CScore& score = *built.GetScore();
    const CStaff* staff = score.GetPart(0)->GetSystemManager()->GetStaff(1);
    ASSERT_EQ(staff->GetLongChunks().size(), 1u);
    // Renumbering changes the ids of the existing objects in place, so this pointer stays good
    // across it and shows the id before and after.
    const CLongChunkData* slur = staff->GetLongChunks().front().get();
    const uint32_t oldId = slur->GetId();
    built.GetIdCounter().Set(200000);
    TObjectList objects;
    score.CollectInto(objects);
    // Ids are assigned over the collected list, straight on the objects and not through the staff.
    // The staff's lookup has to follow all the same: the new id must find the slur and the old one
    // nothing.
    CEnfIdCounter(score.GetIdCounter()).AssignIds(objects);
    ASSERT_NE(slur->GetId(), oldId);
    EXPECT_EQ(staff->FindChunkById(slur->GetId()), slur);
    EXPECT_EQ(staff->FindChunkById(oldId), nullptr);
}

TEST(ScoreFile, ALoadFillsEveryStaffAndCarriesClefsAndKeys) {
    CTestDocument built;
    BuildScore(built);
    CTestDocument loaded;
    ASSERT_TRUE(LoadFile(loaded, SaveFile(*built.GetScore())));
    const CSystemManager* manager = loaded.GetScore()->GetPart(0)->GetSystemManager();
    for (int s = 0; s < kFileStaves; ++s) {
        const CStaff* staff = manager->GetStaff(s);
        for (int c = 0; c < kFileColumns; ++c) {
            SCOPED_TRACE("staff " + std::to_string(s) + " column " + std::to_string(c));
            const CMeasure* measure = staff->GetMeasure(c);
            ASSERT_NE(measure, nullptr);
            EXPECT_EQ(measure, manager->GetSystem(c)->GetMeasure(s));
            ASSERT_NE(measure->GetStartClef(), nullptr);
            EXPECT_EQ(measure->GetStartClef()->GetKind(), s == 2 ? CClefChunk::kBass : CClefChunk::kTreble);
            // The key was set in column 1 of the first staff, so column 0 and the other staves
            // must have none.
            const bool keyed = s == 0 && c >= 1;
            ASSERT_EQ(measure->GetKeySignature() != nullptr, keyed);
            // Same pointer, not just an equal key: the measures after column 1 share one object,
            // and the staff's list holds it once.
            if (keyed) EXPECT_EQ(measure->GetKeySignature(), staff->GetMeasure(1)->GetKeySignature());
            // The staff holds the key its measures name.
            if (keyed) EXPECT_EQ(measure->GetKeySignature()->GetHolder(), staff);
        }
        EXPECT_EQ(staff->GetKeySignatures().size(), s == 0 ? 1u : 0u);
    }
    for (int c = 0; c < kFileColumns; ++c) {
        const CTimeSignatureChunk* time = manager->GetSystem(c)->GetTimeSignature();
        // Columns may name no time signature, but one that is named must belong to the manager and
        // not to the column.
        if (time != nullptr) EXPECT_EQ(time->GetHolder(), manager) << c;
    }
}

// The verse count a measure draws its lyrics by is not in the file: measuring the texts of a
// loaded score counts it again, as the measures of the built score had it.
TEST(ScoreFile, ALoadedScoreCountsItsVersesWhenItsTextsAreMeasured) {
    struct TFixedMeasurer : ITextBlockMeasurer {
        // A fixed extent for every text keeps the result independent of installed fonts. The test
        // needs the measuring pass to run, not its sizes.
        TTextExtent Measure(const CTextData&, const CETextStyleMgr&) override { return {1000, 480}; }
    } measurer;
    CTestDocument built;
    BuildScore(built);
    CTestDocument loaded;
    ASSERT_TRUE(LoadFile(loaded, SaveFile(*built.GetScore())));
    for (int p = 0; p < loaded.GetScore()->GetPartCount(); ++p) loaded.GetScore()->GetPart(p)->PrepareTextMetrics(measurer);
    for (int p = 0; p < 2; ++p) {
        const CSystemManager* was = built.GetScore()->GetPart(p)->GetSystemManager();
        const CSystemManager* is = loaded.GetScore()->GetPart(p)->GetSystemManager();
        for (int s = 0; s < kFileStaves; ++s) {
            for (int c = 0; c < kFileColumns; ++c) {
                EXPECT_EQ(is->GetStaff(s)->GetMeasure(c)->GetVerseCount(), s == 0 ? 1 : 0)
                    << "part " << p << " staff " << s << " column " << c;
                // The built score was never measured here; its counts came from setting the
                // lyrics. The loaded score must reach the same ones through the measuring pass.
                EXPECT_EQ(was->GetStaff(s)->GetMeasure(c)->GetVerseCount(), s == 0 ? 1 : 0);
            }
        }
    }
}

TEST(ScoreFile, AKeySetInAStaffIsCarriedToTheMeasuresAfterIt) {
    qvtest::TColumnScore model(1, 3);
    CKeySignatureChunk* key = model.Measure(0, 0)->SetKeySignature(nullptr, 3, CKeySignatureChunk::kFlats, false);
    ASSERT_NE(key, nullptr);
    // The later measures name the very object set in column 0, so a change to that key reaches all
    // three.
    EXPECT_EQ(model.Measure(1, 0)->GetKeySignature(), key);
    EXPECT_EQ(model.Measure(2, 0)->GetKeySignature(), key);
    // A change further on starts a key of its own there; the keys are chained in column order.
    CKeySignatureChunk* later = model.Measure(2, 0)->SetKeySignature(nullptr, 1, CKeySignatureChunk::kSharps, false);
    ASSERT_NE(later, key);
    // The new key takes effect from its own column on, and the measure before it keeps the earlier
    // one.
    EXPECT_EQ(model.Measure(1, 0)->GetKeySignature(), key);
    EXPECT_EQ(key->GetNextKey(), later);
    EXPECT_EQ(later->GetPreviousKey(), key);
}

TEST(ScoreFile, ALoadRelinksDynamicsAndPedalMarks) {
    // Two staves in one brace group; a dynamic in the first measure of the upper staff and a pedal
    // mark in its second measure, whose proxy the lower staff shows.
    qvtest::TColumnScore model(2, 3);
    model.Staff(0)->SetBracketing(0x300);
    model.Staff(1)->SetBracketing(0x500);
    CUndoTransaction& t = model.Transaction();
    t.Begin(44000);
    ASSERT_NE(CDynaSymbolChunk::CreateDynamics(&t, model.Measure(0, 0), 3, 0x1000), nullptr);
    ASSERT_NE(CPedalChunk::CreatePedal(&t, model.Measure(1, 0), CPedalChunk::kKindDown, 0x2000), nullptr);
    t.Commit();

    CTestDocument loaded;
    std::string error;
    ASSERT_TRUE(LoadFile(loaded, SaveFile(*model.doc.GetScore()), &error)) << error;
    const CSystemManager* manager = loaded.GetScore()->GetPart(0)->GetSystemManager();
    const CMeasure* first = manager->GetSystem(0)->GetMeasure(0);
    const CDynaSymbolChunk* mark = first->GetEndDynamics();
    ASSERT_NE(mark, nullptr);
    // A dynamic governs what follows it. The measure it stands in has no dynamic at its start and
    // this one at its end, while the two measures after it carry it at both.
    EXPECT_EQ(first->GetStartDynamics(), nullptr);
    for (int c = 1; c < 3; ++c) {
        EXPECT_EQ(manager->GetSystem(c)->GetMeasure(0)->GetStartDynamics(), mark);
        EXPECT_EQ(manager->GetSystem(c)->GetMeasure(0)->GetEndDynamics(), mark);
    }
    const CMeasure* lower = manager->GetSystem(1)->GetMeasure(1);
    int proxies = 0;
    for (const CMeasureChunk* chunk : lower->GetChunks()) {
        if (dynamic_cast<const CVisitingPedalChunk*>(chunk) != nullptr) ++proxies;
    }
    // Exactly one proxy is wanted. None would mean the load lost the link to the pedal in the
    // upper staff, and two that it made a fresh one beside one already there.
    EXPECT_EQ(proxies, 1);
}

TEST(ScoreFile, ACloneOfAPartHasItsStructureUnderNewIds) {
    CTestDocument doc;
    BuildScore(doc);
    CScore* score = doc.GetScore();
    const CPart* source = score->GetPart(1);
    std::unique_ptr<CPart> copy = source->CloneInto(score);
    ASSERT_NE(copy, nullptr);
    // The copy belongs to no score until it is appended, although the score was passed in for the
    // cloning.
    EXPECT_EQ(copy->GetScore(), nullptr);
    EXPECT_EQ(copy->GetName(), "Winds");
    // Every object of the copy is new; the copy holds what the source holds.
    // Drawn segments are rebuilt, never stored, and not compared.
    auto stored = [](CPart* part) {
        // Collecting gives the part's objects in a fixed order, so the two lists can be compared
        // in length and every id of the copy checked against the source.
        TObjectList all;
        part->CollectInto(all);
        std::vector<const CScoreObject*> objects;
        for (const CScoreObject* object : all) {
            if ((object->GetTag() & 0xFF) != '~') objects.push_back(object);
        }
        return objects;
    };
    const std::vector<const CScoreObject*> theirs = stored(const_cast<CPart*>(source));
    const std::vector<const CScoreObject*> ours = stored(copy.get());
    ASSERT_EQ(ours.size(), theirs.size());
    // The copy is going into the same score as its source, where two objects with one id could not
    // be told apart.
    std::unordered_set<uint32_t> sourceIds;
    for (const CScoreObject* object : theirs) sourceIds.insert(object->GetId());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NE(ours[i]->GetId(), 0u);
        EXPECT_EQ(sourceIds.count(ours[i]->GetId()), 0u) << ours[i]->GetId();
    }
    score->AppendPart(std::move(copy));
    ASSERT_EQ(score->GetPartCount(), 3);
    EXPECT_EQ(CheckConsistent(*score), "");
    // The copy describes like the source, part for part.
    auto partOf = [](const std::string& text, int n) {
        // Finds the start of the n-th part, counting from 0, by searching again from just behind
        // the last hit. The subtitle "Two parts" is no false hit, because the search text has a
        // space after "part".
        size_t at = 0;
        for (int i = 0; i <= n; ++i) at = text.find("part ", at + 1);
        const size_t end = text.find("part ", at + 1);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    const std::string text = DescribeFile(*score);
    // The description puts a line break before each part. The piece for part 1 ends with the break
    // that introduces part 2, while the last part has none, so one is added before comparing.
    EXPECT_EQ(partOf(text, 2) + "\n", partOf(text, 1));

    // Only the first part is asked for, so the clone holds one part where the source has three.
    // The title and tempo of the score come along with it.
    std::unique_ptr<CScore> clone = score->Clone(&doc, &doc.GetIdCounter(), score->GetPart(0));
    ASSERT_EQ(clone->GetPartCount(), 1);
    EXPECT_EQ(clone->GetTitle(), "Round trip");
    EXPECT_EQ(clone->GetQuarterTempo(), score->GetQuarterTempo());
    EXPECT_EQ(clone->GetPart(0)->GetScore(), clone.get());
    EXPECT_EQ(clone->GetPart(0)->GetName(), "Strings");
}

// A score without document over its own id counter.
struct TBareScore {
    // The counter is declared first and so outlives the score, which is given its address in the
    // constructor.
    CObjectIdCounter counter;
    CScore score;
    TBareScore() { score.AttachDocument(nullptr, &counter); }
    bool Load(const Bytes& bytes, std::string* error) {
        CEnfReader reader;
        reader.InitFromBytes(bytes);
        return score.LoadFromStream(reader, error);
    }
};

TEST(ScoreFile, AScoreWithoutDocumentSavesAFileThatLoads) {
    // Without a document the property sets are written empty rather than left out, so the record
    // keeps the layout every reader expects.
    CObjectIdCounter counter;
    CScore bare;
    bare.AttachDocument(nullptr, &counter);
    auto part = std::make_unique<CPart>(static_cast<uint32_t>(counter.Next()));
    part->InitEmpty(&bare);
    part->GetSystemManager()->InsertStaffAt(0, 0, 0);
    part->GetSystemManager()->InsertSystemRaw(0, CSystem::kDefaultWidth, 1);
    part->SetName("Solo");
    bare.AppendPart(std::move(part));
    bare.SetParam(0, 1);
    // The one file is read both with a document and without, so a score saved on its own must suit
    // either reader.
    const Bytes file = SaveFile(bare);

    CTestDocument withDocument;
    std::string error;
    ASSERT_TRUE(LoadFile(withDocument, file, &error)) << error;
    ASSERT_EQ(withDocument.GetScore()->GetPartCount(), 1);
    EXPECT_EQ(withDocument.GetScore()->GetPart(0)->GetName(), "Solo");
    EXPECT_EQ(withDocument.GetScore()->GetParam(0), 1);

    TBareScore alsoBare;
    ASSERT_TRUE(alsoBare.Load(file, &error)) << error;
    EXPECT_EQ(DescribeFile(alsoBare.score), DescribeFile(bare));
    // As with the larger score, bytes are compared from the second save on, once the load has
    // settled the ids.
    const Bytes second = SaveFile(alsoBare.score);
    TBareScore third;
    ASSERT_TRUE(third.Load(second, &error)) << error;
    EXPECT_EQ(SaveFile(third.score), second);
}

// Hand-written whole files of the current version.
Bytes FileHeader(const char (&magic)[5], uint16_t version) { return TBytes().Tag(magic).U16(version); }

// Either list may be empty, which gives a part without staves or columns. The order of fields and
// their widths must match the current version exactly, since one missing byte shifts everything
// read after it.
Bytes FilePartRecord(uint32_t id, const std::string& name, std::initializer_list<uint32_t> staves,
                     std::initializer_list<uint32_t> columns) {
    TBytes body;
    qvtest::VersionString(body, enf::kVersionCurrent, name).U8(0).U8(0).U32(0).U32(0);
    body.U16(1).U16(0).U16(0);
    for (int i = 0; i < 4; ++i) {
        body.U32(77724).U32(100584).U32(4572).U32(4572).U32(4572).U32(4572).U8(4).U8(2);
        qvtest::VersionString(body, enf::kVersionCurrent, "").U8(5).U32(0).U32(0).U32(0).U32(0);
    }
    body.U32(0).Ids(staves).Ids(columns).U16(0);
    return TBytes().Record("part", id, body);
}

constexpr int32_t kSmallFilePadding = 3000;

// One part (id 500) of one staff (501) and one column (502) with its measure (503) and barlines.
// The measure's left padding tells it from an empty one the load would make in its place.
Bytes SmallFile(const char (&magic)[5] = "ENF ", uint16_t version = enf::kVersionCurrent) {
    // The ids tie the records together: the part lists 501 and 502, both of which list measure
    // 503, and the measure names them in return. Changing an id in one record means changing it in
    // the others that name it.
    TBytes file;
    file.Append(FileHeader(magic, version));
    file.Record("scor", 0, qvtest::ScoreRecordBody({500}, enf::kVersionCurrent));
    file.Append(FilePartRecord(500, "P", {501}, {502}));
    file.Record("staf", 501, qvtest::StaffBody(enf::kVersionCurrent, 500, {503}));
    // A barline names the column before it and the one after it, with 0 for none. Barline 504 has
    // 0 and 502 and opens the column; 505 has 502 and 0 and closes it.
    file.Record("brln", 504, TBytes().U32(1).U32(0).U32(502).U32(500).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0));
    file.Record("syst", 502,
                TBytes().U32(500).U32(504).U32(505).U32(0).U32(0).Ids({503}).U32(10668).U16(0).U32(0).U32(0).U32(0)
                    .U32(0).U8(1));
    file.Record("meas", 503, TBytes().Append(qvtest::DefaultMeasureFields(502, 501, 0, kSmallFilePadding)).Ids({}));
    file.Record("brln", 505, TBytes().U32(1).U32(502).U32(0).U32(500).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0));
    return file;
}

// The small file's one measure sits in its column and its staff, linked to both.
void ExpectSmallScore(const CScore& score) {
    // The assertions end this function alone. A caller that goes on to use the score after a
    // failure here has to check for it itself.
    ASSERT_EQ(score.GetPartCount(), 1);
    const CSystemManager* manager = score.GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 1);
    ASSERT_EQ(manager->GetSystemCount(), 1);
    const CSystem* column = manager->GetSystem(0);
    const CStaff* staff = manager->GetStaff(0);
    const CMeasure* measure = column->GetMeasure(0);
    ASSERT_NE(measure, nullptr);
    EXPECT_EQ(measure->GetParam(CMeasure::kParamLeftPadding), kSmallFilePadding) << "not the file's measure";
    EXPECT_EQ(measure->GetSystem(), column);
    EXPECT_EQ(measure->GetStaff(), staff);
    EXPECT_EQ(staff->GetMeasure(0), measure);
}

TEST(ScoreFile, TheStaffOfAKeysFirstMeasureHoldsItWhateverTheRecordOrder) {
    // 'kysg' body: flats, count 3, flag 1, shown.
    const Bytes keyBody = TBytes().U8(0x20).U8(3).U8(1).U8(0);
    const Bytes part = FilePartRecord(500, "P", {501}, {502});
    const Bytes staff = TBytes().Record("staf", 501, qvtest::StaffBody(enf::kVersionCurrent, 500, {503}));
    auto file = [&](bool staffFirst, bool strayMeasure) {
        TBytes bytes;
        bytes.Append(FileHeader("EMNF", enf::kVersionCurrent));
        bytes.Record("scor", 0, qvtest::ScoreRecordBody({500}, enf::kVersionCurrent));
        // The part and staff records trade places while the records after them stay the same, so
        // the staff may be read before the part that lists it.
        bytes.Append(staffFirst ? staff : part).Append(staffFirst ? part : staff);
        bytes.Record("brln", 504,
                     TBytes().U32(1).U32(0).U32(502).U32(500).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0));
        bytes.Record("syst", 502,
                     TBytes().U32(500).U32(504).U32(505).U32(0).U32(0).Ids({503}).U32(10668).U16(0)
                         .U32(0).U32(0).U32(0).U32(0).U8(1));
        bytes.Record("meas", 503, TBytes().Append(qvtest::DefaultMeasureFields(502, 501, 506)).Ids({}));
        bytes.Record("brln", 505,
                     TBytes().U32(1).U32(502).U32(0).U32(500).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0));
        bytes.Record("kysg", 506, keyBody);
        // A measure no column holds, naming a key of its own: both go with the load.
        if (strayMeasure) {
            // Column 0 means none, yet the measure names staff 501, which does not list it. Its
            // key 508 must not end up with that staff.
            bytes.Record("meas", 507, TBytes().Append(qvtest::DefaultMeasureFields(0, 501, 508)).Ids({}));
            bytes.Record("kysg", 508, keyBody);
        }
        return Bytes(bytes);
    };
    struct Case {
        const char* name;
        bool staffFirst;
        bool strayMeasure;
    };
    const Case cases[] = {
        {"part first", false, false},
        {"staff first", true, false},
        {"stray measure with its own key", false, true},
        {"staff first, stray measure", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDocument doc;
        std::string error;
        ASSERT_TRUE(LoadFile(doc, file(c.staffFirst, c.strayMeasure), &error)) << error;
        const CSystemManager* manager = doc.GetScore()->GetPart(0)->GetSystemManager();
        const CStaff* loadedStaff = manager->GetStaff(0);
        const CMeasure* measure = loadedStaff->GetMeasure(0);
        ASSERT_NE(measure, nullptr);
        const CKeySignatureChunk* key = measure->GetKeySignature();
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetCount(), 3);
        EXPECT_EQ(key->GetHolder(), loadedStaff);
        // A count of 1 shows that key 506 was taken once and that the stray measure's key did not
        // join it.
        EXPECT_EQ(loadedStaff->GetKeySignatures().size(), 1u);
        EXPECT_EQ(doc.GetScore()->FindBrokenInvariant(), "");
    }
}

TEST(ScoreFile, AStaffNoPartTakesLeavesTheKeysOfKeptMeasuresAlone) {
    // Staff 510, which the part does not list, names its own measure 511 (in no column, with key
    // 512, three flats) and the kept measure 503 after it. It goes with the load and chains no key:
    // 503 keeps what its own record names (nothing, or key 513, two sharps, first in no chain), as a
    // reload of the save finds it.
    struct Case {
        const char* name;
        // Zero leaves the key out of the measure, and no record is written for it either.
        uint32_t keptKey;
        int32_t count;
    };
    const Case cases[] = {{"kept measure without a key", 0, 0}, {"kept measure with its own key", 513, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes file;
        file.Append(FileHeader("EMNF", enf::kVersionCurrent));
        file.Record("scor", 0, qvtest::ScoreRecordBody({500}, enf::kVersionCurrent));
        file.Append(FilePartRecord(500, "P", {501}, {502}));
        file.Record("staf", 501, qvtest::StaffBody(enf::kVersionCurrent, 500, {503}));
        // This staff lists 503 behind its own 511, so carrying keys along it would bring the three
        // flats of key 512 into the kept measure.
        file.Record("staf", 510, qvtest::StaffBody(enf::kVersionCurrent, 500, {511, 503}));
        file.Record("brln", 504,
                    TBytes().U32(1).U32(0).U32(502).U32(500).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0));
        file.Record("syst", 502,
                    TBytes().U32(500).U32(504).U32(505).U32(0).U32(0).Ids({503}).U32(10668).U16(0).U32(0)
                        .U32(0).U32(0).U32(0).U8(1));
        file.Record("meas", 503, TBytes().Append(qvtest::DefaultMeasureFields(502, 501, c.keptKey)).Ids({}));
        file.Record("brln", 505,
                    TBytes().U32(1).U32(502).U32(0).U32(500).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0));
        file.Record("meas", 511, TBytes().Append(qvtest::DefaultMeasureFields(0, 510, 512)).Ids({}));
        // Flats, count 3, flag 1, shown; sharps, count 2.
        file.Record("kysg", 512, TBytes().U8(0x20).U8(3).U8(1).U8(0));
        if (c.keptKey != 0) file.Record("kysg", c.keptKey, TBytes().U8(0x10).U8(2).U8(1).U8(0));

        CTestDocument doc;
        std::string error;
        ASSERT_TRUE(LoadFile(doc, file, &error)) << error;
        // The same checks run on the loaded score and on its reload. A wrong key that the load
        // left in place would be saved and turn up again there.
        auto expectKept = [&c](const CScore& score) {
            const CStaff* staff = score.GetPart(0)->GetSystemManager()->GetStaff(0);
            const CKeySignatureChunk* key = staff->GetMeasure(0)->GetKeySignature();
            EXPECT_EQ(staff->GetKeySignatures().size(), c.keptKey != 0 ? 1u : 0u);
            if (c.keptKey == 0) {
                EXPECT_EQ(key, nullptr);
                return;
            }
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->GetCount(), c.count);
            EXPECT_EQ(key->GetHolder(), staff);
            // With nothing on either side, key 513 has not been chained to the key of the staff
            // that was dropped.
            EXPECT_EQ(key->GetPreviousKey(), nullptr);
            EXPECT_EQ(key->GetNextKey(), nullptr);
        };
        expectKept(*doc.GetScore());
        EXPECT_EQ(doc.GetScore()->FindBrokenInvariant(), "");

        CTestDocument reloaded;
        ASSERT_TRUE(LoadFile(reloaded, SaveFile(*doc.GetScore()), &error)) << error;
        expectKept(*reloaded.GetScore());
    }
}

TEST(ScoreFile, SignaturesAPartNoScoreTakesSharesStayWithTheKeptPartWhateverTheRecordOrder) {
    // Part 500 is the score's; part 520 is not, yet its column names time signature 530 and its
    // measure key 531, as the kept column and measure do. Whichever records come first, the kept
    // staff and part hold the signatures once 520 goes with the load.
    auto column = [](uint32_t part, uint32_t id, uint32_t start, uint32_t end, uint32_t measure) {
        return TBytes().Record("brln", start,
                               TBytes().U32(1).U32(0).U32(id).U32(part).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0))
            .Record("syst", id,
                    TBytes().U32(part).U32(start).U32(end).U32(530).U32(0).Ids({measure}).U32(10668).U16(0)
                        .U32(0).U32(0).U32(0).U32(0).U8(1))
            .Record("brln", end,
                    TBytes().U32(1).U32(id).U32(0).U32(part).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0));
    };
    const Bytes kept =
        TBytes()
            .Append(FilePartRecord(500, "P", {501}, {502}))
            .Record("staf", 501, qvtest::StaffBody(enf::kVersionCurrent, 500, {503}))
            .Append(column(500, 502, 504, 505, 503))
            .Record("meas", 503, TBytes().Append(qvtest::DefaultMeasureFields(502, 501, 531)).Ids({}));
    const Bytes stray =
        TBytes()
            .Append(FilePartRecord(520, "Q", {521}, {522}))
            .Record("staf", 521, qvtest::StaffBody(enf::kVersionCurrent, 520, {523}))
            .Append(column(520, 522, 524, 525, 523))
            .Record("meas", 523, TBytes().Append(qvtest::DefaultMeasureFields(522, 521, 531)).Ids({}));
    // 3/4; flats, count 3, flag 1, shown.
    const Bytes signatures = TBytes()
                                 .Record("tmsg", 530, TBytes().U32(3).U32(4).U8(1).U8(0))
                                 .Record("kysg", 531, TBytes().U8(0x20).U8(3).U8(1).U8(0));
    struct Case {
        const char* name;
        // Pointers to the record groups built above, which outlive the loop. The groups are the
        // same in all cases and only their order in the file changes.
        std::vector<const Bytes*> order;
    };
    const Case cases[] = {
        {"kept part first", {&kept, &stray, &signatures}},
        {"stray part first", {&stray, &kept, &signatures}},
        {"signatures first", {&signatures, &kept, &stray}},
        {"signatures, then the stray part", {&signatures, &stray, &kept}},
        {"signatures between the parts", {&stray, &signatures, &kept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes file;
        file.Append(FileHeader("EMNF", enf::kVersionCurrent));
        file.Record("scor", 0, qvtest::ScoreRecordBody({500}, enf::kVersionCurrent));
        for (const Bytes* records : c.order) file.Append(*records);
        CTestDocument doc;
        std::string error;
        ASSERT_TRUE(LoadFile(doc, file, &error)) << error;
        // The score record lists part 500 alone, so part 520 is read and then dropped.
        ASSERT_EQ(doc.GetScore()->GetPartCount(), 1);
        const CSystemManager* manager = doc.GetScore()->GetPart(0)->GetSystemManager();
        const CTimeSignatureChunk* time = manager->GetSystem(0)->GetTimeSignature();
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->GetNumerator(), 3);
        // The signature must have moved to the kept manager even where the dropped part's column
        // was read first. A holder left behind would be gone together with part 520.
        EXPECT_EQ(time->GetHolder(), manager);
        EXPECT_EQ(manager->GetTimeSignatures().size(), 1u);
        const CStaff* staff = manager->GetStaff(0);
        const CKeySignatureChunk* key = staff->GetMeasure(0)->GetKeySignature();
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetCount(), 3);
        EXPECT_EQ(key->GetHolder(), staff);
        EXPECT_EQ(staff->GetKeySignatures().size(), 1u);
        EXPECT_EQ(doc.GetScore()->FindBrokenInvariant(), "");
    }
}

TEST(ScoreFile, SignaturesTwoKeptPartsNameStayWithOneHolder) {
    // Parts 500 and 520 both name time signature 530 and key 531: one manager and one staff hold
    // them, and the other part's column and measure let go of them, whichever part comes first.
    auto part = [](uint32_t id, uint32_t column, uint32_t start, uint32_t end, uint32_t staff,
                   uint32_t measure) {
        return TBytes()
            .Append(FilePartRecord(id, "P", {staff}, {column}))
            .Record("staf", staff, qvtest::StaffBody(enf::kVersionCurrent, id, {measure}))
            .Record("brln", start,
                    TBytes().U32(1).U32(0).U32(column).U32(id).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0))
            .Record("syst", column,
                    TBytes()
                        .U32(id)
                        .U32(start)
                        .U32(end)
                        .U32(530)
                        .U32(0)
                        .Ids({measure})
                        .U32(10668)
                        .U16(0)
                        .U32(0)
                        .U32(0)
                        .U32(0)
                        .U32(0)
                        .U8(1))
            .Record("brln", end,
                    TBytes().U32(1).U32(column).U32(0).U32(id).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0))
            .Record("meas", measure,
                    TBytes().Append(qvtest::DefaultMeasureFields(column, staff, 531)).Ids({}));
    };
    const Bytes first = part(500, 502, 504, 505, 501, 503);
    const Bytes second = part(520, 522, 524, 525, 521, 523);
    const Bytes signatures = TBytes()
                                 .Record("tmsg", 530, TBytes().U32(3).U32(4).U8(1).U8(0))
                                 .Record("kysg", 531, TBytes().U8(0x20).U8(3).U8(1).U8(0));
    const std::vector<const Bytes*> orders[] = {
        {&first, &second, &signatures}, {&second, &first, &signatures}, {&signatures, &second, &first}};
    for (const auto& order : orders) {
        TBytes file;
        file.Append(FileHeader("EMNF", enf::kVersionCurrent));
        // Both parts are listed this time, so neither is dropped and the conflict over the
        // signatures has to be settled between two that stay.
        file.Record("scor", 0, qvtest::ScoreRecordBody({500, 520}, enf::kVersionCurrent));
        for (const Bytes* records : order) file.Append(*records);
        CTestDocument doc;
        std::string error;
        ASSERT_TRUE(LoadFile(doc, file, &error)) << error;
        ASSERT_EQ(doc.GetScore()->GetPartCount(), 2);
        // The sums leave open which part wins. With both parts naming the signatures, a total of 2
        // would mean shared ownership and 0 that nobody holds them.
        size_t times = 0;
        size_t keys = 0;
        for (int32_t p = 0; p < 2; ++p) {
            const CSystemManager* manager = doc.GetScore()->GetPart(p)->GetSystemManager();
            times += manager->GetTimeSignatures().size();
            keys += manager->GetStaff(0)->GetKeySignatures().size();
        }
        EXPECT_EQ(times, 1u);
        EXPECT_EQ(keys, 1u);
        EXPECT_EQ(doc.GetScore()->FindBrokenInvariant(), "");
    }
}

TEST(ScoreFile, TheHeaderDecidesWhetherAFileLoads) {
    struct Case {
        const char* name;
        Bytes file;
        bool loads;
        // Ids of the message boxes expected. Version 586 is refused with message 35 and no error
        // text, version 511 with error text and no message, and a wrong magic or a header cut
        // short with neither.
        std::vector<unsigned> messages;
        bool errorText;
    };
    const Case cases[] = {
        {"current", SmallFile(), true, {}, false},
        {"EMNF magic", SmallFile("EMNF"), true, {}, false},
        {"wrong magic", SmallFile("ENFX"), false, {}, false},
        {"too new", SmallFile("ENF ", 586), false, {35}, false},
        {"too old for the reader", SmallFile("ENF ", 511), false, {}, true},
        {"cut in the header", Bytes{'E', 'N', 'F'}, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageLog messages;
        CTestDocument doc;
        std::string error;
        EXPECT_EQ(LoadFile(doc, c.file, &error), c.loads) << error;
        EXPECT_EQ(messages.ids, c.messages);
        EXPECT_EQ(!error.empty(), c.errorText) << error;
        if (c.loads) {
            ExpectSmallScore(*doc.GetScore());
        } else {
            // A refused file must leave no part behind from the records read before the refusal.
            EXPECT_EQ(doc.GetScore()->GetPartCount(), 0);
        }
    }
}

TEST(ScoreFile, PartsTakeTheOrderOfTheScoreRecordWhateverTheirs) {
    TBytes file;
    file.Append(FileHeader("EMNF", enf::kVersionCurrent));
    // The list says 600 before 500 while the part records follow the other way round, so B must
    // come out first.
    file.Record("scor", 0, qvtest::ScoreRecordBody({600, 500}, enf::kVersionCurrent));
    file.Append(FilePartRecord(500, "A", {}, {}));
    file.Append(FilePartRecord(600, "B", {}, {}));
    CTestDocument doc;
    std::string error;
    ASSERT_TRUE(LoadFile(doc, file, &error)) << error;
    ASSERT_EQ(doc.GetScore()->GetPartCount(), 2);
    EXPECT_EQ(doc.GetScore()->GetPart(0)->GetName(), "B");
    EXPECT_EQ(doc.GetScore()->GetPart(1)->GetName(), "A");
}

class TRecordingJob : public IProgressJob {
public:
    void SetText(const std::string& value) override { text = value; }
    // The range and its steps go into one string, so a single comparison covers their number,
    // order and nesting. A range of two, fully stepped, reads "(2..)".
    void OpenRange(int32_t count) override { steps += "(" + std::to_string(count); }
    void Step() override { steps += "."; }
    void CloseRange() override { steps += ")"; }
    bool Run(const std::function<bool()>& work) override {
        // The run count shows whether the load went through the job, and how often.
        ++runs;
        return work();
    }
    std::string text;
    std::string steps;
    int runs = 0;
};

TEST(ScoreFile, ALoadRunsAsAProgressJobNamedAfterTheFile) {
    CTestDocument doc;
    doc.SetScore(std::make_unique<CScore>());
    // The path mixes both kinds of separator, so the name shown must begin after the last one,
    // whichever kind it is.
    CEnfReader reader("C:\\music\\scores/Quartet.enf");
    reader.InitFromBytes(SmallFile());
    TRecordingJob job;
    ASSERT_TRUE(doc.GetScore()->LoadFromStream(reader, nullptr, &job));
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(job.text, "Loading file\nQuartet.enf\nplease wait...");
    // One range of eight, stepped eight times and closed again, so the progress reaches its end
    // exactly.
    EXPECT_EQ(job.steps, "(8........)");
    ExpectSmallScore(*doc.GetScore());
}

TEST(ScoreFile, MeasureNumbersFollowTheFirstNumberAndMultiMeasureRests) {
    qvtest::TColumnScore model(1, 3);
    // This preference is the number of the first measure.
    model.doc.SetPrefInt(8242, 12);
    // A count of 0 or 1 stands for one measure. Starting at 12, the columns advance by 1, 4 and 1,
    // so the barlines get 12, 13, 17 and 18.
    const int32_t counts[] = {0, 4, 1};
    for (int c = 0; c < 3; ++c) model.Column(c)->SetMultiRestCount(counts[c]);
    model.manager->UpdateMeasureNumbers();
    std::vector<int32_t> numbers{model.Column(0)->GetBarline(true)->GetMeasureNumber()};
    for (int c = 0; c < 3; ++c) numbers.push_back(model.Column(c)->GetBarline(false)->GetMeasureNumber());
    EXPECT_EQ(numbers, (std::vector<int32_t>{12, 13, 17, 18}));
    EXPECT_EQ(model.manager->GetFirstMeasureNumber(), 12);
    EXPECT_EQ(model.manager->GetLastMeasureNumber(), 18);

    struct Case {
        int32_t number;
        int column;  // -1: none
    };
    // The rest in column 1 answers for 13 to 16. Number 18 is on the closing barline, one past the
    // last measure, so no column has it, and 11 lies before the first.
    for (const Case& c : {Case{12, 0}, Case{13, 1}, Case{15, 1}, Case{16, 1}, Case{17, 2}, Case{11, -1},
                          Case{18, -1}}) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(model.manager->FindSystemByMeasureNumber(c.number), c.column < 0 ? nullptr : model.Column(c.column));
    }
    // A last column that is a multi-measure rest covers the numbers it stands for.
    model.Column(2)->SetMultiRestCount(3);
    model.manager->UpdateMeasureNumbers();
    // Column 2 starts at 17 and now stands for three measures, 17 to 19, so 20 is the first number
    // past the end.
    EXPECT_EQ(model.manager->FindSystemByMeasureNumber(19), model.Column(2));
    EXPECT_EQ(model.manager->FindSystemByMeasureNumber(20), nullptr);
}

// Ends in a refusal with a message, or in a score whose structure holds and which saves and loads.
void ExpectSoundOutcome(const Bytes& file) {
    TMessageLog messages;
    TBareScore loaded;
    std::string error;
    if (!loaded.Load(file, &error)) {
        // Refusing is an acceptable outcome as long as the score stays empty.
        EXPECT_EQ(loaded.score.GetPartCount(), 0);
        return;
    }
    EXPECT_TRUE(error.empty()) << error;
    // The structure is checked before the save, since saving walks the same links and could fail
    // in less telling ways on a broken one.
    ASSERT_EQ(CheckConsistent(loaded.score), "");
    TBareScore again;
    ASSERT_TRUE(again.Load(SaveFile(loaded.score), &error)) << error;
    EXPECT_EQ(DescribeFile(again.score), DescribeFile(loaded.score));
}

TEST(ScoreFile, DamagedFilesEndInAMessageOrASoundScore) {
    const Bytes small = SmallFile();
    // Tries each length from nothing up to one byte short of the whole, so cuts fall inside the
    // header, in record frames and in bodies.
    for (size_t length = 0; length < small.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        ExpectSoundOutcome(Bytes(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(length)));
        // An assertion that fails in the helper returns from the helper alone. Without this check
        // the loop would go on through every remaining cut after the first serious failure.
        if (HasFatalFailure()) return;
    }
    for (size_t at = 0; at < small.size(); ++at) {
        // Each byte is tried with all its bits turned and with one added: 0x02 becomes 0xFD and
        // 0x03. At 0xFF both give 0, as the sum wraps round.
        for (uint8_t value : {uint8_t(~small[at]), uint8_t(small[at] + 1)}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(value));
            // A fresh copy per value keeps the damage to a single byte.
            Bytes damaged = small;
            damaged[at] = value;
            ExpectSoundOutcome(damaged);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(ScoreFile, PartIdsListedTwiceOrWithoutRecordLeaveOnePart) {
    // The first list repeats the one part that exists, the second surrounds it with two ids that
    // have no record. Either way the score must hold part 500 once.
    for (const auto& ids : {std::vector<uint32_t>{500, 500}, std::vector<uint32_t>{700, 500, 800}}) {
        TBytes scoreBody;
        scoreBody.U16(static_cast<uint32_t>(ids.size()));
        for (uint32_t id : ids) scoreBody.U32(id);
        const Bytes full = qvtest::ScoreRecordBody({}, enf::kVersionCurrent);
        // A body made for no parts begins with a two-byte count of zero. Those two bytes are
        // skipped, since the count and ids are already written, and the remaining fields are used
        // as they are.
        scoreBody.Append(Bytes(full.begin() + 2, full.end()));
        const Bytes small = SmallFile();
        // The small file's score record is replaced by this one.
        const size_t scoreEnd = 6 + ((size_t(small[10]) << 8) | small[11]);
        TBytes file;
        file.Append(FileHeader("ENF ", enf::kVersionCurrent));
        file.Record("scor", 0, scoreBody);
        file.Append(Bytes(small.begin() + static_cast<std::ptrdiff_t>(scoreEnd), small.end()));
        CTestDocument doc;
        std::string error;
        ASSERT_TRUE(LoadFile(doc, file, &error)) << error;
        ExpectSmallScore(*doc.GetScore());
        EXPECT_EQ(CheckConsistent(*doc.GetScore()), "");
        ExpectSoundOutcome(file);
    }
}

}  // namespace

namespace {

TEST(ScoreFile, ASelectionSaveWithoutSelectedPartsWritesTheScoreRecordAlone) {
    CTestDocument built;
    BuildScore(built);
    CEnfWriter writer;
    // BuildScore selects no part, so a save limited to the selection has no parts to write. What
    // is left is the score record with a part count of zero, not a listing of parts whose records
    // are absent.
    built.GetScore()->Save(writer, true);
    const Bytes file = writer.GetBuffer();
    EXPECT_EQ(RecordTags(file), std::vector<std::string>{"scor"});
    // The part count right after the record frame.
    EXPECT_EQ((file[16] << 8) | file[17], 0);
}

}  // namespace
