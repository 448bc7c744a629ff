// Time and waiting as access control sees them: seconds of a clock that
// never goes back (nonce ages, the lockout window), and the wait before a
// wrong credential is answered. Both can be replaced by a test, so that
// it need not wait a minute for a nonce to age.
#pragma once

#include <cstdint>

namespace guard {

// Seconds of CLOCK_MONOTONIC, or of the test's clock.
uint64_t NowSeconds();

// How long to wait before answering a wrong credential: 1000 to 3000 ms,
// drawn from the secure random source (a fixed wait could be told apart
// from a slow lookup), or within the test's bounds.
int FailureDelayMs();

// For tests: a replacement clock (null restores the real one), and the
// bounds of the wait (a negative minimum restores 1000 to 3000 ms).
void SetClockForTests(uint64_t (*clock)());
void SetFailureDelayForTests(int minMs, int maxMs);

}  // namespace guard
