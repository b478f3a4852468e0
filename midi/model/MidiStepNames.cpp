/*
 * Fills a loaded format string: each %u takes the next number, every %s the same text, and
 * whatever does not match stays as written.
 */
#include "midi/model/MidiStepNames.h"

#include "platform/core/StringTable.h"

std::string FormatMidiString(unsigned stringId, std::initializer_list<unsigned> numbers, const std::string& text) {
    const std::string format = QvLoadString(stringId);
    std::string out;
    auto number = numbers.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        // The digits give a minimum width, padded with spaces: "%3u" turns 7 into "  7", while
        // 1234 stays whole.
        size_t width = 0;
        size_t j = i + 1;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') width = width * 10 + size_t(format[j++] - '0');
        if (j < format.size() && format[j] == 'u' && number != numbers.end()) {
            std::string digits = std::to_string(*number++);
            if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
            out += digits;
            i = j;
        } else if (j < format.size() && format[j] == 's') {
            out += text;
            i = j;
        } else {
            // Only the '%' is copied and i stays on it, so the following characters go through the
            // loop themselves; a %u beyond the last number thus shows literally.
            out += format[i];
        }
    }
    return out;
}
