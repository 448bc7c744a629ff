// RTCP sessions of client streams: start, stop, handle checks, sender
// statistics and the sender-report timer.
#include "registry/addresses.h"
#include "rtcp/queue.h"
#include "rtcp/registry.h"
#include "rtcp/sender_stats.h"
#include "rtspserver.h"
#include "runtime/lock.h"
#include "runtime/net.h"

#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSocketBufferBytes = 1048576;

bool StreamOfClient(const RTSPClient* client, const RTSPClientStream* stream) {
    for (const RTSPClientStream* s = client->streams; s != nullptr; s = s->next) {
        if (s == stream) {
            return true;
        }
    }
    return false;
}

// Receive and send sockets of a UDP client, of its family; false after
// printing why.
bool OpenUdpSockets(const RTSPClient* client, const RTSPClientStream* stream, int& rx, int& tx) {
    const runtime::Family family = registry::PeerOf(client).family();
    rx = runtime::OpenUdpSocket(family);
    tx = runtime::OpenUdpSocket(family);
    if (rx < 0 || tx < 0) {
        RtpRtspErrorPrint("Error in Socket Creation\n");
        return false;
    }
    int one = 1;
    if (setsockopt(rx, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        RtpRtspInfoPrint("Failed to set Reuseaddr\n");
    }
    const runtime::SocketAddress local =
        registry::LocalAddressFor(client).ToSocket(uint16_t(stream->serverPort + 1));
    if (bind(rx, local.get(), local.length) != 0) {
        RtpRtspErrorPrint("Error in Socket bind\n");
        return false;
    }
    int size = kSocketBufferBytes;
    if (setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
        RtpRtspInfoPrint("Failed to set SO_RCVBUF of UDP socket \n");
    }
    if (setsockopt(tx, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
        RtpRtspInfoPrint("Failed to set SO_SNDBUF of UDP socket \n");
    }
    return true;
}

void CloseIfOpen(int& sock) {
    if (sock >= 0) {
        close(sock);
    }
    sock = -1;
}

}  // namespace

namespace rtcp {

void CountSent(RTCPSession* session, uint32_t packets, uint32_t octets) {
    RtcpUse use(session);
    if (!use) {
        return;
    }
    // Several sending threads may count at once, and the report timer
    // reads the counts: both sides use atomic accesses.
    __atomic_fetch_add(&session->senderStats->packetCount, packets, __ATOMIC_RELAXED);
    __atomic_fetch_add(&session->senderStats->octetCount, octets, __ATOMIC_RELAXED);
}

}  // namespace rtcp

extern "C" {

// Serialises the stopping of RTCP sessions.
RTSP_API pthread_mutex_t gblRtpRtspListLock = PTHREAD_MUTEX_INITIALIZER;

RTSP_API int32_t ValidateRTCPStreamHandle(RTCPSession* rtcpSessionHandle) {
    return rtcp::Contains(rtcpSessionHandle) ? 0 : -1;
}

RTSP_API RTCPSession* RTCPStart(RTSPClient* client, RTSPClientStream* clientStream) {
    if (client == nullptr) {
        RtpRtspErrorPrint("Invalid Input arguments\n");
        return nullptr;
    }
    if (clientStream == nullptr || !StreamOfClient(client, clientStream)) {
        RtpRtspErrorPrint("Invalid Stream handle passed\n");
        return nullptr;
    }
    auto* rtcp = static_cast<RTCPSession*>(std::calloc(1, sizeof(RTCPSession)));
    auto* stats = static_cast<RTCPSenderStats*>(std::calloc(1, sizeof(RTCPSenderStats)));
    if (rtcp == nullptr || stats == nullptr) {
        RtpRtspErrorPrint("Memory Allocation failed\n");
        std::free(rtcp);
        std::free(stats);
        return nullptr;
    }
    if (client->session != nullptr && client->session->isMulticast) {
        RtpRtspErrorPrint("RTCP is not supported for Multicast streaming\n");
        std::free(rtcp);
        std::free(stats);
        return nullptr;
    }
    rtcp->clientStream = clientStream;
    rtcp->senderStats = stats;
    rtcp->rxSock = -1;
    rtcp->txSock = -1;
    if (!client->interleaved) {
        int rx = -1;
        int tx = -1;
        if (!OpenUdpSockets(client, clientStream, rx, tx)) {
            CloseIfOpen(rx);
            CloseIfOpen(tx);
            std::free(rtcp);
            std::free(stats);
            return nullptr;
        }
        rtcp->rxSock = rx;
        rtcp->txSock = tx;
    }
    if (MutexInit(&rtcp->lock) != 0) {
        CloseIfOpen(rtcp->rxSock);
        CloseIfOpen(rtcp->txSock);
        std::free(rtcp);
        std::free(stats);
        return nullptr;
    }
    // Registered before the receive thread starts, which queues packets
    // only on a registered handle.
    rtcp::Add(rtcp);
    if (!client->interleaved && ThreadCreate(&rtcp->rxThread, RTCPPacketRecvThread, rtcp) != 0) {
        rtcp::RemoveAndWait(rtcp);
        CloseIfOpen(rtcp->rxSock);
        CloseIfOpen(rtcp->txSock);
        MutexDestroy(&rtcp->lock);
        std::free(rtcp);
        std::free(stats);
        return nullptr;
    }
    clientStream->rtcpStreamHandle = rtcp;
    return rtcp;
}

RTSP_API int32_t RTCPStop(RTCPSession* rtcpStreamHandle) {
    if (rtcpStreamHandle == nullptr || !rtcp::Contains(rtcpStreamHandle)) {
        RtpRtspErrorPrint("Invalid RTCP Handle passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    RTSPClientStream* stream = rtcpStreamHandle->clientStream;
    RTSPClient* client = stream->client;
    RTSPSession* session = client != nullptr ? client->session : nullptr;
    // The RTP fan-out reads the handle under the client list lock, so it
    // is taken out of the stream under that lock before anything is freed.
    bool attached = false;
    {
        runtime::MutexHold clients(session != nullptr ? &session->clientListLock : nullptr,
                                   runtime::LockRank::kClientList);
        attached = stream->rtcpStreamHandle == rtcpStreamHandle;
        if (attached) {
            stream->rtcpStreamHandle = nullptr;
        }
    }
    if (!attached) {
        RtpRtspErrorPrint("No Such RTCP Session exist\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }

    // Unregistering is serialised by the global lock: of two stops of one
    // session, only the first goes on. Everything after it (waiting for
    // sends in progress, joining the receive thread and the timer) runs
    // without a lock.
    {
        runtime::MutexHold global(&gblRtpRtspListLock, runtime::LockRank::kRtcpTeardown);
        if (!rtcp::Remove(rtcpStreamHandle)) {
            global.release();
            RtpRtspErrorPrint("Invalid RTCP Handle passed\n");
            return RTSP_ERR_INVALID_ARGUMENT;
        }
    }
    rtcp::WaitUnused(rtcpStreamHandle);
    if (rtcpStreamHandle->rxSock >= 0) {
        // Shut down first so that the receive thread wakes, and close only
        // after it has gone: the descriptor number cannot be reused under it.
        shutdown(rtcpStreamHandle->rxSock, SHUT_RDWR);
        if (rtcpStreamHandle->rxThread != 0) {
            WaitForThreadCompletion(rtcpStreamHandle->rxThread);
        }
        CloseIfOpen(rtcpStreamHandle->rxSock);
    }
    CloseIfOpen(rtcpStreamHandle->txSock);
    if (rtcpStreamHandle->timer != nullptr) {
        if (RtpRtspStopTimer(rtcpStreamHandle->timer) != 0) {
            RtpRtspErrorPrint("Error in Stoping the Timer\n");
        }
        rtcpStreamHandle->timer = nullptr;
    }
    {
        runtime::MutexHold queue(&rtcpStreamHandle->lock, runtime::LockRank::kRtcpQueue);
        std::free(rtcpStreamHandle->senderStats);
        rtcp::FreeAll(rtcpStreamHandle);
    }
    MutexDestroy(&rtcpStreamHandle->lock);
    std::free(rtcpStreamHandle);
    return 0;
}

RTSP_API void UpdateRTCPSenderStatistics(RTCPSession* rtcpStreamHandle, int32_t payloadsize) {
    rtcp::CountSent(rtcpStreamHandle, 1u, uint32_t(payloadsize));
}

RTSP_API int32_t RTCPSendSenderReportPeriodic(RTCPSession* streamHandle, uint32_t period,
                                              uint8_t random) {
    rtcp::RtcpUse use(streamHandle);
    if (!use) {
        RtpRtspErrorPrint("Invalid RTCP Handle passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    // The timer is swapped under the queue lock and stopped outside it:
    // stopping waits for a running report, which takes that lock.
    RtpRtspTimer* old = nullptr;
    if (period != 0) {
        RtpRtspTimer* timer = RtpRtspInitTimer(period, random, SRPeriodicSend, streamHandle);
        if (timer == nullptr) {
            RtpRtspErrorPrint("Timer is not initialized\n");
            return RTCP_ERR_TIMER;
        }
        {
            runtime::MutexHold queue(&streamHandle->lock, runtime::LockRank::kRtcpQueue);
            old = streamHandle->timer;
            streamHandle->timer = timer;
        }
        if (old != nullptr) {
            RtpRtspStopTimer(old);
        }
        return 0;
    }
    {
        runtime::MutexHold queue(&streamHandle->lock, runtime::LockRank::kRtcpQueue);
        old = streamHandle->timer;
        streamHandle->timer = nullptr;
    }
    if (old == nullptr) {
        RtpRtspErrorPrint("Timer is not initialized\n");
        return RTCP_ERR_TIMER;
    }
    if (RtpRtspStopTimer(old) != 0) {
        RtpRtspErrorPrint("Error in Stopping the Timer\n");
        return -1;
    }
    return 0;
}

}  // extern "C"
