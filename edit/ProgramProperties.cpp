/*
 * Holds one process-wide owner pointer; the release store pairs with the acquire load, so readers
 * see the owner's earlier setup.
 */
#include "edit/ProgramProperties.h"

#include <atomic>

namespace {

std::atomic<IPropertiesOwner*> g_programProperties{nullptr};

}  // namespace

IPropertiesOwner* GetProgramProperties() { return g_programProperties.load(std::memory_order_acquire); }

void SetProgramProperties(IPropertiesOwner* owner) {
    g_programProperties.store(owner, std::memory_order_release);
}
