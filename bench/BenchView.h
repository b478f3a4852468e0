#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/jobs/ProgressJob.h"
#include "app/view/ScoreView.h"
#include "platform/qt/QtFontLibrary.h"
#include "platform/qt/WinApp.h"

namespace qvbench {

// A document opened from a file with its view of 800 × 600 pixels, offscreen.
struct TOpenView {
    CQuavertine4Doc document;
    std::unique_ptr<CQuavertine4View> view;

    bool Open(const std::string& path) {
        if (!document.OnOpenDocument(path)) return false;
        view = std::make_unique<CQuavertine4View>();
        view->resize(800, 600);
        view->AttachDocument(&document);
        view->OnInitialUpdate();
        return view->GetEditor() != nullptr;
    }
    // The view goes before its document.
    ~TOpenView() { view.reset(); }
};

// The Qt application exists, jobs run on the calling thread and the music font is there; else the
// benchmark is skipped.
inline bool QtViewReady(benchmark::State& state) {
    EnsureQtApplication();
    g_bDirectJobCall = true;
    if (CQtFontLibrary::Instance().GetMusicFontFile().empty()) {
        state.SkipWithError("Notane11 was not built");
        return false;
    }
    return true;
}

}  // namespace qvbench
