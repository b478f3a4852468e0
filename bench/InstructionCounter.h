/*
 * Counts the user-space instructions the calling thread retires between Start and Stop, through
 * one perf event descriptor that the object owns and closes. Where the kernel refuses the event
 * the descriptor stays negative and Available() is false, so callers ask it before Start.
 */
#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace qvbench {

// The calling thread's retired instructions, where the kernel lets a process count them.
class CInstructionCounter {
public:
    CInstructionCounter() {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        // Pid 0 with cpu -1 follows this thread on whichever processor it runs; the event joins no
        // group.
        m_fd = int(syscall(__NR_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~CInstructionCounter() {
        if (m_fd >= 0) close(m_fd);
    }
    CInstructionCounter(const CInstructionCounter&) = delete;
    CInstructionCounter& operator=(const CInstructionCounter&) = delete;
    bool Available() const { return m_fd >= 0; }
    void Start() {
        ioctl(m_fd, PERF_EVENT_IOC_RESET, 0);
        ioctl(m_fd, PERF_EVENT_IOC_ENABLE, 0);
    }
    uint64_t Stop() {
        ioctl(m_fd, PERF_EVENT_IOC_DISABLE, 0);
        uint64_t count = 0;
        // A short or failed read gives 0.
        return read(m_fd, &count, sizeof count) == sizeof count ? count : 0;
    }

private:
    int m_fd = -1;
};

}  // namespace qvbench
