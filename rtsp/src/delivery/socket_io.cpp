// Linux socket calls of the RTP send path.
#include "delivery/socket_io.h"

#include "tls/streams.h"

namespace delivery {

namespace {
constexpr int kFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
}

int SendDatagrams(int sock, mmsghdr* msgs, unsigned count) {
    return sendmmsg(sock, msgs, count, kFlags);
}

ssize_t ReceiveWaiting(int sock, uint8_t* buf, size_t size) {
    return tls::ReceiveNow(sock, buf, size, kFlags);
}

void ShutdownStream(int sock) {
    shutdown(sock, SHUT_RDWR);
}

}  // namespace delivery
