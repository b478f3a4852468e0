/*
 * Stands in front of the SANE library by defining its functions under their own names, so that the
 * scan code's calls arrive here first. Between Use and Release, parameters, start and read are
 * answered from the given page; otherwise they are passed on to the next definition. Cancel, close
 * and exit are noted and always passed on. Tests and reader threads share one state under its
 * mutex.
 */
#include "tests/platform/scanner/SaneStub.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <dlfcn.h>

namespace qvtest::sanestub {
namespace {

struct TState {
    std::mutex mutex;
    std::condition_variable changed;
    bool active = false;
    TPage page;
    size_t sent = 0;
    bool cancelled = false;
    int inside = 0;
    int endsDuringRead = 0;
    unsigned generation = 0;  // counts Release, so that a held read knows it is let go
};

// Never destroyed: a read left blocked may outlive the test that set it.
TState& State() {
    static TState* state = new TState;
    return *state;
}

// RTLD_NEXT skips this module; an ordinary lookup could find the function here and call itself
// without end. F must match the real signature, as the cast checks nothing.
template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// Leaves the count of reads inside and the generation alone, since a read held from an earlier
// page may still be waiting.
void Use(const TPage& page) {
    TState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.active = true;
    s.page = page;
    s.sent = 0;
    s.cancelled = false;
    s.endsDuringRead = 0;
}

void Release() {
    TState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.active = false;
    // Held reads wait for this number rather than for the active flag, which a following Use could
    // set again before they wake.
    ++s.generation;
    s.changed.notify_all();
}

int ReadsInside() {
    TState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.inside;
}

int EndsDuringRead() {
    TState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.endsDuringRead;
}

bool WaitForNoRead(int seconds) {
    TState& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Waiting gives up the mutex, so the read can leave; the result is false if one is still
    // inside when the time is up.
    return s.changed.wait_for(lock, std::chrono::seconds(seconds), [&s]() { return s.inside == 0; });
}

}  // namespace qvtest::sanestub

using qvtest::sanestub::Next;
using qvtest::sanestub::State;

extern "C" {

SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* params) {
    {
        auto& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.active) {
            *params = s.page.params;
            return SANE_STATUS_GOOD;
        }
    }
    static const auto next = Next<SANE_Status (*)(SANE_Handle, SANE_Parameters*)>("sane_get_parameters");
    return next(handle, params);
}

SANE_Status sane_start(SANE_Handle handle) {
    {
        // The test backend's own reader is not started: its cancel ends it with pthread_cancel,
        // which can leave the sanitizer's allocator locked under the stub's reads.
        auto& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.active) return SANE_STATUS_GOOD;
    }
    static const auto next = Next<SANE_Status (*)(SANE_Handle)>("sane_start");
    return next(handle);
}

SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
    {
        auto& s = State();
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.active) {
            *length = 0;
            if (s.page.blocks) {
                ++s.inside;
                const unsigned generation = s.generation;
                // Only Release ends this wait; sane_cancel does not.
                s.changed.wait(lock, [&s, generation]() { return s.generation != generation; });
                --s.inside;
                s.changed.notify_all();
                return SANE_STATUS_CANCELLED;
            }
            if (s.cancelled) return SANE_STATUS_CANCELLED;
            if (s.sent >= s.page.bytes) return SANE_STATUS_EOF;
            // At most 4096 bytes a call: a page of 5000 arrives as 4096 and 904 if the caller's
            // buffer allows, then EOF.
            const size_t n = std::min({s.page.bytes - s.sent, size_t(maxLength), size_t(4096)});
            std::memset(data, 0x55, n);
            s.sent += n;
            *length = SANE_Int(n);
            return SANE_STATUS_GOOD;
        }
    }
    // The lock is already released here, so a slow read in the library does not hold up the other
    // functions.
    static const auto next = Next<SANE_Status (*)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*)>("sane_read");
    return next(handle, data, maxLength, length);
}

void sane_cancel(SANE_Handle handle) {
    {
        auto& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.cancelled = true;
    }
    static const auto next = Next<void (*)(SANE_Handle)>("sane_cancel");
    next(handle);
}

void sane_close(SANE_Handle handle) {
    {
        auto& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The handle is not compared: a close counts while any read is held.
        if (s.inside > 0) ++s.endsDuringRead;
    }
    static const auto next = Next<void (*)(SANE_Handle)>("sane_close");
    next(handle);
}

void sane_exit() {
    {
        auto& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.inside > 0) ++s.endsDuringRead;
    }
    static const auto next = Next<void (*)()>("sane_exit");
    next();
}

}  // extern "C"
