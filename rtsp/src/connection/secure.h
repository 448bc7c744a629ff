// RTSP over TLS: a listener of its own beside the server's plain one. Its
// accept thread only accepts; each connection's own thread does the TLS
// handshake (within the request time limit, so a flood of silent or
// garbage connections holds up nobody else) and then serves the
// connection exactly as a plain one, through its TLS.
#pragma once

#include <pthread.h>

#include "rtspserver.h"
#include "tls/context.h"

namespace connection {

struct SecureListener {
    RTSPServer* server = nullptr;
    int port = 0;
    int sock = -1;  // the listening socket
    pthread_t thread{};
    tls::Context* context = nullptr;  // outlives the listener
    bool clearUdpAllowed = false;
};

// The accept thread of a SecureListener. Ends when its socket is shut
// down, after ending and waiting for the connections that joined no
// session (as the plain accept thread does).
void* SecureAcceptThread(void* listener);

// A new TLS connection on `sock` (its stream attached): true once the
// handshake is done by the request time limit; counted either way.
bool FinishHandshake(int sock, const char* peerIp);

// Notes in the client's extras whether its connection is TLS, and what
// its listener allows.
void NoteTransportSecurity(RTSPClient* client);

}  // namespace connection
