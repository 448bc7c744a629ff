// Delayed refusals for connections whose own thread must not wait: a
// tunnel's first request is answered under the tunnels' intake lock, which
// every new tunnel connection needs, so a wrong credential there is handed
// over with its answer and closed later by one thread of its own, which
// holds no lock while it waits.
#pragma once

#include <string>

namespace connection {

// At most this many connections wait at once; a further one is answered
// and closed at once.
constexpr size_t kMaxLingering = 256;

// Takes `sock` over: `answer` is sent (without waiting for a peer that
// reads nothing) and the socket closed, `delayMs` from now.
void AnswerAndCloseLater(int sock, std::string answer, int delayMs);

// Connections waiting now (for tests).
size_t LingeringCount();

}  // namespace connection
