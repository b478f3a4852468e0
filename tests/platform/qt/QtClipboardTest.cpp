/*
 * Checks the Qt clipboard by putting bytes and text on it, then reading them back through
 * CQtClipboard and through Qt's own clipboard. The application object must exist first, so each
 * test begins with EnsureQtApplication.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

#include <string>
#include <vector>

#include "platform/core/Clipboard.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/WinApp.h"

namespace {

TEST(QtClipboard, BytesGoUnderTheirFormatBesideTheTextAndComeBackWhole) {
    EnsureQtApplication();
    CQtClipboard clipboard;
    // Every byte value, a zero among them.
    std::vector<uint8_t> bytes;
    // The values run from 255 down to 0, so a copy that stopped at the zero would lose the last
    // byte.
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<uint8_t>(255 - b));
    clipboard.Put("application/x-test-bytes", bytes, "for other programs");

    // Filled beforehand, so the comparison fails if Get appends instead of replacing.
    std::vector<uint8_t> back{1, 2, 3};
    ASSERT_TRUE(clipboard.Get("application/x-test-bytes", back));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "for other programs");
    EXPECT_FALSE(clipboard.Get("application/x-other", back));
    EXPECT_TRUE(back.empty());

    // Another program's copy replaces ours: the format is gone.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
    EXPECT_FALSE(clipboard.Get("application/x-test-bytes", back));
}

TEST(QtClipboard, TheProgramsClipboardIsTheOneInstalled) {
    EnsureQtApplication();
    IClipboard* before = QvGetClipboard();
    InstallQtClipboard();
    EXPECT_NE(dynamic_cast<CQtClipboard*>(QvGetClipboard()), nullptr);
    // Later tests in this process get the former clipboard back.
    QvSetClipboard(before);
    EXPECT_EQ(QvGetClipboard(), before);
}

}  // namespace
