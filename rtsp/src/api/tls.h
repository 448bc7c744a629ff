// A server's TLS listeners, kept beside its record (RTSPServerStartTls).
#pragma once

#include "rtspserver.h"

namespace api {

// Closes the server's TLS listeners and waits for their accept threads
// and the tunnel connections still in their handshake; nothing for a
// server without TLS. Called as the server shuts down, before its plain
// listeners.
void StopTls(RTSPServer* server);

}  // namespace api
