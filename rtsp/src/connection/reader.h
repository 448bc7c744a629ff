// What the connection thread does with the bytes it received: every
// complete unit in the framer is handled in order ('$' frames to RTCP,
// requests joined, answered and freed).
#pragma once

#include "guard/gate.h"
#include "rtspserver.h"
#include "wire/framing.h"

namespace connection {

enum class Next { Continue, End, EndRefused, EndShutdown };

// Frees the request and response of the exchange just finished.
void FreeExchange(RTSPClient* client);

// Handles every complete unit; stops early when the connection must end.
// `login` is the connection's memory of its logins (see login.h).
// `sawRequest`, when given, is set once a complete request was taken out
// (answered or not).
Next HandleUnits(RTSPClient* client, wire::RtspFramer& framer, guard::Login& login,
                 bool* sawRequest = nullptr);

}  // namespace connection
