#include "runtime/memory.h"

#include <malloc.h>

#include <mutex>

#include "runtime/lock.h"

namespace runtime {

void ReturnFreeMemory() {
    // One trim at a time: where glibc's allocator is not the one in use
    // (sanitizers, an allocator preloaded by the program) the first call
    // sets glibc's arena up, and a second call racing with it would walk
    // bins that are not initialised yet.
    static RankedMutex trimming{LockRank::kMemoryTrim};
    std::lock_guard<RankedMutex> hold(trimming);
    malloc_trim(0);
}

}  // namespace runtime
