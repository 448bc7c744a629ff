// The per-address lockout.
#include <gtest/gtest.h>

#include "auth/lockout.h"
#include "auth_test_util.h"

namespace {

using auth::Lockout;

// Drives Lockout with times given as plain seconds, so windows and locks run out without waiting.
// Failure records a failed attempt and tells whether the address is now locked, Refuses asks about
// a lock and counts the refusals it gives, and Success clears the failures. The tests go from the
// default limits to small tables, where addresses compete for slots. Host builds 10.0.0.n, giving
// each test distinct peers.
auth::PeerAddress Host(uint8_t n) {
    return auth::PeerAddress::V4(10, 0, 0, n);
}

TEST(AuthLockout, EleventhFailureWithinAMinuteLocks) {
    Lockout lockout;
    const auto peer = Host(1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(lockout.Failure(peer, 100 + i));
        EXPECT_FALSE(lockout.Refuses(peer, 100 + i));
    }
    EXPECT_TRUE(lockout.Failure(peer, 159));  // eleven within [100, 159]
    EXPECT_TRUE(lockout.Refuses(peer, 159));
    EXPECT_TRUE(lockout.Refuses(peer, 218));
    EXPECT_FALSE(lockout.Refuses(peer, 219));  // 60 s later
    EXPECT_FALSE(lockout.Refuses(authtest::kPeer, 160));
    EXPECT_EQ(lockout.Stats().lockouts, 1u);
    // The refusals counted are those at 159 and 218; the calls that returned false add nothing.
    EXPECT_EQ(lockout.Stats().refusals, 2u);

    // After the lock the count starts again.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(lockout.Failure(peer, 220));
    EXPECT_TRUE(lockout.Failure(peer, 221));
}

TEST(AuthLockout, FailuresSpreadOverMoreThanTheWindowDoNotLock) {
    Lockout lockout;
    const auto peer = Host(1);
    // Eleven failures, the first and the last 60 s apart: never eleven
    // inside one window. The window slides: the twelfth, at 65, has
    // eleven failures in [6, 65].
    for (int i = 0; i <= 10; ++i) EXPECT_FALSE(lockout.Failure(peer, i * 6)) << i;
    // The failure at 0 has left the window by now, and so has nothing to do with this lock: 6, 12
    // and so on up to 60 make ten, and 65 is the eleventh.
    EXPECT_TRUE(lockout.Failure(peer, 65));
}

TEST(AuthLockout, SuccessForgetsFailuresButNotALock) {
    Lockout lockout;
    const auto peer = Host(1);
    for (int i = 0; i < 10; ++i) lockout.Failure(peer, 1);
    // Clears the ten failures at 1. Were they kept, the first failure at 2 would already be the
    // eleventh.
    lockout.Success(peer);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(lockout.Failure(peer, 2));
    EXPECT_TRUE(lockout.Failure(peer, 2));
    lockout.Success(peer);
    EXPECT_TRUE(lockout.Refuses(peer, 3));
}

TEST(AuthLockout, AddressesCountSeparately) {
    Lockout lockout;
    for (int i = 0; i < 10; ++i) {
        lockout.Failure(Host(1), 1);
        lockout.Failure(Host(2), 1);
    }
    // The other twelve bytes are zero-initialised.
    const uint8_t six[16] = {0x20, 0x01, 0x0d, 0xb8};
    for (int i = 0; i < 10; ++i) lockout.Failure(auth::PeerAddress::V6(six), 1);
    EXPECT_FALSE(lockout.Refuses(Host(1), 1));
    EXPECT_TRUE(lockout.Failure(Host(1), 1));
    EXPECT_FALSE(lockout.Refuses(Host(2), 1));
    EXPECT_FALSE(lockout.Refuses(auth::PeerAddress::V6(six), 1));
}

TEST(AuthLockout, BoundedTableKeepsLockedAddresses) {
    Lockout lockout({.maxFailures = 2, .window = 60, .lockTime = 60, .capacity = 3});
    for (int i = 0; i < 3; ++i) lockout.Failure(Host(1), 10);  // locked
    lockout.Failure(Host(2), 11);
    lockout.Failure(Host(3), 12);
    EXPECT_EQ(lockout.Tracked(), 3u);
    // Fresh addresses take the oldest unlocked slots, never the lock.
    for (uint8_t n = 4; n < 50; ++n) lockout.Failure(Host(n), 13);
    EXPECT_EQ(lockout.Tracked(), 3u);
    EXPECT_TRUE(lockout.Refuses(Host(1), 20));
    // Hosts 4 to 49 are 46 newcomers to a full table, and each pushes out one entry.
    EXPECT_EQ(lockout.Stats().evictions, 46u);
    // Host 2 was evicted: its failure count started again.
    lockout.Failure(Host(2), 14);
    lockout.Failure(Host(2), 14);
    EXPECT_FALSE(lockout.Refuses(Host(2), 14));
    EXPECT_TRUE(lockout.Failure(Host(2), 14));
}

// Bounded memory wins over keeping a lock: Host 1, locked at 1 for 600 s, loses its slot to Host 3
// at 5, while the later lock of Host 2 stays.
TEST(AuthLockout, AllSlotsLockedEvictsTheOldest) {
    Lockout lockout({.maxFailures = 1, .window = 60, .lockTime = 600, .capacity = 2});
    for (uint8_t n = 1; n <= 2; ++n) {
        lockout.Failure(Host(n), n);
        EXPECT_TRUE(lockout.Failure(Host(n), n));
    }
    lockout.Failure(Host(3), 5);
    EXPECT_FALSE(lockout.Refuses(Host(1), 6));
    EXPECT_TRUE(lockout.Refuses(Host(2), 6));
}

}  // namespace
