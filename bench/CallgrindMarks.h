#pragma once

#include <set>
#include <string>

#include <valgrind/callgrind.h>

namespace qvbench {

// Instruction counts of one step under callgrind, where the kernel's counters are not to be had:
// Start zeroes the counts, Dump writes them out as a part named after the step and the size
// (bench/callgrind.sh runs the benchmarks under callgrind and reads the parts). Each step and size
// is dumped once; outside callgrind both do nothing.
class CCallgrindMark {
public:
    CCallgrindMark(const char* step, long long size) : m_name(std::string(step) + " @" + std::to_string(size)) {
        m_on = RUNNING_ON_VALGRIND != 0 && Done().insert(m_name).second;
    }
    void Start() const {
        if (m_on) CALLGRIND_ZERO_STATS;
    }
    void Dump() {
        if (!m_on) return;
        CALLGRIND_DUMP_STATS_AT(m_name.c_str());
        m_on = false;
    }

private:
    static std::set<std::string>& Done() {
        static std::set<std::string> done;
        return done;
    }
    std::string m_name;
    bool m_on = false;
};

}  // namespace qvbench
