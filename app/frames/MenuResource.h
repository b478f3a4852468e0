#pragma once

#include <string>
#include <vector>

class CMDIFrameWnd;
class QMenu;
class QMenuBar;
class QWidget;

// One item of the menu resource: the menus that hold it, its command (0 for a separator), its
// path of pop-up texts and its own text ("&File/&Open..."), and its keys ("Ctrl+O", "F1", empty, or
// several after semicolons, the first shown in the menu: "Ctrl+Z;Alt+Backspace").
struct TMenuItem {
    std::vector<int> menus;
    int id = 0;
    std::vector<std::string> path;
    std::string text;
    std::string key;
};

// The program's menu resource, read once.
const std::vector<TMenuItem>& GetMenuResource();
// Items of the text form; lines that do not parse are skipped.
std::vector<TMenuItem> ParseMenuResource(const std::string& text);
// True when some item belongs to the menu.
bool HasMenuResource(int menuId);
// Fills the frame's menu bar with the menu's items (commands routed and updated by the frame).
void BuildFrameMenu(CMDIFrameWnd& frame, int menuId);
// The menu as a pop-up of pop-ups, owned by the parent; null when the resource has no such menu.
QMenu* LoadMenuResource(int menuId, QWidget* parent);
// The pop-up inside the menu that holds the command directly, or null.
QMenu* FindMenuWithCommand(QMenu* menu, int id);
