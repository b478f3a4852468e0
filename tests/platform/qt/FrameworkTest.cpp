#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/core/MessageBox.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Document.h"
#include "platform/qt/Frames.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"
#include "tests/support/SettingsSandbox.h"

namespace {

// Which object ran a command, in order.
std::vector<std::string> g_ran;

class TDoc : public CDocument {
public:
    TDoc() {
        OnCommand(2, []() { g_ran.push_back("document"); });
        OnCommand(1, []() { g_ran.push_back("document"); });
    }
};

// The mark of command 7 (set by a test).
bool g_marked = false;

class TView : public CView {
public:
    TView() {
        OnCommand(1, []() { g_ran.push_back("view"); });
        OnUpdateCommand(5, [](CCmdUI& ui) { ui.Enable(false); });
        OnCommand(5, []() { g_ran.push_back("view"); });
        OnCommand(7, []() {});
        OnUpdateCommand(7, [](CCmdUI& ui) { ui.SetCheck(g_marked); });
    }
};

class TChild : public CMDIChildWnd {
public:
    TChild() { OnCommand(3, []() { g_ran.push_back("child"); }); }
};

class TMain : public CMDIFrameWnd {
public:
    TMain() {
        OnCommand(3, []() { g_ran.push_back("main"); });
        OnCommand(4, []() { g_ran.push_back("main"); });
        OnMessage(0x900, [this](uintptr_t w, intptr_t) {
            messages.push_back(int(w));
            return intptr_t(0);
        });
    }
    std::vector<int> messages;
    std::vector<int> ticks;

protected:
    void OnTimer(int id) override { ticks.push_back(id); }
};

class TApp : public CWinApp {
public:
    TApp() : CWinApp("Test") {
        OnCommand(4, []() { g_ran.push_back("app"); });
        OnCommand(6, []() { throw std::runtime_error("boom"); });
        AddDocTemplate(std::make_unique<CDocTemplate>(
            "\nDoc\nDoc\nDoc Files (*.doc)\n.enf\ndocfile\nDoc File", []() { return std::make_unique<TDoc>(); },
            []() { return new TChild; }, []() { return new TView; }));
        auto frame = std::make_unique<TMain>();
        frame->LoadFrame("Test");
        SetMainWnd(std::move(frame));
    }
    TMain* Main() const { return static_cast<TMain*>(GetMainWnd()); }
    bool OnIdle(long count) override {
        idleCalls.push_back(count);
        return count < 2;
    }
    void OnUnhandledException(const char* what) override { exceptions.push_back(what != nullptr ? what : ""); }
    std::vector<long> idleCalls;
    std::vector<std::string> exceptions;
};

void ProcessFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class FrameworkTest : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        EnsureQtApplication();
        g_ran.clear();
    }
};

// A command goes to the active view, its document, its frame, the main frame and the application,
// and the first that has a handler runs it.
TEST_F(FrameworkTest, CommandsRouteFromViewToApplication) {
    TApp app;
    ASSERT_NE(app.GetDocTemplates()[0]->OpenDocumentFile({}), nullptr);
    const struct {
        int id;
        const char* runs;
    } cases[] = {{1, "view"}, {2, "document"}, {3, "child"}, {4, "main"}};
    for (const auto& c : cases) {
        g_ran.clear();
        EXPECT_TRUE(app.Main()->ExecuteCommand(c.id)) << c.id;
        EXPECT_EQ(g_ran, std::vector<std::string>{c.runs}) << c.id;
    }
    EXPECT_FALSE(app.Main()->ExecuteCommand(99));
    // Without a document window the application is reached.
    app.CloseAllDocuments();
    g_ran.clear();
    EXPECT_TRUE(app.Main()->ExecuteCommand(4));
    EXPECT_EQ(g_ran, std::vector<std::string>{"main"});
}

TEST_F(FrameworkTest, UpdateHandlersDecideTheCommandState) {
    TApp app;
    app.GetDocTemplates()[0]->OpenDocumentFile({});
    EXPECT_TRUE(app.Main()->UpdateCommand(1).IsEnabled());   // a handler without update handler
    EXPECT_FALSE(app.Main()->UpdateCommand(5).IsEnabled());  // the update handler disables it
    EXPECT_FALSE(app.Main()->UpdateCommand(99).IsEnabled()); // nobody handles it
}

