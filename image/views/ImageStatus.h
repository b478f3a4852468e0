#pragma once

#include <string>

// The main frame's status-bar panes the image side writes: the message pane, page, position, size
// and zoom. Nothing happens without a main frame or a pane of that index.
namespace qvimgstatus {
constexpr int kMessagePane = 0;
constexpr int kPagePane = 2;
constexpr int kPositionPane = 3;
constexpr int kSizePane = 4;
constexpr int kZoomPane = 10;
}  // namespace qvimgstatus

void SetImageStatusPane(int index, const std::string& text);
std::string GetImageStatusPane(int index);

// The wait cursor and "Please Wait..." in the message pane for a long operation, then "Ready" and
// the normal cursor again, also when the operation leaves early.
class CBusyStatus {
public:
    CBusyStatus();
    ~CBusyStatus();
    CBusyStatus(const CBusyStatus&) = delete;
    CBusyStatus& operator=(const CBusyStatus&) = delete;
};
