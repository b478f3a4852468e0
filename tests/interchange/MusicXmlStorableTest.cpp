// What a MusicXML file brings in fits a score file: texts are cut to what their records hold and
// places kept to the range the score file loads, each with one note of the change; the imported
// score saves, and its file opens again without repairs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "score/containers/StoredRanges.h"
#include "tests/interchange/ImportTestSupport.h"

namespace qvtest {
namespace {

const std::string kTextNote =
    "The file was read with these changes:\nTexts longer than a score can store were shortened.";
const std::string kPlaceNote =
    "The file was read with these changes:\nNotes and marks far beyond the end of their measure were moved to the "
    "farthest place a score can store.";

// The messages shown while it lives.
class TShownMessages {
public:
    TShownMessages() {
        m_former = QvSetMessageBoxSink([this](unsigned, const std::string& text, unsigned flags) {
            texts.push_back(text);
            return QvDefaultMessageBoxAnswer(flags);
        });
    }
    ~TShownMessages() { QvSetMessageBoxSink(m_former); }
    TShownMessages(const TShownMessages&) = delete;
    TShownMessages& operator=(const TShownMessages&) = delete;

    std::vector<std::string> texts;

private:
    QvMessageBoxSink m_former;
};

// Saves the imported score and opens the file again; the failure of the save, or the repairs of
// the load, or empty.
std::string SaveAndReopen(CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
    if (writer.HasFailed()) return "save: " + writer.GetFailure();
    CEnfReader reader;
    reader.InitFromBytes(writer.GetBuffer());
    CObjectIdCounter counter;
    CScore reopened;
    reopened.AttachDocument(nullptr, &counter);
    std::string error;
    std::string warning;
    if (!reopened.LoadFromStream(reader, &error, nullptr, &warning)) return "load: " + error;
    return warning;
}

std::string Lyric(int verse, const std::string& text) {
    return "<lyric number=\"" + std::to_string(verse) + "\"><syllabic>single</syllabic><text>" + text + "</text></lyric>";
}

TEST(MusicXmlStorable, LongTextsAreCutToWhatTheirRecordHoldsWithOneNote) {
    const std::string name(33000, 'n');
    const std::string euros(30000, '\x80');  // in the file as UTF-8: the euro sign, three bytes each
    std::string utf8Euros;
    for (size_t i = 0; i < euros.size(); ++i) utf8Euros += "\xE2\x82\xAC";
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"name and abbreviation",
         "<score-partwise><part-list><score-part id=\"P1\"><part-name>" + name + "</part-name><part-abbreviation>" +
             name + "</part-abbreviation></score-part></part-list><part id=\"P1\">" +
             FirstMeasure(Note("C", 5, 4, "", "whole")) + "</part></score-partwise>"},
        {"one lyric", OnePart(FirstMeasure(Note("C", 5, 4, Lyric(1, std::string(66000, 'l')), "whole")))},
        {"three verses of one note", OnePart(FirstMeasure(Note(
                                         "C", 5, 4, Lyric(1, name) + Lyric(2, name) + Lyric(3, name), "whole")))},
        {"a lyric of euro signs", OnePart(FirstMeasure(Note("C", 5, 4, Lyric(1, utf8Euros), "whole")))},
        {"a title and composer of euro signs",
         "<score-partwise><movement-title>" + utf8Euros + "</movement-title><identification><creator type=\"composer\">" +
             utf8Euros + "</creator></identification><part-list><score-part id=\"P1\"><part-name>Music</part-name>"
             "</score-part></part-list><part id=\"P1\">" + FirstMeasure(Note("C", 5, 4, "", "whole")) + "</part></score-partwise>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShownMessages shown;
        TImport in(c.xml);
        ASSERT_TRUE(in.ok);
        EXPECT_EQ(shown.texts, std::vector<std::string>{kTextNote});
        EXPECT_EQ(SaveAndReopen(*in.Score()), "");
    }
    // What is kept is the start of the text.
    TImport in(cases[0].xml);
    EXPECT_EQ(in.Staff(0)->GetName(), name.substr(0, in.Staff(0)->GetName().size()));
    EXPECT_GT(in.Staff(0)->GetName().size(), 30000u);
    EXPECT_EQ(in.Staff(0)->GetAbbreviation(), name.substr(0, in.Staff(0)->GetAbbreviation().size()));
}

// Spaced as the program opens a file, a column widens for its lyrics no further than a score file
// holds a width: the file opens again without repairs.
TEST(MusicXmlStorable, AColumnWidenedForALongLyricStaysAWidthTheFileHolds) {
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"one lyric of a whole page", OnePart(FirstMeasure(Note("C", 5, 4, Lyric(1, std::string(2000, 'l')), "whole")))},
        {"one lyric as long as a text holds",
         OnePart(FirstMeasure(Note("C", 5, 4, Lyric(1, std::string(66000, 'l')), "whole")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShownMessages shown;
        TImport in(TImport::TLaidOut{}, c.xml);
        ASSERT_TRUE(in.ok);
        const CSystem* column = in.Manager()->GetSystem(0);
        ASSERT_NE(column, nullptr);
        EXPECT_GT(column->GetNominalWidth(), 0);
        EXPECT_LE(column->GetNominalWidth(), qvrange::kMaxLength);
        EXPECT_EQ(SaveAndReopen(*in.Score()), "");
    }
}

// A measure of many notes (a long cadenza written as one measure of 200/4) opens spaced as the program lays it
// out in time that grows with the square of its notes at most, and the sharp of its first note
// stays in force on the notes after it that repeat it.
TEST(MusicXmlStorable, AMeasureOfManyNotesIsSpacedQuicklyWithItsAccidentalsInForce) {
    constexpr int kNotes = 200;
    std::string notes;
    for (int i = 0; i < kNotes; ++i) {
        notes += std::string("<note><pitch><step>C</step><alter>1</alter><octave>5</octave></pitch><duration>1</duration>") +
                 "<voice>1</voice><type>quarter</type>" + (i == 0 ? "<accidental>sharp</accidental>" : "") + "</note>";
    }
    TShownMessages shown;
    const auto start = std::chrono::steady_clock::now();
    TImport in(TImport::TLaidOut{}, OnePart(FirstMeasure(notes, 1, kNotes, 4)));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 15.0);
    ASSERT_TRUE(in.ok);
    const std::vector<CVerticalEventChunk*> events = in.Events(0);
    ASSERT_EQ(events.size(), size_t(kNotes));
    for (size_t i = 0; i < events.size(); ++i) {
        const auto* stem = dynamic_cast<const CStemChunk*>(events[i]->GetVoiceSlot(0));
        ASSERT_NE(stem, nullptr) << i;
        EXPECT_EQ(stem->GetNoteAt(0)->GetMidiKey(true), 73) << i;
    }
}

TEST(MusicXmlStorable, PlacesBeyondWhatAScoreFileHoldsAreKeptToItWithOneNote) {
    std::string quarters;
    for (int i = 0; i < 200; ++i) quarters += Note("C", 5, 1, "<voice>1</voice>");
    const struct {
        const char* name;
        std::string measure;
        bool overfull;  // the measure also holds more than its signature
        // Notes at the farthest place beyond its four voices, left out.
        bool leftOut;
    } cases[] = {
        // Quarters 129 to 200 meet at the farthest place: four take its voices.
        {"200 quarters in 4/4", quarters, true, true},
        {"a forward of a million divisions", "<forward><duration>1000000</duration></forward>" + Note("C", 5, 1), true,
         false},
        {"a backup of a million divisions",
         Note("C", 5, 1) + "<backup><duration>1000000</duration></backup>" + Note("D", 5, 1), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShownMessages shown;
        TImport in(OnePart(FirstMeasure(c.measure)));
        ASSERT_TRUE(in.ok);
        const std::string leftOut = "\nNotes that found no free voice at that place were left out.";
        const std::string overfull = "\nMeasure 1 holds more than its time signature: it lasts until its last note ends.";
        EXPECT_EQ(shown.texts,
                  std::vector<std::string>{kPlaceNote + (c.leftOut ? leftOut : "") + (c.overfull ? overfull : "")});
        size_t heads = 0;
        for (const CMeasureChunk* chunk : in.Measure(0)->GetChunks()) {
            EXPECT_LE(chunk->GetPosition(), qvrange::kMaxPosition);
            EXPECT_GE(chunk->GetPosition(), -qvrange::kMaxPosition);
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
            for (int32_t slot = 0; event != nullptr && slot < CVerticalEventChunk::kVoices; ++slot) {
                const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceSlot(slot));
                // Each quarter keeps a stem of its own: none joins another's chord.
                if (stem != nullptr) EXPECT_EQ(stem->GetNoteCount(), 1) << chunk->GetPosition();
                heads += stem != nullptr ? size_t(stem->GetNoteCount()) : 0;
            }
        }
        if (c.leftOut) EXPECT_EQ(heads, 128u + 4u);
        EXPECT_EQ(SaveAndReopen(*in.Score()), "");
    }
}

// Notes written past a measure's time signature stay in the score and sound, the measure lasting
// until they end: the user is told which measures run long.
TEST(MusicXmlStorable, MeasuresHoldingMoreThanTheirSignatureAreNamed) {
    const auto measure = [](int number, const std::string& content) {
        return "<measure number=\"" + std::to_string(number) + "\">" + content + "</measure>";
    };
    const std::string full = Note("C", 5, 4, "", "whole");
    const std::string five = Note("C", 5, 4, "", "whole") + Note("D", 5, 1);
    // Voice 2 after a backup runs one quarter longer than voice 1.
    const std::string twoVoices = Note("C", 5, 4, "<voice>1</voice>", "whole") + "<backup><duration>4</duration></backup>" +
                                  Note("E", 4, 4, "<voice>2</voice>", "whole") + Note("F", 4, 1, "<voice>2</voice>");
    const std::string intro = "The file was read with these changes:\n";
    const struct {
        const char* name;
        std::string measures;
        std::string note;  // empty: no message
    } cases[] = {
        {"full measures", FirstMeasure(full) + measure(2, full), ""},
        {"one too long", FirstMeasure(full) + measure(2, five) + measure(3, full),
         intro + "Measure 2 holds more than its time signature: it lasts until its last note ends."},
        {"a second voice too long", FirstMeasure(twoVoices) + measure(2, full) + measure(3, five),
         intro + "Measures 1, 3 hold more than their time signatures: each lasts until its last note ends."},
        {"a forward past the end", FirstMeasure(full + "<forward><duration>1</duration></forward>"),
         intro + "Measure 1 holds more than its time signature: it lasts until its last note ends."},
    };
    for (const auto& c : cases) {
        TShownMessages shown;
        TImport in(OnePart(c.measures));
        ASSERT_TRUE(in.ok) << c.name;
        EXPECT_EQ(shown.texts, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note}) << c.name;
    }
}

TEST(MusicXmlStorable, AnOrdinaryFileImportsWithoutNotes) {
    TShownMessages shown;
    TImport in(OnePart(FirstMeasure(Note("C", 5, 1, Lyric(1, "la")) + Note("D", 5, 3, "", "half")), "Flute"));
    ASSERT_TRUE(in.ok);
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_EQ(SaveAndReopen(*in.Score()), "");
}

}  // namespace
}  // namespace qvtest
