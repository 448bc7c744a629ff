// Destroying a client: the one teardown of every client record, whoever
// ends it.
#pragma once

#include "rtspserver.h"

namespace connection {

// Who ends the client, which decides what is checked and what is told.
enum class Teardown {
    // The client's own thread (RTSP connection or tunnel reader) as it
    // ends: event 64 follows when no client is left (still under the client
    // list lock, so that the session cannot go away under the callback),
    // and the thread is detached unless a session destroy or a server
    // shutdown waits for it.
    OwnThread,
    // RTSPConnectionDestroy: the handle is checked against the lists first.
    Handle,
    // A client its caller found listed and may end (a receiver it claimed,
    // the first client of a session it destroys): no handle check.
    Listed,
    // A record that was never listed in a session (refused or never
    // joined): no handle check, no callbacks.
    Unlisted,
};

// Under the session's client list lock the client leaves the session's
// list and its streams leave the client, so that from that moment nothing
// that walks the session (the fan-out, RTCP sends) reaches either; only
// then, without the lock, are the RTCP sessions stopped, the sockets
// closed and the records freed. The callbacks keep their places: event 2
// first without the lock, the connection callback with 0 (and event 64)
// under it. 0, -1 for an unknown handle, -86 when the lock fails (the
// client then stays as it was).
int32_t DestroyClient(RTSPClient* client, Teardown how);

}  // namespace connection