// A menu item shows the mark its update handler gives it each time the menu opens: a mark taken
// away goes; an item whose handler says nothing of a mark keeps none.
TEST_F(FrameworkTest, MenuMarksFollowTheUpdateHandler) {
    TApp app;
    app.GetDocTemplates()[0]->OpenDocumentFile({});
    QMenu* menu = app.Main()->menuBar()->addMenu("Test");
    QAction* marked = app.Main()->AddMenuCommand(menu, 7, "Seven");
    QAction* plain = app.Main()->AddMenuCommand(menu, 1, "One");
    for (const bool mark : {true, false, true}) {
        g_marked = mark;
        app.Main()->UpdateMenuNow(menu);
        EXPECT_EQ(marked->isChecked(), mark);
        EXPECT_FALSE(plain->isChecked());
    }
    g_marked = false;
}

TEST_F(FrameworkTest, PostedMessagesArriveInOrderFromAnyThread) {
    TApp app;
    std::thread worker([&]() {
        for (int i = 0; i < 5; ++i) app.Main()->PostMessage(0x900, uintptr_t(i));
    });
    worker.join();
    app.Main()->PostMessage(0x900, 5);
    EXPECT_TRUE(app.Main()->messages.empty());  // posted, not sent
    ProcessFor(50);
    EXPECT_EQ(app.Main()->messages, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(app.Main()->SendMessage(0x901), 0);  // no handler
}

TEST_F(FrameworkTest, TimersTickByTheirIdsUntilKilled) {
    TApp app;
    ASSERT_TRUE(app.Main()->SetTimer(17, 10));
    ASSERT_TRUE(app.Main()->SetTimer(3, 10));
    ProcessFor(60);
    app.Main()->KillTimer(17);
    const auto ticks = app.Main()->ticks;
    EXPECT_NE(std::count(ticks.begin(), ticks.end(), 17), 0);
    EXPECT_NE(std::count(ticks.begin(), ticks.end(), 3), 0);
    app.Main()->ticks.clear();
    ProcessFor(40);
    EXPECT_EQ(std::count(app.Main()->ticks.begin(), app.Main()->ticks.end(), 17), 0);
    EXPECT_FALSE(app.Main()->HasTimer(17));
}

TEST_F(FrameworkTest, RecentFilesKeepTheFourNewestAndPersist) {
    TApp app;
    app.LoadStdProfileSettings(4);
    for (const char* name : {"/tmp/a.enf", "/tmp/b.enf", "/tmp/c.enf", "/tmp/d.enf", "/tmp/e.enf", "/tmp/c.enf"})
        app.AddToRecentFileList(name);
    const std::vector<std::string> expected = {"/tmp/c.enf", "/tmp/e.enf", "/tmp/d.enf", "/tmp/b.enf"};
    EXPECT_EQ(app.GetRecentFiles(), expected);
    TApp again;
    again.LoadStdProfileSettings(4);
    EXPECT_EQ(again.GetRecentFiles(), expected);
}

TEST_F(FrameworkTest, TemplatesMatchOpenDocumentsByCanonicalPathAndExtensionsIgnoringCase) {
    TApp app;
    const auto dir = m_dir / "docs";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Score.enf") << "x";
    CDocTemplate& docTemplate = *app.GetDocTemplates()[0];
    CDocument* open = docTemplate.OpenDocumentFile((dir / "Score.enf").string());
    ASSERT_NE(open, nullptr);
    CDocument* match = nullptr;
    EXPECT_EQ(docTemplate.MatchDocType((dir / "." / "Score.enf").string(), match), CDocTemplate::yesAlreadyOpen);
    EXPECT_EQ(match, open);
    EXPECT_EQ(docTemplate.MatchDocType((dir / "score.enf").string(), match), CDocTemplate::yesAttemptNative);
    EXPECT_EQ(match, nullptr);
    EXPECT_EQ(docTemplate.MatchDocType("/x/y.ENF", match), CDocTemplate::yesAttemptNative);
    EXPECT_EQ(docTemplate.MatchDocType("/x/y.mid", match), CDocTemplate::yesAttemptForeign);
    EXPECT_EQ(docTemplate.MatchDocType("/x.enf/y", match), CDocTemplate::yesAttemptForeign);
    // The application activates the open document instead of opening it again.
    EXPECT_EQ(app.OpenDocumentFile((dir / "Score.enf").string()), open);
    EXPECT_EQ(app.GetOpenDocuments().size(), 1u);
}

TEST_F(FrameworkTest, ClosingTheLastViewClosesTheDocument) {
    TApp app;
    CDocument* document = app.GetDocTemplates()[0]->OpenDocumentFile({});
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetViews().size(), 1u);
    document->GetViews()[0]->GetParentFrame()->close();
    ProcessFor(10);
    EXPECT_TRUE(app.GetOpenDocuments().empty());
}

