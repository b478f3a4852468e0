// The NIFF writer: the chunk tree's sizes and bytes, the fractions, and the file of a small score
// against bytes written by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "interchange/niff/NiffExport.h"
#include "interchange/niff/NiffWrite.h"
#include "platform/core/MessageBox.h"
#include "score/containers/PageTemplates.h"
#include "tests/interchange/ImportTestSupport.h"
#include "fixtures/interchange/NiffBytes.h"

namespace niffwritetest {

using namespace niffbytes;
using niff::finscore;

Bytes Written(const finscore& root) {
    niff::TFileBytes bytes;
    root.Write(bytes);
    return bytes;
}

TEST(NiffWrite, AFreshRootIsTheFormWithItsTwoEmptyLists) {
    const finscore root(niff::kFormNiff);
    EXPECT_EQ(root.GetSize(), 28u);
    EXPECT_EQ(Written(root), Form("NIFF", List("setp", {}), List("data", {})));
}

TEST(NiffWrite, AnOddChunkIsPaddedAndItsListCountsThePad) {
    finscore root(niff::kFormNiff);
    root.AddPage();
    root.AddSystem();
    niff::finlist* staff = root.AddStaff();
    const uint32_t before = staff->GetSize();
    niff::chk_TimeSlice* slice = root.AddTimeSlice();
    ASSERT_NE(slice, nullptr);
    slice->Set(niff::kSliceEvent, 1, 4);
    root.AddTagAbsPlace(slice, 40, 80);
    EXPECT_EQ(slice->GetSize(), 11u);
    EXPECT_EQ(staff->GetSize(), before + 20);
    const Bytes expected = Form(
        "NIFF", List("setp", {}),
        List("data", {List("page", {List("syst", {List("staf", {Chunk("tmsl", Cat({{2}, Be16(1), Be16(4), Place(40, 80)}))})})})}));
    EXPECT_EQ(Written(root), expected);
    EXPECT_EQ(root.GetSize() + 8, expected.size());
    EXPECT_FALSE(root.HasFailed());
}

TEST(NiffWrite, TheStringTableStoresEachStringOnceAndKeepsItsPad) {
    finscore root(niff::kFormNiff);
    niff::chk_StringTbl* table = root.AddStringTable();
    niff::finlist* setup = root.GetSetupList();
    const uint32_t empty = setup->GetSize();
    EXPECT_EQ(table->AddString("ab", false), 0);
    EXPECT_EQ(table->GetSize(), 3u);
    EXPECT_EQ(setup->GetSize(), empty + 4);
    EXPECT_EQ(table->AddString("c", false), 3);
    EXPECT_EQ(table->GetSize(), 5u);
    EXPECT_EQ(setup->GetSize(), empty + 6);
    EXPECT_EQ(table->AddString("ab", false), 0);
    EXPECT_EQ(table->GetSize(), 5u);
    EXPECT_EQ(table->AddString("de", true), 5);
    EXPECT_EQ(setup->GetSize(), empty + 8);
    EXPECT_EQ(Written(root), Form("NIFF", List("setp", {Chunk("stbl", {'a', 'b', 0, 'c', 0, 'd', 'e', 0})}), List("data", {})));
}

TEST(NiffWrite, AShortStringOffsetNeverPassesWhatASHORTHolds) {
    finscore root(niff::kFormNiff);
    niff::chk_StringTbl* table = root.AddStringTable();
    EXPECT_EQ(table->AddString("first", false), 0);
    // Long offsets run on past 32767.
    const std::string filler(999, 'x');
    int32_t last = 0;
    for (int i = 0; i < 40; ++i) last = table->AddString(filler + std::to_string(i % 10) + char('a' + i / 10), true);
    EXPECT_GT(last, 32767);
    const uint32_t size = table->GetSize();
    // In the short layout a new string beyond the limit is not stored and names no string; one
    // below it is still found.
    EXPECT_EQ(table->AddString("late", false), -1);
    EXPECT_EQ(table->GetSize(), size);
    EXPECT_EQ(table->AddString("first", false), 0);
    EXPECT_GT(table->AddString("late", true), 32767);
}

TEST(NiffWrite, ATextChunkGetsItsTextOnceAndAPadAfterAnOddSize) {
    finscore root(niff::kFormNiff);
    niff::finlist* info = root.AddInfoList();
    niff::chk_ICOP* notice = root.AddICOP(info);
    const std::string text(42, 'n');
    EXPECT_TRUE(notice->SetText(text));
    EXPECT_FALSE(notice->SetText("again"));
    EXPECT_EQ(notice->GetSize(), 43u);
    EXPECT_EQ(info->GetSize(), 4u + 8 + 44);
    EXPECT_EQ(Written(root), Form("NIFF", List("setp", {List("INFO", {Chunk("ICOP", Cat({Bytes(text.begin(), text.end()), {0}}))})}),
                                  List("data", {})));
}

TEST(NiffWrite, TheLengthTableOfEachLayout) {
    for (const bool longOffsets : {false, true}) {
        finscore root(niff::kFormNiff);
        if (longOffsets) {
            root.AddLongLengthTable();
        } else {
            root.AddLengthTable();
        }
        const Bytes bytes = Written(root);
        // "RIFX", size, "NIFF", "LIST", size, "setp", then the table.
        ASSERT_EQ(bytes.size(), 12u + 12 + 8 + 328 + 12);
        const Bytes table(bytes.begin() + 32, bytes.begin() + 32 + 328);
        const auto entry = [&](int i) { return Bytes(table.begin() + i * 8, table.begin() + i * 8 + 8); };
        EXPECT_EQ(entry(0), Cat({Id("acdl"), Be32(1)}));
        EXPECT_EQ(entry(9), Cat({Id("clt "), Be32(-1)}));
        EXPECT_EQ(entry(12), Cat({Id("fntd"), Be32(longOffsets ? 11 : 9)}));
        EXPECT_EQ(entry(22), Cat({Id("part"), Be32(longOffsets ? 14 : 10)}));
        EXPECT_EQ(entry(40), Cat({Id("tupl"), Be32(0)}));
    }
}

TEST(NiffRational, ReducesAddsAndComparesOverTheCommonDenominator) {
    const struct {
        CFinRational value;
        bool changed;
        CFinRational reduced;
    } reductions[] = {{{6, 8}, true, {3, 4}}, {{3, 4}, false, {3, 4}}, {{0, 5}, true, {0, 1}}, {{4, 2}, true, {2, 1}}};
    for (const auto& c : reductions) {
        CFinRational r = c.value;
        EXPECT_EQ(r.Reduce(), c.changed) << c.value.num << "/" << c.value.den;
        EXPECT_EQ(r.num, c.reduced.num);
        EXPECT_EQ(r.den, c.reduced.den);
    }
    CFinRational sum{1, 4};
    sum.Add(1, 6);
    EXPECT_EQ(sum.num, 5);
    EXPECT_EQ(sum.den, 12);
    CFinRational half{1, 4};
    half.Add(1, 4);
    EXPECT_EQ(half.num, 2);
    EXPECT_EQ(half.den, 4);
    EXPECT_TRUE(CFinRational(6, 8).Equals(3, 4));
    EXPECT_TRUE(CFinRational(1, 8).IsLessThan(1, 4));
    // "None" (-1) stands above every real duration.
    EXPECT_TRUE(CFinRational(-1, 1).IsGreaterThan(4, 1));
    EXPECT_EQ(CFinRational::Gcd(0, 7), 7u);
    EXPECT_EQ(CFinRational::Gcd(12, 18), 6u);
}

}  // namespace niffwritetest

