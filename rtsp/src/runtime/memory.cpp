#include "runtime/memory.h"

#include <malloc.h>

namespace runtime {

void ReturnFreeMemory() {
    malloc_trim(0);
}

}  // namespace runtime
