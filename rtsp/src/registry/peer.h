// The peer address of a client as text: the one place that knows where a
// client record keeps it, for the access checks and their log lines.
#pragma once

#include <cstring>
#include <string>

#include "rtspserver.h"

namespace registry {

inline std::string PeerText(const RTSPClient* client) {
    return std::string(client->ipAddress, strnlen(client->ipAddress, sizeof client->ipAddress));
}

}  // namespace registry
