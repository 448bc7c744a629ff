// What we send over RTCP: sender reports (periodic and on request) and BYE,
// over the client's UDP port or interleaved on its control connection.
#include "io/out_queue.h"
#include "registry/addresses.h"
#include "registry/client_list.h"
#include "registry/extras.h"
#include "rtcp/registry.h"
#include "rtcp/report_clock.h"
#include "rtcp/wire.h"
#include "rtspserver.h"
#include "runtime/lock.h"
#include "wire/framing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kSenderReportBufferBytes = 796;  // 28 + 32 report blocks

// Copies the raw bytes, so the words keep the struct's field order; the assert stops the build if
// the two sizes ever differ.
rtcp::BlockWords ToWords(const RTCPReportBlock& b) {
    rtcp::BlockWords w;
    static_assert(sizeof b == sizeof w, "RTCPReportBlock is six 32-bit words");
    std::memcpy(&w, &b, sizeof w);
    return w;
}

// The session stream a client stream was set up from (1-based track).
const RTSPStream* SessionStreamOf(RTSPSession* session, int32_t trackNumber) {
    runtime::MutexHold streams(&session->streamLock, runtime::LockRank::kStreamList);
    const RTSPStream* stream = session->streamList;
    // Track 1 is the list head and track 3 is two steps on. A number past the end gives null, and
    // one below 1 gives the head.
    for (int32_t i = 1; stream != nullptr && i < trackNumber; ++i) {
        stream = stream->next;
    }
    return stream;
}

// The RTP clock of a session stream (G.726's clockRate field holds its
// bit rate; its clock runs at 8 kHz).
rtcp::StreamClock ClockOf(const RTSPStream* stream) {
    rtcp::StreamClock clock;
    // Without a stream the clock keeps its zero defaults, rate included, and the report's RTP time
    // comes out as 0.
    if (stream != nullptr) {
        clock.ticksPerSecond =
            std::strstr(stream->encodingName, "G726") != nullptr ? 8000 : stream->clockRate;
        clock.firstSendClock = __atomic_load_n(&stream->firstSendClock, __ATOMIC_RELAXED);
        clock.offset = registry::StreamExtrasTable().Get(stream).tsOffset;
    }
    return clock;
}

// The wall clock now, or false after printing why.
bool Now(uint32_t& sec, uint32_t& usec) {
    if (GetPresentTimeInSec(&sec, &usec) != 0) {
        RtpRtspErrorPrint("Unable to get the current time\n");
        return false;
    }
    return true;
}

// Builds and sends one SR for Unix time sec + usec with the library's
// report blocks followed by `extra`. Returns 0, -98 or -81.
int32_t SendSenderReport(RTCPSession* rtcp, const RTCPReportBlock* extra, int extraCount,
                         const char* sendError, uint32_t sec, uint32_t usec) {
    // The buffer serves twice: first the report blocks are gathered in it behind the space for the
    // sender info, then the finished report is written over it.
    std::vector<uint8_t> packet(kSenderReportBufferBytes, 0);
    int count = FindReportBlockInRTSPServer(packet.data());
    // The count field has five bits: blocks beyond 31 are left out.
    const int room = rtcp::kMaxReportBlocks - count;
    // With 30 blocks from live sessions and 4 extra, room is 1 and only the first extra block goes
    // in. With extraCount 0 nothing is read from `extra`, which may then be null.
    const int appended = extraCount < room ? extraCount : room;
    RTCPCopyReportBlocksInBuffer(packet.data(), appended, extra,
                                 rtcp::kSenderInfoSize + rtcp::kReportBlockSize * count);
    count += appended;

    // The blocks are lifted out into their own vector because WriteSenderReport gets the same
    // buffer as its output.
    std::vector<rtcp::BlockWords> blocks(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        blocks[size_t(i)] =
            rtcp::GetBlock(packet.data() + rtcp::kSenderInfoSize + rtcp::kReportBlockSize * i);
    }
    const RTSPClientStream* stream = rtcp->clientStream;
    const RTSPSession* session = stream->client != nullptr ? stream->client->session : nullptr;
    rtcp::SenderInfo info{};
    info.ssrc = stream->ssrc;
    const rtcp::ReportTimes times = rtcp::SenderReportTimes(
        ClockOf(session != nullptr
                    ? SessionStreamOf(const_cast<RTSPSession*>(session), stream->trackNumber)
                    : nullptr),
        sec, usec);
    info.ntpSeconds = times.ntpSeconds;
    info.ntpFraction = times.ntpFraction;
    info.rtpTimestamp = session != nullptr ? times.rtpTimestamp : 0;
    // CountSent adds to these counters from the sending threads without a lock. The two loads are
    // separate, so a frame counted between them can show in the octets but not yet in the packets.
    info.packetCount = __atomic_load_n(&rtcp->senderStats->packetCount, __ATOMIC_RELAXED);
    info.octetCount = __atomic_load_n(&rtcp->senderStats->octetCount, __ATOMIC_RELAXED);
    const int size = rtcp::WriteSenderReport(packet.data(), info, blocks.data(), count);
    if (SendPacket(rtcp, packet.data(), size) != 0) {
        RtpRtspErrorPrint("%s", sendError);
        return RTCP_ERR_SEND_PACKET;
    }
    return 0;
}

}  // namespace

