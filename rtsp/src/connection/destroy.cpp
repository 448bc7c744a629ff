#include "connection/destroy.h"

#include "connection/tracking.h"
#include "io/out_queue.h"
#include "registry/client_list.h"
#include "registry/extras.h"
#include "runtime/lock.h"
#include "runtime/memory.h"

#include <cstdlib>

namespace connection {
namespace {

// A session with RTCP gets its BYEs out while the client is still listed:
// sending RTCP takes the client list lock and goes only to listed clients.
void SayGoodbye(RTSPClient* client, RTSPSession* session) {
    if (session == nullptr || session->rtcpEnable != 1) {
        return;
    }
    for (RTSPClientStream* s = client->streams; s != nullptr; s = s->next) {
        if (s->rtcpStreamHandle != nullptr) {
            RTCPSendByePacket(s->rtcpStreamHandle, "Closing the connection");
            if (RTCPStop(s->rtcpStreamHandle) < 0) {
                RtpRtspErrorPrint("Error in stoping RTCP Session\n");
            }
        }
    }
}

// Frees streams no list reaches any more. An RTCP session the application
// started on a session without RTCP stops here: its timer and receive
// thread are waited for, and no lock is held while they end.
void FreeStreams(RTSPClientStream* streams) {
    for (RTSPClientStream* s = streams; s != nullptr;) {
        RTSPClientStream* next = s->next;
        if (s->rtcpStreamHandle != nullptr) {
            RTCPStop(s->rtcpStreamHandle);
        }
        if (s->rtpSock >= 0) {
            CloseServerSock(s->rtpSock);
        }
        std::free(s);
        s = next;
    }
}

}  // namespace

int32_t DestroyClient(RTSPClient* client, Teardown how) {
    // The connection thread knows its own client; the check walks every
    // list without locks, so only callers from outside make it.
    if (client == nullptr ||
        (how == Teardown::Handle &&
         ValidateServersideClientHandle(reinterpret_cast<intptr_t>(client)) != 0)) {
        RtpRtspErrorPrint("Invalid RTSP client connection pointer passed \n");
        return -1;
    }
    RTSPSession* session = how == Teardown::Unlisted ? nullptr : client->session;
    if (session != nullptr && session->eventCallback != nullptr) {
        session->eventCallback(client, session, RTSP_EVENT_CLIENT_LEAVING, nullptr);
    }
    SayGoodbye(client, session);

    runtime::MutexHold clients(session != nullptr ? &session->clientListLock : nullptr,
                               runtime::LockRank::kClientList);
    if (session != nullptr && !clients.locked()) {
        RtpRtspErrorPrint("Connected Client List Lock Failed \n");
        return RTSP_ERR_LOCK;
    }
    RTSPClientStream* streams = client->streams;
    client->streams = nullptr;
    registry::UnlinkClient(session, client);
    if (session != nullptr) {
        // Each set-up stream counted once in the session's UDP or TCP count;
        // a client that never set anything up takes nothing away.
        int32_t udpStreams = 0;
        int32_t tcpStreams = 0;
        for (const RTSPClientStream* s = streams; s != nullptr; s = s->next) {
            ++(s->rtpSock >= 0 ? udpStreams : tcpStreams);
        }
        --session->clientCount;
        registry::AddToViewerCount(session->tcpClientCount, -tcpStreams);
        registry::AddToViewerCount(session->udpClientCount, -udpStreams);
    }
    // Nothing may write to the socket once it is closed (its number can be
    // reused at once).
    io::Writer* writerToJoin = io::DetachQueue(client);
    const bool joinPending = client->threadJoinPending != 0;
    int32_t result = 0;
    if (session != nullptr) {
        if (session->clientConnectionCallback != nullptr) {
            RtpRtspInfoPrint("Calling registered Client connection callback \n");
            session->clientConnectionCallback(0, session);
        }
        if (how == Teardown::OwnThread && session->eventCallback != nullptr &&
            session->clientCount == 0) {
            session->eventCallback(nullptr, session, RTSP_EVENT_SESSION_EMPTY, nullptr);
        }
        if (!clients.release()) {
            RtpRtspErrorPrint("Connected Client List UnLock Failed \n");
            result = RTSP_ERR_UNLOCK;
        }
    }

    io::JoinWriter(writerToJoin);
    FreeStreams(streams);
    CloseServerSock(client->sock);
    client->sock = -1;
    CloseServerSock(client->httpPostSock);
    client->httpPostSock = -1;
    FreeRequestMsg(client->request);
    FreeResponseMsg(client->response);
    std::free(client->sessionCookie);
    std::free(client->pendingBody);
    // The thread's bookkeeping goes before the record: its address may be
    // handed to the next connection as soon as it is freed.
    registry::ClientExtrasTable().Erase(client);
    const bool lastConnection = how == Teardown::OwnThread && ConnectionEnding(client, joinPending);
    std::free(client);
    if (lastConnection) {
        runtime::ReturnFreeMemory();
    }
    return result;
}

}  // namespace connection

extern "C" RTSP_API int32_t RTSPConnectionDestroy(RTSPClient* client) {
    return connection::DestroyClient(client, connection::Teardown::Handle);
}
