// On a real X server (ctest runs these under Xvfb): Edit > Score Structure on the sample score
// opens the dialog with the diagram of the open score, which matches its reference
// (structure-dialog.png: the document, its one score part and the part's two staves, joined), a
// click on "Apply to New" makes a new score whose first page, grabbed from the server, matches its
// reference: the two braced staves with the sample's music. Ctrl+Z in the new score has nothing to
// take back.
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/view/ScoreView.h"
#include "dialogs/ScrStrucDlg.h"
#include "dialogs/TempoDlg.h"
#include "edit/UndoHistory.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <string>

#include "app/frames/MainFrame.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

class RealWindowScoreStructure : public qvtest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        std::filesystem::create_directories(Rendered());
    }
    void TearDown() override {
        CDialog::SetModalHook({});
        AppTest::TearDown();
    }
    static std::string Rendered() { return std::string(qvtest::kBinaryDir) + "/rendered"; }
    CMainFrame& Frame() { return *m_app->GetMainFrame(); }
    QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
    // With the pointer away from it, the first page of the window in front matches the reference;
    // the whole screen is kept as `shot`.
    ::testing::AssertionResult FirstPageLooksLike(const std::string& shot, const std::string& reference) {
        qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("2"), QStringLiteral("950")});
        qvtest::ProcessFor(1500);
        const QImage screen = Screen();
        screen.save(QString::fromStdString(Rendered() + "/" + shot));
        const QRect page = qvtest::FindPage(screen);
        if (page.isNull()) return ::testing::AssertionFailure() << "no page on the screen";
        return qvtest::MatchesReference(screen.copy(page),
                                        std::string(qvtest::kSourceDir) + "/tests/app/references/" + reference,
                                        Rendered());
    }
};

TEST_F(RealWindowScoreStructure, ApplyToNewMakesTheSampleAgainWithItsBracedStaves) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Start());
    Frame().setGeometry(0, 0, 1280, 960);
    Frame().show();
    ASSERT_NE(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")), nullptr);
    qvtest::ProcessFor(300);
    Screen().save(QString::fromStdString(Rendered() + "/structure-source-screen.png"));

    bool shown = false;
    QImage diagram;
    CDialog::SetModalHook([this, &shown, &diagram](CDialog& dialog, int&) {
        if (dynamic_cast<CScrStrucDlg*>(&dialog) == nullptr) return false;
        QTimer::singleShot(600, [this, &dialog, &shown, &diagram]() {
            shown = dialog.GetWindow() != nullptr && dialog.GetWindow()->isVisible();
            Screen().save(QString::fromStdString(Rendered() + "/structure-dialog-screen.png"));
            auto* apply = dynamic_cast<QPushButton*>(dialog.GetDlgItem(IDOK));
            if (apply == nullptr) return;
            diagram = dialog.GetWindow()->grab().toImage();
            const QPoint at = apply->mapToGlobal(apply->rect().center());
            QProcess::startDetached(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                     QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        });
        return false;
    });
    Frame().ExecuteCommand(32820);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(qvtest::MatchesReference(
        diagram, std::string(qvtest::kSourceDir) + "/tests/app/references/structure-dialog.png", Rendered()));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_app->GetOpenDocuments().size() == 2; }, 10000));
    auto* made = dynamic_cast<CQuavertine4Doc*>(m_app->GetOpenDocuments()[1]);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetScore()->GetPartCount(), 1);
    EXPECT_EQ(made->GetScore()->GetPart(0)->GetSystemManager()->GetStaffCount(), 2);
    EXPECT_EQ(made->GetHistory().CountUndoable(), 0);

    // The new score's window, its first page painted.
    EXPECT_TRUE(FirstPageLooksLike("structure-new-score-screen.png", "structure-new-score-page.png"));
}

