// What a MusicXML file brings in fits a score file: texts are cut to what their records hold and
// places kept to the range the score file loads, each with one note of the change; the imported
// score saves, and its file opens again without repairs.
#include <gtest/gtest.h>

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

TEST(MusicXmlStorable, PlacesBeyondWhatAScoreFileHoldsAreKeptToItWithOneNote) {
    std::string quarters;
    for (int i = 0; i < 200; ++i) quarters += Note("C", 5, 1, "<voice>1</voice>");
    const struct {
        const char* name;
        std::string measure;
    } cases[] = {
        {"200 quarters in 4/4", quarters},
        {"a forward of a million divisions", "<forward><duration>1000000</duration></forward>" + Note("C", 5, 1)},
        {"a backup of a million divisions",
         Note("C", 5, 1) + "<backup><duration>1000000</duration></backup>" + Note("D", 5, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TShownMessages shown;
        TImport in(OnePart(FirstMeasure(c.measure)));
        ASSERT_TRUE(in.ok);
        EXPECT_EQ(shown.texts, std::vector<std::string>{kPlaceNote});
        for (const CMeasureChunk* chunk : in.Measure(0)->GetChunks()) {
            EXPECT_LE(chunk->GetPosition(), qvrange::kMaxPosition);
            EXPECT_GE(chunk->GetPosition(), -qvrange::kMaxPosition);
        }
        EXPECT_EQ(SaveAndReopen(*in.Score()), "");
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
