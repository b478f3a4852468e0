#pragma once

#include <functional>

class QScrollBar;

// A vertical spin bar beside a text field: its up arrow answers +1, its down arrow -1; it keeps no
// value of its own.
QScrollBar* MakeSpinBar(std::function<void(int)> step);
