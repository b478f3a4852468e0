// The score clipboard's own format, as another program may leave it on the system's clipboard:
// what the clipboard accepts is pasted into a score at a barline in each bar mode and from a
// position, each paste undone and redone with the score's links holding; the score is then laid
// out, drawn, saved and opened again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "fuzz/support/DrawnPages.h"
#include "fuzz/support/ScoreFile.h"
#include "layout/PageLayoutServices.h"
#include "score/clipboard/ScoreClipboard.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/ops/SymbolEdits.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

void RequireLinks(const CScore& score, const char* what) {
    const std::string broken = score.FindBrokenInvariant();
    if (broken.empty()) return;
    std::fprintf(stderr, "after %s: %s\n", what, broken.c_str());
    std::abort();
}

// The paste as one step, undone and redone again.
template <class F>
void PasteAndUndo(qvtest::TColumnScore& target, const char* what, F&& paste) {
    CScore& score = *target.doc.GetScore();
    if (!paste(target.Transaction())) return;
    RequireLinks(score, what);
    CUndoHistory& history = target.doc.GetHistory();
    if (!history.Undo()) std::abort();
    RequireLinks(score, "undo");
    if (!history.Redo()) std::abort();
    RequireLinks(score, "redo");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TQuietMessages quiet;
    CScoreClipboard clipboard;
    if (!clipboard.SetBytes(std::vector<uint8_t>(data, data + size))) return 0;
    clipboard.SetShowOptionsDialog(false);

    // Two staves of three measures, a note in each measure.
    qvtest::TColumnScore target(2, 3);
    SymbolEdits::TNoteValues note;
    for (int c = 0; c < 3; ++c) {
        for (int s = 0; s < 2; ++s) SymbolEdits::InsertNote(target.Transaction(), *target.Measure(c, s), 0x2000, note, {});
    }
    const struct {
        bool insert;
        bool replace;
        const char* what;
    } modes[] = {{true, false, "insert"}, {false, false, "merge"}, {false, true, "replace"}};
    for (const auto& mode : modes) {
        clipboard.GetContext().insertNewBars = mode.insert;
        clipboard.GetContext().replaceExisting = mode.replace;
        PasteAndUndo(target, mode.what, [&](CUndoTransaction& t) {
            return clipboard.PasteAtBarline(*target.manager, 1, t, false, nullptr);
        });
    }
    for (const bool replace : {false, true}) {
        PasteAndUndo(target, replace ? "replace at a position" : "paste at a position", [&](CUndoTransaction& t) {
            t.Begin(kStepPaste);
            const bool pasted = clipboard.PasteAtPosition(*target.Measure(0, 1), 0x3000, t, replace);
            t.Commit();
            return pasted;
        });
    }

    CScore& score = *target.doc.GetScore();
    CPageLayoutServices services;
    score.AttachLayout(&services);
    score.UpdatePartLayout(nullptr);
    qvfuzz::DrawFirstPages(score, 2);
    score.AttachLayout(nullptr);
    qvfuzz::TLoadedScore reloaded;
    if (!reloaded.Load(qvfuzz::WriteScoreFile(score))) {
        std::fprintf(stderr, "the pasted score does not open again: %s\n", reloaded.error.c_str());
        std::abort();
    }
    return 0;
}
