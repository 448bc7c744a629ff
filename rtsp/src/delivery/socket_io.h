// The socket calls of the RTP send path, in one place. Every call is
// non-blocking and never raises SIGPIPE.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>

namespace delivery {

// sendmmsg: how many datagrams left, or -1 when the first one failed.
int SendDatagrams(int sock, mmsghdr* msgs, unsigned count);
// recv of what is waiting, without blocking: bytes, 0 or -1 (on a TLS
// connection, what it has decrypted).
ssize_t ReceiveWaiting(int sock, uint8_t* buf, size_t size);
// Ends a stream whose framing can no longer be kept.
void ShutdownStream(int sock);

}  // namespace delivery
