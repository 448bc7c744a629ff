// Refuses an address that keeps failing to authenticate: more than
// `maxFailures` failures within `window` seconds lock it out for
// `lockTime` seconds. Pure: the caller passes the time and serialises
// calls (one lock around the tracker).
//
// Memory is bounded: at most `capacity` addresses are tracked. A new
// address takes an empty slot, else the slot least recently touched
// that is not locked, else the least recently touched of all, so a
// stream of fresh addresses cannot free a locked one while any other
// slot can be reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "auth/peer.h"

namespace auth {

struct LockoutLimits {
    uint32_t maxFailures = 10;
    uint64_t window = 60;    // seconds
    uint64_t lockTime = 60;  // seconds
    size_t capacity = 1024;  // addresses tracked at once
};

struct LockoutStats {
    uint64_t refusals = 0;   // requests refused while their address was locked
    uint64_t lockouts = 0;   // times an address was locked
    uint64_t evictions = 0;  // tracked addresses dropped to make room
};

class Lockout {
public:
    explicit Lockout(LockoutLimits limits = {});

    // Whether `peer` is locked at `now`; a true answer counts a refusal.
    bool Refuses(const PeerAddress& peer, uint64_t now);
    // One failed attempt; true when it locked the address.
    bool Failure(const PeerAddress& peer, uint64_t now);
    // A successful login forgets the address's failures; a lock stays
    // (the caller asks Refuses before it verifies anything).
    void Success(const PeerAddress& peer);

    const LockoutStats& Stats() const { return stats_; }
    size_t Tracked() const;

private:
    struct Entry {
        bool used = false;
        PeerAddress peer;
        uint64_t lastSeen = 0;
        uint64_t lockedUntil = 0;  // 0: not locked
        // Times of the latest failures, a ring of maxFailures + 1.
        std::vector<uint64_t> failures;
        size_t head = 0;   // next ring position
        size_t count = 0;  // failures in the ring
    };
    Entry* Find(const PeerAddress& peer);
    Entry& Take(const PeerAddress& peer, uint64_t now);
    bool Locked(const Entry& e, uint64_t now) const { return e.lockedUntil > now; }

    LockoutLimits limits_;
    std::vector<Entry> entries_;
    LockoutStats stats_;
};

}  // namespace auth
