#include "connection/join.h"
#include "registry/client_list.h"

#include "connection/tracking.h"
#include "registry/lookup.h"
#include "runtime/lock.h"
#include "wire/response.h"

#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace connection {
namespace {

constexpr int32_t kSessionNotFound = 454;
constexpr int32_t kNotEnoughBandwidth = 453;

// Lists the client in the session unless the session has gone or a
// shutdown has claimed the connection. The session list lock is held
// throughout, so a session destroy either sees the client listed (and
// waits for its thread) or has already removed the session.
JoinResult ListClient(RTSPClient* client, const char* name, RTSPSession** joined) {
    RTSPServer* server = client->server;
    runtime::MutexHold sessions(&server->sessionListLock, runtime::LockRank::kSessionList);
    RTSPSession* session = FindRTSPSession(server, name);
    if (session == nullptr) {
        return JoinResult::NotFound;
    }
    runtime::MutexHold clients(&session->clientListLock, runtime::LockRank::kClientList);
    if (!clients.locked()) {
        RtpRtspErrorPrint("Connected Client List Lock Failed \n");
        return JoinResult::Dropped;
    }
    if (!MarkJoined(client)) {
        return JoinResult::ShuttingDown;
    }
    client->session = session;
    registry::AppendClientToSession(session, client);
    if (!clients.release()) {
        RtpRtspErrorPrint("Unlocking of Connected Client List Failed \n");
    }
    *joined = session;
    return JoinResult::Joined;
}

}  // namespace

void SendStatus(RTSPClient* client, int32_t status, const char* buildFailure, const char* extraName,
                const std::vector<std::string>& extraValues) {
    if (RTSPGenerateMethodResponse(client, status) != 0) {
        RtpRtspErrorPrint("%s", buildFailure);
        return;
    }
    if (CopyResponseHeader(client->response, client->request, "CSeq") != 0) {
        RtpRtspErrorPrint("Error in copying CSeq Header \n");
    }
    if (AddResponseHeader(client->response, "Server", "Vexlaro") != 0) {
        RtpRtspErrorPrint("Error in Adding Server Header \n");
    }
    for (const std::string& value : extraValues) {
        if (AddResponseHeader(client->response, extraName, value.c_str()) != 0) {
            RtpRtspErrorPrint("Error In Adding Response Header Field\n");
        }
    }
    // An error response carries no body. The generic sender follows any
    // DESCRIBE answer with the session's SDP text; after a refusal that
    // text would arrive unannounced and be read as the next response, so
    // refusals of a DESCRIBE go out as the head alone.
    const bool describe = client->request != nullptr && client->request->method == METHOD_DESCRIBE;
    const bool sent = describe ? wire::SendResponseHead(client->sock, client->response, "RTSP/1.0")
                               : RTSPServerSendResponse(client) == 0;
    if (!sent) {
        RtpRtspErrorPrint("Can not send generated RTSP response.\n");
    }
}

JoinResult JoinSession(RTSPClient* client) {
    char* name = ParseURI(client->request->uri, 3, "/");
    RTSPServer* server = client->server;
    if (name != nullptr) {
        registry::FindOrRequestSession(server, name);
    }
    RTSPSession* joined = nullptr;
    const JoinResult listed =
        name != nullptr ? ListClient(client, name, &joined) : JoinResult::NotFound;
    if (listed == JoinResult::NotFound) {
        RtpRtspErrorPrint("Requested Session (%s) not found\n", name != nullptr ? name : "(null)");
        SendStatus(client, kSessionNotFound, "Cannot generate OK response\n");
        std::free(name);
        return JoinResult::NotFound;
    }
    if (listed != JoinResult::Joined) {
        std::free(name);
        return listed;
    }
    if (joined->clientConnectionCallback != nullptr) {
        RtpRtspInfoPrint("Calling registered Client connection callback  for open\n");
        if (joined->clientConnectionCallback(1, joined) == 0) {
            SendStatus(client, kNotEnoughBandwidth, "Cannot generate OK response\n");
            // Never admitted: taken off the list, and out of the session,
            // so that it ends without the leaving callbacks.
            {
                runtime::MutexHold clients(&joined->clientListLock, runtime::LockRank::kClientList);
                registry::UnlinkClient(joined, client);
                --joined->clientCount;
                client->session = nullptr;
            }
            std::free(name);
            return JoinResult::Refused;
        }
    }
    if (joined->eventCallback != nullptr) {
        client->nptStart = 0;
        char* clip = ParseURI(client->request->uri, 4, "/");
        void* start = joined->eventCallback(client, joined, RTSP_EVENT_CLIENT_JOINED, clip);
        std::free(clip);
        if (start != nullptr) {
            client->nptStart = *static_cast<int32_t*>(start);
        }
    }
    std::free(name);
    return JoinResult::Joined;
}

}  // namespace connection
