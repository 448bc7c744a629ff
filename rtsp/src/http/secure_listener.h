// The RTSP-over-HTTP tunnel on a TLS port: GET and POST connections both
// TLS. Each accepted connection gets a short-lived thread of its own for
// the handshake and the first request (so a slow or silent peer holds up
// nobody else); the requests themselves are then handled one at a time,
// as the plain tunnel's accept thread handles them, so that a POST always
// finds the GET its client opened before it.
#pragma once

#include <pthread.h>

#include <memory>

#include "rtspserver.h"
#include "tls/context.h"

namespace http {

struct PendingConnections;

struct SecureTunnel {
    RTSPServer* server = nullptr;
    int port = 0;
    int sock = -1;  // the listening socket
    pthread_t thread{};
    tls::Context* context = nullptr;  // outlives the listener
    bool clearUdpAllowed = false;
    std::shared_ptr<PendingConnections> pending;
};

// Starts the accept thread of a tunnel whose socket listens; false when
// the thread cannot be started.
bool StartSecureTunnel(SecureTunnel& tunnel);
// Shuts the listener down and waits for its accept thread and for the
// connections still in their handshake or first request; closes the
// listening socket.
void StopSecureTunnel(SecureTunnel& tunnel);

}  // namespace http
