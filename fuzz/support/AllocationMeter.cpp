/*
 * Counts the bytes held by allocations through two sanitizer hooks that update file-wide counters.
 * The constructor zeroes the counters and the destructor stops the counting, so only one meter may
 * live at a time.
 */
#include "fuzz/support/AllocationMeter.h"

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*)) __attribute__((weak));
// Weak, so without a sanitizer runtime the address is null and the program still links.
size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
}

namespace qvfuzz {

namespace {

bool g_active = false;
int64_t g_held = 0;
int64_t g_peak = 0;

void OnMalloc(const volatile void*, size_t size) {
    if (!g_active) return;
    g_held += static_cast<int64_t>(size);
    if (g_held > g_peak) g_peak = g_held;
}

void OnFree(const volatile void* p) {
    if (!g_active || p == nullptr) return;
    // Freeing a block older than the meter can take this below zero; the peak never drops under 0.
    g_held -= static_cast<int64_t>(__sanitizer_get_allocated_size(p));
}

bool InstallHooks() {
    if (__sanitizer_install_malloc_and_free_hooks == nullptr || __sanitizer_get_allocated_size == nullptr) {
        return false;
    }
    return __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
}

}  // namespace

TAllocationMeter::TAllocationMeter() {
    // Static, so the hooks are installed once per process, however many meters follow.
    static const bool installed = InstallHooks();
    (void)installed;
    g_held = 0;
    g_peak = 0;
    g_active = true;
}

TAllocationMeter::~TAllocationMeter() { g_active = false; }

size_t TAllocationMeter::Peak() const { return static_cast<size_t>(g_peak); }

}  // namespace qvfuzz
