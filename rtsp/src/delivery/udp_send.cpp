// Segmented (UDP_SEGMENT) and plain datagram sends of one viewer's packets.
#include "delivery/udp_send.h"

#include <netinet/udp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "delivery/socket_io.h"
#include "rtspserver.h"

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif
#ifndef SOL_UDP
#define SOL_UDP 17
#endif

namespace delivery {

namespace {

constexpr int kSendAttempts = 10;

// Kernel limits of one segmented message: 64 segments, and the IP and UDP
// headers must still fit in 64 KiB.
constexpr int kMaxSegments = 64;
constexpr int kMaxSegmentedBytes = 65000;
// Messages and packets per sendmmsg call; a frame with more goes in several.
constexpr int kMaxMessages = 64;
constexpr int kMaxPackets = 256;

// Per socket number: not yet probed, segments, segments after its
// SO_NO_CHECK was cleared, or plain datagrams only. Sockets beyond the
// table always get plain datagrams.
enum : uint8_t { kUnknown = 0, kSegmenting, kSegmentingChecksumOn, kPlain };
constexpr int kTrackedSockets = 1 << 16;
std::atomic<uint8_t> gSocketState[kTrackedSockets];

// The kernel computes no UDP checksum for a socket with SO_NO_CHECK, and
// segmentation needs one (offloaded, so it costs nothing on loopback or on a
// NIC that checksums), so such a socket has the option cleared first.
uint8_t Probe(int sock) {
    int value = 0;
    socklen_t len = sizeof(value);
    if (getsockopt(sock, SOL_UDP, UDP_SEGMENT, &value, &len) != 0) {
        RtpRtspDebugPrint(3, "No UDP segmentation on socket %d (%s): one datagram per packet\n",
                          sock, strerror(errno));
        return kPlain;
    }
    len = sizeof(value);
    if (getsockopt(sock, SOL_SOCKET, SO_NO_CHECK, &value, &len) == 0 && value != 0) {
        int off = 0;
        if (setsockopt(sock, SOL_SOCKET, SO_NO_CHECK, &off, sizeof(off)) != 0) return kPlain;
        return kSegmentingChecksumOn;
    }
    return kSegmenting;
}

uint8_t StateOf(int sock) {
    if (sock < 0 || sock >= kTrackedSockets) return kPlain;
    uint8_t s = gSocketState[sock].load(std::memory_order_relaxed);
    if (s == kUnknown) {
        s = Probe(sock);
        gSocketState[sock].store(s, std::memory_order_relaxed);
    }
    return s;
}

void MarkRefused(int sock, int err) {
    RtpRtspDebugPrint(3, "UDP segmentation refused on socket %d (%s): one datagram per packet\n",
                      sock, strerror(err));
    if (gSocketState[sock].load(std::memory_order_relaxed) == kSegmentingChecksumOn) {
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_NO_CHECK, &on, sizeof(on));
    }
    gSocketState[sock].store(kPlain, std::memory_order_relaxed);
}

bool IsRefusal(int err) {
    return err == EINVAL || err == EIO || err == ENOPROTOOPT || err == EOPNOTSUPP;
}

// The messages of one sendmmsg call. Each packet is two buffers: its header
// in the batch, its payload in the caller's memory.
struct Plan {
    mmsghdr msgs[kMaxMessages];
    iovec iov[2 * kMaxPackets];
    struct alignas(cmsghdr) Control {
        char bytes[CMSG_SPACE(sizeof(uint16_t))];
    } control[kMaxMessages];
    int first[kMaxMessages + 1];  // first packet of each message; [count]: packets planned
    int count = 0;

    // Groups packets [0, n) into messages, one packet each unless segmenting.
    void build(BatchPacket* pk, int n, const runtime::SocketAddress* to, bool segment) {
        count = 0;
        int k = 0;
        while (k < n && k < kMaxPackets && count < kMaxMessages) {
            int size = pk[k].headLen + pk[k].payloadLen;
            int take = 1, total = size;
            if (segment) {
                // Only the last segment of a message may be shorter.
                while (k + take < n && take < kMaxSegments && k + take < kMaxPackets) {
                    int next = pk[k + take].headLen + pk[k + take].payloadLen;
                    if (next > size || total + next > kMaxSegmentedBytes) break;
                    total += next;
                    ++take;
                    if (next < size) break;
                }
            }
            for (int i = 0; i < take; ++i) {
                iov[2 * (k + i)] = {pk[k + i].rtp, size_t(pk[k + i].headLen)};
                iov[2 * (k + i) + 1] = {const_cast<uint8_t*>(pk[k + i].payload),
                                        size_t(pk[k + i].payloadLen)};
            }
            mmsghdr& m = msgs[count];
            m = {};
            m.msg_hdr.msg_iov = &iov[2 * k];
            m.msg_hdr.msg_iovlen = size_t(2 * take);
            if (to) {
                m.msg_hdr.msg_name = const_cast<sockaddr*>(to->get());
                m.msg_hdr.msg_namelen = to->length;
            }
            if (take > 1) {
                m.msg_hdr.msg_control = control[count].bytes;
                m.msg_hdr.msg_controllen = sizeof(control[count].bytes);
                cmsghdr* c = CMSG_FIRSTHDR(&m.msg_hdr);
                c->cmsg_level = SOL_UDP;
                c->cmsg_type = UDP_SEGMENT;
                c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
                uint16_t gso = uint16_t(size);
                memcpy(CMSG_DATA(c), &gso, sizeof(gso));
            }
            first[count++] = k;
            k += take;
        }
        first[count] = k;
    }
};

}  // namespace

void ForgetUdpSocket(int sock) {
    if (sock >= 0 && sock < kTrackedSockets)
        gSocketState[sock].store(kUnknown, std::memory_order_relaxed);
}

// A full socket buffer, or any other failure, drops the message at hand
// rather than waiting, so one viewer never holds up the others behind the
// session's lock.
void SendUdpPackets(int sock, const runtime::SocketAddress* to, BatchPacket* pk, int count) {
    uint8_t state = StateOf(sock);
    bool segment = state == kSegmenting || state == kSegmentingChecksumOn;
    Plan plan;
    int next = 0;
    while (next < count) {
        plan.build(pk + next, count - next, to, segment);
        int m = 0, failures = 0;
        bool replan = false;
        while (m < plan.count) {
            int sent = SendDatagrams(sock, plan.msgs + m, unsigned(plan.count - m));
            if (sent > 0) {
                m += sent;
                failures = 0;
                continue;
            }
            int err = errno;
            if (err == EINTR) continue;
            if (segment && plan.msgs[m].msg_hdr.msg_controllen != 0 && IsRefusal(err)) {
                // Nothing of this message went out: it and the rest are
                // sent again as plain datagrams.
                MarkRefused(sock, err);
                segment = false;
                replan = true;
                break;
            }
            // A connected socket reports a closed port (ICMP) on the next
            // send and clears it: that send is tried again at once.
            if (err == ECONNREFUSED && ++failures < kSendAttempts) continue;
            RtpRtspDebugPrint(3, "Droping Buffer\n");
            ++m;
            failures = 0;
        }
        next += plan.first[replan ? m : plan.count];
    }
}

}  // namespace delivery
