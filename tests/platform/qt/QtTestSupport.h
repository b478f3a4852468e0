#pragma once

#include <QImage>
#include <QRgb>

#include <string>

#include "platform/qt/QtFontLibrary.h"

// Skips the test when the music font was not built (fontforge or the source fonts missing).
#define QV_REQUIRE_MUSIC_FONT()                                                                    \
    do {                                                                                           \
        if (CQtFontLibrary::Instance().GetMusicFontFile().empty())                                 \
            GTEST_SKIP() << "Notane11 was not built: install fontforge-nox, lilypond-fonts and "   \
                            "fonts-liberation2 (scripts/install-deps.sh)";                         \
    } while (0)

// A white RGB32 image.
inline QImage WhiteImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The box of the pixels that differ from white; empty (all zero) when none.
struct TInk {
    bool any = false;
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

inline TInk InkOf(const QImage& image) {
    TInk ink;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF) continue;
            if (!ink.any) {
                ink = {true, x, y, x + 1, y + 1};
            } else {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x + 1);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
        }
    }
    return ink;
}
