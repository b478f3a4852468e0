// Writes the seed corpus of the symbol-record fuzz target with the program's own writers: the
// version, then the records of columns, texts, guitar chords and tablature.
//
//   fuzz_symbol_seeds <corpus folder>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

namespace fs = std::filesystem;

// Each seed starts with the two bytes of enf::kVersionCurrent, high byte first (a version of
// 0x0249 would give 02 49), and the records follow directly, with no length or separator between.
// The folder is made when it is absent, and an existing file of the same name is replaced.
void WriteSeed(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& records) {
    fs::create_directories(folder);
    std::vector<uint8_t> bytes = {uint8_t(enf::kVersionCurrent >> 8), uint8_t(enf::kVersionCurrent & 0xFF)};
    bytes.insert(bytes.end(), records.begin(), records.end());
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_symbol_seeds <corpus folder>\n";
        return 2;
    }
    const fs::path corpus = argv[1];
    // One transaction, built on three null pointers, serves all the edits below, and its
    // NextObjectId numbers the columns, the text and the guitar chord. The objects themselves live
    // in separate blocks, so no seed carries over content from the one before.
    CUndoTransaction direct(nullptr, nullptr, nullptr);

    {
        CVerticalEventChunk column(uint32_t(direct.NextObjectId()));
        auto* chord = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, &column, 0, 5));
        CNoteChunk::InsertOnStem(&direct, chord, 0x88002);
        CNoteChunk::InsertOnStem(&direct, chord, 0x88004)->SetAccidentalUndoable(&direct, CNoteChunk::kSharp);
        CRestChunk::InsertInVoice(&direct, &column, 2, 4);
        // The literal is split because a hex escape takes every hex digit that follows it: joined
        // up, the c of "ck" would become part of the escape, giving \xFCc, which does not fit a
        // char.
        column.SetLyric(CLyricSyllable("Gl\xFC"
                                       "ck",
                                       '-', 0),
                        0);
        // Index 1 is not set here, so the seed has lyrics at 0 and 2 with a gap between them.
        column.SetLyric(CLyricSyllable("_", ' ', 2), 2);
        CEnfWriter writer;
        column.WriteRecord(writer);
        WriteSeed(corpus, "column_with_lyrics", writer.GetBuffer());
    }
    {
        CVerticalEventChunk column(uint32_t(direct.NextObjectId()));
        column.SetGrace(true);
        auto* stem =
            static_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertInVoice(&direct, &column, 1, 6));
        CTabulatureNoteChunk::InsertOnStem(&direct, stem, 0)->SetParamUndoable(&direct, 5, 3);
        // The same parameter holds a one-digit value on the first note and a two-digit value on
        // this one.
        CTabulatureNoteChunk::InsertOnStem(&direct, stem, 2)->SetParamUndoable(&direct, 5, 12);
        CEnfWriter writer;
        column.WriteRecord(writer);
        WriteSeed(corpus, "tablature_column", writer.GetBuffer());
    }
    {
        CTextChunk text(uint32_t(direct.NextObjectId()));
        CTextData block("Andante", 1);
        block.PushBackLine("con moto \xE9");
        text.SetText(block);
        CGuitarChordChunk chord(uint32_t(direct.NextObjectId()));
        chord.SetChordName(0x41, 0x85, "min", "7", "b9");
        // The reset comes before the string and barre calls so that it cannot undo what they set.
        chord.ResetFrame();
        chord.SetString(0, 0, CGuitarChunkData::kMuted);
        chord.SetBarreFret(1, 2);
        chord.SetBarreEnd(1, 5);
        CEnfWriter writer;
        // Both records go into one writer, so this seed holds two records back to back, the text
        // first.
        text.WriteRecord(writer);
        chord.WriteRecord(writer);
        WriteSeed(corpus, "text_and_chord", writer.GetBuffer());
    }
    return 0;
}
