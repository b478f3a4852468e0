#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/qt/CmdTarget.h"

// Private window messages start here (the numbers the program uses are 0x800 and above).
constexpr unsigned kWmUser = 0x400;
// The command message: wParam is the command id.
constexpr unsigned kWmCommand = 0x111;

// A message posted to a window: delivered later on the window's thread, in posting order.
class CPostedMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    CPostedMessageEvent(unsigned message, uintptr_t wParam, intptr_t lParam)
        : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Messages by number and timers by id for a window: handlers are registered per message, timers
// are started and stopped by their own ids. The window forwards its events to Deliver.
class CMessageMap {
public:
    using TMessageHandler = std::function<intptr_t(uintptr_t wParam, intptr_t lParam)>;
    using TTimerHandler = std::function<void(int id)>;

    explicit CMessageMap(QObject* window) : m_window(window) {}

    void OnMessage(unsigned message, TMessageHandler handler) { m_handlers[message] = std::move(handler); }
    void OnTimerTick(TTimerHandler handler) { m_timerHandler = std::move(handler); }

    // Posting is safe from any thread; the message runs on the window's thread.
    void PostMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Runs the message's handler now (window's thread only); 0 without one.
    intptr_t SendMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);
    bool HasHandler(unsigned message) const { return m_handlers.count(message) != 0; }

    // Starts (or restarts) the timer with the id; true when it runs.
    bool SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool HasTimer(int id) const { return m_timers.count(id) != 0; }

    // True when the event was a posted message or one of this map's timers.
    bool Deliver(QEvent* event);

private:
    QObject* m_window;
    std::map<unsigned, TMessageHandler> m_handlers;
    TTimerHandler m_timerHandler;
    std::map<int, int> m_timers;  // our id -> Qt timer id
};

// A widget class with a message map: the command target, messages and timers by id.
template <class QBase>
class TWnd : public QBase, public CCmdTarget {
public:
    template <class... TArgs>
    explicit TWnd(TArgs&&... args) : QBase(std::forward<TArgs>(args)...), m_messages(this) {
        m_messages.OnTimerTick([this](int id) { OnTimer(id); });
    }

    void PostMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0) {
        m_messages.PostMessage(message, wParam, lParam);
    }
    intptr_t SendMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0) {
        return m_messages.SendMessage(message, wParam, lParam);
    }
    // A posted command runs through the window's command routing.
    void PostCommand(int id) { PostMessage(kWmCommand, static_cast<uintptr_t>(id), 0); }
    bool SetTimer(int id, int milliseconds) { return m_messages.SetTimer(id, milliseconds); }
    void KillTimer(int id) { m_messages.KillTimer(id); }
    bool HasTimer(int id) const { return m_messages.HasTimer(id); }

protected:
    virtual void OnTimer(int id) {}
    void OnMessage(unsigned message, CMessageMap::TMessageHandler handler) {
        m_messages.OnMessage(message, std::move(handler));
    }
    bool event(QEvent* event) override {
        if (event->type() == CPostedMessageEvent::EventType()) {
            auto* posted = static_cast<CPostedMessageEvent*>(event);
            if (posted->message == kWmCommand && !m_messages.HasHandler(kWmCommand)) {
                OnCmdMsg(static_cast<int>(posted->wParam), nullptr);
                return true;
            }
        }
        if (m_messages.Deliver(event)) return true;
        return QBase::event(event);
    }

    CMessageMap m_messages;
};

// A table of strings by number, standing in for the system's global atoms: a string handed to
// another part of the program by a small number, valid until deleted.
class CAtomTable {
public:
    static CAtomTable& Instance();
    // 0 when the text is empty.
    unsigned Add(const std::string& text);
    // False when the atom is unknown; at most maxLength characters are copied.
    bool GetName(unsigned atom, std::string& text, size_t maxLength) const;
    void Delete(unsigned atom);
    size_t GetCount() const;

private:
    mutable std::mutex m_mutex;
    std::map<unsigned, std::string> m_atoms;
    unsigned m_next = 0xC000;
};
