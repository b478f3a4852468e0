// On a real X server (ctest runs this under Xvfb): a new user opens MusicXML files of the outside
// suite as musicians exchange them, one start of the program each, and the first page the score
// view shows, grabbed from the server, matches its reference: two voices sharing a staff with their
// rests apart and each voice's lyrics on a line of its own, two verses of lyrics under one voice, and
// a repeat with its first and second endings. The references were looked at as a musician reads
// them before they were kept.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

class RealWindowMusicXml : public qvtest::RealWindowTest {
protected:
    RealWindowMusicXml() : TRealWindowTest("musicxml") {}

    void SetUp() override {
        TRealWindowTest::SetUp();
        // No start-up task window (preference 0x43): the file's window is the first one shown.
        WriteSettings("43=int:0\n");
    }

    // The page the program shows for a copy of the suite file, grabbed from the screen; null when
    // its window did not show.
    QImage OpenedPage(const std::string& name) {
        const fs::path copy = m_dir / name;
        fs::copy_file(fs::path(qvtest::kMusicXmlSuite) / name, copy, fs::copy_options::overwrite_existing);
        if (!StartProgram({QString::fromStdString(copy.string())})) return {};
        if (qvtest::WaitForShownWindow("Quavertine - .*" + name + ".*", 30).empty()) return {};
        // The pointer rests on the status bar, away from the page, while the view paints.
        qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("2"), QStringLiteral("1020")});
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        KillProgram();
        screen.save(QString::fromStdString((m_rendered / ("musicxml-" + fs::path(name).stem().string() + "-screen.png")).string()), "PNG");
        const QRect page = qvtest::FindPage(screen);
        return page.isNull() ? QImage() : screen.copy(page);
    }
};

TEST_F(RealWindowMusicXml, SuiteFilesOfVoicesLyricsAndEndingsShowAsTheirReferences) {
    QV_REQUIRE_X_SERVER();
    const struct {
        const char* file;
        const char* reference;
    } cases[] = {
        {"42a-MultiVoice-TwoVoicesOnStaff-Lyrics.xml", "musicxml-two-voices-lyrics-page.png"},
        {"61b-MultipleLyrics.xml", "musicxml-verses-page.png"},
        {"45b-RepeatWithAlternatives.xml", "musicxml-endings-page.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (!fs::exists(fs::path(qvtest::kMusicXmlSuite) / c.file)) GTEST_SKIP() << "the MusicXML suite is missing";
        const QImage page = OpenedPage(c.file);
        ASSERT_FALSE(page.isNull());
        EXPECT_TRUE(qvtest::MatchesReference(page, std::string(qvtest::kSourceDir) + "/tests/app/references/" + c.reference,
                                             std::string(qvtest::kBinaryDir) + "/rendered"));
    }
}

}  // namespace
