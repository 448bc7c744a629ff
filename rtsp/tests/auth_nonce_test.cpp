// Stateless nonces and the per-connection nonce counts.
#include <gtest/gtest.h>

#include <string>

#include "auth/nonce.h"
#include "auth_test_util.h"

namespace {

using auth::NonceCounts;
using auth::NonceKey;

// Tests nonces that carry their own proof: Issue packs time and salt with a MAC that also covers
// the peer's address, and Open verifies the text with the key alone. NonceCounts adds what the
// text cannot hold, the last use and highest count of each nonce on one connection. The counting
// source makes keys and salts repeatable. It is passed by std::ref so that one counter keeps
// running: the key takes the first bytes and the next salt goes on from there.
NonceKey KeyFromCounter(authtest::CountingRandom& random) {
    auto key = NonceKey::Create(std::ref(random));
    EXPECT_TRUE(key.has_value());
    return *key;
}

// The layout (time, salt, HMAC-SHA256 over label, time, salt and the
// address) recomputed outside the code, with Python's hmac module:
// key = bytes 0..31, salt = bytes 32..39, time 1000.
TEST(AuthNonce, ExactText) {
    authtest::CountingRandom random;
    const NonceKey key = KeyFromCounter(random);
    EXPECT_EQ(key.Issue(1000, authtest::kPeer, std::ref(random)),
              "AAAAAAAAA-ggISIjJCUmJ_cVT7o0GbFqd5GtGY5aroT5F02d84dMpTlU9NQJ5yX6");

    // A counter started afresh gives the same key and salt, so the two texts agree in their time
    // and salt part and differ in the MAC, which covers the address.
    authtest::CountingRandom again;
    const NonceKey sameKey = KeyFromCounter(again);
    const uint8_t loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(sameKey.Issue(1000, auth::PeerAddress::V6(loopback6), std::ref(again)),
              "AAAAAAAAA-ggISIjJCUmJ0IeUWKvYunpnnbOtgmeCWwqnDL6x1GWfFQ9-LBaPWdz");
}

TEST(AuthNonce, OpensOnlyForItsPeerAndKey) {
    authtest::CountingRandom random;
    const NonceKey key = KeyFromCounter(random);
    const std::string nonce = key.Issue(1234, authtest::kPeer, std::ref(random));

    const auto info = key.Open(nonce, authtest::kPeer);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->issued, 1234u);

    EXPECT_FALSE(key.Open(nonce, authtest::kOtherPeer));
    // Starting the counter at 100 yields other key bytes, so the MAC cannot match even for the
    // right peer.
    authtest::CountingRandom otherRandom{100};
    EXPECT_FALSE(KeyFromCounter(otherRandom).Open(nonce, authtest::kPeer));

    // Every single-character change: time, salt or MAC.
    for (size_t i = 0; i < nonce.size(); ++i) {
        std::string altered = nonce;
        // Swapping A for B and anything else for A makes sure the character really changes. The 48
        // bytes (8 time, 8 salt, 32 MAC) fill 64 characters exactly, so no character has spare
        // bits where a change could go unnoticed.
        altered[i] = altered[i] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(key.Open(altered, authtest::kPeer)) << i;
    }
    EXPECT_FALSE(key.Open(nonce.substr(1), authtest::kPeer));
    EXPECT_FALSE(key.Open(nonce + "A", authtest::kPeer));
    EXPECT_FALSE(key.Open("", authtest::kPeer));
    // The length is right here, so it is the characters outside the Base64 alphabet that must be
    // refused.
    EXPECT_FALSE(key.Open(std::string(64, '!'), authtest::kPeer));
}

TEST(AuthNonce, SameSecondGivesDifferentNonces) {
    authtest::CountingRandom random;
    const NonceKey key = KeyFromCounter(random);
    const std::string a = key.Issue(7, authtest::kPeer, std::ref(random));
    const std::string b = key.Issue(7, authtest::kPeer, std::ref(random));
    EXPECT_NE(a, b);
    // The ids must differ too, because NonceCounts tells nonces apart by id.
    EXPECT_NE(key.Open(a, authtest::kPeer)->id, key.Open(b, authtest::kPeer)->id);
}

TEST(AuthNonce, FailingRandomSourceGivesNothing) {
    const auth::RandomSource broken = [](std::span<uint8_t>) { return false; };
    EXPECT_FALSE(NonceKey::Create(broken));
    authtest::CountingRandom random;
    // The key is good and the salt cannot be drawn: Issue then returns an empty text instead of a
    // nonce with a predictable salt.
    EXPECT_EQ(KeyFromCounter(random).Issue(1, authtest::kPeer, broken), "");
}

