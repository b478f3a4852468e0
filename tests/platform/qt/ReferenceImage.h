#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRgb>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvtest {

// The outcome of comparing a render with its reference.
struct TImageComparison {
    int failing = 0;  // pixels without a pixel of their colour within one pixel in the other image
    QImage marks;     // the reference, dimmed, with the failing pixels in red
};

// A pixel fails when the other image has no pixel of its colour at it or at one of its eight
// neighbours; both images are checked against each other, so a stroke drawn a pixel apart passes
// and a missing or extra dot fails. Images of different sizes fail in every pixel.
inline TImageComparison CompareWithinOnePixel(const QImage& render, const QImage& reference) {
    TImageComparison result;
    const QImage a = render.convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_RGB32);
    result.marks = b.isNull() ? QImage(a.size(), QImage::Format_RGB32) : b.copy();
    result.marks.fill(Qt::white);
    if (a.size() != b.size()) {
        result.failing = std::max(a.width() * a.height(), b.width() * b.height());
        return result;
    }
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            const QRgb v = b.pixel(x, y);
            const int grey = 192 + qGray(v) / 4;
            result.marks.setPixel(x, y, qRgb(grey, grey, grey));
        }
    }
    auto hasNear = [](const QImage& image, int x, int y, QRgb colour) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= image.width() || ny >= image.height()) continue;
                if ((image.pixel(nx, ny) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
            }
        }
        return false;
    };
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const bool fromRender = !hasNear(b, x, y, a.pixel(x, y));
            const bool fromReference = !hasNear(a, x, y, b.pixel(x, y));
            if (fromRender || fromReference) {
                ++result.failing;
                result.marks.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    }
    return result;
}

// Compares a render with the reference PNG at referencePath. The render is written into outputDir
// as <name>.png (and, on failure, <name>-diff.png with the failing pixels marked) to be looked at.
// With QV_UPDATE_REFERENCES=1 in the environment the render replaces the reference instead.
inline ::testing::AssertionResult MatchesReference(const QImage& render, const std::string& referencePath,
                                                   const std::string& outputDir, int allowed = 8) {
    namespace fs = std::filesystem;
    const std::string name = fs::path(referencePath).stem().string();
    fs::create_directories(outputDir);
    const std::string renderPath = (fs::path(outputDir) / (name + ".png")).string();
    render.save(QString::fromStdString(renderPath), "PNG");
    if (const char* update = std::getenv("QV_UPDATE_REFERENCES"); update != nullptr && std::string(update) == "1") {
        if (!render.save(QString::fromStdString(referencePath), "PNG")) {
            return ::testing::AssertionFailure() << "cannot write " << referencePath;
        }
        return ::testing::AssertionSuccess() << "reference rewritten";
    }
    const QImage reference(QString::fromStdString(referencePath));
    if (reference.isNull()) {
        return ::testing::AssertionFailure() << "no reference image at " << referencePath << "; the render is "
                                             << renderPath << " (QV_UPDATE_REFERENCES=1 writes it)";
    }
    const TImageComparison comparison = CompareWithinOnePixel(render, reference);
    if (comparison.failing <= allowed) return ::testing::AssertionSuccess();
    const std::string diffPath = (fs::path(outputDir) / (name + "-diff.png")).string();
    comparison.marks.save(QString::fromStdString(diffPath), "PNG");
    return ::testing::AssertionFailure() << comparison.failing << " pixels differ from " << referencePath
                                         << " (render " << renderPath << ", differences " << diffPath << ")";
}

}  // namespace qvtest
