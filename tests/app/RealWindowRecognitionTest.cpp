// A musician recognizes a scanned page on a real X server (ctest runs this under Xvfb with
// QT_QPA_PLATFORM=xcb): a page of beamed groups drawn by tools/omrpages is added in the Begin
// Recognition dialog that File > Recognize opens, recognized behind the progress dialog, reported
// by the System Report and saved through the Save As that follows. The score document shows the
// page above the score; the screen is compared with its reference picture and the saved score
// with the page's truth: its staves, measures and notes.
#include <gtest/gtest.h>

#include <QImage>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "image/DibImage.h"
#include "image/ImageFiles.h"
#include "score/containers/PageImageList.h"
#include "score/containers/Score.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"
#include "tools/omreval/NoteEval.h"

// A namespace of its own: the other window tests of the unity batch have helpers of these names.
namespace recognition_window {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using qvtest::FocusWindow;
using qvtest::Keys;
using qvtest::Titles;
using qvtest::Type;
using qvtest::WaitForTitle;

// A PDF of letter pages, each one of the TIFF pages drawn over the whole page.
bool WritePdfOfPages(const std::string& path, const std::vector<std::string>& pages) {
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    QPainter painter(&writer);
    for (size_t i = 0; i < pages.size(); ++i) {
        int code = 0, count = 0;
        std::unique_ptr<TDibImage> page = OpenImageFilePageBilevel(pages[i], 1, nullptr, &code, &count);
        if (!page) return false;
        const int width = GetDibWidth(page.get()), height = GetDibHeight(page.get());
        QImage picture(width, height, QImage::Format_Mono);
        const int bytes = (width + 7) / 8;
        uint64_t set = 0;
        for (int y = 0; y < height; ++y) {
            std::copy_n(GetDibRow(page.get(), y), bytes, picture.scanLine(y));
            for (int b = 0; b < bytes; ++b) set += uint64_t(__builtin_popcount(picture.scanLine(y)[b]));
        }
        const bool inkIsSet = set * 2 < uint64_t(width) * uint64_t(height);
        picture.setColor(inkIsSet ? 0 : 1, qRgb(255, 255, 255));
        picture.setColor(inkIsSet ? 1 : 0, qRgb(0, 0, 0));
        if (i > 0) writer.newPage();
        painter.drawImage(QRect(0, 0, width, height), picture);
    }
    return painter.end();
}

// The note lines of a truth file.
int TruthNotes(const fs::path& truth) {
    std::ifstream file(truth);
    int notes = 0;
    for (std::string line; std::getline(file, line);) notes += line.rfind("note ", 0) == 0 ? 1 : 0;
    return notes;
}

class RealWindowRecognition : public qvtest::TRealWindowTest<qvtest::AppTest> {
protected:
    RealWindowRecognition() : TRealWindowTest("recognition", "rendered/recognition") {}

    void SetUp() override {
        TRealWindowTest::SetUp();
        // No start-up task window (preference 0x43).
        WriteSettings("43=int:0\n");
    }
};

TEST_F(RealWindowRecognition, APageRecognizedFromTheMenuOpensAsItsScoreBesideThePage) {
    QV_REQUIRE_X_SERVER();
    // The page, drawn clean at 300 dpi, with its truth beside it.
    ASSERT_EQ(QProcess::execute(QString::fromUtf8(qvtest::kOmrPages),
                                {QString::fromStdString(m_dir.string()), QStringLiteral("beams-s7-clean"), QStringLiteral("300")}),
              0);
    const fs::path page = m_dir / "beams-s7-clean_300.tif";
    ASSERT_TRUE(fs::exists(page));

    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitForTitle("Quavertine")) << m_program.readAllStandardError().toStdString();
    std::this_thread::sleep_for(1500ms);
    FocusWindow(QStringLiteral("^Quavertine"));
    Keys("alt+f r");
    ASSERT_TRUE(WaitForTitle("Begin Recognition")) << Titles("Quavertine");
    FocusWindow(QStringLiteral("^Begin Recognition$"));
    Keys("alt+a");
    ASSERT_TRUE(WaitForTitle("Open"));
    std::this_thread::sleep_for(1000ms);
    FocusWindow(QStringLiteral("^Open$"));
    Type(page.string());
    Keys("Return");
    std::this_thread::sleep_for(1000ms);
    Screen("1-begin-recognition.png");
    FocusWindow(QStringLiteral("^Begin Recognition$"));
    Keys("Return");

    // Recognized: the System Report over the new document, named after its page.
    ASSERT_TRUE(WaitForTitle("System Report", 120s)) << m_program.readAllStandardError().toStdString();
    EXPECT_NE(Titles("Quavertine - [").find("beams-s7-clean_300.tif.enf"), std::string::npos) << Titles("Quavertine");
    std::this_thread::sleep_for(500ms);
    Screen("2-system-report.png");
    FocusWindow(QStringLiteral("^System Report"));
    Keys("Return");
    // Unify Score runs once after a recognition (the preference is on), then the Save As follows.
    ASSERT_TRUE(WaitForTitle("Unify Score"));
    FocusWindow(QStringLiteral("^Unify Score$"));
    Keys("Return");
    ASSERT_TRUE(WaitForTitle("Save As"));
    std::this_thread::sleep_for(1000ms);
    FocusWindow(QStringLiteral("^Save As$"));
    const fs::path saved = m_dir / "recognized.enf";
    Type(saved.string());
    Keys("Return");
    ASSERT_TRUE(WaitForTitle("Quavertine - [recognized.enf]")) << Titles("Quavertine");