TEST(AuthNonce, DefaultSourceMakesDistinctKeys) {
    const auto a = NonceKey::Create(auth::SecureRandom);
    const auto b = NonceKey::Create(auth::SecureRandom);
    ASSERT_TRUE(a && b);
    const std::string nonce = a->Issue(1, authtest::kPeer, auth::SecureRandom);
    EXPECT_TRUE(a->Open(nonce, authtest::kPeer));
    EXPECT_FALSE(b->Open(nonce, authtest::kPeer));
}

// Builds an opened nonce without any key. Equal tags mean the same nonce to NonceCounts, whatever
// the rest holds.
auth::NonceInfo Info(uint8_t tag, uint64_t issued) {
    auth::NonceInfo info;
    info.id.fill(tag);
    info.issued = issued;
    return info;
}

TEST(AuthNonceCounts, UnusedNonceExpiresAfterItsLifetime) {
    NonceCounts counts;
    const auto n = Info(1, 100);
    EXPECT_TRUE(counts.Fresh(n, 100));
    EXPECT_TRUE(counts.Fresh(n, 100 + auth::kNonceLifetimeSeconds - 1));
    // The end is exclusive: at exactly the lifetime the nonce has expired.
    EXPECT_FALSE(counts.Fresh(n, 100 + auth::kNonceLifetimeSeconds));
    EXPECT_FALSE(counts.Fresh(n, 99));  // from a time not yet reached
}

// Each accepted use restarts the lifetime. The use at 150 carries the nonce past 200, and the one
// at 200 carries it to 259 but not to 260.
TEST(AuthNonceCounts, NonceInUseStaysFresh) {
    NonceCounts counts;
    const auto n = Info(1, 100);
    counts.Accept(n, 1, 150);
    EXPECT_TRUE(counts.Fresh(n, 200));
    counts.Accept(n, 2, 200);
    EXPECT_TRUE(counts.Fresh(n, 259));
    EXPECT_FALSE(counts.Fresh(n, 260));
    // Use on another connection does not count here.
    EXPECT_FALSE(NonceCounts().Fresh(n, 200));
}

TEST(AuthNonceCounts, CountMustGrowPerNonce) {
    NonceCounts counts;
    const auto a = Info(1, 0), b = Info(2, 0);
    EXPECT_TRUE(counts.CountIsNew(a, 1));
    counts.Accept(a, 1, 0);
    EXPECT_FALSE(counts.CountIsNew(a, 1));
    EXPECT_TRUE(counts.CountIsNew(a, 2));
    counts.Accept(a, 5, 1);
    // Count 4 was never used, but the highest accepted count is 5, so a skipped number cannot be
    // used later.
    EXPECT_FALSE(counts.CountIsNew(a, 4));
    EXPECT_FALSE(counts.CountIsNew(a, 5));
    EXPECT_TRUE(counts.CountIsNew(a, 6));
    EXPECT_TRUE(counts.CountIsNew(b, 1));  // a new challenge starts at 1 again
    // The form without qop has no count to check.
    EXPECT_TRUE(counts.CountIsNew(a, 0));
}

// The slots are filled at times 10, 11, 12 and on, and tag 0 is used again at 20. That leaves tag
// 1, last used at 11, as the one to give way to tag 99.
TEST(AuthNonceCounts, LeastRecentlyUsedSlotIsReused) {
    NonceCounts counts;
    for (uint8_t i = 0; i < NonceCounts::kSlots; ++i) counts.Accept(Info(i, 0), 3, 10 + i);
    counts.Accept(Info(0, 0), 4, 20);  // slot 0 used again: slot 1 is now the oldest
    counts.Accept(Info(99, 0), 1, 21);
    EXPECT_FALSE(counts.CountIsNew(Info(0, 0), 4));
    // Tag 1 had reached count 3; that 1 passes again shows its record is gone.
    EXPECT_TRUE(counts.CountIsNew(Info(1, 0), 1));  // forgotten
    for (uint8_t i = 2; i < NonceCounts::kSlots; ++i)
        EXPECT_FALSE(counts.CountIsNew(Info(i, 0), 3));
    EXPECT_FALSE(counts.CountIsNew(Info(99, 0), 1));
}

}  // namespace
