// Fan-out of RTP packets to the viewers of a session: filters, per-viewer
// sequence numbers and SSRC, '$' framing (RFC 2326 section 10.12), bounded
// retries, RTCP sender statistics and the tunnelled RTCP poll.
#include "delivery/fanout.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "delivery/socket_io.h"
#include "delivery/udp_send.h"
#include "rtcp/sender_stats.h"
#include "runtime/lock.h"
#include "wire/framing.h"

namespace delivery {

// The pure packet layer leaves room for the prefix without knowing the wire.
static_assert(size_t(kInterleavePrefixSize) == wire::kInterleavedPrefixSize);

namespace {

constexpr int kSendAttempts = 10;
constexpr uint32_t kLeadRetryMs = 10;
constexpr uint32_t kPayloadRetryMs = 20;
constexpr uint32_t kFileRetryMs = 10;
constexpr int kRtcpPollSize = 100;

RTSPClientStream* FindClientStream(RTSPClient* client, const char* encodingName) {
    for (RTSPClientStream* cs = client->streams; cs; cs = cs->next) {
        if (strcmp(cs->encodingName, encodingName) == 0) return cs;
    }
    return nullptr;
}

// Sequence number (RFC 3550 section 5.1) and SSRC of this viewer; for TCP
// also the interleave prefix: '$', channel, 16-bit length of what follows.
void WriteViewerFields(BatchPacket& p, RTSPClientStream* cs, int transport) {
    cs->seqNo = int32_t(uint32_t(cs->seqNo) + 1u);
    PutBe16(p.rtp + 2, uint32_t(cs->seqNo) & 0xFFFF);
    PutBe32(p.rtp + 8, cs->ssrc);
    if (transport == 1) {
        wire::PutInterleavedPrefix(p.rtp - kInterleavePrefixSize, uint8_t(cs->clientPort),
                                   size_t(p.headLen + p.payloadLen));
    }
}

// Packets handed to the kernel per call.
constexpr int kChunk = 64;

// Interleaved packets on the viewer's stream. A packet that could not start
// is dropped; one cut short after its first byte would leave the stream
// unreadable, so the connection is ended instead.
bool SendTcpChunk(int sock, BatchPacket* pk, int count) {
    iovec iov[2 * kChunk];
    for (int i = 0; i < count; ++i) {
        iov[2 * i] = {pk[i].rtp - kInterleavePrefixSize,
                      size_t(pk[i].headLen + kInterleavePrefixSize)};
        iov[2 * i + 1] = {const_cast<uint8_t*>(pk[i].payload), size_t(pk[i].payloadLen)};
    }
    int next = 0, failures = 0;
    size_t offset = 0;  // bytes of packet `next` already sent
    while (next < count) {
        iovec* view = iov + 2 * next;
        iovec lead = view[0], payload = view[1];
        if (offset < lead.iov_len) {
            view[0].iov_base = static_cast<uint8_t*>(lead.iov_base) + offset;
            view[0].iov_len -= offset;
        } else {
            view[0].iov_len = 0;
            view[1].iov_base = static_cast<uint8_t*>(payload.iov_base) + (offset - lead.iov_len);
            view[1].iov_len -= offset - lead.iov_len;
        }
        ssize_t sent = delivery::SendGathered(sock, view, 2 * (count - next), nullptr, false);
        view[0] = lead;
        view[1] = payload;
        if (sent > 0) {
            failures = 0;
            offset += size_t(sent);
            while (next < count && offset >= iov[2 * next].iov_len + iov[2 * next + 1].iov_len) {
                offset -= iov[2 * next].iov_len + iov[2 * next + 1].iov_len;
                ++next;
            }
            continue;
        }
        bool inLead = offset < lead.iov_len;
        if (++failures < kSendAttempts) {
            MSecDelay(inLead ? kLeadRetryMs : kPayloadRetryMs);
            continue;
        }
        if (offset == 0) {
            RtpRtspDebugPrint(3, "Droping Buffer\n");
            ++next;
            failures = 0;
            continue;
        }
        RtpRtspErrorPrint("Interleaved packet cut short, closing the viewer's connection\n");
        delivery::ShutdownStream(sock);
        return false;
    }
    return true;
}

void SendTcpBatch(int sock, BatchPacket* pk, int count) {
    for (int i = 0; i < count; i += kChunk) {
        if (!SendTcpChunk(sock, pk + i, std::min(kChunk, count - i))) return;
    }
}

// Leading part with MSG_MORE, then the payload straight from the file.
void SendPacketFromFile(int sock, const sockaddr_in* to, uint8_t* lead, int leadLen, int fd,
                        off_t offset, int count) {
    int sent = 0, failures = 0;
    while (sent < leadLen) {
        iovec v = {lead + sent, size_t(leadLen - sent)};
        ssize_t r = delivery::SendGathered(sock, &v, 1, to, count > 0);
        if (r > 0) {
            sent += int(r);
            continue;
        }
        if (++failures >= kSendAttempts) {
            RtpRtspDebugPrint(3, "Droping Buffer\n");
            return;
        }
        MSecDelay(kLeadRetryMs);
    }
    failures = 0;
    size_t left = size_t(count);
    while (left > 0) {
        ssize_t r = delivery::SendFromFile(sock, fd, &offset, left);
        if (r > 0) {
            left -= size_t(r);
            continue;
        }
        if (++failures >= kSendAttempts) return;
        MSecDelay(kFileRetryMs);
    }
}

// Interleaved RTCP that a tunnelled viewer sent back on the connection just
// used. Only the first frame of one read is looked at.
void PollTunnelledRtcp(RTSPSession* s, RTSPClient* c, int sock) {
    uint8_t buf[kRtcpPollSize];
    ssize_t n = delivery::ReceiveWaiting(sock, buf, sizeof(buf));
    if (n <= 0) {
        RtpRtspDebugPrint(3, "Unable to receive RTCP data \n");
        return;
    }
    int channel = -1, length = 0, start = 0;
    if (buf[0] == '$' && n == 1) {
        s->rtcpDollarPending = 1;
        return;
    }
    if (buf[0] == '$') {
        s->rtcpDollarPending = 0;
        if (n < 4) return;
        channel = buf[1];
        length = int(GetBe16(buf + 2));
        start = 4;
    } else if (s->rtcpDollarPending == 1) {
        s->rtcpDollarPending = 0;
        if (n < 3) return;
        channel = buf[0];
        length = int(GetBe16(buf + 1));
        start = 3;
    } else {
        return;
    }
    // Only what this read holds is handed on; the rest of a long frame is lost.
    if (length > n - start) length = int(n - start);
    for (RTSPClientStream* cs = c->streams; cs; cs = cs->next) {
        if (cs->clientPort + 1 != channel) continue;
        if (cs->rtcpStreamHandle && AddNewPacket(cs->rtcpStreamHandle, buf + start, length) != 0) {
            RtpRtspErrorPrint("Problem in adding RTCP Packet \n");
        }
        break;
    }
}

}  // namespace

int DeliverPackets(const Delivery& d, BatchPacket* pk, int count) {
    RTSPSession* s = d.session;
    runtime::MutexHold clients(&s->clientListLock);
    if (!clients.locked()) {
        RtpRtspErrorPrint("Locking of Connected Client List Failed \n");
        return -1;
    }
    if (s->clientList == nullptr) {
        clients.release();
        RtpRtspErrorPrint("No Client Connected to Session \n");
        return -1;
    }
    bool multicast = s->isMulticast == 1;
    for (RTSPClient* c = s->clientList; c; c = c->next) {
        if (d.onlyClient && c != d.onlyClient) continue;
        RTSPClientStream* cs = FindClientStream(c, d.encodingName);
        if (!cs) {
            RtpRtspDebugPrint(4, "No %s stream set up by client %s\n", d.encodingName,
                              c->ipAddress);
            continue;
        }
        sockaddr_in dest{};
        const sockaddr_in* to = nullptr;
        if (c->thread == 0) {  // added by the application: not connected
            dest.sin_family = AF_INET;
            dest.sin_port = htons(uint16_t(cs->clientPort));
            dest.sin_addr.s_addr = inet_addr(c->ipAddress);
            to = &dest;
        }
        if (c->state != STATE_PLAYING || int(c->transport) != d.transport) continue;
        int sock = d.transport == 0 ? cs->rtpSock : c->sock;
        for (int i = 0; i < count; ++i) WriteViewerFields(pk[i], cs, d.transport);
        if (d.zeroCopyFd > 0) {
            // Payloads straight from the caller's file, one datagram or
            // interleaved frame per packet: sendfile cannot be segmented.
            int prefix = d.transport == 1 ? kInterleavePrefixSize : 0;
            for (int i = 0; i < count; ++i) {
                SendPacketFromFile(sock, to, pk[i].rtp - prefix, pk[i].headLen + prefix,
                                   d.zeroCopyFd, off_t(pk[i].payload - d.zeroCopyBase),
                                   pk[i].payloadLen);
            }
        } else if (d.transport == 0) {
            SendUdpPackets(sock, to, pk, count);
        } else {
            SendTcpBatch(sock, pk, count);
        }
        if (cs->rtcpStreamHandle) {
            uint32_t octets = 0;
            for (int i = 0; i < count; ++i) octets += uint32_t(pk[i].payloadLen);
            rtcp::CountSent(cs->rtcpStreamHandle, uint32_t(count), octets);
        }
        if (c->sessionCookie) {
            for (int i = 0; i < count; ++i) PollTunnelledRtcp(s, c, sock);
        }
        if (multicast) break;  // the one copy has gone to the group
    }
    if (!clients.release()) {
        RtpRtspErrorPrint("Unlocking of Connected Client List Lock Failed \n");
        return -1;
    }
    return 0;
}

}  // namespace delivery
