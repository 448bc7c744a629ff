// A tunnel GET waiting for its first POST. Its client's thread starts
// with the GET and waits here, watching the GET connection, so that a GET
// whose connection ends is removed at once and one no POST pairs with is
// removed after the tunnel GET limit; once a POST is attached the same
// thread goes on as the POST reader.
#pragma once

#include "rtspserver.h"

namespace http {

// Sets up the wake-up of `client`'s wait; false when it cannot. Called
// before the client's thread is started.
bool PrepareGetWait(RTSPClient* client);
// Undoes PrepareGetWait when the thread could not be started.
void CancelGetWait(RTSPClient* client);
// The first POST has been attached (called under the client list lock).
void WakeGetWait(RTSPClient* client);

// Run by the client's thread: true once a POST is attached; false when
// the GET connection ended or the time ran out, and the client has then
// been marked as ending (no POST pairs with it any more).
bool AwaitFirstPost(RTSPClient* client);

}  // namespace http
