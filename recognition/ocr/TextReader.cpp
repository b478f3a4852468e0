#include "recognition/ocr/TextReader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "recognition/classify/Image.h"
#include "recognition/ocr/TextLineGrouper.h"

std::unique_ptr<CImage> CopyImageRect(const CImage& image, const TRect& rect) {
    auto copy = std::make_unique<CImage>(std::max(0, rect.Width()), std::max(0, rect.Height()));
    const int32_t left = std::max(0, rect.left),
                  right = std::min({image.GetWidth(), rect.right, rect.left + copy->GetWidth()});
    const int32_t top = std::max(0, rect.top),
                  bottom = std::min({image.GetHeight(), rect.bottom, rect.top + copy->GetHeight()});
    // Whole rows of bits: a pixel at a time up to the copy's next byte, then eight at a time (the
    // source byte pair shifted into place), then the pixels left over.
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* from = image.GetRow(y);
        uint8_t* to = copy->GetRow(y - rect.top);
        int32_t x = left;
        for (; x < right && (x - rect.left) % 8 != 0; ++x)
            if (image.GetPixel(x, y)) copy->SetPixel(x - rect.left, y - rect.top, 1);
        const int32_t shift = x & 7;
        for (; x + 8 <= right; x += 8) {
            const int32_t byte = x >> 3;
            uint8_t bits = uint8_t(from[byte] << shift);
            if (shift != 0) bits = uint8_t(bits | from[byte + 1] >> (8 - shift));
            to[(x - rect.left) >> 3] = bits;
        }
        for (; x < right; ++x)
            if (image.GetPixel(x, y)) copy->SetPixel(x - rect.left, y - rect.top, 1);
    }
    return copy;
}

void InvertImage(CImage& image) {
    const int32_t bytes = (image.GetWidth() + 7) / 8;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        if (uint8_t* row = image.GetRow(y))
            for (int32_t i = 0; i < bytes; ++i) row[i] = uint8_t(~row[i]);
}

CTextReader::CTextReader() : m_engine(std::make_unique<COcrEngine>()) {}

CTextReader::CTextReader(std::unique_ptr<COcrEngine> engine) : m_engine(std::move(engine)) {}

CTextReader::~CTextReader() = default;

void CTextReader::RecognizeRegions(const CImage& page, const std::vector<TRect>& regions,
                                       int32_t maxComponentWidth) {
    TRect box{INT32_MAX, INT32_MAX, 0, 0};
    for (const TRect& r : regions) {
        if (r.top >= r.bottom) continue;
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    box.left = std::max(0, box.left);
    box.top = std::max(0, box.top);
    box.right = std::min(page.GetWidth(), box.right);
    box.bottom = std::min(page.GetHeight(), box.bottom);
    if (box.IsEmpty()) {
        m_engine->Run();
        return;
    }
    std::vector<TRect> local;
    for (TRect r : regions) {
        r.Offset(-box.left, -box.top);
        local.push_back(r);
    }
    CTextLineGrouper grouper;
    grouper.SetRegions(local);
    m_engineImage = CopyImageRect(page, box);
    grouper.SetImage(std::make_unique<CImage>(*m_engineImage));
    grouper.Run();
    m_engine->SetImage(m_engineImage.get(), box.left, box.top);
    COcrGuess record;
    for (const auto& line : grouper.GetLines())
        for (const CGlyphComponent& component : line->GetComponents()) {
            if (component.width >= maxComponentWidth || !component.GetImage()) continue;
            CImage glyph(*component.GetImage());
            InvertImage(glyph);
            record.inkCount = component.pixelCount;
            record.accent = component.accent;
            m_engine->AddComponent(glyph, TRect{component.x, component.y, component.x + component.width,
                                                component.y + component.height},
                                   record, true);
        }
    m_engine->Run();
}

void CTextReader::RecognizeRect(const CImage& page, const TRect& rect) {
    RecognizeRegions(page, {rect}, INT32_MAX);
}

int32_t CTextReader::ReadNumber(const CImage& page, const TRect& rect) {
    std::unique_ptr<CImage> cut = CopyImageRect(page, rect);
    m_engine->SetImage(&page, 0, 0);
    COcrGuess record;
    m_engine->RecognizeNumberGlyph(*cut, rect, record);
    m_engine->SetImage(nullptr, 0, 0);
    const std::string& label = record.label;
    if (label.empty() || label[0] < '0' || label[0] > '9') return -1;
    return int32_t(std::strtol(label.c_str(), nullptr, 10));
}

void CTextReader::RecognizeGlyphAt(const CImage& page, const TRect& rect) {
    std::unique_ptr<CImage> cut = CopyImageRect(page, rect);
    m_engine->SetImage(&page, 0, 0);
    COcrGuess record;
    record.inkCount = 0;
    for (int32_t y = 0; y < cut->GetHeight(); ++y)
        for (int32_t x = 0; x < cut->GetWidth(); ++x) record.inkCount += cut->GetPixel(x, y);
    m_engine->AddComponent(*cut, rect, record, false);
    m_engine->SetImage(nullptr, 0, 0);
}