TEST_F(FrameworkTest, IdleTimeRunsUntilTheApplicationHasEnough) {
    TApp app;
    app.RunIdle();
    app.RunIdle();
    ProcessFor(30);
    ASSERT_GE(app.idleCalls.size(), 3u);
    EXPECT_EQ(app.idleCalls[0], 0);
    EXPECT_EQ(app.idleCalls[1], 1);
    EXPECT_EQ(app.idleCalls[2], 2);
    // Idle count 2 answered false: no more calls until a message counts again.
    const size_t calls = app.idleCalls.size();
    app.RunIdle();
    EXPECT_EQ(app.idleCalls.size(), calls);
}

// A document window opened or closed after the application had enough idle time, with no message
// that counts since (a load's progress loop spent the idle time before the window came), starts idle
// time over from count 0, when the bars' commands are brought up to date.
TEST_F(FrameworkTest, AWindowOpenedOrClosedAfterIdleTimeRanOutStartsItOver) {
    TApp app;
    const auto spend = [&]() {
        for (int i = 0; i < 4; ++i) app.RunIdle();
        ProcessFor(30);
        app.idleCalls.clear();
        app.RunIdle();
        ASSERT_TRUE(app.idleCalls.empty());
    };
    spend();
    CDocument* document = app.GetDocTemplates()[0]->OpenDocumentFile({});
    ASSERT_NE(document, nullptr);
    app.RunIdle();
    EXPECT_EQ(app.idleCalls, std::vector<long>{0});
    spend();
    document->GetViews()[0]->GetParentFrame()->close();
    ProcessFor(30);
    ASSERT_TRUE(app.GetOpenDocuments().empty());
    app.RunIdle();
    ASSERT_FALSE(app.idleCalls.empty());
    EXPECT_EQ(app.idleCalls.front(), 0);
}

// A document that records its idle calls and may act in them.
class TIdleDoc : public CDocument {
public:
    TIdleDoc(std::vector<std::string>& calls, std::string name) : m_calls(calls), m_name(std::move(name)) {}
    void Ask() { AskIdleTime(); }
    void OnIdle() override {
        m_calls.push_back(m_name);
        if (onIdle) onIdle();
    }
    std::function<void()> onIdle;

private:
    std::vector<std::string>& m_calls;
    std::string m_name;
};

// A document that asks for idle time is called once, at the next idle time, even after the
// application had enough; one that goes before is not called.
TEST_F(FrameworkTest, ADocumentIsCalledOnceAtTheIdleTimeItAskedFor) {
    TApp app;
    for (int i = 0; i < 4; ++i) app.RunIdle();
    ProcessFor(30);
    const size_t idleCalls = app.idleCalls.size();
    std::vector<std::string> calls;
    TIdleDoc kept(calls, "kept");
    auto gone = std::make_unique<TIdleDoc>(calls, "gone");
    kept.Ask();
    kept.Ask();
    gone->Ask();
    gone.reset();
    EXPECT_TRUE(calls.empty());
    app.RunIdle();
    EXPECT_EQ(calls, std::vector<std::string>{"kept"});
    EXPECT_GT(app.idleCalls.size(), idleCalls);
    ProcessFor(30);
    EXPECT_EQ(calls, std::vector<std::string>{"kept"});
}

// An idle pass calls the documents that asked before it, each once: one that asks again from its
// call waits for the next pass, one that a call asks for while it waits is called once, one that a
// call closes is not called.
TEST_F(FrameworkTest, AnIdlePassCallsEachDocumentThatAskedBeforeItOnce) {
    TApp app;
    std::vector<std::string> calls;
    TIdleDoc again(calls, "again");
    int asks = 0;
    again.onIdle = [&]() {
        if (++asks < 5) again.Ask();
    };
    auto closed = std::make_unique<TIdleDoc>(calls, "closed");
    TIdleDoc waiting(calls, "waiting");
    TIdleDoc closer(calls, "closer");
    closer.onIdle = [&]() {
        closed.reset();
        waiting.Ask();
    };
    closer.Ask();
    again.Ask();
    closed->Ask();
    waiting.Ask();
    app.RunIdle();
    EXPECT_EQ(calls, (std::vector<std::string>{"closer", "again", "waiting"}));
    calls.clear();
    app.RunIdle();
    EXPECT_EQ(calls, std::vector<std::string>{"again"});
}

