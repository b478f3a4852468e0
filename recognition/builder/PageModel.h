#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CPageSystem;

// Score vertical positions: the middle line of five, and the selector bit of a position on its
// symbol's own staff.
inline constexpr int32_t kMiddleLine = 0x800400;
inline constexpr int32_t kOwnStaff = 0x80000;

// A rectangle of page pixels, signed 16-bit as the recognition holds them.
struct TPageRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};

// One stave of a line of music on the page being recognized, in page pixels.
class CPageStave {
public:
    CPageStave(CPageSystem* system, const TPageRect& rect, int32_t index, uint8_t kind, int32_t lineCount,
               int32_t lineSpacing)
        : m_rect(rect), m_index(index), m_kind(kind), m_lineCount(lineCount), m_lineSpacing(lineSpacing),
          m_system(system) {}

    // Score vertical position (1/256 staff step, 0x800400 at the middle line of five) of a page y.
    int32_t GetVerticalPosition(int32_t y) const;
    bool IsLastInSystem() const;
    int32_t Centre() const { return (int32_t(m_rect.top) + m_rect.bottom) / 2; }

    const TPageRect& Rect() const { return m_rect; }
    int32_t Index() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }
    // 0 an ordinary stave, 1 an ossia.
    uint8_t Kind() const { return m_kind; }
    int32_t LineCount() const { return m_lineCount; }
    int32_t LineSpacing() const { return m_lineSpacing; }
    CPageSystem* System() const { return m_system; }

private:
    TPageRect m_rect;
    int32_t m_index;
    uint8_t m_kind;
    int32_t m_lineCount;
    int32_t m_lineSpacing;
    CPageSystem* m_system;
};

// One line of music on the page: its staves top to bottom and their bounding rectangle.
class CPageSystem {
public:
    void AddStave(const TPageRect& rect, int32_t index, uint8_t kind, int32_t lineCount, int32_t lineSpacing);
    // As AddStave, then moved to the position (a position past the end leaves it last).
    void InsertStave(size_t position, const TPageRect& rect, int32_t index, uint8_t kind, int32_t lineCount,
                     int32_t lineSpacing);
    // The stave whose centre is nearest to y (the earlier on a tie); null without staves.
    CPageStave* FindNearestStave(int32_t y) const;

    const TPageRect& Rect() const { return m_rect; }
    size_t StaveCount() const { return m_staves.size(); }
    CPageStave* Stave(size_t i) const { return i < m_staves.size() ? m_staves[i].get() : nullptr; }

private:
    void Widen(const TPageRect& rect);

    TPageRect m_rect;
    std::vector<std::unique_ptr<CPageStave>> m_staves;
};

// The lines of music of the page being recognized, top to bottom.
class CPageModel {
public:
    CPageSystem* AddSystem();
    size_t SystemCount() const { return m_systems.size(); }
    CPageSystem* System(size_t i) const { return i < m_systems.size() ? m_systems[i].get() : nullptr; }

    int32_t GetStaveCount() const;
    // The stave at a page-wide position (system by system); null past the last.
    CPageStave* GetStave(int32_t position) const;
    // Page-wide stave indices by the rules of each search.
    int32_t FindNearestStave(int32_t y) const;
    int32_t FindStaveUnder(int32_t y) const;
    int32_t FindStaveOver(int32_t y) const;
    int32_t FindSystemTopStaveUnder(int32_t y) const;

private:
    std::vector<std::unique_ptr<CPageSystem>> m_systems;
};
