#pragma once

#include <array>
#include <cstdint>

class QWidget;

// The program's colour picker. Its row of sixteen custom colours is shared by every colour dialog
// of the process and remembers the colours each dialog opens with and ends on; it lasts while the
// program runs and is never saved. Colours are 0x00BBGGRR.
class CQVColorDlg {
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;
    using TCustomColours = std::array<uint32_t, 16>;

    // Remembers the initial colour, without its top byte.
    explicit CQVColorDlg(uint32_t initial, QWidget* parent = nullptr);

    // Runs the dialog; on OK the chosen colour is remembered and the answer is true.
    bool DoModal();
    uint32_t GetColor() const { return m_colour; }

    // True when the colour is one of the custom colours already (an empty entry never matches);
    // otherwise it is stored in the first empty entry, or in entry 0 when none is empty.
    static bool RememberCustomColour(uint32_t colour);
    static const TCustomColours& CustomColours();
    // Back to the contents the program starts with.
    static void ResetCustomColours();

private:
    uint32_t m_colour;
    QWidget* m_parent;
};
