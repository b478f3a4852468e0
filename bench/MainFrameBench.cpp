// The main window with 1, 2, 4 and 8 score windows open: the command-update pass of its menus and
// bars (which reads only the active view, so it should not grow), and opening one more window.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QAction>
#include <QMenuBar>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/frames/MainFrame.h"
#include "app/jobs/ProgressJob.h"
#include "app/shell/Quavertine4App.h"
#include "bench/BenchSummary.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/SettingsStore.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/Document.h"
#include "platform/qt/WinApp.h"
#include "score/containers/Score.h"
#include "fixtures/painting/SamplePage.h"

namespace {

namespace fs = std::filesystem;
using TClock = qvbench::TThreadClock;

// Start-up that asks nothing of the machine.
class CQuietEnvironment : public IStartupEnvironment {
public:
    std::string GetProgramFolder() override { return fs::temp_directory_path().string(); }
    bool HasCurrentMusicFont() override { return true; }
    void RunFirstRunHook(const std::string&) override {}
    std::vector<std::string> GetPrinterNames() override { return {}; }
    void InstallSampleFiles() override {}
    void CreateUserDataFolder() override {}
    bool LoadCursorLibrary() override { return true; }
    void RegisterFileType(const std::string&) override {}
    bool HasScannerSourceManager() override { return false; }
    std::string ReadOtherNotationOpenCommand() override { return {}; }
    bool HasAutosaveFiles() override { return false; }
    void ShowAboutAtStartup() override {}
    bool OpenWithDesktop(const std::string&) override { return false; }
};

// A started application in a folder of its own, with score files to open.
class CBenchApp {
public:
    CBenchApp() {
        EnsureQtApplication();
        m_dir = fs::temp_directory_path() / ("qv_bench_frame_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        CSettingsStore::Instance().SetPath(m_dir / "Quavertine.ini");
        ::setenv("QV_INSTANCE_KEY", ("bench-" + std::to_string(::getpid())).c_str(), 1);
        g_bDirectJobCall = true;
        // No dialog waits for an answer (the start page that start-up posts).
        CDialog::SetModalHook([](CDialog&, int& result) {
            result = IDCANCEL;
            return true;
        });
        m_app = std::make_unique<CQuavertine4App>(std::make_unique<CQuietEnvironment>());
        m_started = m_app->InitInstance();
        qvtest::CSamplePage page(2);
        const std::string first = (m_dir / "score0.enf").string();
        CEnfWriter writer(first);
        page.GetScore()->Save(writer, false);
        writer.SaveToFile();
        for (int i = 1; i < 20; ++i) fs::copy_file(first, m_dir / ("score" + std::to_string(i) + ".enf"));
    }
    ~CBenchApp() {
        m_app.reset();
        CDialog::SetModalHook({});
        g_bDirectJobCall = false;
        CSettingsStore::Instance().SetPath({});
        fs::remove_all(m_dir);
    }
    bool Started() const { return m_started; }
    CQuavertine4App& App() { return *m_app; }
    std::string Score(int i) const { return (m_dir / ("score" + std::to_string(i) + ".enf")).string(); }
    // Exactly n score windows open.
    void OpenWindows(int n) {
        while (static_cast<int>(m_app->GetOpenDocuments().size()) > n) m_app->GetOpenDocuments().back()->OnCloseDocument();
        for (int i = static_cast<int>(m_app->GetOpenDocuments().size()); i < n; ++i) m_app->OpenDocumentFile(Score(i));
    }

private:
    fs::path m_dir;
    std::unique_ptr<CQuavertine4App> m_app;
    bool m_started = false;
};

// Started by the first benchmark that needs it; closed when the benchmarks are done.
CBenchApp& Bench() {
    static std::unique_ptr<CBenchApp> bench;
    if (bench == nullptr) {
        bench = std::make_unique<CBenchApp>();
        qvbench::AtBenchmarksEnd([] { bench.reset(); });
    }
    return *bench;
}

// Every menu item and every bar control asked for its state once, as at idle time.
void UpdatePass(CMainFrame& frame) {
    frame.OnIdleUpdateCmdUI();
    for (QAction* top : frame.menuBar()->actions()) {
        if (QMenu* menu = top->menu()) frame.UpdateMenuNow(menu);
    }
}

void BM_UpdatePass(benchmark::State& state) {
    CBenchApp& bench = Bench();
    if (!bench.Started()) {
        state.SkipWithError("no application");
        return;
    }
    const int windows = static_cast<int>(state.range(0));
    bench.OpenWindows(windows);
    // The File menu lists the recent files: a full list at every size, so that only the windows vary.
    for (int i = 16; i < 20; ++i) bench.App().AddToRecentFileList(bench.Score(i));
    CMainFrame& frame = *bench.App().GetMainFrame();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (int i = 0; i < 20; ++i) UpdatePass(frame);
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count() / 20;
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    qvbench::Record(state, "main frame: update pass by open windows", windows, seconds, 1);
}

void BM_OpenOneMoreWindow(benchmark::State& state) {
    CBenchApp& bench = Bench();
    if (!bench.Started()) {
        state.SkipWithError("no application");
        return;
    }
    const int windows = static_cast<int>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        bench.OpenWindows(windows);
        const auto start = TClock::now();
        CDocument* document = bench.App().OpenDocumentFile(bench.Score(windows));
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        if (document == nullptr) state.SkipWithError("the score did not open");
        else document->OnCloseDocument();
    }
    qvbench::Record(state, "main frame: open one more window by open windows", windows, seconds, 1);
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("main frame: update pass by open windows", 1.2);
    qvbench::BoundDoublingRatio("main frame: open one more window by open windows", 2.2);
    return true;
}();

}  // namespace

BENCHMARK(BM_UpdatePass)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenOneMoreWindow)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);
