/*
 * Tries the text as IPv4, then as IPv6, and returns the address bytes as the key.
 */
#include "guard/peer.h"

#include <arpa/inet.h>

#include <string>

namespace guard {

auth::PeerAddress PeerKey(std::string_view text) {
    // inet_pton needs a terminated string, and no numeric address reaches 64 characters.
    const std::string s(text.substr(0, 64));
    uint8_t v4[4];
    if (inet_pton(AF_INET, s.c_str(), v4) == 1) {
        return auth::PeerAddress::V4(v4[0], v4[1], v4[2], v4[3]);
    }
    uint8_t v6[16];
    if (inet_pton(AF_INET6, s.c_str(), v6) == 1) {
        static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        bool mapped = true;
        for (int i = 0; i < 12; ++i) mapped = mapped && v6[i] == kMapped[i];
        if (mapped) return auth::PeerAddress::V4(v6[12], v6[13], v6[14], v6[15]);
        return auth::PeerAddress::V6(v6);
    }
    return {};
}

}  // namespace guard
