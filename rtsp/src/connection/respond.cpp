// Sending a response to a connection's client: through the viewer's
// outgoing queue once it plays over TCP (media shares the connection),
// else straight to the socket; after a DESCRIBE the session's SDP follows.
#include "io/out_queue.h"
#include "rtspserver.h"
#include "runtime/lock.h"
#include "runtime/print_tap.h"
#include "sdp/generate.h"
#include "wire/redact.h"
#include "wire/response.h"

#include <string>

namespace {

// The session's SDP text, copied under the client-list lock because a
// DESCRIBE of another client may replace it meanwhile.
bool CopySessionSdp(RTSPSession* session, std::string* sdp) {
    runtime::MutexHold clients(&session->clientListLock, runtime::LockRank::kClientList);
    if (!clients.locked()) return false;
    if (session->sdp != nullptr) *sdp = session->sdp;
    return true;
}

// A playing TCP viewer's connection carries media too: the response takes
// its place in the viewer's queue.
bool SendToClient(RTSPClient* client, const char* data, size_t size) {
    if (io::QueueControl(client, data, size)) return true;
    return wire::SendAll(client->sock, data, size);
}

}  // namespace

extern "C" {

// The status line always says RTSP/1.0, also when it answers the tunnel's
// HTTP GET. After a DESCRIBE (unless the session was not found) the
// session's SDP follows as the body; its Content-Length header was added
// when the SDP was generated.
RTSP_API int32_t RTSPServerSendResponse(RTSPClient* client) {
    if (client == nullptr || client->response == nullptr) {
        RtpRtspErrorPrint("Invalid Input Argument\n");
        return -1;
    }
    std::string text = wire::FormatResponseHead(client->response, "RTSP/1.0");
    if (runtime::DebugWanted(5)) {
        RtpRtspDebugPrint(5, "Response is\n%s\n", wire::RedactCredentials(text).c_str());
    }
    // The SDP goes out in the same write as the head: a second small write
    // would wait for the player's (delayed) acknowledgement of the first.
    bool bodyMissing = false;
    bool describe = client->request != nullptr && client->request->method == METHOD_DESCRIBE;
    if (describe && client->response->statusCode != 454) {
        // The text this connection generated, else the session's last one.
        std::string sdp;
        if (client->session == nullptr) {
            bodyMissing = true;
        } else {
            sdp = sdp::TakeGenerated(client);
            if (sdp.empty() && !CopySessionSdp(client->session, &sdp)) bodyMissing = true;
        }
        text += sdp;
    }
    if (!SendToClient(client, text.data(), text.size())) return -1;
    return bodyMissing ? -1 : 0;
}

}  // extern "C"
