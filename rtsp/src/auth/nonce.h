// Stateless Digest nonces, and the small per-connection record of the
// nonce counts a client has used.
//
// A nonce is the URL-safe Base64 (no padding) of 48 bytes:
//
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |              issue time, seconds (64 bits, big-endian)        |
//   |                                                               |
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |                   salt (64 random bits)                       |
//   |                                                               |
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |   HMAC-SHA256(key, label | time | salt | peer address length  |
//   |                    | peer address), 32 bytes                  |
//   :                                                               :
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//
// giving 64 characters, all token characters. The server keeps no table
// of nonces: it recomputes the MAC, so a nonce made for another address,
// or under another process's key, or altered, fails. The salt makes two
// challenges in the same second differ, so a client that starts its nonce
// count again at 1 on a new challenge is not taken for a replay.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/crypto.h"
#include "auth/peer.h"

namespace auth {

// An unused nonce is stale this many seconds after it was issued.
constexpr uint64_t kNonceLifetimeSeconds = 60;

// The 16 bytes (time and salt) that name one nonce.
using NonceId = std::array<uint8_t, 16>;

struct NonceInfo {
    NonceId id{};
    uint64_t issued = 0;
};

// The per-process key. Times are seconds of one clock that never goes
// back (CLOCK_MONOTONIC), passed in by the caller.
class NonceKey {
public:
    // 32 bytes from `random`; nullopt when the source fails.
    static std::optional<NonceKey> Create(const RandomSource& random);
    NonceKey(const NonceKey&) = default;
    NonceKey& operator=(const NonceKey&) = default;
    ~NonceKey() { Wipe(key_.data(), key_.size()); }

    // A fresh nonce for `peer`; empty when the random source fails.
    std::string Issue(uint64_t now, const PeerAddress& peer, const RandomSource& random) const;

    // The nonce's time and id when it is one of ours for `peer`, whatever
    // its age; nullopt for anything else. The MAC is compared in constant
    // time.
    std::optional<NonceInfo> Open(std::string_view nonce, const PeerAddress& peer) const;

private:
    NonceKey() = default;
    bool Mac(const uint8_t (&head)[16], const PeerAddress& peer,
             std::array<uint8_t, 32>& out) const;

    std::array<uint8_t, 32> key_{};
};

// What one connection remembers of the nonces its client has used: the
// highest nonce count accepted (replay check) and when it was last used,
// so a nonce in steady use stays valid past its first minute. A few slots
// are plenty (a player answers one challenge at a time); the least
// recently used slot is reused. Owned by the caller, one per connection.
class NonceCounts {
public:
    static constexpr size_t kSlots = 4;

    // Whether `info`'s nonce may still be used at `now`: issued less than
    // the lifetime ago, or used on this connection less than that ago.
    bool Fresh(const NonceInfo& info, uint64_t now) const;
    // Whether `nc` is above the last one accepted for this nonce. A nonce
    // without a slot accepts any nc; 0 stands for an answer without qop
    // (RFC 2069 form), which has no count to check and always passes.
    bool CountIsNew(const NonceInfo& info, uint32_t nc) const;
    // Whether this connection has had `info`'s nonce accepted (and still
    // remembers it among its slots).
    bool Used(const NonceInfo& info) const { return Find(info.id) != nullptr; }
    // Records an accepted request.
    void Accept(const NonceInfo& info, uint32_t nc, uint64_t now);

private:
    struct Slot {
        bool used = false;
        NonceId id{};
        uint32_t lastNc = 0;
        uint64_t lastUsed = 0;
    };
    const Slot* Find(const NonceId& id) const;

    std::array<Slot, kSlots> slots_{};
};

}  // namespace auth
