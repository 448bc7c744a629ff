// Creating and destroying sessions.
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "connection/destroy.h"
#include "registry/addresses.h"
#include "registry/extras.h"
#include "rtspserver.h"
#include "runtime/address.h"
#include "runtime/lock.h"

namespace {

constexpr int32_t kDefaultUdpMtu = 1450;
constexpr int32_t kDefaultTcpMtu = 8192;

int32_t Refuse(int32_t* errorCode, int32_t code) {
    if (errorCode != nullptr) *errorCode = code;
    return -1;
}

void AppendSession(RTSPServer* server, RTSPSession* session) {
    RTSPSession* last = server->sessionList;
    while (last != nullptr && last->next != nullptr) last = last->next;
    session->prev = last;
    session->next = nullptr;
    if (last == nullptr) {
        server->sessionList = session;
    } else {
        last->next = session;
    }
    registry::NoteSessionListed(session, true);
}

void UnlinkSession(RTSPServer* server, RTSPSession* session) {
    registry::NoteSessionListed(session, false);
    if (session->prev != nullptr) {
        session->prev->next = session->next;
    } else {
        server->sessionList = session->next;
    }
    if (session->next != nullptr) session->next->prev = session->prev;
    session->next = session->prev = nullptr;
}

void FreeStreams(RTSPSession* session) {
    free(session->sdp);
    session->sdp = nullptr;
    RTSPStream* stream = nullptr;
    {
        runtime::MutexHold streams(&session->streamLock, runtime::LockRank::kStreamList);
        stream = session->streamList;
        session->streamList = nullptr;
        session->streamCount = 0;
    }
    while (stream != nullptr) {
        RTSPStream* next = stream->next;
        registry::StreamExtrasTable().Erase(stream);
        free(stream->formatData);
        free(stream);
        stream = next;
    }
}

// Waits while `client` is still the session's first client (it is being
// ended by another thread, which holds none of the locks the caller does).
void WaitUntilGone(RTSPSession* session, const RTSPClient* client) {
    for (;;) {
        {
            runtime::MutexHold clients(&session->clientListLock, runtime::LockRank::kClientList);
            if (session->clientList != client) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Removes the first client of the session; 1 when there is none left.
// A client with a connection thread is woken by shutting its sockets
// down; the thread then destroys the client itself (closing the sockets,
// which it still owns) and is waited for. A client without a thread (a
// third-party client, or a tunnel client that has no reader yet) is
// destroyed here directly.
int32_t RemoveFirstClient(RTSPSession* session) {
    runtime::MutexHold clients(&session->clientListLock, runtime::LockRank::kClientList);
    if (!clients.locked()) {
        RtpRtspErrorPrint("Connected Client List Lock Failed \n");
        return RTSP_ERR_LOCK;
    }
    RTSPClient* client = session->clientList;
    if (client == nullptr) return 1;
    pthread_t thread = client->thread;
    // A client without a thread is ended here, unless it is a receiver that
    // the application is removing at this moment: only one of the two may
    // end it, and the claim is made while the listed client cannot go.
    // Records the library did not make have no claim to take.
    bool endHere = thread == 0;
    if (thread != 0) {
        client->threadJoinPending = 1;
        if (client->sock != -1) shutdown(client->sock, SHUT_RDWR);
        if (client->httpPostSock != -1) shutdown(client->httpPostSock, SHUT_RDWR);
    } else if (registry::ClientExtrasTable().Has(client)) {
        endHere = registry::ClaimReceiver(client);
    }
    if (!clients.release()) {
        RtpRtspErrorPrint("Unlocking of Connected Client List Failed\n");
        return RTSP_ERR_UNLOCK;
    }

    if (thread == 0) {
        if (!endHere) {
            WaitUntilGone(session, client);
            return 0;
        }
        int32_t result = connection::DestroyClient(client, connection::Teardown::Listed);
        if (result != 0) {
            RtpRtspErrorPrint("Can not destroy the RTSP connection\n");
            return result;
        }
        return 0;
    }
    if (WaitForThreadCompletion(thread) != 0) {
        RtpRtspErrorPrint("Wait for Thread completion failed \n");
        return RTSP_ERR_THREAD_JOIN;
    }
    // The pointer is only compared: a thread that ended without taking its
    // client off the list would otherwise make the destroy loop forever.
    runtime::MutexHold again(&session->clientListLock, runtime::LockRank::kClientList);
    if (again.locked() && session->clientList == client) {
        RtpRtspErrorPrint("Connection thread ended without removing its client\n");
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

RTSP_API intptr_t RTSPSessionCreate(intptr_t serverHandle, const char* sessionName,
                                    const char* multicastIp, int32_t singleMode, int32_t udpMtu,
                                    int32_t tcpMtu, int32_t rtcpEnable, int32_t srInterval,
                                    int32_t* errorCode,
                                    RTSPClientConnectionCallback clientConnectionCallback,
                                    RTSPEventCallback eventCallback, int32_t fileEndTime) {
    RtpRtspDebugPrint(1, "\nENTER : \n\tServerHandle = %ld\n", static_cast<long>(serverHandle));
    if (serverHandle <= 0 || ValidateServerHandle(serverHandle) != 0) {
        RtpRtspErrorPrint("Invalid RTSP server handle passed\n");
        return Refuse(errorCode, RTSP_ERR_INVALID_ARGUMENT);
    }
    if (sessionName == nullptr || strlen(sessionName) > 127 || errorCode == nullptr ||
        singleMode < 0 || udpMtu < 0 || tcpMtu < 0 || fileEndTime < 0 ||
        // the 16-bit length of an interleaved frame cannot describe more
        udpMtu > 65535 || tcpMtu > 65535) {
        RtpRtspErrorPrint("Invalid input argument passed\n");
        return Refuse(errorCode, RTSP_ERR_INVALID_ARGUMENT);
    }
    // Any group text of up to 15 characters is taken as before; a longer one
    // only as an IPv6 literal.
    if (multicastIp != nullptr && strlen(multicastIp) > 15 &&
        !runtime::Address::Parse(multicastIp).has_value()) {
        RtpRtspErrorPrint("Invalid Multicast Ip Address Passed \n");
        return Refuse(errorCode, RTSP_ERR_INVALID_ARGUMENT);
    }
    if (rtcpEnable == 1 && srInterval <= 0) {
        RtpRtspErrorPrint("Invalid RTCP parameters passed\n");
        return Refuse(errorCode, RTSP_ERR_INVALID_ARGUMENT);
    }
    auto* server = reinterpret_cast<RTSPServer*>(serverHandle);

    auto* session = static_cast<RTSPSession*>(calloc(1, sizeof(RTSPSession)));
    if (session == nullptr) {
        RtpRtspErrorPrint("Can not allocate memory for RTSP Session structure\n");
        return Refuse(errorCode, RTSP_ERR_NO_MEMORY);
    }
    strcpy(session->sessionName, sessionName);
    session->singleMode = singleMode;
    session->server = server;
    session->rtcpEnable = rtcpEnable;
    session->srInterval = srInterval;
    session->udpMtu = udpMtu != 0 ? udpMtu : kDefaultUdpMtu;
    session->tcpMtu = tcpMtu != 0 ? tcpMtu : kDefaultTcpMtu;
    if (multicastIp != nullptr) {
        registry::SetSessionGroup(session, multicastIp);
        session->isMulticast = 1;
    }
    session->clientConnectionCallback = clientConnectionCallback;
    session->eventCallback = eventCallback;
    session->fileEndTime = fileEndTime;
    if (MutexInit(&session->clientListLock) != 0) {
        RtpRtspErrorPrint("Cannot Initialize RTSPClient Client List Lock\n");
        registry::ForgetSessionGroup(session);
        free(session);
        return Refuse(errorCode, RTSP_ERR_LOCK_INIT);
    }

    // The name check and the append share one hold of the lock, so two
    // threads creating the same name cannot both succeed.
    int32_t code = 0;
    {
        runtime::MutexHold sessions(&server->sessionListLock, runtime::LockRank::kSessionList);
        if (!sessions.locked()) {
            RtpRtspErrorPrint("Locking RTSPSession List Failed\n");
            code = RTSP_ERR_LOCK;
        } else if (FindRTSPSession(server, sessionName) != nullptr) {
            RtpRtspErrorPrint(
                "Invalid Session Name Passed. \nSession with this session name already exists\n");
            code = RTSP_ERR_INVALID_ARGUMENT;
        } else {
            AppendSession(server, session);
        }
        if (!sessions.release()) {
            RtpRtspErrorPrint("UnLocking RTSPSession List Failed\n");
            if (code == 0) return reinterpret_cast<intptr_t>(session);  // listed: keep it
            code = RTSP_ERR_UNLOCK;
        }
    }
    if (code != 0) {
        MutexDestroy(&session->clientListLock);
        registry::ForgetSessionGroup(session);
        free(session);
        return Refuse(errorCode, code);
    }
    RtpRtspDebugPrint(1, "\nEXIT : \n\tReturning Successfully\n");
    return reinterpret_cast<intptr_t>(session);
}

// Clients are removed before the streams and the SDP are freed: their
// connection threads may still be answering a request that reads them.
RTSP_API int32_t RTSPSessionDestroy(intptr_t sessionHandle) {
    RtpRtspDebugPrint(1, "\nENTER : \n\tSessionHandle = %ld\n", static_cast<long>(sessionHandle));
    if (sessionHandle == 0) {
        RtpRtspErrorPrint("Invalid RTSP session passed \n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    if (ValidateSessionHandle(sessionHandle) != 0) {
        RtpRtspErrorPrint("Invalid RTSP session Handle passed \n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    auto* session = reinterpret_cast<RTSPSession*>(sessionHandle);
    RTSPServer* server = session->server;
    if (ValidateServerHandle(reinterpret_cast<intptr_t>(server)) != 0) {
        RtpRtspErrorPrint("Invalid RTSP server handle passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }

    runtime::MutexHold sessions(&server->sessionListLock, runtime::LockRank::kSessionList);
    if (!sessions.locked()) {
        RtpRtspErrorPrint("RTSP Session List Lock Failed \n");
        return RTSP_ERR_LOCK;
    }
    for (;;) {
        int32_t result = RemoveFirstClient(session);
        if (result == 1) break;
        if (result != 0) return result;
    }
    FreeStreams(session);
    UnlinkSession(server, session);
    if (!sessions.release()) {
        RtpRtspErrorPrint("Unlocking RTSP Session List Lock Failed\n");
        return RTSP_ERR_UNLOCK;
    }
    if (MutexDestroy(&session->clientListLock) != 0) {
        RtpRtspErrorPrint("Destroying of Connected Client List Lock Failed \n");
        return RTSP_ERR_LOCK_DESTROY;
    }
    registry::ForgetSessionGroup(session);
    free(session);
    RtpRtspDebugPrint(1, "\nEXIT : \n\tReturning Successfully\n");
    return 0;
}

}  // extern "C"
