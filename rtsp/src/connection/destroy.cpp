#include "connection/destroy.h"

#include "io/out_queue.h"
#include "registry/client_list.h"
#include "runtime/lock.h"

#include <cstdlib>

namespace connection {
DestroyOutcome DestroyClient(RTSPClient* client, bool endingThread) {
    DestroyOutcome out;
    // The connection thread knows its own client; the check walks every
    // list without locks, so only callers from outside make it.
    if (client == nullptr || (!endingThread && ValidateServersideClientHandle(
                                                   reinterpret_cast<intptr_t>(client)) != 0)) {
        RtpRtspErrorPrint("Invalid RTSP client connection pointer passed \n");
        out.result = -1;
        return out;
    }
    RTSPSession* session = client->session;
    if (session != nullptr) {
        if (session->eventCallback != nullptr) {
            session->eventCallback(client, session, RTSP_EVENT_CLIENT_LEAVING, nullptr);
        }
    }
    // The BYE and the RTCP stop run without the client list lock: sending
    // RTCP takes that lock, and stopping waits for a sender report that may
    // be waiting for it.
    for (RTSPClientStream* s = client->streams; s != nullptr; s = s->next) {
        if (session != nullptr && session->rtcpEnable == 1 && s->rtcpStreamHandle != nullptr) {
            RTCPSendByePacket(s->rtcpStreamHandle, "Closing the connection");
            if (RTCPStop(s->rtcpStreamHandle) < 0) {
                RtpRtspErrorPrint("Error in stoping RTCP Session\n");
            }
        }
    }
    runtime::MutexHold clients(session != nullptr ? &session->clientListLock : nullptr,
                               runtime::LockRank::kClientList);
    if (session != nullptr && !clients.locked()) {
        RtpRtspErrorPrint("Connected Client List Lock Failed \n");
        out.result = RTSP_ERR_LOCK;
        return out;
    }
    // Each set-up stream counted once in the session's UDP or TCP count;
    // a client that never set anything up takes nothing away.
    int32_t udpStreams = 0;
    int32_t tcpStreams = 0;
    for (RTSPClientStream* s = client->streams; s != nullptr;) {
        RTSPClientStream* next = s->next;
        if (s->rtpSock >= 0) {
            ++udpStreams;
        } else {
            ++tcpStreams;
        }
        if (s->rtcpStreamHandle != nullptr) {
            // Started by the application on a session without RTCP. Stopped
            // without the list lock, which its sender-report timer takes.
            clients.release();
            RTCPStop(s->rtcpStreamHandle);
            clients.relock();
        }
        if (s->rtpSock >= 0) {
            CloseServerSock(s->rtpSock);
        }
        std::free(s);
        s = next;
    }
    client->streams = nullptr;
    // Nothing may write to the socket once it is closed (its number can be
    // reused at once).
    io::DetachQueue(client);
    CloseServerSock(client->sock);
    client->sock = -1;
    CloseServerSock(client->httpPostSock);
    client->httpPostSock = -1;
    FreeRequestMsg(client->request);
    client->request = nullptr;
    FreeResponseMsg(client->response);
    client->response = nullptr;
    if (session != nullptr) {
        --session->clientCount;
        registry::AddToViewerCount(session->tcpClientCount, -tcpStreams);
        registry::AddToViewerCount(session->udpClientCount, -udpStreams);
    }
    registry::UnlinkClient(session, client);
    out.joinPending = client->threadJoinPending != 0;
    if (session != nullptr) {
        if (session->clientConnectionCallback != nullptr) {
            RtpRtspInfoPrint("Calling registered Client connection callback \n");
            session->clientConnectionCallback(0, session);
        }
        if (endingThread && session->eventCallback != nullptr && session->clientCount == 0) {
            session->eventCallback(nullptr, session, RTSP_EVENT_SESSION_EMPTY, nullptr);
        }
        if (!clients.release()) {
            RtpRtspErrorPrint("Connected Client List UnLock Failed \n");
            out.result = RTSP_ERR_UNLOCK;
        }
    }
    std::free(client->sessionCookie);
    std::free(client->pendingBody);
    std::free(client);
    return out;
}

}  // namespace connection

extern "C" RTSP_API int32_t RTSPConnectionDestroy(RTSPClient* client) {
    return connection::DestroyClient(client, false).result;
}
