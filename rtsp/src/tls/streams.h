// Which sockets carry TLS, found by descriptor, and the socket calls of the
// control path that go through a connection's TLS when it has one: what
// reads or writes a client's socket calls these instead of recv and send,
// so that a plain connection goes on exactly as before.
//
// A stream is attached before its connection's thread starts and forgotten
// when the library closes the socket (the runtime's close hook), so that a
// descriptor number used again by a later connection never finds it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tls/stream.h"

namespace tls {

void Attach(int sock, std::shared_ptr<Stream> stream);
// The stream of `sock`, or null for a plain socket.
std::shared_ptr<Stream> Find(int sock);
// Drops the stream of a socket about to be closed (sending its
// close_notify when it can).
void Forget(int sock);

// Everything, on a plain socket with blocking sends as ever; on a TLS one
// waiting for the socket at most the stall time of the connection limits.
bool SendAll(int sock, const void* data, size_t size);
// What has arrived, without waiting: plain recv with `flags` (to which
// MSG_DONTWAIT is added), or what the TLS connection has decrypted.
ssize_t ReceiveNow(int sock, void* buf, size_t len, int flags);

// Counts of the process's TLS connections.
struct Counts {
    uint64_t handshakes = 0;
    uint64_t handshakeFailures = 0;
    uint64_t handshakeTimeouts = 0;
    uint64_t kernelSend = 0;
    uint64_t kernelReceive = 0;
};
Counts CurrentCounts();
void CountHandshake(HandshakeResult result);
// After a handshake: whether the kernel took the connection over.
void CountKernelTls(Stream& stream);

}  // namespace tls
