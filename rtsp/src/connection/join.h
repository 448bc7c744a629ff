// A connection's first request binds it to the session its URL names.
#pragma once

#include <string>
#include <vector>

#include "rtspserver.h"

namespace connection {

enum class JoinResult {
    Joined,       // client->session is set and the client is listed
    NotFound,     // answered 454; the connection stays open and unjoined
    Refused,      // answered 453; the connection must end
    Dropped,      // the request is dropped without an answer
    ShuttingDown  // the server is shutting down; the connection must end
};

JoinResult JoinSession(RTSPClient* client);

// Builds and sends an error response with CSeq and Server headers, then
// one `extraName` header per value of `extraValues` (the challenges of a
// 401).
void SendStatus(RTSPClient* client, int32_t status, const char* buildFailure,
                const char* extraName = nullptr, const std::vector<std::string>& extraValues = {});

}  // namespace connection
