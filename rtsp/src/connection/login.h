// The login and rights check of each request, before it joins a session
// or reaches its handler, on the connection's own thread (RTSP connection
// or tunnel reader). Off, and a no-op, while the server has no access
// settings.
#pragma once

#include "guard/gate.h"
#include "rtspserver.h"

namespace connection {

enum class LoginGate {
    Serve,          // go on: join (first request) and answer
    ServeUnjoined,  // answer without joining: OPTIONS needs no login and
                    // must not tell an unknown viewer which sessions exist
    Answered,       // 401 (a challenge), 403 or 404 went out; next request
    Close,          // a wrong credential was answered after the wait: end
};

// Checks client->request. On a wrong credential it prints one information
// line (peer and the user name given, never the credential), waits 1 to
// 3 s on this thread holding no lock (a shutdown of the socket ends the
// wait), answers and returns Close.
LoginGate CheckLogin(RTSPClient* client, guard::Login& login);

}  // namespace connection
