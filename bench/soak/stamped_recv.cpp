#include "stamped_recv.h"

#include <sys/socket.h>

#include <cstring>
#include <ctime>

namespace soak {

bool EnableKernelStamps(int fd) {
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)) == 0;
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
