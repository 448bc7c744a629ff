// Fan-out of RTP packets to the viewers of a session: filters, per-viewer
// sequence numbers and SSRC, '$' framing (RFC 2326 section 10.12), UDP sends
// that never wait, the outgoing queues of TCP viewers, RTCP sender
// statistics and the tunnelled RTCP poll.
#include "delivery/fanout.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "delivery/socket_io.h"
#include "delivery/udp_send.h"
#include "io/out_queue.h"
#include "registry/addresses.h"
#include "registry/extras.h"
#include "rtcp/sender_stats.h"
#include "runtime/lock.h"
#include "wire/framing.h"

namespace delivery {

// The pure packet layer leaves room for the prefix without knowing the wire.
static_assert(size_t(kInterleavePrefixSize) == wire::kInterleavedPrefixSize);

namespace {

constexpr int kRtcpPollSize = 100;

RTSPClientStream* FindClientStream(RTSPClient* client, const char* encodingName) {
    for (RTSPClientStream* cs = client->streams; cs; cs = cs->next) {
        if (strcmp(cs->encodingName, encodingName) == 0) return cs;
    }
    return nullptr;
}

// The random start of the stream the packets belong to (none for a name
// no stream of the session has).
registry::StreamExtras StreamStart(const RTSPSession* s, const char* encodingName) {
    for (const RTSPStream* st = s->streamList; st != nullptr; st = st->next) {
        if (strcmp(st->encodingName, encodingName) == 0) {
            return registry::StreamExtrasTable().Get(st);
        }
    }
    return {};
}

// Sequence number (RFC 3550 section 5.1: counted per viewer from the
// stream's random start) and SSRC of this viewer; for TCP also the
// interleave prefix: '$', channel, 16-bit length of what follows.
void WriteViewerFields(BatchPacket& p, RTSPClientStream* cs, int transport, uint16_t seqBase) {
    cs->seqNo = int32_t(uint32_t(cs->seqNo) + 1u);
    PutBe16(p.rtp + 2, (uint32_t(cs->seqNo) + seqBase) & 0xFFFF);
    PutBe32(p.rtp + 8, cs->ssrc);
    if (transport == 1) {
        wire::PutInterleavedPrefix(p.rtp - kInterleavePrefixSize, uint8_t(cs->clientPort),
                                   size_t(p.headLen + p.payloadLen));
    }
}

// Interleaved packets go to the viewer's queue, which writes what the
// socket takes now and keeps the rest; nothing here waits for the viewer.
// Whether the frame was taken (written or queued).
bool SendTcpBatch(RTSPClient* c, int sock, int channel, BatchPacket* pk, int count,
                  bool randomAccess) {
    thread_local std::vector<iovec> iov;
    iov.resize(size_t(2 * count));
    for (int i = 0; i < count; ++i) {
        iov[size_t(2 * i)] = {pk[i].rtp - kInterleavePrefixSize,
                              size_t(pk[i].headLen + kInterleavePrefixSize)};
        iov[size_t(2 * i + 1)] = {const_cast<uint8_t*>(pk[i].payload), size_t(pk[i].payloadLen)};
    }
    io::QueueResult r = io::QueueMedia(c, sock, iov.data(), count, channel, randomAccess);
    if (r == io::QueueResult::Gone && c->sessionCookie && c->httpPostSock >= 0) {
        // A tunnelled viewer's own thread reads the POST connection: ending
        // that one too lets it see the viewer go.
        delivery::ShutdownStream(c->httpPostSock);
    }
    return r == io::QueueResult::Sent || r == io::QueueResult::Queued;
}

// Payloads that live in the caller's file are read into memory once per
// frame and pass, and then go out like any other: segmented UDP, or a
// copy in a viewer's queue. Sending them with sendfile instead would mean
// one call per packet and viewer, and waiting on a full socket between the
// datagram's corked header and its payload. False when the file cannot be
// read.
bool LoadPayloadsFromFile(const Delivery& d, BatchPacket* pk, int count) {
    thread_local std::vector<uint8_t> bytes;
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += size_t(pk[i].payloadLen);
    bytes.resize(total);
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        size_t want = size_t(pk[i].payloadLen);
        off_t offset = off_t(pk[i].payload - d.zeroCopyBase);
        if (want > 0 && pread(d.zeroCopyFd, bytes.data() + at, want, offset) != ssize_t(want)) {
            return false;
        }
        pk[i].payload = bytes.data() + at;
        at += want;
    }
    return true;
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

// The stream's random time stamp offset goes into the packets for as long as
// they are being delivered; the caller's header bytes are put back after.
class StartedTimestamps {
public:
    StartedTimestamps(BatchPacket* pk, int count, uint32_t offset)
        : pk_(pk), count_(offset != 0 ? count : 0), offset_(offset) {
        for (int i = 0; i < count_; ++i)
            PutBe32(pk_[i].rtp + 4, runtime::GetBe32(pk_[i].rtp + 4) + offset_);
    }
    ~StartedTimestamps() {
        for (int i = 0; i < count_; ++i)
            PutBe32(pk_[i].rtp + 4, runtime::GetBe32(pk_[i].rtp + 4) - offset_);
    }
    StartedTimestamps(const StartedTimestamps&) = delete;
    StartedTimestamps& operator=(const StartedTimestamps&) = delete;

private:
    BatchPacket* pk_;
    int count_;
    uint32_t offset_;
};

int DeliverPackets(const Delivery& d, BatchPacket* pk, int count) {
    RTSPSession* s = d.session;
    const registry::StreamExtras start = StreamStart(s, d.encodingName);
    const StartedTimestamps started(pk, count, start.tsOffset);
    runtime::MutexHold clients(&s->clientListLock, runtime::LockRank::kClientList);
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
    if (d.zeroCopyFd > 0 && !LoadPayloadsFromFile(d, pk, count)) {
        clients.release();
        RtpRtspErrorPrint("Cannot read the frame from the zero-copy file\n");
        return -1;
    }
    for (RTSPClient* c = s->clientList; c; c = c->next) {
        if (d.onlyClient && c != d.onlyClient) continue;
        RTSPClientStream* cs = FindClientStream(c, d.encodingName);
        if (!cs) {
            RtpRtspDebugPrint(4, "No %s stream set up by client %s\n", d.encodingName,
                              c->ipAddress);
            continue;
        }
        if (c->state != STATE_PLAYING || int(c->transport) != d.transport) continue;
        runtime::SocketAddress dest;
        const runtime::SocketAddress* to = nullptr;
        if (c->thread == 0) {  // added by the application: not connected
            dest = registry::PeerOf(c).ToSocket(uint16_t(cs->clientPort));
            to = &dest;
        }
        // A stream's sequence counter starts at 0 and counts every packet
        // the viewer was sent, so 0 means nothing yet. A multicast group is
        // shared by viewers that joined at different times: never held back.
        if (d.joinAtRandomAccess && !d.randomAccess && !multicast && cs->seqNo == 0) continue;
        int sock = d.transport == 0 ? cs->rtpSock : c->sock;
        for (int i = 0; i < count; ++i) WriteViewerFields(pk[i], cs, d.transport, start.seqBase);
        bool taken = true;
        if (d.transport == 1) {
            taken = SendTcpBatch(c, sock, cs->clientPort, pk, count, d.randomAccess);
        } else {
            SendUdpPackets(sock, to, pk, count);
        }
        // A frame dropped for this viewer is not counted in its reports.
        if (taken && cs->rtcpStreamHandle) {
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
