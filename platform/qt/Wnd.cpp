/*
 * Carries numbered messages and timers over Qt's event system, and keeps a process-wide table of
 * strings by number. PostMessage wraps a message in a Qt event that comes back through Deliver,
 * which hands it to SendMessage; a direct SendMessage runs the handler at once, past the queue.
 * The window must pass its events to Deliver, or registered handlers see neither posted messages
 * nor ticks.
 */
#include "platform/qt/Wnd.h"

QEvent::Type CPostedMessageEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void CMessageMap::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    QCoreApplication::postEvent(m_window, new CPostedMessageEvent(message, wParam, lParam));
}

intptr_t CMessageMap::SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    const auto it = m_handlers.find(message);
    if (it == m_handlers.end()) return 0;
    // The copy keeps the function alive when the handler registers another one for its own
    // message.
    const TMessageHandler handler = it->second;
    return handler(wParam, lParam);
}

bool CMessageMap::SetTimer(int id, int milliseconds) {
    KillTimer(id);
    // Precise: a coarse Qt timer may fire up to 5 % early, and timers by id promise their interval.
    const int qtId = m_window->startTimer(milliseconds < 0 ? 0 : milliseconds, Qt::PreciseTimer);
    if (qtId == 0) return false;
    m_timers[id] = qtId;
    return true;
}

void CMessageMap::KillTimer(int id) {
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    m_window->killTimer(it->second);
    m_timers.erase(it);
}

bool CMessageMap::Deliver(QEvent* event) {
    if (event->type() == CPostedMessageEvent::EventType()) {
        auto* posted = static_cast<CPostedMessageEvent*>(event);
        SendMessage(posted->message, posted->wParam, posted->lParam);
        return true;
    }
    if (event->type() == QEvent::Timer) {
        const int qtId = static_cast<QTimerEvent*>(event)->timerId();
        for (const auto& [id, timer] : m_timers) {
            if (timer != qtId) continue;
            // The handler may set or kill timers and so change m_timers; returning at once keeps
            // the loop off the changed map.
            if (m_timerHandler) m_timerHandler(id);
            return true;
        }
    }
    return false;
}

CAtomTable& CAtomTable::Instance() {
    static CAtomTable table;
    return table;
}

unsigned CAtomTable::Add(const std::string& text) {
    if (text.empty()) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const unsigned atom = m_next++;
    // After 0xFFFFFFFF the counter wraps to 0, which means no atom, so it starts again at 0xC000.
    if (m_next == 0) m_next = 0xC000;
    m_atoms[atom] = text;
    return atom;
}

bool CAtomTable::GetName(unsigned atom, std::string& text, size_t maxLength) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_atoms.find(atom);
    if (it == m_atoms.end()) return false;
    text = it->second.substr(0, maxLength);
    return true;
}

void CAtomTable::Delete(unsigned atom) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_atoms.erase(atom);
}

size_t CAtomTable::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_atoms.size();
}
