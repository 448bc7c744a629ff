// Pieces every method handler shares.
#pragma once

#include "rtspserver.h"
#include "runtime/lock.h"

namespace handlers {

constexpr int32_t kMethodNotValidInState = 455;
constexpr int32_t kInvalidRange = 457;
constexpr int32_t kUnsupportedTransport = 461;
constexpr int32_t kNotImplemented = 501;

// "RTSP/1.0 200 OK" with CSeq copied and the Server header; -1 after
// printing `okFailure` (when the 200 itself cannot be built) or the header
// failure message.
int32_t StartOkResponse(RTSPClient* client, const char* okFailure);

// Adds a header, printing the standard failure message; false on failure.
bool AddHeader(RTSPClient* client, const char* name, const char* value);

// Adds "Session" with the client's session id.
bool AddSessionHeader(RTSPClient* client);

// The client state is read by the RTP fan-out under the client list lock,
// so it is written under that lock once the client has a session.
void SetState(RTSPClient* client, int32_t state);

// The session's client list lock, or null (nothing to hold) while the
// client has no session.
inline pthread_mutex_t* ClientListLock(RTSPClient* client) {
    return client->session != nullptr ? &client->session->clientListLock : nullptr;
}

}  // namespace handlers