// An application that ends with its idle timer waiting leaves nothing to the one made after it
// (here at the same address): that one's idle time and its documents' wait for its own loop.
TEST_F(FrameworkTest, AnIdleTimerOfAnApplicationThatEndedCallsNothing) {
    std::vector<std::string> calls;
    std::optional<TApp> app;
    app.emplace();
    TIdleDoc asked(calls, "asked");
    asked.Ask();
    app->RunIdle();
    ASSERT_EQ(calls, std::vector<std::string>{"asked"});
    asked.Ask();
    app.reset();
    app.emplace();
    TIdleDoc next(calls, "next");
    next.Ask();
    ProcessFor(30);
    EXPECT_EQ(calls, std::vector<std::string>{"asked"});
    EXPECT_TRUE(app->idleCalls.empty());
}

TEST_F(FrameworkTest, AnExceptionInAHandlerIsReportedOnceAndTheLoopGoesOn) {
    TApp app;
    app.Main()->PostCommand(6);
    app.Main()->PostMessage(0x900, 7);
    ProcessFor(30);
    EXPECT_EQ(app.exceptions, std::vector<std::string>{"boom"});
    EXPECT_EQ(app.Main()->messages, std::vector<int>{7});
}

class TNameDialog : public CDialog {
public:
    TNameDialog() : CDialog("Name", 120, 60) {}
    std::string name;
    int initCalls = 0;

protected:
    void OnCreateControls() override {
        AddEdit(100, {5, 5, 80, 12});
        AddButton(IDOK, "OK", {5, 40, 40, 14}, true);
        AddButton(IDCANCEL, "Cancel", {50, 40, 40, 14});
    }
    bool OnInitDialog() override {
        ++initCalls;
        SetDlgItemText(100, "first");
        return true;
    }
    void OnOK() override {
        name = GetDlgItemText(100);
        CDialog::OnOK();
    }
};

TEST_F(FrameworkTest, DialogsWorkByControlId) {
    TNameDialog dialog;
    QTimer::singleShot(20, [&]() {
        ASSERT_TRUE(dialog.IsWindow());
        EXPECT_EQ(dialog.GetDlgItemText(100), "first");
        dialog.SetDlgItemText(100, "second");
        dialog.ClickDlgButton(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.name, "second");
    EXPECT_FALSE(dialog.IsWindow());
    QTimer::singleShot(20, [&]() { dialog.ClickDlgButton(IDCANCEL); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.initCalls, 2);
}

// Static texts with Windows mnemonics: "&x" becomes a Qt mnemonic of the next control that takes
// the focus, or is dropped when none follows; "&&" and an "&" before a space show one "&".
class TLabelDialog : public CDialog {
public:
    TLabelDialog() : CDialog("Labels", 150, 100) {}

protected:
    void OnCreateControls() override {
        AddStatic(1, "&Part Name", {5, 5, 50, 8});
        AddStatic(2, "(group)", {5, 15, 50, 8});
        AddEdit(3, {60, 5, 80, 12});
        AddStatic(4, "Tom && Jerry", {5, 25, 80, 8});
        AddStatic(5, "Page Type & Printing", {5, 35, 80, 8});
        AddStatic(6, "&Lonely", {5, 45, 80, 8});
        AddProgress(7, {5, 55, 80, 8});
    }
};

TEST_F(FrameworkTest, StaticTextsTurnWindowsMnemonicsIntoQtOnes) {
    TLabelDialog dialog;
    ASSERT_TRUE(dialog.Create(false));
    auto label = [&](int id) { return static_cast<QLabel*>(dialog.GetDlgItem(id)); };
    EXPECT_EQ(label(1)->buddy(), dialog.GetDlgItem(3));
    EXPECT_EQ(label(1)->text().toStdString(), "&Part Name");
    const struct {
        int id;
        const char* shown;
    } plain[] = {{2, "(group)"}, {4, "Tom & Jerry"}, {5, "Page Type & Printing"}, {6, "Lonely"}};
    for (const auto& c : plain) {
        EXPECT_EQ(label(c.id)->buddy(), nullptr) << c.id;
        EXPECT_EQ(label(c.id)->text().toStdString(), c.shown) << c.id;
    }
}

TEST_F(FrameworkTest, FilterListsParse) {
    const char raw[] = "A (*.a)\0*.a\0B (*.b)\0*.b;*.c\0";
    const std::string list(raw, sizeof raw);
    const auto pairs = ParseFilterList(list);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].first, "B (*.b)");
    EXPECT_EQ(pairs[1].second, "*.b;*.c");
    EXPECT_TRUE(ParseFilterList(std::string("A\0", 2)).empty());
}

}  // namespace
