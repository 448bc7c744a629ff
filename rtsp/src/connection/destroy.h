// Destroying a client, shared by the exported RTSPConnectionDestroy and
// the connection thread's own ending.
#pragma once

#include "rtspserver.h"

namespace connection {

struct DestroyOutcome {
    int32_t result = 0;
    bool joinPending = false;  // a session destroy will wait for the thread
};

// `endingThread`: called by the client's own connection thread as it ends;
// then event 64 is given (when no client is left) while the client list
// is still locked, so the session cannot go away under the callback.
DestroyOutcome DestroyClient(RTSPClient* client, bool endingThread);

}  // namespace connection
