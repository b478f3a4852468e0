// Writes the seed corpus of the old-file fuzz target: score files of versions before 512, built
// block by block by the old-file generator of the tests, one for each group of version gates.
//
//   fuzz_legacy_seeds <corpus folder>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "platform/core/EnfReader.h"
#include "score/containers/Score.h"
#include "fixtures/support/OldScoreFile.h"

namespace {

namespace fs = std::filesystem;
using namespace qvtest::oldfile;
namespace b = qvtest::oldfile::body;

// Creates the folder on each call, which does nothing once it exists, and truncates a seed left by
// an earlier run, so that a shorter one keeps no old tail.
void WriteSeed(const fs::path& folder, const std::string& name, const qvtest::Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Wraps a flat list of records as a row: every record gets a count of 1 and total becomes the
// index of the last record, not their number. The 12 records of the lower row in Score, for
// example, give a total of 11. An empty list would give -1.
TRow Counted(std::vector<TRecord> records) {
    TRow row;
    for (TRecord& record : records) record.count = 1;
    // The size has to be read before the next statement moves the vector away.
    row.total = int(records.size()) - 1;
    row.records = std::move(records);
    return row;
}

// Two staves, two lines of two measures each, with every kind of record.
TScore Score(uint16_t v) {
    // The pool holds the strings that the upper row's records refer to. A record does not store
    // the position returned by AddText or AddLyrics but the distance back from the end of the
    // pool, size - text or size - lyrics. So size may only be taken once everything has been
    // added; a later addition would shift every distance.
    CPool pool;
    const int text = pool.AddText("dolce", 2);
    const int lyrics = pool.AddLyrics({{"Glo", 0xE}, {"ri", 0xC}, {"a", 0}});
    const int size = int(pool.Get().size());
    // Records that belong together share a number: 1 joins tieb to the later tie-, 2 joins beam to
    // bea~ and tupl to tup~, and 11 joins pedd to ped^. Change such a number in both places. The
    // stem and not~ records stand directly behind the vrte or grcn they go with, so the order of
    // the list matters as much as its contents.
    TRow top = Counted({Bare("sbeg"), Rec("clef", b::Clef(v, 1), 10, 0, 100, 40), Rec("kysg", b::KeySig(v, 16, 2), 110, 0, 200, 40),
                        Rec("tmsg", b::TimeSig(v, 3, 4), 210, 0, 300, 40), Rec("vrte", b::Event(v, size - lyrics), 400, 0, 420, 40),
                        Rec("stem", b::Stem(v, 4, 1, 8, 0, {0xC0, 0x80, 0, 0x80, 3, 2}), 400, 0, 420, 40), Rec("not~", b::Note(v, 4, 128)),
                        Rec("tieb", b::Arc(v, "tieb", 1, {{{400, 10}, {450, 20}, {600, 20}, {3500, 10}}}), 400, 0, 3500, 40),
                        Rec("beam", b::Beam(v, 2, 10, 20), 400, 0, 900, 40), Rec("tupl", b::Tuplet(v, 2, 3, 2), 400, 0, 900, 40),
                        Rec("arpg", b::Arpeggio(v, 3, 0, 0, 1, 1), 380, 0, 399, 40),
                        Rec("cres", b::LineSpan(v, "cres", 4, 1, 0), 400, 0, 3400, 40), Rec("dyna", b::Hairpin(v, 5, 2, 1), 400, 0, 2000, 40),
                        Rec("acct", b::LineSpan(v, "acct", 6, 4), 400, 0, 2000, 40), Rec("ritt", b::LineSpan(v, "ritt", 7, 0), 400, 0, 2000, 40),
                        Rec("all8", b::LineSpan(v, "all8", 8, 4096), 400, 0, 2000, 40), Rec("tril", b::Trill(v, 9, 2), 400, 0, 2000, 40),
                        Rec("slur", b::Arc(v, "slur", 10, {{{400, 30}, {500, 10}, {1900, 10}, {2000, 30}}}, 1), 400, 10, 2000, 30),
                        Rec("pedd", b::PedalLine(v, 11, 3, 16), 400, 0, 2000, 40), Rec("ped^", b::PedalStep(v, 300, 11, 1, 16)),
                        Rec("text", b::Text(v, size - text), 500, 0, 600, 40), Rec("temk", b::TempoMark(v, 0x0104, 96), 700, 0, 800, 40),
                        Rec("temp", b::TempoWord(v, 2), 700, 0, 800, 40), Rec("dyns", b::Dyns(v, 3), 800, 0, 900, 40),
                        Rec("brth", b::OneByte(v, 1), 900, 0, 950, 40), Rec("fing", b::OneByte(v, 2), 950, 0, 990, 40),
                        Rec("pedl", b::OneByte(v, 1), 1000, 0, 1100, 40), Rec("guch", b::Chord(v, 2, "m", 0x65, {1, 0, 2, 0, 3, 0}), 1100, 0, 1200, 40),
                        Rec("repe", b::Repe(v, 10), 1300, 0, 1400, 40), Rec("barl", b::Barline(v, 134, 0x11, 2), 3000),
                        Rec("vrte", b::Event(v), 3500, 0, 3520, 40), Rec("stem", b::Stem(v, 4, 0, 8, 0), 3500, 0, 3520, 40),
                        Rec("not~", b::Note(v, 4, 0)), Rec("tie-", b::Arc(v, "tie-", 1, {}), 400, 0, 3500, 40),
                        Rec("bea~", b::Member(v, 2)), Rec("tup~", b::Member(v, 2, 6)),
                        Rec("grcn", b::Event(v), 4000, 0, 4020, 40), Rec("stem", b::Stem(v, 12, 0, 0, 0), 4000, 0, 4020, 40),
                        Rec("repe", b::Repe(v, 3), 5800, 0, 5900, 40), Bare("send")});
    // Only the upper row gets the pool, since the lower row has no record with a distance into it.
    top.pool = pool.Get();
    // The lower row's first tuplet and beam member still belong to the upper row's last event and
    // beam.
    TRow bottom = Counted({Bare("sbeg"), Rec("tupl", b::Tuplet(v, 12, 5, 4), 100, 0, 200, 40), Rec("tmsg", b::TimeSig(v, 6, 8), 210, 0, 300, 40),
                           Rec("vrte", b::Event(v), 400, 0, 420, 40), Rec("stem", b::Stem(v, 2, 0, 0, 1), 400, 0, 420, 25),
                           Rec("arpg", b::Arpeggio(v, 3, 0, 0, 1), 380, 0, 399, 40), Rec("vrte", b::Event(v), 700, 0, 720, 40),
                           Rec("stem", b::Stem(v, 5, 0, 1, 0), 700, 0, 720, 40), Rec("not~", b::Note(v, 2, 0)), Rec("bea~", b::Member(v, 2)),
                           Rec("tup~", b::Member(v, 12, 6)),
                           Rec("clef", b::Clef(v, 0x83), 2000, 0, 2100, 40), Bare("send")});
    TScore score;
    // Text styles are given only from version 267 on, so of the versions in main, 264 and 266 are
    // built without them and the others with three.
    if (v >= 267) score.textStyles = {TextStyle(v, "One", 30), TextStyle(v, "Two", 40), TextStyle(v, "Three", 50)};
    score.staffSizes = {{0, 40}, {0, 32}};
    score.drumStyle = "Rock";
    TPart part;
    // Two staves, to match the two rows of each line and the two entries of staffSizes.
    part.staves.assign(2, TStaff());
    part.staves[1].instrument = 5;
    TPage page;
    page.dpi = 300;
    page.imagePath = "C:\\scans\\page.tif";
    // Both lines are built from the same two rows, so a change to a record shows up in both.
    page.lines = {SystemBlock(v, {{0, 0, 40}, {1, 1, 60}}, {top, bottom}), SystemBlock(v, {{0, 0, 40}, {1, 1, 60}}, {top, bottom})};
    part.pages = {page};
    // The same part is put in twice; main checks for exactly these two parts after loading.
    score.parts = {part, part};
    return score;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_legacy_seeds <corpus folder>\n";
        return 2;
    }
    const fs::path corpus = argv[1];
    int refused = 0;
    // One seed per version. The version goes both into ScoreFile and into Score, where it decides
    // how each record body is built, so the two must agree.
    for (uint16_t v : {264, 266, 270, 274, 278, 282, 285, 290, 293, 296, 297, 299}) {
        const qvtest::Bytes bytes = ScoreFile(v, Score(v));
        // Written before the check below, so a refused version still leaves its file in the folder
        // for inspection.
        WriteSeed(corpus, "old_" + std::to_string(v), bytes);
        // A seed the converter refuses would only test the refusal.
        CObjectIdCounter counter;
        // Declared after the counter, so it is destroyed first and the counter whose address it
        // receives outlives it.
        CScore score;
        score.AttachDocument(nullptr, &counter);
        CEnfReader reader;
        reader.InitFromBytes(bytes);
        std::string error;
        // Loading without an error is not enough: a score that comes back with a number of parts
        // other than two is counted as refused too. In that case the printed error may be empty.
        if (!score.LoadFromStream(reader, &error) || score.GetPartCount() != 2) {
            std::cerr << "seed of version " << v << " does not load: " << error << "\n";
            // The loop goes on after a refusal, so one run reports every version that fails; the
            // exit code then becomes 1.
            ++refused;
        }
    }
    return refused == 0 ? 0 : 1;
}
