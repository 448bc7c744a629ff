// Linux socket calls of the RTP send path.
#include "delivery/socket_io.h"

#include <sys/sendfile.h>

namespace delivery {

namespace {
constexpr int kFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
}

int SendDatagrams(int sock, mmsghdr* msgs, unsigned count) {
    return sendmmsg(sock, msgs, count, kFlags);
}

ssize_t SendGathered(int sock, const iovec* iov, int iovCount, const sockaddr_in* to, bool more) {
    msghdr msg{};
    msg.msg_iov = const_cast<iovec*>(iov);
    msg.msg_iovlen = size_t(iovCount);
    if (to) {
        msg.msg_name = const_cast<sockaddr_in*>(to);
        msg.msg_namelen = sizeof(*to);
    }
    return sendmsg(sock, &msg, kFlags | (more ? MSG_MORE : 0));
}

ssize_t SendFromFile(int sock, int fd, off_t* offset, size_t count) {
    return sendfile(sock, fd, offset, count);
}

ssize_t ReceiveWaiting(int sock, uint8_t* buf, size_t size) {
    return recv(sock, buf, size, kFlags);
}

void ShutdownStream(int sock) {
    shutdown(sock, SHUT_RDWR);
}

}  // namespace delivery
