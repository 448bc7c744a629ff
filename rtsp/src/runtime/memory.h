// Giving memory back to the system once a burst of viewers has gone.
#pragma once

namespace runtime {

// Returns the allocator's free pages, of every thread's arena, to the
// system. Connections and outgoing queues allocate from many threads; when
// the last of them ends, what they freed would otherwise stay resident.
void ReturnFreeMemory();

}  // namespace runtime