namespace niffwritetest {

// The fixed length of each chunk kind a small score writes, long layout.
int FixedLength(const std::string& id) {
    static const std::map<std::string, int> lengths = {
        {"tmsl", 5}, {"note", 6}, {"rest", 6}, {"clef", 3}, {"keys", 1}, {"time", 2}, {"barl", 4}, {"beam", 2},
        {"stem", 0}, {"augd", 0}, {"sthd", 0}, {"text", 4}, {"tupl", 0}, {"slur", 0}, {"tie ", 0}, {"acdl", 1},
        {"artc", 2}, {"pren", 1}, {"rept", 3}};
    const auto found = lengths.find(id);
    return found == lengths.end() ? -1 : found->second;
}

uint32_t Be32At(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The chunks of a staff list's data, each with the data of its AbsPlace, Width and Height tags
// zeroed: the places come from the layout, the rest is as the format gives it.
Bytes Unplaced(const Bytes& data) {
    Bytes out = data;
    for (size_t at = 0; at + 8 <= out.size();) {
        const std::string id(out.begin() + long(at), out.begin() + long(at) + 4);
        const uint32_t size = Be32At(out, at + 4);
        const int fixed = FixedLength(id);
        if (fixed >= 0) {
            for (size_t t = at + 8 + size_t(fixed); t + 2 <= at + 8 + size;) {
                const int tag = out[t], length = out[t + 1];
                if (tag == niff::kTagAbsPlace || tag == niff::kTagWidth || tag == niff::kTagHeight) {
                    std::fill(out.begin() + long(t) + 2, out.begin() + long(t) + 2 + length, 0);
                }
                t += 2 + size_t(length) + size_t(length % 2);
            }
        }
        at += 8 + size + size % 2;
    }
    return out;
}

// The chunks one a line: id, then the bytes after the size in hex.
std::string Listed(const Bytes& data) {
    std::string out;
    for (size_t at = 0; at + 8 <= data.size();) {
        const uint32_t size = Be32At(data, at + 4);
        out += std::string(data.begin() + long(at), data.begin() + long(at) + 4);
        for (size_t i = at + 8; i < at + 8 + size && i < data.size(); ++i) {
            static const char digits[] = "0123456789abcdef";
            out += ' ';
            out += digits[data[i] >> 4];
            out += digits[data[i] & 15];
        }
        out += '\n';
        at += 8 + size + size % 2;
    }
    return out;
}

// The data (after the list type) of every staff list of the file, in order.
std::vector<Bytes> StaffLists(const Bytes& file) {
    std::vector<Bytes> staves;
    const auto walk = [&](auto&& self, size_t from, size_t end) -> void {
        for (size_t at = from; at + 12 <= end;) {
            const uint32_t size = Be32At(file, at + 4);
            if (std::string(file.begin() + long(at), file.begin() + long(at) + 4) == "LIST") {
                const std::string type(file.begin() + long(at) + 8, file.begin() + long(at) + 12);
                if (type == "staf") {
                    staves.emplace_back(file.begin() + long(at) + 12, file.begin() + long(at) + 8 + size);
                } else {
                    self(self, at + 12, at + 8 + size);
                }
            }
            at += 8 + size + size % 2;
        }
    };
    walk(walk, 12, file.size());
    return staves;
}

Bytes Slice(int type, int num, int den) { return Chunk("tmsl", Cat({{uint8_t(type)}, Be16(num), Be16(den), Place(0, 0)})); }
Bytes Log(int h, int v) { return Tag(niff::kTagLogPlace, {uint8_t(h), uint8_t(v), 0}); }
Bytes Stem(bool up, int extra = -1) {
    Bytes tags = Cat({Place(0, 0), Short(niff::kTagHeight, 0), Log(0, up ? 1 : 2)});
    if (extra >= 0) tags = Cat({tags, Tag(niff::kTagNumFlags, {uint8_t(extra)})});
    return Chunk("stem", Cat({tags, Short(niff::kTagVoiceId, 0)}));
}
Bytes Head(int shape, int step, int num, int den) {
    return Chunk("note", Cat({{uint8_t(shape), uint8_t(step)}, Be16(num), Be16(den), Log(1, 0)}));
}

// One measure of two staves: in treble G4, two beamed eighths A4 (sharp) and B4, a half rest; in
// bass a whole C3.
const char* const kTwoStaves =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\"><part-list>"
    "<score-part id=\"P1\"><part-name>Piano</part-name></score-part></part-list><part id=\"P1\">"
    "<measure number=\"1\"><attributes><divisions>2</divisions><key><fifths>0</fifths></key>"
    "<time><beats>4</beats><beat-type>4</beat-type></time><staves>2</staves>"
    "<clef number=\"1\"><sign>G</sign><line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef>"
    "</attributes>"
    "<note><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration><voice>1</voice><type>quarter</type>"
    "<stem>up</stem><staff>1</staff></note>"
    "<note><pitch><step>A</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration><voice>1</voice>"
    "<type>eighth</type><accidental>sharp</accidental><stem>up</stem><staff>1</staff><beam number=\"1\">begin</beam></note>"
    "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice><type>eighth</type>"
    "<stem>up</stem><staff>1</staff><beam number=\"1\">end</beam></note>"
    "<note><rest/><duration>4</duration><voice>1</voice><type>half</type><staff>1</staff></note>"
    "<backup><duration>8</duration></backup>"
    "<note><pitch><step>C</step><octave>3</octave></pitch><duration>8</duration><voice>2</voice><type>whole</type>"
    "<staff>2</staff></note></measure></part></score-partwise>";

// The file's staves, places aside, are as written here by hand.
TEST(NiffExportFile, OneMeasureOfTwoStavesAsTheFormatGivesIt) {
    qvtest::TImport score(qvtest::TImport::TLaidOut{}, kTwoStaves);
    ASSERT_TRUE(score.ok);
    CEMF_FIN exporter;
    Bytes file;
    ASSERT_EQ(exporter.BuildFile(score.Score(), 0, true, file), CEMF_FIN::kWritten);
    const std::vector<Bytes> staves = StaffLists(file);
    ASSERT_EQ(staves.size(), 2u);
    const Bytes end = Cat({Slice(2, 1, 1), Chunk("barl", Cat({{1, 2}, Be16(1)})), Slice(1, 1, 1)});
    const Bytes start = Cat({Chunk("barl", Cat({{1, 2}, Be16(1)})), Slice(1, 0, 1)});
    const Bytes treble = Cat({
        start, Chunk("clef", Cat({{1, 2, 0}, Place(0, 0)})), Chunk("keys", Cat({{0}, Place(0, 0)})),
        Chunk("time", Cat({{4, 4}, Place(0, 0)})),
        Slice(2, 0, 1), Stem(true), Head(4, 2, 1, 4),
        Slice(2, 1, 4), Stem(true), Chunk("beam", Cat({{0, 1}, Short(niff::kTagId, 0), Short(niff::kTagNumNodes, 2)})),
        Head(4, 3, 1, 8), Chunk("acdl", {4}),
        Slice(2, 3, 8), Stem(true), Chunk("beam", Cat({{1, 0}, Short(niff::kTagId, 0)})), Head(4, 4, 1, 8),
        Slice(2, 1, 2), Chunk("rest", Cat({{3, 4}, Be16(1), Be16(2), Place(0, 0), Short(niff::kTagVoiceId, 0)})),
        end});
    const Bytes bass = Cat({
        start, Chunk("clef", Cat({{2, 6, 0}, Place(0, 0)})), Chunk("keys", Cat({{0}, Place(0, 0)})),
        Chunk("time", Cat({{4, 4}, Place(0, 0)})),
        Slice(2, 0, 1), Stem(false), Head(2, 3, 1, 1), end});
    const auto content = [](const Bytes& staff) {
        // The staff header and the staff's name come first.
        size_t at = 0;
        for (int i = 0; i < 2; ++i) at += 8 + Be32At(staff, at + 4) + Be32At(staff, at + 4) % 2;
        return Bytes(staff.begin() + long(at), staff.end());
    };
    EXPECT_EQ(Listed(Unplaced(content(staves[0]))), Listed(Unplaced(treble)));
    EXPECT_EQ(Listed(Unplaced(content(staves[1]))), Listed(Unplaced(bass)));
}

}  // namespace niffwritetest

namespace niffwritetest {

// Each accidental of a head gives its shape; one in parentheses adds the parenthesis after it (the
// bit that marks it is not part of the kind).
TEST(NiffExportFile, AHeadsAccidentalAndItsParentheses) {
    const struct {
        uint8_t accidental;
        const char* written;
    } cases[] = {{8, "acdl 03\n"},          {32, "acdl 02\n"},          {48, "acdl 01\n"},
                 {128, "acdl 04\n"},        {192, "acdl 05\n"},         {36, "acdl 02\npren 07\n"},
                 {12, "acdl 03\npren 07\n"}, {132, "acdl 04\npren 07\n"}, {0, ""}};
    for (const auto& c : cases) {
        qvtest::TImport score(qvtest::TImport::TLaidOut{}, kTwoStaves);
        ASSERT_TRUE(score.ok);
        CNoteChunk* note = score.Stems(0, 0).at(1)->GetFirstNote();
        note->SetAccidental(c.accidental);
        CEMF_FIN exporter;
        Bytes file;
        ASSERT_EQ(exporter.BuildFile(score.Score(), 0, true, file), CEMF_FIN::kWritten);
        const std::string listed = Listed(StaffLists(file).at(0));
        // What follows the head of the sharp's note, up to the next slice.
        const size_t head = listed.find("note 04 03");
        ASSERT_NE(head, std::string::npos);
        const size_t after = listed.find('\n', head) + 1;
        EXPECT_EQ(listed.substr(after, listed.find("tmsl", after) - after), c.written) << int(c.accidental);
    }
}

// The setup section: information, parts with their lyric offsets, fonts and texts.
TEST(NiffExportFile, TheSetupSectionNamesTheFileItsPartsFontsAndTitle) {
    for (const bool titled : {false, true}) {
        qvtest::TImport score(qvtest::TImport::TLaidOut{}, kTwoStaves);
        ASSERT_TRUE(score.ok);
        score.Score()->SetTitle(titled ? "Sonatina" : "");
        score.Score()->SetSubtitle("");
        tagETextStyle style = score.Score()->GetTextStyles().GetAt(0);
        style.font.weight = 700;
        style.font.italic = 1;
        style.font.underline = 0;
        style.font.height = -27;
        style.font.SetFaceName("Serif");
        score.Score()->GetTextStyles().SetAt(0, style);
        CEMF_FIN exporter;
        Bytes file;
        ASSERT_EQ(exporter.BuildFile(score.Score(), 0, true, file), CEMF_FIN::kWritten);
        const std::string text(file.begin(), file.end());
        // After the length table, which names every kind.
        const auto chunk = [&](const std::string& id) {
            const size_t at = text.find(id, 24 + 8 + 328);
            if (at == std::string::npos) return Bytes{};
            return Bytes(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + Be32At(file, at + 4));
        };
        EXPECT_EQ(chunk("nnfo"), Cat({{'6', 'b', 0, 0, 0, 0, 0, 0, 2, 1}, Be16(300), Be16(-1)}));
        // The first part description: id 0, long string offsets, one staff, no channel or cable,
        // then verse offsets 0, 10, 20 and 30.
        const Bytes part = chunk("part");
        ASSERT_EQ(part.size(), 14u + 4 * 6);
        EXPECT_EQ(Bytes(part.begin(), part.begin() + 2), Be16(0));
        EXPECT_EQ(Bytes(part.begin() + 10, part.begin() + 14), Bytes({1, 0xFF, 0xFF, 0}));
        EXPECT_EQ(Bytes(part.begin() + 14, part.end()),
                  Cat({Tag(niff::kTagLyricVOff, {1, 0, 0}), Tag(niff::kTagLyricVOff, {2, 0, 10}),
                       Tag(niff::kTagLyricVOff, {3, 0, 20}), Tag(niff::kTagLyricVOff, {4, 0, 30})}));
        // Size 540, no space height, where -1, bold and italic.
        const Bytes font = chunk("fntd");
        ASSERT_EQ(font.size(), 11u);
        EXPECT_EQ(Bytes(font.begin() + 4, font.end()), Cat({Be16(540), Be16(0), Be16(-1), {3}}));
        EXPECT_EQ(text.find("Serif\0") != std::string::npos, true);
        const Bytes notice = chunk("ICOP");
        EXPECT_EQ(std::string(notice.begin(), notice.begin() + 24), "NIFF conversion: KORVANE");
        EXPECT_EQ(chunk("ISFT"), Bytes({'K', 'O', 'R', 'V', 'A', 'N', 'E', '\'', 's', ' ', 'Q', 'U', 'A', 'V', 'E', 'R', 'T', 'I', 'N', 'E', 0}));
        EXPECT_EQ(chunk("INAM"), titled ? Bytes({'S', 'o', 'n', 'a', 't', 'i', 'n', 'a', 0}) : Bytes{});
        EXPECT_EQ(text.find("IART"), std::string::npos);
    }
}

}  // namespace niffwritetest

namespace niffwritetest {

// The whole score in one FFIN file: its version, the number of score parts, no part names or verse
// offsets, and each score part's first page marked with its number.
TEST(NiffExportFile, AnFfinFileHoldsEveryScorePart) {
    qvtest::TImport score(qvtest::TImport::TLaidOut{}, kTwoStaves);
    ASSERT_TRUE(score.ok);
    auto part = std::make_unique<CPart>(score.doc.GetIdCounter().Next());
    part->InitEmpty(score.Score());
    score.Score()->AppendPart(std::move(part));
    score.Score()->UpdatePartLayout(nullptr);
    ASSERT_EQ(score.Score()->GetPartCount(), 2);
    CEMF_FIN exporter;
    Bytes file;
    ASSERT_EQ(exporter.BuildFile(score.Score(), -1, true, file), CEMF_FIN::kWritten);
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.substr(8, 4), "FFIN");
    const size_t info = text.find("nnfo", 24 + 8 + 328);
    ASSERT_NE(info, std::string::npos);
    EXPECT_EQ(Bytes(file.begin() + long(info) + 8, file.begin() + long(info) + 8 + 14 + 4),
              Cat({{'1', '.', '0', 0, 0, 0, 0, 0, 2, 1}, Be16(300), Be16(-1), Tag(niff::kTagMultiSPart, Be16(2))}));
    // Short layout: a part description of 10 bytes naming the empty string, without tags.
    const size_t partAt = text.find("part", info);
    ASSERT_NE(partAt, std::string::npos);
    EXPECT_EQ(Be32At(file, partAt + 4), 10u);
    // Each page header that opens a score part carries SPartID: the part's number and no name.
    std::vector<Bytes> marks;
    // A page list's type is followed by its header.
    for (size_t page = text.find("pagepghd"); page != std::string::npos; page = text.find("pagepghd", page + 8)) {
        const size_t at = page + 4;
        const uint32_t size = Be32At(file, at + 4);
        ASSERT_LE(at + 8 + size, file.size());
        const Bytes header(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + size);
        // After Width and Height.
        if (header.size() > 8) marks.emplace_back(header.begin() + 8, header.end());
    }
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0], Tag(niff::kTagSPartId, Cat({Be16(0), Be16(-1)})));
    EXPECT_EQ(marks[1], Tag(niff::kTagSPartId, Cat({Be16(1), Be16(-1)})));
}

}  // namespace niffwritetest

