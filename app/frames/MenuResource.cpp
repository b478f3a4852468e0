/*
 * Turns a tab-separated text built into the program into Qt menus. The text is parsed once into a
 * list of items, each naming the menus it belongs to, and the list is kept for later calls.
 * BuildFrameMenu fills the frame's menu bar from it and LoadMenuResource makes a free-standing
 * pop-up; both pick the items of one menu number and create nested pop-ups through PopupOf.
 * FindMenuWithCommand searches such a pop-up by the command ids stored in its actions.
 */
#include "app/frames/MenuResource.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <sstream>

#include "platform/qt/Frames.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WinApp.h"

// The declarations need extern: a const at namespace scope would otherwise be local to this source
// file and not link to the data.
extern const unsigned char kQvMenuResourceData[];
extern const size_t kQvMenuResourceData_Size;

namespace {

// Empty parts are kept, so "a;;b" gives three parts and an empty text gives one empty part.
// Callers have to expect them.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// A menu path's steps: "\\/" stands for a slash within a step's text.
std::vector<std::string> SplitPath(const std::string& text) {
    // Starting with one empty step keeps back() valid and means the result is never empty, which
    // ParseMenuResource relies on when it takes the last step. A backslash before anything but a
    // slash stays in the text.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '/') {
            parts.back() += '/';
            ++i;
        } else if (text[i] == '/') {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

// Accepts plain digits only, without sign or spaces. The limit of nine digits keeps the largest
// value, 999999999, within a 32-bit int. After a failure value may hold a partial number: "12x"
// leaves 12.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

constexpr int kRecentFileMarker = 57616;
constexpr int kWindowCascade = 57650;

// The pop-up of the path under the root, made on first use.
QMenu* PopupOf(QWidget* root, std::map<std::string, QMenu*>& made, const std::vector<std::string>& path,
               const std::function<QMenu*(const QString&)>& addTop) {
    // The key is the whole path so far, such as "File/" and then "File/Export/", so pop-ups with
    // the same title under different parents stay apart while items with a common path share one.
    std::string key;
    QMenu* menu = nullptr;
    for (const std::string& step : path) {
        key += step + "/";
        const auto it = made.find(key);
        if (it != made.end()) {
            menu = it->second;
            continue;
        }
        menu = menu == nullptr ? addTop(QvText(step)) : menu->addMenu(QvText(step));
        made[key] = menu;
    }
    return menu;
}

}  // namespace

// Fields are the menu numbers, the command id, the path and optional keys. A line with "1,2",
// "57601", "File/Open" and "Ctrl+O" gives an item for menus 1 and 2 with path "File" and text
// "Open". Lines that do not parse are dropped without a report.
std::vector<TMenuItem> ParseMenuResource(const std::string& text) {
    std::vector<TMenuItem> items;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = Split(line, '\t');
        if (fields.size() < 3) continue;
        TMenuItem item;
        bool valid = true;
        for (const std::string& menu : Split(fields[0], ',')) {
            int id = 0;
            valid = valid && ParseInt(menu, id);
            item.menus.push_back(id);
        }
        // A "-" leaves item.id as it was, for entries without a command. A written 0 is refused,
        // because the menu builders take id 0 as a separator.
        if (fields[1] != "-") valid = valid && ParseInt(fields[1], item.id) && item.id > 0;
        item.path = SplitPath(fields[2]);
        item.text = item.path.back();
        item.path.pop_back();
        // An item needs at least one pop-up above it. PopupOf returns null for an empty path, and
        // the builders use its result unchecked.
        if (item.path.empty()) valid = false;
        if (fields.size() > 3) item.key = fields[3];
        if (valid) items.push_back(std::move(item));
    }
    return items;
}

const std::vector<TMenuItem>& GetMenuResource() {
    // Parsed on the first call; the returned reference stays valid until the program ends. The
    // explicit size means the data needs no terminating zero.
    static const std::vector<TMenuItem> items =
        ParseMenuResource(std::string(reinterpret_cast<const char*>(kQvMenuResourceData), kQvMenuResourceData_Size));
    return items;
}

bool HasMenuResource(int menuId) {
    for (const TMenuItem& item : GetMenuResource()) {
        if (std::find(item.menus.begin(), item.menus.end(), menuId) != item.menus.end()) return true;
    }
    return false;
}

void BuildFrameMenu(CMDIFrameWnd& frame, int menuId) {
    QMenuBar* bar = frame.menuBar();
    frame.ClearMenuCommands();
    // The pop-ups of the menu built before go with it (their items would keep their keys).
    for (QAction* action : bar->actions()) {
        // The old pop-ups must be collected before clear() removes their actions from the bar.
        // Deletion waits for the event loop, so a pop-up whose command led to this rebuild can
        // finish its event first.
        if (QMenu* menu = action->menu()) menu->deleteLater();
    }
    bar->clear();
    std::map<std::string, QMenu*> made;
    auto addTop = [bar](const QString& text) { return bar->addMenu(text); };
    for (const TMenuItem& item : GetMenuResource()) {
        if (std::find(item.menus.begin(), item.menus.end(), menuId) == item.menus.end()) continue;
        QMenu* menu = PopupOf(bar, made, item.path, addTop);
        if (item.id == 0) {
            menu->addSeparator();
        } else if (item.id == kRecentFileMarker) {
            frame.SetRecentFileMenu(menu, menu->addSeparator());
        } else {
            // Further keys of the same command follow the one the menu shows, after semicolons.
            QList<QKeySequence> keys;
            // An item without keys still yields one empty part, hence the test. "Ctrl+C;Ctrl+Ins"
            // gives two keys, the first passed to AddMenuCommand.
            for (const std::string& key : Split(item.key, ';')) {
                if (!key.empty()) keys.push_back(QKeySequence(QString::fromStdString(key)));
            }
            QAction* action = frame.AddMenuCommand(menu, item.id, QvText(item.text), keys.isEmpty() ? QKeySequence() : keys.front());
            // setShortcuts replaces what the action had, so the list includes the first key again.
            if (keys.size() > 1) action->setShortcuts(keys);
            // The Window menu lists the document windows after its commands.
            if (item.id == kWindowCascade) frame.SetWindowMenu(menu);
        }
    }
}

// Returns null when no item names the menu. Otherwise the menu belongs to parent, or to the caller
// when parent is null. Nothing is connected here: the id is kept as the action's data for the
// caller to read.
QMenu* LoadMenuResource(int menuId, QWidget* parent) {
    if (!HasMenuResource(menuId)) return nullptr;
    auto* root = new QMenu(parent);
    std::map<std::string, QMenu*> made;
    auto addTop = [root](const QString& text) { return root->addMenu(text); };
    for (const TMenuItem& item : GetMenuResource()) {
        if (std::find(item.menus.begin(), item.menus.end(), menuId) == item.menus.end()) continue;
        QMenu* menu = PopupOf(root, made, item.path, addTop);
        if (item.id == 0 || item.id == kRecentFileMarker) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QvText(item.text));
        action->setData(item.id);
    }
    return root;
}

// Returns the innermost pop-up that directly holds the command, not the root, or null if there is
// none. Separators carry no data and cannot match.
QMenu* FindMenuWithCommand(QMenu* menu, int id) {
    if (menu == nullptr) return nullptr;
    // Item by item: a pop-up is searched where it stands.
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            if (QMenu* found = FindMenuWithCommand(action->menu(), id)) return found;
        } else if (id != 0 && action->data().isValid() && action->data().toInt() == id) {
            return menu;
        }
    }
    return nullptr;
}
