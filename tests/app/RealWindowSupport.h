#pragma once

// What the tests that start the program on a real X server share: xdotool, and the environment of
// a program started as a new user.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace qvtest {

// Runs xdotool with the arguments; its output, trimmed; empty when it does not end in time.
inline std::string Xdotool(const QStringList& arguments, int milliseconds = 10000) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(milliseconds)) return {};
    return tool.readAllStandardOutput().trimmed().toStdString();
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

}  // namespace qvtest
