/*
 * Fetches waiting datagrams in batches and pairs each with a time in nanoseconds, taken from its
 * SO_TIMESTAMPNS control message when one came and from the clock otherwise. A socket has to go
 * through EnableKernelStamps before ReadStamped can find such messages on it. HoldKernelStamps
 * uses both on a private loopback pair to learn whether stamping is live, then hands the receiving
 * socket to the caller, who has to close it.
 */
#include "stamped_recv.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace soak {

bool EnableKernelStamps(int fd) {
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)) == 0;
}

int HoldKernelStamps(int timeoutMs) {
    int rx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    // Binding to port 0 lets the kernel pick a free port; getsockname writes it back into a, which
    // is where connect then finds it.
    bool ok = rx >= 0 && tx >= 0 && EnableKernelStamps(rx) &&
              bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
              getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len) == 0 &&
              connect(tx, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    bool live = false;
    static uint8_t bufs[kStampedBatch][kStampedBufSize];
    Stamped got[kStampedBatch];
    const timespec pause = {0, 2000000};
    // Counts only the 2 ms pauses, so 2000 allows at most 1000 probes, and 0 sends none and
    // returns -1.
    for (int waited = 0; ok && !live && waited < timeoutMs; waited += 2) {
        const uint8_t probe = 0;
        if (send(tx, &probe, 1, 0) != 1) break;
        nanosleep(&pause, nullptr);
        // Taken after the pause but ahead of the read: a stamp made while reading cannot be lower,
        // whereas one made on arrival is about 2 ms lower.
        timespec before;
        clock_gettime(CLOCK_REALTIME, &before);
        const int64_t beforeNs = int64_t(before.tv_sec) * 1000000000 + before.tv_nsec;
        size_t n = ReadStamped(rx, bufs, got);
        for (size_t i = 0; i < n; ++i) live = live || (got[i].kernel && got[i].ns < beforeNs);
    }
    if (tx >= 0) close(tx);
    if (live) return rx;
    if (rx >= 0) close(rx);
    return -1;
}

size_t ReadStamped(int fd, uint8_t (*bufs)[kStampedBufSize], Stamped* out) {
    // Room for the stamp and one more control message, so that another option
    // someone sets on the socket does not push the stamp out (MSG_CTRUNC).
    alignas(cmsghdr) uint8_t ctrl[kStampedBatch][CMSG_SPACE(sizeof(timespec)) * 2];
    mmsghdr msgs[kStampedBatch];
    iovec iov[kStampedBatch];
    for (size_t i = 0; i < kStampedBatch; ++i) {
        iov[i] = {bufs[i], kStampedBufSize};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        msgs[i].msg_hdr.msg_control = ctrl[i];
        msgs[i].msg_hdr.msg_controllen = sizeof(ctrl[i]);
    }
    int n = recvmmsg(fd, msgs, kStampedBatch, MSG_DONTWAIT, nullptr);
    if (n <= 0) return 0;
    // One clock reading serves the whole batch, so unstamped datagrams from the same call share
    // the same ns.
    timespec readAt;
    clock_gettime(CLOCK_REALTIME, &readAt);
    for (int i = 0; i < n; ++i) {
        msghdr& h = msgs[i].msg_hdr;
        timespec ts = readAt;
        bool kernel = false;
        if (!(h.msg_flags & MSG_CTRUNC)) {
            for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
                    c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                    memcpy(&ts, CMSG_DATA(c), sizeof(ts));
                    kernel = true;
                }
            }
        }
        out[i].len = msgs[i].msg_len;
        out[i].ns = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        out[i].kernel = kernel;
    }
    return size_t(n);
}

}  // namespace soak