extern "C" {

// The microseconds are widened to 64 bits before the shift, as a 32-bit value cannot be shifted by
// 32. 500000 gives 2147483648, half of the 32-bit range. usec must stay below 1000000, or the
// fraction wraps with no carry into the seconds.
RTSP_API void GetNtpTs(uint32_t* ntpSec, uint32_t* ntpFrac, uint32_t sec, uint32_t usec) {
    *ntpSec = uint32_t(uint64_t(sec) + 2208988800ull);
    *ntpFrac = uint32_t((uint64_t(usec) << 32) / 1000000u);
}

// rbStart is an offset in bytes, not a block index, and the caller must have room for rbCount
// blocks from there on.
RTSP_API int32_t RTCPCopyReportBlocksInBuffer(uint8_t* packet, int32_t rbCount,
                                              const RTCPReportBlock* blocks, int32_t rbStart) {
    for (int32_t i = 0; i < rbCount; ++i) {
        rtcp::PutBlock(packet + rbStart + rtcp::kReportBlockSize * i, ToWords(blocks[i]));
    }
    return 0;
}

// Writes the last report block of each registered session into the packet, closely packed from the
// end of the sender info, and returns how many there are. The packet must have room for
// kMaxReportBlocks of them.
RTSP_API int32_t FindReportBlockInRTSPServer(uint8_t* packet) {
    int32_t count = 0;
    rtcp::ForEach([&](RTCPSession* rtcp) {
        // ForEach cannot be stopped early, so once the packet is full the remaining sessions are
        // passed over here.
        if (count >= rtcp::kMaxReportBlocks) {
            return;
        }
        RTCPReportBlock block;
        {
            // The block is copied under the queue lock so that it is taken whole, and the lock is
            // let go before the packet is written.
            runtime::MutexHold queue(&rtcp->lock, runtime::LockRank::kRtcpQueue);
            block = rtcp->lastReportBlock;
        }
        // An SSRC of 0 marks a session without a block yet: RTCPStart allocates the session
        // zeroed. It takes no slot, so no gap is left.
        if (block.ssrc != 0) {
            rtcp::PutBlock(packet + rtcp::kSenderInfoSize + rtcp::kReportBlockSize * count,
                           ToWords(block));
            ++count;
        }
    });
    return count;
}

// The caller must hold a use of the handle, as it is read here without a check. The client list
// lock is kept through the send, so the client cannot be taken off the list between the IsListed
// check and the use of its socket.
RTSP_API int32_t SendPacket(RTCPSession* handle, const uint8_t* packet, int32_t size) {
    RTSPClient* client = handle->clientStream != nullptr ? handle->clientStream->client : nullptr;
    if (client == nullptr || client->session == nullptr) {
        return -1;
    }
    RTSPSession* session = client->session;
    runtime::MutexHold clients(&session->clientListLock, runtime::LockRank::kClientList);
    if (!clients.locked()) {
        RtpRtspErrorPrint("Locking of Connected Client List Failed \n");
        return -1;
    }
    // A client that has left its session is being destroyed: its sockets
    // are about to close.
    if (!registry::IsListed(session, client)) {
        return -1;
    }
    int32_t result = 0;
    if (client->interleaved) {
        std::vector<uint8_t> frame(size_t(size) + wire::kInterleavedPrefixSize);
        // RTCP takes the channel after the stream's RTP channel, so a clientPort of 0 gives
        // channel 1. The UDP branch adds 1 to the port in the same way.
        wire::PutInterleavedPrefix(frame.data(), uint8_t(handle->clientStream->clientPort + 1),
                                   size_t(size));
        std::memcpy(frame.data() + wire::kInterleavedPrefixSize, packet, size_t(size));
        // An interleaved client's outgoing queue (made at its first SETUP)
        // orders the packet with the responses and the media and never
        // waits. Without one (it could not be made) the packet is dropped.
        io::AttachQueue(client, client->sock);
        // A packet the queue refuses still counts as sent: the result stays 0.
        if (!io::QueueControl(client, frame.data(), frame.size())) {
            RtpRtspDebugPrint(4, "Droping Buffer\n");
        }
    } else {
        const runtime::SocketAddress to =
            registry::PeerOf(client).ToSocket(uint16_t(handle->clientStream->clientPort + 1));
        // A full socket buffer drops the report rather than waiting.
        if (sendto(handle->txSock, packet, size_t(size), MSG_DONTWAIT, to.get(), to.length) == -1) {
            clients.release();
            RtpRtspErrorPrint("Error in Sending Data\n");
            return RTCP_ERR_SEND;
        }
    }
    return result;
}

// The timer set by RTCPSendSenderReportPeriodic calls this with the session as its handle.
// RTCPStop unregisters the session before it stops the timer, so a tick in between fails to get a
// use and ends here.
RTSP_API int32_t SRPeriodicSend(void* handle) {
    auto* rtcp = static_cast<RTCPSession*>(handle);
    rtcp::RtcpUse use(rtcp);
    if (!use) {
        RtpRtspErrorPrint("Invalid RTCP Handle in Stack\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    uint32_t sec = 0;
    uint32_t usec = 0;
    if (!Now(sec, usec)) return -1;
    return SendSenderReport(rtcp, nullptr, 0, "Error in Sending Packet.\n", sec, usec);
}

RTSP_API int32_t RTCPSendSenderReport(RTCPSession* streamHandle, uint8_t rbCount,
                                      const RTCPReportBlock* reportBlock) {
    rtcp::RtcpUse use(streamHandle);
    if (!use) {
        RtpRtspErrorPrint("Invalid streamHandle passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    if (rbCount != 0 && reportBlock == nullptr) {
        RtpRtspErrorPrint("Invalid RB count or RB\n");
        RtpRtspErrorPrint("RB count = %d \n", rbCount);
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    // This limits only the caller's own blocks. Blocks of live sessions go in first, so even an
    // accepted count may be cut short in SendSenderReport.
    if (rbCount > rtcp::kMaxReportBlocks) {
        RtpRtspErrorPrint("RB count can not be greater than %d\n", rtcp::kMaxReportBlocks);
        RtpRtspErrorPrint("RB count = %d \n", rbCount);
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    uint32_t sec = 0;
    uint32_t usec = 0;
    if (!Now(sec, usec)) return -1;
    return SendSenderReport(streamHandle, reportBlock, rbCount, "Error in Sending Packet\n", sec,
                            usec);
}

// Only sends the packet: the session stays registered and its timer keeps running until RTCPStop.
RTSP_API int32_t RTCPSendByePacket(RTCPSession* streamHandle, const char* leavingReason) {
    if (streamHandle == nullptr) {
        RtpRtspErrorPrint("Invalid input arguments\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    rtcp::RtcpUse use(streamHandle);
    if (!use) {
        RtpRtspErrorPrint("Invalid RTCP Handle passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    // The SSRC is read only now that a use is held; before that, the session could be freed by a
    // stop on another thread.
    const std::vector<uint8_t> bye =
        rtcp::WriteBye(streamHandle->clientStream->ssrc, leavingReason);
    if (SendPacket(streamHandle, bye.data(), int32_t(bye.size())) != 0) {
        RtpRtspErrorPrint("Error in Sending BYE Packet\n");
        return RTCP_ERR_SEND_PACKET;
    }
    return 0;
}

}  // extern "C"
