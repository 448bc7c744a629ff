// OPTIONS, DESCRIBE, PAUSE and TEARDOWN.
#include "handlers/common.h"
#include "registry/addresses.h"
#include "sdp/generate.h"

#include <cstring>

using namespace handlers;

namespace {

// The origin of a viewer's description is the server's address as the
// viewer sees it, and its connection line the unspecified address of the
// viewer's family; a multicast session's are its group's. An IPv4 group
// keeps the connection line 0.0.0.0 that players have always been given
// (they learn the group from the Transport reply); an IPv6 group is named
// there without a TTL, which IPv6 has no place for (RFC 4566 section 5.7).
sdp::DescriptionAddresses AddressesFor(const RTSPClient* client) {
    // The session is used unchecked: the caller must have ruled out null, as DESCRIBE does.
    const RTSPSession* session = client->session;
    if (session->isMulticast) {
        const runtime::Address group = registry::GroupOf(session);
        if (group.IsV6()) {
            // An IPv6 group fills both places, origin and connection line.
            return {group.Text(), group.Text()};
        }
        return {registry::GroupText(session), "0.0.0.0"};
    }
    return {registry::ServerAddressFor(client), registry::PeerOf(client).IsV6() ? "::" : "0.0.0.0"};
}

}  // namespace

extern "C" {

RTSP_API int32_t RTSPOptionHandle(RTSPClient* client) {
    RtpRtspInfoPrint("OPTIONS Handle received from client\n");
    // OPTIONS looks at neither session nor state and changes neither, so it can be answered at any
    // point of a connection. The chain stops at the first step that fails.
    if (StartOkResponse(client, "Cannot generate OK response for OPTIONS method\n") != 0 ||
        !AddHeader(client, "Public", "DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN") ||
        !AddHeader(client, "Content-Length", "0") ||
        !AddHeader(client, "Cache-Control", "no-cache")) {
        return -1;
    }
    return 0;
}

RTSP_API int32_t RTSPDescribeHandle(RTSPClient* client) {
    RtpRtspInfoPrint("DESCRIBE Handle received from client\n");
    if (client->session == nullptr) {
        return -1;
    }
    // Since success moves the client on to STATE_DESCRIBED, a second DESCRIBE is turned down here
    // unless the state has gone back to STATE_INIT.
    if (client->state != STATE_INIT) {
        RtpRtspErrorPrint("Invalid Method DESCRIBE Received for this State \n");
        return kMethodNotValidInState;
    }
    if (client->session->streamList == nullptr) {
        RtpRtspErrorPrint("No Stream Added to this session\n");
        return -1;
    }
    const char* accept = GetRequestMsgHeader(client->request, "Accept");
    // A mismatch is only logged, and SDP is sent all the same. The comparison is exact, so a list
    // such as "application/sdp, text/plain" is logged too, while a missing header is not.
    if (accept != nullptr && std::strcmp(accept, "application/sdp") != 0) {
        RtpRtspInfoPrint(
            "Describe request does not contain application-sdp                             in "
            "Accept header\n");
    }
    if (StartOkResponse(client, "Cannot generate OK response for DESCRIBE method\n") != 0 ||
        !AddHeader(client, "Content-Type", "application/sdp")) {
        return -1;
    }
    if (sdp::Generate(client, AddressesFor(client)) != 0) {
        RtpRtspErrorPrint("Error in generating SDP\n");
        return -1;
    }
    if (!AddHeader(client, "Cache-Control", "no-cache")) {
        return -1;
    }
    // Moved on only after the whole reply is built, so a failure above leaves the client in
    // STATE_INIT, where DESCRIBE is still accepted.
    SetState(client, STATE_DESCRIBED);
    return 0;
}

RTSP_API int32_t RTSPPauseHandle(RTSPClient* client) {
    RtpRtspInfoPrint("PAUSE Handle received from client\n");
    if (client->session == nullptr) {
        return -1;
    }
    // Only a playing client can pause, so a repeated PAUSE gets kMethodNotValidInState and raises
    // no second event.
    if (client->state != STATE_PLAYING) {
        RtpRtspErrorPrint("Invalid Method PAUSE Received for this State \n");
        return kMethodNotValidInState;
    }
    if (StartOkResponse(client, nullptr) != 0 || !AddHeader(client, "Content-Length", "0") ||
        !AddHeader(client, "Cache-Control", "no-cache") || !AddSessionHeader(client)) {
        return -1;
    }
    // Set before the callback runs, so an application that looks at the client from there finds it
    // paused. The reply has been built by then, and the callback cannot turn the request down.
    SetState(client, STATE_PAUSED);
    RTSPSession* session = client->session;
    if (session->eventCallback != nullptr) {
        session->eventCallback(client, session, RTSP_EVENT_PAUSE, nullptr);
    }
    return 0;
}

RTSP_API int32_t RTSPTeardownHandle(RTSPClient* client) {
    RtpRtspInfoPrint("TEARDOWN Handle received from client\n");
    if (client->session == nullptr) {
        return -1;
    }
    const int32_t state = client->state;
    // TEARDOWN is taken before anything was set up as well as from playing or paused. A client in
    // STATE_DESCRIBED or already in STATE_TEARDOWN gets kMethodNotValidInState, so the event below
    // is not raised twice in a row.
    if (state != STATE_INIT && state != STATE_PLAYING && state != STATE_PAUSED) {
        RtpRtspErrorPrint("Invalid Method TEARDOWN Received for this State \n");
        return kMethodNotValidInState;
    }
    if (StartOkResponse(client, nullptr) != 0 || !AddHeader(client, "Content-Length", "0") ||
        !AddHeader(client, "Cache-Control", "no-cache") || !AddSessionHeader(client)) {
        return -1;
    }
    // This handler marks the state and tells the application but frees nothing itself; client and
    // session are still used below and must stay valid through the callback.
    SetState(client, STATE_TEARDOWN);
    RTSPSession* session = client->session;
    if (session->eventCallback != nullptr) {
        session->eventCallback(client, session, RTSP_EVENT_TEARDOWN, nullptr);
    }
    return 0;
}

}  // extern "C"
