/*
 * Keeps one program-wide clipboard pointer without owning it; whoever installs it manages its
 * lifetime.
 */
#include "platform/core/Clipboard.h"

namespace {
IClipboard* g_clipboard = nullptr;
}  // namespace

IClipboard* QvSetClipboard(IClipboard* clipboard) {
    IClipboard* previous = g_clipboard;
    g_clipboard = clipboard;
    return previous;
}

IClipboard* QvGetClipboard() { return g_clipboard; }
