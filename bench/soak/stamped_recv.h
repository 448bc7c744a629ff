// Reading UDP datagrams with the time the kernel received them.
//
// On loopback the kernel stamps a datagram when the sender's send call hands
// it to the receive path, so the stamp is the server's send time: how late
// the soak tool gets round to reading a socket does not show in it. Stamps
// are CLOCK_REALTIME (that is what SO_TIMESTAMPNS gives); compare them only
// with each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace soak {

// Asks the kernel to stamp every datagram received on fd. False when the
// socket refuses (the stamps then fall back to the read time).
bool EnableKernelStamps(int fd);

// The kernel turns its receive stamps on for the whole system a moment after
// the first socket asks (deferred work); until then a datagram is stamped
// when it is read, which nothing tells apart from a true stamp. This opens a
// loopback socket with stamps on, to keep open while stamps are needed
// (they stay on while one socket wants them), and waits until a datagram
// sent to it carries a stamp older than the moment it was read. Returns the
// socket, or -1 when that did not happen within timeoutMs.
int HoldKernelStamps(int timeoutMs);

struct Stamped {
    size_t len = 0;       // bytes received (at most the buffer's size)
    int64_t ns = 0;       // CLOCK_REALTIME, nanoseconds
    bool kernel = false;  // the kernel's receive stamp; false: the read time
};

constexpr size_t kStampedBatch = 32;
constexpr size_t kStampedBufSize = 2048;

// Reads up to kStampedBatch datagrams waiting on fd without blocking into
// bufs, and their stamps into out. A datagram that carries no stamp (or whose
// control data was cut) gets the read time, taken right after the read, and
// kernel = false. Returns how many were read; 0 when none waited or on error.
size_t ReadStamped(int fd, uint8_t (*bufs)[kStampedBufSize], Stamped* out);

}  // namespace soak
