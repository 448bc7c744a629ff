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
// sendmsg of a gathered buffer list, optionally to an address and with
// MSG_MORE: bytes taken, or -1.
ssize_t SendGathered(int sock, const iovec* iov, int iovCount, const sockaddr_in* to, bool more);
// sendfile from `fd` at *offset (advanced by what was sent): bytes, or -1.
ssize_t SendFromFile(int sock, int fd, off_t* offset, size_t count);
// recv of what is waiting, without blocking: bytes, 0 or -1.
ssize_t ReceiveWaiting(int sock, uint8_t* buf, size_t size);
// Ends a stream whose framing can no longer be kept.
void ShutdownStream(int sock);

}  // namespace delivery
