/*
 * Finds a command id in the object's own table and runs its handler, or with a CCmdUI given asks
 * how the command is offered.
 */
#include "platform/qt/CmdTarget.h"

bool CCmdTarget::DispatchOwnCommand(int id, CCmdUI* ui) {
    const auto it = m_commands.find(id);
    if (it == m_commands.end()) return false;
    if (ui == nullptr) {
        // An entry with only an update handler does not count as run.
        if (!it->second.handler) return false;
        // The handler may remove this object; the entry is copied first.
        const THandler handler = it->second.handler;
        handler();
        return true;
    }
    if (it->second.update) {
        it->second.update(*ui);
        ui->SetHandled();
        return true;
    }
    if (it->second.handler) {
        ui->Enable(true);
        return true;
    }
    return false;
}
