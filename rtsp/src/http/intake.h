// Tunnel connections between their accept and the handling of their first
// request. Each is read on a short-lived thread of its own (after its TLS
// handshake, on a TLS listener), so that a silent or slow peer holds up no
// other; the first requests are then handled one at a time, tunnels of
// every server together, and a POST only after the connections its peer
// opened before it, so that it finds the GET its client opened first
// listed, even when it came before that GET was answered.
#pragma once

#include <memory>

#include "rtspserver.h"
#include "runtime/net.h"

namespace http {

struct PendingConnections;

class Intake {
public:
    Intake();
    ~Intake();
    Intake(const Intake&) = delete;
    Intake& operator=(const Intake&) = delete;

    // Starts the thread of an accepted connection; `secure`: its TLS
    // stream is attached and the handshake comes first. When too many are
    // pending, the intake is stopping or no thread can be started, the
    // connection is closed instead.
    void Take(RTSPServer* server, int sock, const runtime::ConnectionAddresses& ends, bool secure);

    // Wakes the connections still pending (their sockets are shut down)
    // and waits for their threads; nothing is taken after it.
    void Stop();

private:
    // Shared with the threads, which let go of it last.
    std::shared_ptr<PendingConnections> pending_;
};

}  // namespace http
