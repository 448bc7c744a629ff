// Finding a session by name for a connection that names it.
#pragma once

#include "rtspserver.h"

namespace registry {

// The session `name` of `server`, looked up under the session list lock.
// When it is not there the server's session request callbacks are asked,
// in order until one answers, and it is looked up once more. Null when the
// session is still absent. The callbacks get `name` itself as their
// argument. Sessions come and go on other threads, so a
// caller that lists a client in it looks it up again under the lock.
RTSPSession* FindOrRequestSession(RTSPServer* server, char* name);

}  // namespace registry
