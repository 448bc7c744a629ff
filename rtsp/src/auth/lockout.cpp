/*
 * Counts failed logins for each address in a table of fixed size and locks an address that fails
 * too often. Failure records the times and sets the lock, Refuses reads it, and Success clears the
 * count. No timer is involved: a lock ends once the caller's `now` reaches lockedUntil. Each
 * lookup scans the table from the start.
 */
#include "auth/lockout.h"

#include <algorithm>

namespace auth {

Lockout::Lockout(LockoutLimits limits) : limits_(limits) {
    // Kept to sizes that cannot exhaust memory whatever a setting says.
    limits_.maxFailures = std::clamp<uint32_t>(limits_.maxFailures, 1, 1000);
    // At least one slot must exist, or Take would have no entry to hand out.
    limits_.capacity = std::clamp<size_t>(limits_.capacity, 1, 65536);
    entries_.resize(limits_.capacity);
}

Lockout::Entry* Lockout::Find(const PeerAddress& peer) {
    for (Entry& e : entries_) {
        if (e.used && e.peer == peer) return &e;
    }
    return nullptr;
}

Lockout::Entry& Lockout::Take(const PeerAddress& peer, uint64_t now) {
    if (Entry* e = Find(peer)) return *e;
    Entry* freeSlot = nullptr;
    Entry* oldestUnlocked = nullptr;
    Entry* oldest = nullptr;
    for (Entry& e : entries_) {
        if (!e.used) {
            freeSlot = &e;
            break;
        }
        if (!oldest || e.lastSeen < oldest->lastSeen) oldest = &e;
        if (!Locked(e, now) && (!oldestUnlocked || e.lastSeen < oldestUnlocked->lastSeen)) {
            oldestUnlocked = &e;
        }
    }
    Entry* target = freeSlot ? freeSlot : oldestUnlocked ? oldestUnlocked : oldest;
    if (!freeSlot) ++stats_.evictions;
    *target = Entry{};
    target->used = true;
    target->peer = peer;
    target->lastSeen = now;
    // One place more than the limit, because the lock falls on the failure after it: the 11th when
    // maxFailures is 10.
    target->failures.assign(limits_.maxFailures + 1, 0);
    return *target;
}

bool Lockout::Refuses(const PeerAddress& peer, uint64_t now) {
    Entry* e = Find(peer);
    if (!e || !Locked(*e, now)) return false;
    ++stats_.refusals;
    return true;
}

bool Lockout::Failure(const PeerAddress& peer, uint64_t now) {
    Entry& e = Take(peer, now);
    e.lastSeen = now;
    // A failure during a lock refreshes lastSeen but neither enters the ring nor prolongs the
    // lock.
    if (Locked(e, now)) return false;
    const size_t ring = e.failures.size();
    e.failures[e.head] = now;
    e.head = (e.head + 1) % ring;
    if (e.count < ring) ++e.count;
    // The ring is full with maxFailures + 1 failures; the oldest of them
    // sits at head. All inside the window: lock.
    if (e.count == ring && now - e.failures[e.head] < limits_.window) {
        e.lockedUntil = now + limits_.lockTime;
        // The old times stay in the ring, but all are overwritten before count can fill it again.
        e.count = 0;
        ++stats_.lockouts;
        return true;
    }
    return false;
}

void Lockout::Success(const PeerAddress& peer) {
    if (Entry* e = Find(peer)) e->count = 0;
}

size_t Lockout::Tracked() const {
    size_t n = 0;
    for (const Entry& e : entries_) n += e.used ? 1 : 0;
    return n;
}

}  // namespace auth
