// The RTSP-over-HTTP tunnel on a TLS port: GET and POST connections both
// TLS. Accepted connections go through the tunnels' intake (intake.h),
// which does their handshake and first request.
#pragma once

#include <pthread.h>

#include <memory>

#include "http/intake.h"
#include "rtspserver.h"
#include "tls/context.h"

namespace http {

struct SecureTunnel {
    RTSPServer* server = nullptr;
    int port = 0;
    int sock = -1;  // the listening socket
    pthread_t thread{};
    tls::Context* context = nullptr;  // outlives the listener
    bool clearUdpAllowed = false;
    std::unique_ptr<Intake> intake;
};

// Starts the accept thread of a tunnel whose socket listens; false when
// the thread cannot be started.
bool StartSecureTunnel(SecureTunnel& tunnel);
// Shuts the listener down and waits for its accept thread and for the
// connections still in their handshake or first request; closes the
// listening socket.
void StopSecureTunnel(SecureTunnel& tunnel);

}  // namespace http
