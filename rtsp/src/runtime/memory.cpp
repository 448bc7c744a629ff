#include "runtime/memory.h"

#include <malloc.h>

#include <mutex>

namespace runtime {

void ReturnFreeMemory() {
    // One trim at a time: where glibc's allocator is not the one in use
    // (sanitizers, an allocator preloaded by the program) the first call
    // sets glibc's arena up, and a second call racing with it would walk
    // bins that are not initialised yet.
    static std::mutex trimming;
    std::lock_guard<std::mutex> hold(trimming);
    malloc_trim(0);
}

}  // namespace runtime
