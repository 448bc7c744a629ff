// Which CPUs a process's threads may run on, in the forms taskset prints, so
// that a report can show that the viewers ran beside the server and not on
// its CPU.
#pragma once

#include <sched.h>

#include <string>

namespace soak {

struct CpuSet {
    bool known = false;
    cpu_set_t set;
    std::string list;  // "0", "1-3,5"
    std::string mask;  // "0x1", "0x2e"
};

// The union of the affinity masks of every thread of pid (0: this process).
CpuSet ProcessCpus(int pid);

// Whether two known sets have a CPU in common.
bool SharesCpu(const CpuSet& a, const CpuSet& b);

}  // namespace soak
