// Exported globals of the registry, the handle lookups and the session
// lookup by name.
#include <cstring>

#include "registry/extras.h"
#include "registry/lookup.h"
#include "rtspserver.h"
#include "runtime/lock.h"

namespace registry {

namespace {

RTSPSession* FindLocked(RTSPServer* server, const char* name) {
    runtime::MutexHold sessions(&server->sessionListLock, runtime::LockRank::kSessionList);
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
RTSP_API const char* __version__ = "rexported";

// The lookups walk the lists without a lock: servers come and go only while
// no other library call runs.
RTSP_API int32_t ValidateServerHandle(intptr_t handle) {
    for (RTSPServer* server = gblRtspServer; server != nullptr; server = server->next) {
        if (reinterpret_cast<intptr_t>(server) == handle) return 0;
    }
    return -1;
}

// A session the library made is known by its side table while it is
// listed, without a walk through other sessions that may be freed
// meanwhile; only records built by hand are looked for in the lists.
RTSP_API int32_t ValidateSessionHandle(intptr_t handle) {
    if (registry::SessionExtrasTable().Get(reinterpret_cast<const RTSPSession*>(handle)).listed) {
        return 0;
    }
    for (RTSPServer* server = gblRtspServer; server != nullptr; server = server->next) {
        for (RTSPSession* session = server->sessionList; session != nullptr;
             session = session->next) {
            if (reinterpret_cast<intptr_t>(session) == handle) return 0;
        }
    }
    return -1;
}

RTSP_API RTSPSession* FindRTSPSession(RTSPServer* server, const char* sessionName) {
    if (server == nullptr || sessionName == nullptr) return nullptr;
    for (RTSPSession* session = server->sessionList; session != nullptr; session = session->next) {
        if (strcmp(session->sessionName, sessionName) == 0) return session;
    }
    return nullptr;
}

}  // extern "C"
