#include "recognition/ocr/ImageIterator.h"

#include "recognition/classify/Image.h"

CBilevelImageIterator::CBilevelImageIterator(CImage* image) : m_image(image) {
    MoveTo(0, 0);
}

void CBilevelImageIterator::SetX(int32_t x) {
    m_x = x;
    m_mask = uint8_t(128 >> (x & 7));
}

void CBilevelImageIterator::SetY(int32_t y) {
    m_y = y;
    m_row = m_image ? m_image->GetRow(y) : nullptr;
}

void CBilevelImageIterator::MoveTo(int32_t x, int32_t y) {
    SetX(x);
    SetY(y);
}

void CBilevelImageIterator::NextX() {
    ++m_x;
    m_mask = m_mask == 1 ? 128 : uint8_t(m_mask >> 1);
}

void CBilevelImageIterator::PrevX() {
    --m_x;
    m_mask = m_mask == 128 ? 1 : uint8_t(m_mask << 1);
}

// Rows move by the row distance; the row address is looked up so that a walk past the edge never
// forms a pointer outside the image.
void CBilevelImageIterator::NextY() { SetY(m_y + 1); }

void CBilevelImageIterator::PrevY() { SetY(m_y - 1); }

uint8_t* CBilevelImageIterator::CurrentByte() const {
    if (!m_row || m_x < 0 || m_x >= m_image->GetWidth()) return nullptr;
    return m_row + (m_x >> 3);
}

int CBilevelImageIterator::GetValue() const {
    const uint8_t* byte = CurrentByte();
    return byte && (*byte & m_mask) ? 0 : 255;
}

void CBilevelImageIterator::SetValue(int value) {
    uint8_t* byte = CurrentByte();
    if (!byte) return;
    if ((value & 0xFF) < 127)
        *byte |= m_mask;
    else
        *byte &= uint8_t(~m_mask);
}