// A structure edit on the server: the lower staff's box dragged with the mouse onto the upper
// staff's row (the dialog then matches structure-moved-dialog.png: the dragged box selected on the
// first row), then "Apply to New": the new score's first page shows the bass staff above the treble
// staff, both under one brace, each with its own music.
TEST_F(RealWindowScoreStructure, AStaffDraggedUpStandsFirstUnderOneBrace) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Start());
    Frame().setGeometry(0, 0, 1280, 960);
    Frame().show();
    ASSERT_NE(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")), nullptr);
    qvtest::ProcessFor(300);

    bool moved = false;
    QImage shot;
    CDialog::SetModalHook([this, &moved, &shot](CDialog& dialog, int&) {
        auto* structure = dynamic_cast<CScrStrucDlg*>(&dialog);
        if (structure == nullptr) return false;
        QTimer::singleShot(600, [this, structure, &moved, &shot]() {
            QWidget* diagram = structure->GetDlgItem(CScrStrucDlg::kDiagram);
            auto* apply = dynamic_cast<QPushButton*>(structure->GetDlgItem(IDOK));
            if (diagram == nullptr || apply == nullptr) return;
            const QPoint from = diagram->mapToGlobal(structure->GetDiagram().BoxOf(CScrStrucModel::kParts, 1).center());
            const QPoint to = diagram->mapToGlobal(structure->GetDiagram().BoxOf(CScrStrucModel::kParts, 0).center());
            const auto x = [](const QPoint& at) { return QString::number(at.x()); };
            const auto y = [](const QPoint& at) { return QString::number(at.y()); };
            qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), x(from), y(from)});
            qvtest::Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
            qvtest::ProcessFor(100);
            qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), x(to), y(to)});
            qvtest::ProcessFor(100);
            qvtest::Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
            qvtest::ProcessFor(300);
            const auto& staves = structure->GetEdited().Column(CScrStrucModel::kParts).items;
            moved = staves.size() == 2 && staves[1].row < staves[0].row;
            Screen().save(QString::fromStdString(Rendered() + "/structure-moved-dialog-screen.png"));
            shot = structure->GetWindow()->grab().toImage();
            const QPoint at = apply->mapToGlobal(apply->rect().center());
            QProcess::startDetached(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QStringLiteral("--sync"), x(at), y(at),
                                     QStringLiteral("click"), QStringLiteral("1")});
        });
        return false;
    });
    Frame().ExecuteCommand(32820);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(qvtest::MatchesReference(
        shot, std::string(qvtest::kSourceDir) + "/tests/app/references/structure-moved-dialog.png", Rendered()));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_app->GetOpenDocuments().size() == 2; }, 10000));
    auto* source = dynamic_cast<CQuavertine4Doc*>(m_app->GetOpenDocuments()[0]);
    auto* made = dynamic_cast<CQuavertine4Doc*>(m_app->GetOpenDocuments()[1]);
    ASSERT_TRUE(source != nullptr && made != nullptr);
    const CSystemManager* before = source->GetScore()->GetPart(0)->GetSystemManager();
    const CSystemManager* after = made->GetScore()->GetPart(0)->GetSystemManager();
    ASSERT_EQ(after->GetStaffCount(), 2);
    EXPECT_EQ(after->GetStaff(0)->GetMeasure(0)->GetChunks().size(), before->GetStaff(1)->GetMeasure(0)->GetChunks().size());
    EXPECT_EQ(after->GetStaff(1)->GetMeasure(0)->GetChunks().size(), before->GetStaff(0)->GetMeasure(0)->GetChunks().size());

    EXPECT_TRUE(FirstPageLooksLike("structure-moved-screen.png", "structure-moved-staff-page.png"));
}

// The Tempo, Multiple-measure Rest and Item Properties dialogs as shown on the server, each with its
// values (shot as tempo-dialog.png, multirest-dialog.png and item-dialog.png).
TEST_F(RealWindowScoreStructure, TheSmallDialogsShowTheirValues) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Start());
    const auto shoot = [this](CDialog& dialog, const char* name) {
        ASSERT_TRUE(dialog.Create(true));
        dialog.GetWindow()->move(100, 100);
        qvtest::ProcessFor(500);
        const QRect frame = dialog.GetWindow()->frameGeometry().adjusted(-4, -4, 4, 4);
        Screen().copy(frame).save(QString::fromStdString(Rendered() + "/" + name + ".png"));
        dialog.ClickDlgButton(IDOK);
    };
    CTempoDlg tempo;
    tempo.m_beatUnit = 4;
    tempo.m_dots = 1;
    tempo.m_tempo = 72;
    shoot(tempo, "tempo-dialog");
    EXPECT_EQ(tempo.m_tempo, 72);
    EXPECT_EQ(tempo.m_dots, 1);
    CPalCustomRestDlg rest;
    rest.m_count = 12;
    shoot(rest, "multirest-dialog");
    EXPECT_EQ(rest.m_count, 12);
    CScrStrucInfoDlg item;
    item.m_name = "Violin / Violin";
    item.m_information = "Item is original.\r\nItem is child of 'Strings'.";
    shoot(item, "item-dialog");
    EXPECT_EQ(item.m_name, "Violin / Violin");
}

}  // namespace
