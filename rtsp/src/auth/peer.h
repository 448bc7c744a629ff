// The peer's network address as authentication sees it: the address
// bytes without the port. Nonces are bound to it and the lockout counts
// by it; the port is left out on purpose, since a player reconnects from
// a new port and the HTTP tunnel's GET and POST arrive on two.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

namespace auth {

struct PeerAddress {
    // 4 for IPv4, 16 for IPv6. The caller maps IPv4-mapped IPv6 addresses
    // (::ffff:a.b.c.d) to IPv4 first, so one host has one key.
    uint8_t length = 0;
    std::array<uint8_t, 16> bytes{};

    static PeerAddress V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        PeerAddress p;
        p.length = 4;
        p.bytes = {a, b, c, d};
        return p;
    }
    static PeerAddress V6(const uint8_t (&b)[16]) {
        PeerAddress p;
        p.length = 16;
        std::memcpy(p.bytes.data(), b, 16);
        return p;
    }
    std::span<const uint8_t> View() const { return {bytes.data(), length}; }
    bool operator==(const PeerAddress& o) const = default;
};

}  // namespace auth
