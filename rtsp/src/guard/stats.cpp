/*
 * Holds four process-wide counters that the gate and the accept check raise and Stats copies out.
 * They order no other memory, so relaxed operations are enough and no lock is needed.
 */
#include "guard/stats.h"

#include <atomic>

namespace guard {

namespace {

std::atomic<uint64_t> gLockoutRefusals{0};
std::atomic<uint64_t> gLockouts{0};
std::atomic<uint64_t> gFailedLogins{0};
std::atomic<uint64_t> gDeniedRequests{0};

}  // namespace

void CountLockoutRefusal() {
    gLockoutRefusals.fetch_add(1, std::memory_order_relaxed);
}
void CountLockout() {
    gLockouts.fetch_add(1, std::memory_order_relaxed);
}
void CountFailedLogin() {
    gFailedLogins.fetch_add(1, std::memory_order_relaxed);
}
void CountDeniedRequest() {
    gDeniedRequests.fetch_add(1, std::memory_order_relaxed);
}

// The loads are separate, so under load the figures may come from slightly different moments.
RTSPAuthStats Stats() {
    RTSPAuthStats s{};
    s.lockoutRefusals = gLockoutRefusals.load(std::memory_order_relaxed);
    s.lockouts = gLockouts.load(std::memory_order_relaxed);
    s.failedLogins = gFailedLogins.load(std::memory_order_relaxed);
    s.deniedRequests = gDeniedRequests.load(std::memory_order_relaxed);
    return s;
}

}  // namespace guard
