#pragma once

#include <functional>
#include <map>
#include <string>

// The state a command's update handler sets for the menu item or button that shows the command.
class CCmdUI {
public:
    explicit CCmdUI(int id) : m_id(id) {}
    int GetId() const { return m_id; }
    void Enable(bool enabled = true) { m_enabled = enabled; m_handled = true; }
    void SetCheck(bool checked = true) { m_checked = checked; m_hasCheck = true; m_handled = true; }
    void SetText(const std::string& text) { m_text = text; m_hasText = true; m_handled = true; }
    bool IsEnabled() const { return m_enabled; }
    bool IsChecked() const { return m_checked; }
    // True once a handler set the check mark (an update that only enables leaves it as it is).
    bool HasCheck() const { return m_hasCheck; }
    bool HasText() const { return m_hasText; }
    const std::string& GetText() const { return m_text; }
    // True once an update handler (or a command handler without one) answered for the command.
    bool WasHandled() const { return m_handled; }
    void SetHandled() { m_handled = true; }

private:
    int m_id;
    bool m_enabled = true;
    bool m_checked = false;
    bool m_hasCheck = false;
    bool m_hasText = false;
    bool m_handled = false;
    std::string m_text;
};

// An object that handles commands by id: a handler runs the command, an update handler of the same
// id says whether (and how) it is offered. OnCmdMsg routes a command through the object and the
// targets it passes commands on to.
class CCmdTarget {
public:
    using THandler = std::function<void()>;
    using TUpdateHandler = std::function<void(CCmdUI&)>;

    virtual ~CCmdTarget() = default;

    // Runs the command (ui null) or its update handler (ui given); true when this object or one of
    // the targets after it has a handler for the id.
    virtual bool OnCmdMsg(int id, CCmdUI* ui) { return DispatchOwnCommand(id, ui); }

protected:
    void OnCommand(int id, THandler handler) { m_commands[id].handler = std::move(handler); }
    void OnUpdateCommand(int id, TUpdateHandler update) { m_commands[id].update = std::move(update); }
    // This object's own handlers only. A command with a handler but no update handler is enabled.
    bool DispatchOwnCommand(int id, CCmdUI* ui);

private:
    struct TEntry {
        THandler handler;
        TUpdateHandler update;
    };
    std::map<int, TEntry> m_commands;
};
