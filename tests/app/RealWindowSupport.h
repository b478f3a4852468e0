#pragma once

// What the tests that start the program on a real X server share: xdotool, the environment of a
// program started as a new user, and the page a grab of the screen shows.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace qvtest {

// Runs xdotool with the arguments; its output, trimmed; empty when it does not end in time.
inline std::string Xdotool(const QStringList& arguments, int milliseconds = 10000) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(milliseconds)) return {};
    return tool.readAllStandardOutput().trimmed().toStdString();
}

// The first shown window whose whole title is the text, found through the X server; empty when none
// shows in time.
inline std::string WaitForShownWindow(const std::string& title, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        const std::string found = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--name"), QString::fromStdString("^" + title + "$")});
        if (!found.empty()) return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

// The program as a new user starts it: settings, data and temporary files below a home of its
// own, a single-instance key of its own (the name and this process's id), on the X server, with
// no leak report of its own at exit.
inline QProcessEnvironment NewUserEnvironment(const std::filesystem::path& home, const std::string& instance) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString folder = QString::fromStdString(home.string());
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + "/config");
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + "/data");
    env.insert(QStringLiteral("TEMP"), folder + "/temp");
    env.insert(QStringLiteral("QV_INSTANCE_KEY"), QString::fromStdString(instance + "-" + std::to_string(::getpid())));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

// The white page a grab of the screen shows: the widest run of white across a row (a row between
// two lines of music runs from the page's left edge to its right one) that also runs down the
// column just inside its left edge for a good part of the screen, as far as the page shows. Null
// when there is none.
inline QRect FindPage(const QImage& screen) {
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    auto white = [&](int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; };
    constexpr int kLeast = 300;
    QRect best;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width();) {
            if (!white(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && white(x, y)) ++x;
            if (x - start < kLeast || x - start <= best.width()) continue;
            const int column = start + 2;
            int top = y, bottom = y;
            while (top > 0 && white(column, top - 1)) --top;
            while (bottom + 1 < image.height() && white(column, bottom + 1)) ++bottom;
            if (bottom - top + 1 >= kLeast) best = QRect(start, top, x - start, bottom - top + 1);
        }
    }
    return best;
}

}  // namespace qvtest
