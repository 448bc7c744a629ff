// Exported globals of the registry, the handle lookups and the session
// lookup by name.
#include <cstring>

#include "connection/tracking.h"
#include "registry/lookup.h"
#include "rtspserver.h"
#include "runtime/lock.h"

namespace registry {

namespace {

RTSPSession* FindLocked(RTSPServer* server, const char* name) {
    runtime::MutexHold sessions(&server->sessionListLock);
    return FindRTSPSession(server, name);
}

}  // namespace

RTSPSession* FindOrRequestSession(RTSPServer* server, char* name) {
    RTSPSession* session = FindLocked(server, name);
    if (session != nullptr) return session;
    for (RTSPEventCallback ask : server->sessionRequestCallback) {
        if (ask != nullptr && ask(nullptr, nullptr, RTSP_EVENT_SESSION_REQUEST, name) != nullptr) {
            break;
        }
    }
    return FindLocked(server, name);
}

}  // namespace registry

extern "C" {

RTSP_API RTSPServer* gblRtspServer = nullptr;
RTSP_API uint16_t gblRtpPort = 2000;
RTSP_API pthread_mutex_t gblRtpRtspListLock = PTHREAD_MUTEX_INITIALIZER;
RTSP_API const char* __version__ = "rexported";

// The lookups walk the lists without a lock: servers come and go only while
// no other library call runs.
RTSP_API int32_t ValidateServerHandle(intptr_t handle) {
    for (RTSPServer* server = gblRtspServer; server != nullptr; server = server->next) {
        if (reinterpret_cast<intptr_t>(server) == handle) return 0;
    }
    return -1;
}

RTSP_API int32_t ValidateSessionHandle(intptr_t handle) {
    for (RTSPServer* server = gblRtspServer; server != nullptr; server = server->next) {
        for (RTSPSession* session = server->sessionList; session != nullptr;
             session = session->next) {
            if (reinterpret_cast<intptr_t>(session) == handle) return 0;
        }
    }
    return -1;
}

// A client that has not joined a session yet is known through its server.
// The handle may be stale, so it is looked up by address in the table of
// admitted connections and never dereferenced.
RTSP_API int32_t ValidateServersideClientHandle(intptr_t handle) {
    if (handle == 0 || handle == -1) return -1;
    for (RTSPServer* server = gblRtspServer; server != nullptr; server = server->next) {
        for (RTSPSession* session = server->sessionList; session != nullptr;
             session = session->next) {
            for (RTSPClient* client = session->clientList; client != nullptr;
                 client = client->next) {
                if (reinterpret_cast<intptr_t>(client) == handle) return 0;
            }
        }
    }
    RTSPServer* server =
        connection::ServerOfConnection(reinterpret_cast<const RTSPClient*>(handle));
    if (server == nullptr) return -1;
    return ValidateServerHandle(reinterpret_cast<intptr_t>(server));
}

RTSP_API RTSPSession* FindRTSPSession(RTSPServer* server, const char* sessionName) {
    if (server == nullptr || sessionName == nullptr) return nullptr;
    for (RTSPSession* session = server->sessionList; session != nullptr; session = session->next) {
        if (strcmp(session->sessionName, sessionName) == 0) return session;
    }
    return nullptr;
}

}  // extern "C"
