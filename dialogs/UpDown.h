#pragma once

#include <QWidget>

#include <functional>

// Two small arrow buttons that step a value up (+1) or down (-1), repeating while held.
class CUpDown : public QWidget {
public:
    explicit CUpDown(std::function<void(int delta)> step);
};
