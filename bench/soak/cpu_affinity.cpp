/*
 * Finds the CPUs a process may use by asking the kernel for the affinity of each thread listed in
 * /proc and joining the masks. The union is then written out as a range list and a hex mask, and
 * two results can be tested for a common CPU. When no thread could be read, known stays false and
 * both texts stay empty.
 */
#include "cpu_affinity.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace soak {

namespace {

void Describe(CpuSet& s) {
    s.list.clear();
    int n = CPU_SETSIZE;
    // CPUs 1, 2, 3 and 5 give the list "1-3,5" and the mask 0x2e.
    for (int i = 0; i < n; ++i) {
        if (!CPU_ISSET(i, &s.set)) continue;
        int j = i;
        while (j + 1 < n && CPU_ISSET(j + 1, &s.set)) ++j;
        if (!s.list.empty()) s.list += ",";
        s.list += std::to_string(i);
        if (j > i) s.list += "-" + std::to_string(j);
        i = j;
    }
    // Hex, most significant nibble first, as taskset -p shows it.
    std::string hex;
    for (int nibble = n / 4 - 1; nibble >= 0; --nibble) {
        int v = 0;
        for (int b = 0; b < 4; ++b)
            if (CPU_ISSET(nibble * 4 + b, &s.set)) v |= 1 << b;
        if (v == 0 && hex.empty()) continue;
        hex += "0123456789abcdef"[v];
    }
    s.mask = "0x" + (hex.empty() ? std::string("0") : hex);
}

}  // namespace

CpuSet ProcessCpus(int pid) {
    CpuSet s;
    CPU_ZERO(&s.set);
    std::string dir = "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return s;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        cpu_set_t t;
        CPU_ZERO(&t);
        // A thread may end between the listing and the call: skip it.
        if (sched_getaffinity(pid_t(atoi(e->d_name)), sizeof(t), &t) != 0) continue;
        CPU_OR(&s.set, &s.set, &t);
        s.known = true;
    }
    closedir(d);
    if (s.known) Describe(s);
    return s;
}

bool SharesCpu(const CpuSet& a, const CpuSet& b) {
    // False also covers "not known", so callers must look at known separately.
    if (!a.known || !b.known) return false;
    cpu_set_t both;
    CPU_AND(&both, &a.set, &b.set);
    return CPU_COUNT(&both) > 0;
}

}  // namespace soak
