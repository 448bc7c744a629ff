/*
 * Gives access control its seconds and its random delays, both taken from process-wide atomics
 * that a test can swap while threads are reading them. Nothing here sleeps: the caller gets a
 * number of milliseconds.
 */
#include "guard/clock.h"

#include <time.h>

#include <atomic>

#include "runtime/random.h"

namespace guard {

namespace {

constexpr int kMinDelayMs = 1000;
constexpr int kMaxDelayMs = 3000;

std::atomic<uint64_t (*)()> gClock{nullptr};
std::atomic<int> gMinDelay{kMinDelayMs};
std::atomic<int> gMaxDelay{kMaxDelayMs};

}  // namespace

uint64_t NowSeconds() {
    if (auto* clock = gClock.load(std::memory_order_acquire)) return clock();
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec);
}

int FailureDelayMs() {
    const int low = gMinDelay.load(std::memory_order_relaxed);
    const int high = gMaxDelay.load(std::memory_order_relaxed);
    // Equal bounds give a fixed wait. Since the two loads are separate, this also keeps a
    // half-seen change of bounds from making the range negative.
    if (high <= low) return low;
    const uint32_t draw = runtime::SecureRandom().Next<uint32_t>();
    // Both ends can be drawn: with 1000 and 3000 the draw is taken modulo 2001, giving 1000 plus 0
    // to 2000.
    return low + int(draw % uint32_t(high - low + 1));
}

void SetClockForTests(uint64_t (*clock)()) {
    gClock.store(clock, std::memory_order_release);
}

void SetFailureDelayForTests(int minMs, int maxMs) {
    if (minMs < 0) {
        minMs = kMinDelayMs;
        maxMs = kMaxDelayMs;
    }
    gMinDelay.store(minMs, std::memory_order_relaxed);
    gMaxDelay.store(maxMs < minMs ? minMs : maxMs, std::memory_order_relaxed);
}

}  // namespace guard
