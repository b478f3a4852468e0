// The long-symbol search of a page as the symbol stage runs it, on a page of 256 x 192 pixels:
// eight bytes of stave layout (stave count, their top lines, staff space, line thickness, the
// neighbour flags, the head width and the numbers the reader answers), then the page's rows, a 0 bit
// black, white past the input's end. The staves need not lie on the page nor fit it; tuplets are on.
// What is found is written through the score builder into a score with a few chords on every
// stave for arcs and tuplets to reach; the score keeps its links, is laid out, drawn, saved, and
// its file loads again without repairs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "fuzz/support/DrawnPages.h"
#include "fuzz/support/ScoreFile.h"
#include "layout/PageLayoutServices.h"
#include "platform/core/EnfWriter.h"
#include "platform/gdi/DibTypes.h"
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocEmitter.h"
#include "recognition/locate/LocExc.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/staves/StaveTable.h"
#include "score/containers/PageTemplates.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr size_t kHeader = 8;
constexpr int kDpi = 300;
constexpr int32_t kDrawnPages = 1;

// Quarter-note chords of one head each, every 40 pixels along each stave, heads on alternate lines.
void AddChords(CScoreBuilder& builder, const TStaveTable& table) {
    for (int i = 0; i < table.staveCount; ++i) {
        if (!builder.SelectStave(0, i)) continue;
        const TStaveRecord& stave = table.records[i];
        const int top = stave.samples[0].y[0];
        for (int x = stave.leftX + 30, k = 0; x < stave.rightX; x += 40, ++k) {
            if (builder.AddStem(0, x, 4, 0, (k & 1) == 0, nullptr) == nullptr) continue;
            const int y = top + (k % 5) * stave.spacing;
            const int32_t head[4] = {x - stave.spacing, y - stave.spacing / 2, x, y + stave.spacing / 2};
            builder.AddNote(0, 0, 0, head);
        }
    }
}

// Lays the score out, draws it, saves it and loads the file; aborts on a broken link, a failed
// save, or a file that does not load or needs repairs.
void CheckScore(CScore& score) {
    score.CheckInvariants();
    CPageLayoutServices layout;
    score.AttachLayout(&layout);
    score.UpdatePartLayout(nullptr);
    qvfuzz::DrawFirstPages(score, kDrawnPages);
    score.CheckInvariants();
    qvfuzz::NumberInFileOrder(score);
    CEnfWriter writer;
    score.Save(writer, false);
    score.AttachLayout(nullptr);
    if (writer.HasFailed()) {
        std::fprintf(stderr, "the score does not save: %s\n", writer.GetFailure().c_str());
        std::abort();
    }
    qvfuzz::TLoadedScore reopened;
    if (!reopened.Load(writer.GetBuffer())) {
        std::fprintf(stderr, "the score's file does not load: %s\n", reopened.error.c_str());
        std::abort();
    }
    if (!reopened.warning.empty()) {
        std::fprintf(stderr, "the score's file needs repairs: %s\n", reopened.warning.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    TBitmapInfoHeader header{};
    header.biWidth = kWidth;
    header.biHeight = kHeight;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
    CPageRecognizer recognizer;
    if (recognizer.SetPage(header) != 1) return 0;
    const TPageGeometry& geometry = recognizer.Geometry();
    std::vector<uint8_t> bits(geometry.byteSize, 0xFF);
    const size_t rows = std::min(bits.size(), size - kHeader);
    // Rows from the top, as the page is bottom-up.
    for (size_t i = 0; i < rows; ++i) {
        const size_t y = i / geometry.stride, x = i % geometry.stride;
        bits[(geometry.height - 1 - y) * geometry.stride + x] = data[kHeader + i];
    }
    if (recognizer.BuildPageLists(bits.data()) != 1) return 0;

    TStaveTable& table = *recognizer.StaveTable();
    table.Clear();
    table.staveCount = 1 + data[0] % 3;
    const int space = 2 + data[2] % 30;
    for (int i = 0; i < table.staveCount; ++i) {
        TStaveRecord& stave = table.records[i];
        stave.leftX = int8_t(data[1]);
        stave.rightX = kWidth - 1 - int8_t(data[1] + 17 * i);
        stave.lineThickness = data[3] % 16;
        stave.spacing = space;
        stave.splitFlags = (data[4] >> i) & 1;
        stave.sampleCount = kMaxStaveSamples;
        const int top = int8_t(data[5]) + i * (int(data[6]) + 4 * space) / 2;
        for (int k = 0; k < kMaxStaveSamples; ++k) {
            stave.samples[k].x = stave.leftX + (stave.rightX - stave.leftX) * k / (kMaxStaveSamples - 1);
            stave.samples[k].lineCount = 5;
            for (int l = 0; l < 5; ++l) stave.samples[k].y[l] = top + l * space + (k * int8_t(data[4])) / 32;
        }
    }
    IPropertiesOwner settings;
    settings.CreateInternalSettings(false);
    settings.AddBool(CLongSymbols::kOptionTuplets, false, true);
    CLocContext& context = recognizer.LocContext();
    context.BindPage(&table, bits.data(), &geometry, &settings);
    const uint16_t pageSize[2] = {kWidth, kHeight};
    const int head = 1 + data[7] % 24;
    for (int i = 0; i < table.staveCount; ++i)
        context.SetStaveParams(i, table.records[i], pageSize, head, head);
    CLongSymbols& symbols = context.LongSymbols();
    uint32_t answers = data[7];
    // Half the inputs read their numbers from the page's own glyphs.
    if ((data[7] & 0x80) == 0)
        symbols.SetNumberReader([&answers](TLongBox& box) {
            answers = answers * 1103515245u + 12345u;
            box.left += int32_t(answers >> 28) - 8;
            return int32_t((answers >> 16) % 12) - 1;
        });
    try {
        context.FindLongSymbols();
    } catch (const CLocExc&) {
        // A pass's exception ends that pass, as in the symbol stage.
    }
    qvfuzz::TQuietMessages quiet;
    qvfuzz::TLoadedScore target;
    {
        CScoreBuilder builder(&target.score, &target.counter);
        builder.BeginPart();
        CPageFormat format;
        format.SetSizeFromPixels(kWidth, kHeight, kDpi);
        builder.BeginPage(nullptr, 1, format, kDpi);
        builder.CreateSystems(table);
        AddChords(builder, table);
        CBuilderEmitter emitter(builder);
        context.EmitToScore(emitter, 0);
        context.Clear();
        builder.FinishPage();
        builder.EndPart();
    }
    target.score.FinishRecognizedScore(nullptr, nullptr);
    CheckScore(target.score);
    return 0;
}