    // The score below its page, the pointer out of the way.
    qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("1270"), QStringLiteral("1015")});
    std::this_thread::sleep_for(1500ms);
    const QImage screen = Screen("3-score-beside-page.png");
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(qvtest::MatchesReference(screen, std::string(qvtest::kSourceDir) + "/tests/app/references/recognized-page.png",
                                         m_rendered.string(), 64));

    // The saved score holds the page's staves, measures and notes.
    CScore score;
    std::string error;
    ASSERT_TRUE(omreval::ReadScoreFile(saved.string(), score, error)) << error;
    omreval::TEvalPage truth;
    ASSERT_TRUE(omreval::ReadTruth((m_dir / "beams-s7-clean_300.txt").string(), truth, error)) << error;
    const omreval::TEvalCounts counts = omreval::Compare(truth, omreval::NotesOfScore(score));
    EXPECT_EQ(counts.stavesFound, truth.staves);
    EXPECT_EQ(counts.measuresFound, truth.measures);
    EXPECT_EQ(counts.truth, int(truth.notes.size()));
    EXPECT_EQ(counts.right, counts.truth) << omreval::FiguresLine("page", counts);
    EXPECT_EQ(counts.found, counts.truth);
}

TEST_F(RealWindowRecognition, ATwoPagePdfIsImportedAndRecognizedIntoOneScoreOfTwoPages) {
    QV_REQUIRE_X_SERVER();
    std::vector<std::string> pages;
    for (const char* kind : {"beams-s7-clean", "beams-s8-clean"}) {
        ASSERT_EQ(QProcess::execute(QString::fromUtf8(qvtest::kOmrPages),
                                    {QString::fromStdString(m_dir.string()), QString::fromLatin1(kind), QStringLiteral("300")}),
                  0);
        pages.push_back((m_dir / (std::string(kind) + "_300.tif")).string());
    }
    const fs::path pdf = m_dir / "two.pdf";
    ASSERT_TRUE(WritePdfOfPages(pdf.string(), pages));

    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitForTitle("Quavertine")) << m_program.readAllStandardError().toStdString();
    std::this_thread::sleep_for(1500ms);
    FocusWindow(QStringLiteral("^Quavertine"));
    Keys("alt+f r");
    ASSERT_TRUE(WaitForTitle("Begin Recognition")) << Titles("Quavertine");
    FocusWindow(QStringLiteral("^Begin Recognition$"));
    Keys("alt+a");
    ASSERT_TRUE(WaitForTitle("Open"));
    std::this_thread::sleep_for(1000ms);
    FocusWindow(QStringLiteral("^Open$"));
    Type(pdf.string());
    Keys("Return");
    // The import asks the pages and the resolution, as File > Open does: both pages at 300 dpi, the
    // resolution they were drawn at.
    ASSERT_TRUE(WaitForTitle("Import PDF Pages")) << "no import dialog";
    FocusWindow(QStringLiteral("^Import PDF Pages$"));
    Keys("alt+r ctrl+a");
    Type("300");
    std::this_thread::sleep_for(500ms);
    Screen("pdf-0-import-pages.png");
    Keys("Return");
    // The PDF's pages become a TIFF of the same name, one entry per page.
    const fs::path tiff = m_dir / "two.tif";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int count = 0;
    while (std::chrono::steady_clock::now() < deadline && (CountImageFilePages(tiff.string(), &count) != 0 || count < 2))
        std::this_thread::sleep_for(500ms);
    ASSERT_EQ(count, 2);
    std::this_thread::sleep_for(1500ms);
    int code = 0;
    std::unique_ptr<TDibImage> rendered = OpenImageFilePageBilevel(tiff.string(), 1, nullptr, &code, &count);
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(GetDibWidth(rendered.get()), 2550) << "a letter page at 300 dpi";
    Screen("pdf-1-begin-recognition.png");
    FocusWindow(QStringLiteral("^Begin Recognition$"));
    Keys("Return");

    ASSERT_TRUE(WaitForTitle("System Report", 180s)) << m_program.readAllStandardError().toStdString();
    EXPECT_NE(Titles("Quavertine - [").find("two.tif.enf"), std::string::npos) << Titles("Quavertine");
    FocusWindow(QStringLiteral("^System Report"));
    Keys("Return");
    ASSERT_TRUE(WaitForTitle("Unify Score"));
    FocusWindow(QStringLiteral("^Unify Score$"));
    Keys("Return");
    ASSERT_TRUE(WaitForTitle("Save As"));
    std::this_thread::sleep_for(1000ms);
    FocusWindow(QStringLiteral("^Save As$"));
    const fs::path saved = m_dir / "two-pages.enf";
    Type(saved.string());
    Keys("Return");
    ASSERT_TRUE(WaitForTitle("Quavertine - [two-pages.enf]")) << Titles("Quavertine");
    qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("1270"), QStringLiteral("1015")});
    std::this_thread::sleep_for(1500ms);
    Screen("pdf-2-score-beside-page.png");

    // One part whose two pages each show their page of the TIFF, and the notes of both pages.
    CScore score;
    std::string error;
    ASSERT_TRUE(omreval::ReadScoreFile(saved.string(), score, error)) << error;
    ASSERT_EQ(score.GetPartCount(), 1);
    std::vector<TPageImageRow> images;
    score.ListPageImages(images);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(fs::path(images[0].path).filename(), "two.tif");
    EXPECT_EQ(images[0].page, 1);
    EXPECT_EQ(images[1].page, 2);
    const int truth = TruthNotes(m_dir / "beams-s7-clean_300.txt") + TruthNotes(m_dir / "beams-s8-clean_300.txt");
    const int found = int(omreval::NotesOfScore(score).notes.size());
    // Rendered again from the PDF, the pages lose a few notes at most.
    EXPECT_GE(found, truth * 95 / 100) << found << " of " << truth;
    EXPECT_LE(found, truth * 105 / 100) << found << " of " << truth;
}

}  // namespace recognition_window