namespace niffwritetest {

// Positions and sizes are SHORTs: a value beyond is held at the end of the range, not wrapped,
// and counted.
TEST(NiffWrite, PositionsAndSizesBeyondASHORTAreHeldAtItsEnds) {
    const struct {
        int value;
        int stored;
        int clamped;
    } cases[] = {{32767, 32767, 0}, {-32768, -32768, 0}, {32768, 32767, 1}, {65541, 32767, 1}, {-40000, -32768, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        finscore root(niff::kFormNiff);
        niff::finlist* page = root.AddPage();
        niff::chk_PageHdr* header = root.AddPageHdr(page);
        ASSERT_NE(root.AddTagWidth(header, c.value), nullptr);
        ASSERT_NE(root.AddTagHeight(header, c.value), nullptr);
        ASSERT_NE(root.AddTagAbsPlace(header, c.value, 7), nullptr);
        ASSERT_NE(root.AddTagBezierIn(header, 7, c.value), nullptr);
        EXPECT_EQ(Written(root), Form("NIFF", List("setp", {}),
                                      List("data", {List("page", {Chunk("pghd", Cat({Short(niff::kTagWidth, c.stored),
                                                                                     Short(niff::kTagHeight, c.stored),
                                                                                     Place(c.stored, 7),
                                                                                     Tag(niff::kTagBezierIn, Cat({Be16(7), Be16(c.stored)}))}))})})));
        EXPECT_EQ(root.GetClampedCount(), 4 * c.clamped);
    }
}

// A page 120 inches wide is written 109 inches wide (the most a SHORT holds at 300 units an
// inch), and the user is told.
TEST(NiffExportFile, APageWiderThanTheFormatHoldsIsHeldAtItsLimitAndNoted) {
    qvtest::TImport score(qvtest::TImport::TLaidOut{}, kTwoStaves);
    ASSERT_TRUE(score.ok);
    CPageTemplates& templates = score.Score()->GetPart(0)->GetPageTemplates();
    for (CPageFormat& format : templates.defaultFormats) format.width = 120 * 9144;
    for (CPageFormat& format : templates.pageFormats) format.width = 120 * 9144;
    score.Score()->UpdatePartLayout(nullptr);
    const std::string path = testing::TempDir() + "wide.nif";
    std::vector<std::string> messages;
    const QvMessageBoxSink old = QvSetMessageBoxSink([&](unsigned, const std::string& text, unsigned) {
        messages.push_back(text);
        return qvmb::kIdOk;
    });
    CEMF_FIN exporter;
    const int result = exporter.WriteScore(score.Score(), path, true);
    QvSetMessageBoxSink(old);
    ASSERT_EQ(result, CEMF_FIN::kWritten);
    EXPECT_GT(exporter.GetClampedCount(), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"The file was written with these changes:\nPositions and sizes beyond "
                                                 "what the file holds (109 inches) were set to that limit."});
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // A page list's type is followed by its header.
    const size_t page = text.find("pagepghd");
    ASSERT_NE(page, std::string::npos);
    EXPECT_EQ(text.substr(page + 4 + 8, 4), std::string({char(niff::kTagWidth), 2, 0x7F, char(0xFF)}));
}

// Every part's file is built before any is written; when one cannot be written the user learns
// which were.
TEST(NiffExportFile, AFailedPartFileNamesTheFilesWrittenBeforeIt) {
    qvtest::TImport score(qvtest::TImport::TLaidOut{}, kTwoStaves);
    ASSERT_TRUE(score.ok);
    auto part = std::make_unique<CPart>(score.doc.GetIdCounter().Next());
    part->InitEmpty(score.Score());
    score.Score()->AppendPart(std::move(part));
    score.Score()->UpdatePartLayout(nullptr);
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "niffparts";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "song.nif").string();
    const std::string first = CEMF_FIN::MakePartFileName(path, 0), second = CEMF_FIN::MakePartFileName(path, 1);
    // The second part's name is taken by a folder.
    std::filesystem::create_directories(second);
    std::vector<std::string> messages;
    const QvMessageBoxSink old = QvSetMessageBoxSink([&](unsigned, const std::string& text, unsigned) {
        messages.push_back(text);
        return qvmb::kIdOk;
    });
    CEMF_FIN exporter;
    EXPECT_EQ(exporter.WriteScore(score.Score(), path, true), CEMF_FIN::kNotWritten);
    EXPECT_EQ(exporter.GetWrittenFiles(), std::vector<std::string>{first});
    EXPECT_TRUE(std::filesystem::is_regular_file(first));
    EXPECT_EQ(messages, std::vector<std::string>{"The file " + second +
                                                 " could not be written. These files of the other parts were written:\n" + first});
    // With the folder gone both are written, and nothing is said.
    std::filesystem::remove(second);
    messages.clear();
    EXPECT_EQ(exporter.WriteScore(score.Score(), path, true), CEMF_FIN::kWritten);
    EXPECT_EQ(exporter.GetWrittenFiles(), (std::vector<std::string>{first, second}));
    QvSetMessageBoxSink(old);
    EXPECT_TRUE(messages.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace niffwritetest
