// The NIFF reader over any bytes: no crash, leak or hang, and nothing read outside the file. An
// accepted file is walked whole through the cursors (every page, system and staff, every chunk with
// its kind, fields, tags and strings), then imported as the program opens it: the part it makes is
// laid out on pages, its first pages drawn, saved as NIFF and read again, and the score saves into
// a file that loads again without repairs.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "edit/UndoTransaction.h"
#include "fuzz/support/DrawnPages.h"
#include "fuzz/support/ScoreFile.h"
#include "interchange/niff/NiffExport.h"
#include "interchange/niff/NiffFormat.h"
#include "interchange/niff/NiffImport.h"
#include "interchange/niff/NiffRead.h"
#include "layout/PageLayoutServices.h"

namespace {

// Read by nothing: it keeps the walk's reads from being optimized away; unsigned, so that the sum
// of many inputs wraps without fault.
volatile unsigned g_sink = 0;
constexpr int32_t kDrawnPages = 2;

// The laid-out part saves as NIFF, and our reader opens that file again.
void SaveAndReadAgain(CScore& score) {
    CEMF_FIN exporter;
    niff::TFileBytes saved;
    if (exporter.BuildFile(&score, 0, true, saved) != CEMF_FIN::kWritten) std::abort();
    qvfuzz::TLoadedScore again;
    CUndoTransaction transaction(nullptr, nullptr, &again.counter);
    CNiffImport import(&again.score);
    const int code = import.ImportBytes(&transaction, std::move(saved), "saved.nif");
    if (code != CNiffRead::kOk && code != CNiffImport::kRefusedLimits) std::abort();
}

// Imported as the program opens a file, laid out, drawn, saved and loaded again.
void ImportAndReopen(const uint8_t* data, size_t size) {
    qvfuzz::TLoadedScore target;
    CPageLayoutServices layout;
    target.score.AttachLayout(&layout);
    int code = 0;
    {
        CUndoTransaction transaction(nullptr, nullptr, &target.counter);
        CNiffImport import(&target.score);
        code = import.ImportBytes(&transaction, std::vector<uint8_t>(data, data + size), "fuzz.nif");
    }
    if (code != CNiffRead::kOk) {
        if (target.score.GetPartCount() != 0) std::abort();
        target.score.AttachLayout(nullptr);
        return;
    }
    if (target.score.GetPartCount() != 1) std::abort();
    target.score.CheckInvariants();
    target.score.UpdatePartLayout(nullptr);
    target.score.UpdatePartLayout(nullptr);
    qvfuzz::DrawFirstPages(target.score, kDrawnPages);
    target.score.CheckInvariants();
    SaveAndReadAgain(target.score);
    target.score.AttachLayout(nullptr);

    qvfuzz::RequireReopened(target.score, "imported");
}

void WalkStaff(CNiffRead& reader, int c) {
    for (CNiffRead::TChunk chunk = reader.NextObject(c, 1); chunk != nullptr; chunk = reader.NextObject(c, 1)) {
        int value = 0;
        g_sink = g_sink + reader.GetChunkKind(chunk);
        for (int offset = 0; offset < 12; ++offset) {
            CNiffRead::ReadByte(chunk, offset, &value);
            CNiffRead::ReadShort(chunk, offset, &value);
            g_sink = g_sink + int(reader.GetString(value).size());
        }
        for (CNiffRead::TTag tag = reader.NextTag(chunk, nullptr); tag != nullptr; tag = reader.NextTag(chunk, tag)) {
            for (int offset = 0; offset < CNiffRead::GetTagSize(tag); offset += 2) {
                CNiffRead::ReadTagShort(tag, offset, &value);
                g_sink = g_sink + value;
            }
        }
        int x = 0, y = 0;
        reader.GetObjectPlacement(c, &x, &y);
        g_sink = g_sink + x + y + reader.GetCursorStaffId(c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    qvfuzz::TQuietMessages quiet;
    ImportAndReopen(data, size);
    CNiffRead reader;
    if (reader.Load(std::vector<uint8_t>(data, data + size)) != CNiffRead::kOk) return 0;
    for (int i = 0; i < reader.GetPartCount(); ++i) {
        int value = 0;
        CNiffRead::ReadShort(reader.GetPartChunk(i), 2, &value);
        g_sink = g_sink + int(reader.GetString(value).size());
    }
    for (int i = 0; i < reader.GetFontCount(); ++i) g_sink = g_sink + int(reader.FindTag(reader.GetFontChunk(i), 0) != nullptr);
    const int c = reader.OpenCursor();
    for (int page = reader.MovePage(c, CNiffRead::kNext); page >= 0; page = reader.MovePage(c, CNiffRead::kNext)) {
        int width = 0, height = 0;
        reader.GetPageSize(c, &width, &height);
        for (int system = reader.MoveSystem(c, CNiffRead::kNext); system >= 0; system = reader.MoveSystem(c, CNiffRead::kNext)) {
            const CNiffRead::TRect rect = reader.GetSystemRect(c);
            g_sink = g_sink + rect.left + width + height;
            for (int staff = reader.MoveStaff(c, CNiffRead::kNext); staff >= 0; staff = reader.MoveStaff(c, CNiffRead::kNext)) {
                g_sink = g_sink + reader.GetStaffRect(c).bottom + reader.GetStaffLineCount(page, system, staff);
                const int clone = reader.CloneCursor(c);
                WalkStaff(reader, clone);
                reader.CloseCursor(clone);
            }
        }
    }
    reader.CloseCursor(c);
    return 0;
}
