// A tunnel's GET connection becomes a client of its session and gets the
// tunnel reply; a POST connection with the same x-sessioncookie is then
// attached to that client, and wakes the client's thread to read it.
#include "connection/tracking.h"
#include "guard/settings.h"
#include "http/get_wait.h"
#include "http/tunnel.h"
#include "registry/addresses.h"
#include "registry/client_list.h"
#include "rtspserver.h"
#include "runtime/lock.h"
#include "runtime/threads.h"
#include "wire/response.h"

#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SessionListed(RTSPServer* server, const RTSPSession* session) {
    for (RTSPSession* s = server->sessionList; s != nullptr; s = s->next) {
        if (s == session) {
            return true;
        }
    }
    return false;
}

// Lists the client unless its session has been destroyed meanwhile; the
// session list lock keeps a concurrent destroy from freeing it first.
bool ListInSession(RTSPClient* client) {
    RTSPServer* server = client->server;
    RTSPSession* session = client->session;
    runtime::MutexHold sessions(&server->sessionListLock, runtime::LockRank::kSessionList);
    if (!SessionListed(server, session)) {
        return false;
    }
    runtime::MutexHold clients(&session->clientListLock, runtime::LockRank::kClientList);
    if (!clients.locked()) {
        RtpRtspErrorPrint("Connected Client List Lock Failed \n");
        return false;
    }
    // The thread starts with the GET: it watches the GET connection until
    // a POST is attached, then reads the POST.
    if (!http::PrepareGetWait(client)) {
        RtpRtspErrorPrint("Can not start the HTTP thread\n");
        return false;
    }
    if (runtime::StartConnectionThread(&client->thread, HTTPSessionThread, client) != 0) {
        RtpRtspErrorPrint("Can not start the HTTP thread\n");
        http::CancelGetWait(client);
        client->thread = 0;
        return false;
    }
    registry::AppendClientToSession(session, client);
    if (!clients.release()) {
        RtpRtspErrorPrint("Unlocking of Connected Client List Failed \n");
    }
    return true;
}

}  // namespace

extern "C" {

// The tunnel reply goes out before the client is listed: once listed, a
// session destroy may free the record at any moment.
RTSP_API int32_t ReceivedGETMethod(RTSPClient* client) {
    if (client == nullptr || client->session == nullptr || client->request == nullptr) {
        RtpRtspErrorPrint("\n No session pointer found\n");
        return -1;
    }
    RTSPSession* session = client->session;
    // ffmpeg and GStreamer open the tunnel with HTTP/1.1.
    const char* version = client->request->version;
    if (version == nullptr ||
        (std::strcmp(version, "HTTP/1.0") != 0 && std::strcmp(version, "HTTP/1.1") != 0)) {
        RtpRtspErrorPrint("Invalid HTTP Version Found in Request Message\n");
        return -1;
    }
    if (session->clientConnectionCallback != nullptr) {
        RtpRtspInfoPrint("Calling registered Client connection callback  for open\n");
        if (session->clientConnectionCallback(1, session) == 0) {
            RtpRtspErrorPrint("Unable to call registed callback function \n");
            return -1;
        }
    }
    if (session->eventCallback != nullptr) {
        client->nptStart = 0;
        char* clip = ParseURI(client->request->uri, 4, "/");
        void* start = session->eventCallback(client, session, RTSP_EVENT_CLIENT_JOINED, clip);
        std::free(clip);
        if (start != nullptr) {
            client->nptStart = *static_cast<int32_t*>(start);
        }
    }
    // The tunnel reply carries an HTTP status line: GStreamer's tunnel
    // client refuses the connection on an "RTSP/1.0" one (ffmpeg takes
    // either).
    const bool sent = HTTPGetHandle(client) == 0 &&
                      wire::SendResponseHead(client->sock, client->response, "HTTP/1.0");
    FreeRequestMsg(client->request);
    client->request = nullptr;
    FreeResponseMsg(client->response);
    client->response = nullptr;
    if (!sent) {
        RtpRtspErrorPrint("Can not send generated RTSP response.\n");
    } else {
        RtpRtspDebugPrint(4, "Process done.....\n");
    }
    if (!sent || !ListInSession(client)) {
        if (session->clientConnectionCallback != nullptr && sent) {
            session->clientConnectionCallback(0, session);
        }
        return -1;
    }
    return 0;
}

RTSP_API int32_t ReceivedPOSTMethod(RTSPClient* postClient) {
    if (postClient == nullptr || postClient->session == nullptr ||
        postClient->sessionCookie == nullptr) {
        RtpRtspErrorPrint("\n No session pointer found\n");
        return -1;
    }
    RTSPServer* server = postClient->server;
    RTSPSession* session = postClient->session;
    // With access control on, a POST feeds requests into a client that may
    // have logged in: only the GET's own address may attach one.
    const bool samePeerOnly = guard::SettingsOf(server) != nullptr;
    const std::string postPeer = registry::PeerText(postClient);
    runtime::MutexHold sessions(&server->sessionListLock, runtime::LockRank::kSessionList);
    if (!SessionListed(server, session)) {
        return -1;
    }
    runtime::MutexHold clients(&session->clientListLock, runtime::LockRank::kClientList);
    if (!clients.locked()) {
        RtpRtspErrorPrint("Connected Client List Lock Failed \n");
        return -1;
    }
    int32_t result = -1;
    RTSPClient* pair = nullptr;
    for (RTSPClient* c = session->clientList; c != nullptr; c = c->next) {
        // A client whose reader is ending takes no further POST.
        if (c->sessionCookie != nullptr && c->state != STATE_TEARDOWN &&
            std::strcmp(c->sessionCookie, postClient->sessionCookie) == 0) {
            pair = c;
            break;
        }
    }
    if (pair != nullptr && samePeerOnly && registry::PeerText(pair) != postPeer) {
        RtpRtspInfoPrint("RTSP-over-HTTP POST from %s refused: its GET came from another address\n",
                         postPeer.c_str());
        pair = nullptr;
    } else if (session->clientList == nullptr) {
        RtpRtspErrorPrint("\n No Client in List \n");
    }
    if (pair != nullptr) {
        const int32_t oldSock = pair->httpPostSock;
        pair->httpPostSock = postClient->sock;
        std::free(pair->pendingBody);
        pair->pendingBody = postClient->pendingBody;
        postClient->pendingBody = nullptr;
        result = 0;
        if (pair->thread != 0) {
            if (oldSock != -1) {
                // The reader closes the old connection when it sees it end.
                shutdown(oldSock, SHUT_RDWR);
            } else {
                http::WakeGetWait(pair);
            }
        } else if (!connection::AdmitTunnel(server)) {
            RtpRtspErrorPrint("Too many RTSP connections, refusing the tunnel of %s\n",
                              postPeer.c_str());
            pair->httpPostSock = -1;
            result = -1;
        } else if (runtime::StartConnectionThread(&pair->thread, HTTPSessionThread, pair) != 0) {
            RtpRtspErrorPrint("Can not start the HTTP thread\n");
            connection::TunnelEnded(server);
            pair->thread = 0;
            pair->httpPostSock = -1;
            result = -1;
        }
    }
    if (!clients.release()) {
        RtpRtspErrorPrint("Connected Client List UnLock Failed \n");
    }
    return result;
}

}  // extern "C"
