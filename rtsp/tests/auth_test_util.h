// Fixed time, randomness and accounts for the authentication tests, so
// that nonces and responses are exact.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "auth/crypto.h"
#include "auth/digest.h"
#include "auth/peer.h"

namespace authtest {

// Counts up from `start`: byte i of the n-th call is (start + total bytes
// handed out before it + i) mod 256.
struct CountingRandom {
    uint8_t next = 0;
    bool operator()(std::span<uint8_t> out) {
        for (auto& b : out) b = next++;
        return true;
    }
};

inline const auth::PeerAddress kPeer = auth::PeerAddress::V4(127, 0, 0, 1);
inline const auth::PeerAddress kOtherPeer = auth::PeerAddress::V4(127, 0, 0, 2);

inline std::string Ha1(auth::Algorithm alg, std::string_view user, std::string_view realm,
                       std::string_view password) {
    auth::HexHash h;
    auth::PasswordHa1(alg, user, realm, password, h);
    return std::string(h.View());
}

}  // namespace authtest
