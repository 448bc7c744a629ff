/*
 * Converts between address text, socket structures and one value made of a family, sixteen bytes
 * in network order and an IPv6 scope. Text enters through Parse or ParseLoose, which first copy it
 * into a terminated buffer, and socket structures through FromSocket; these paths reduce a mapped
 * IPv6 address to its last four bytes. An IPv4 value fills only the first four bytes and leaves
 * the rest and the scope zero, which the memberwise equality relies on. Text, UrlHost and ToSocket
 * read the same state back.
 */
#include "runtime/address.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace runtime {

namespace {

// ::ffff:0:0/96 (RFC 4291 section 2.5.5.2).
constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool IsMapped(const uint8_t* bytes) {
    return std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0;
}

// inet_pton and inet_aton want a terminated string; address texts are short.
bool Terminated(std::string_view text, char (&out)[64]) {
    // At most 63 characters fit beside the terminator. An embedded NUL is refused because the C
    // parsers would stop there and accept only the leading part.
    if (text.empty() || text.size() >= sizeof out || text.find('\0') != std::string_view::npos) {
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// The zone of "addr%zone": an interface index, or a name the host knows.
std::optional<uint32_t> ZoneIndex(const char* zone) {
    if (*zone == '\0') return std::nullopt;
    // Only pure digits reach strtoull, so signs and spaces are taken as part of a name. A number
    // is not looked up among the host's interfaces.
    if (std::strspn(zone, "0123456789") == std::strlen(zone)) {
        char* end = nullptr;
        const unsigned long long index = std::strtoull(zone, &end, 10);
        // strtoull saturates on overflow, so even a number too long for 64 bits is caught here.
        if (index > UINT32_MAX) return std::nullopt;
        return uint32_t(index);
    }
    const unsigned index = if_nametoindex(zone);
    if (index == 0) return std::nullopt;
    return uint32_t(index);
}

}  // namespace

std::optional<Address> Address::Parse(std::string_view text) {
    char buffer[64];
    if (!Terminated(text, buffer)) return std::nullopt;
    Address a;
    in_addr v4{};
    if (inet_pton(AF_INET, buffer, &v4) == 1) {
        a.family_ = Family::V4;
        std::memcpy(a.bytes_.data(), &v4, 4);
        return a;
    }
    uint32_t scope = 0;
    // The zone is cut off in place because inet_pton does not accept it: "fe80::1%3" leaves
    // "fe80::1" and scope 3.
    if (char* percent = std::strchr(buffer, '%')) {
        const std::optional<uint32_t> zone = ZoneIndex(percent + 1);
        if (!zone) return std::nullopt;
        scope = *zone;
        *percent = '\0';
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, buffer, &v6) != 1) return std::nullopt;
    if (IsMapped(v6.s6_addr)) {
        if (scope != 0) return std::nullopt;  // an IPv4 address has no zone
        a.family_ = Family::V4;
        std::memcpy(a.bytes_.data(), v6.s6_addr + 12, 4);
        return a;
    }
    a.family_ = Family::V6;
    std::memcpy(a.bytes_.data(), v6.s6_addr, 16);
    a.scope_ = scope;
    return a;
}

std::optional<Address> Address::ParseLoose(std::string_view text) {
    // Strict parsing goes first, so inet_aton sees only what Parse refused; "127.1" then becomes
    // 127.0.0.1.
    if (std::optional<Address> strict = Parse(text)) return strict;
    char buffer[64];
    in_addr v4{};
    if (!Terminated(text, buffer) || inet_aton(buffer, &v4) == 0) return std::nullopt;
    Address a;
    a.family_ = Family::V4;
    std::memcpy(a.bytes_.data(), &v4, 4);
    return a;
}

Address Address::FromSocket(const sockaddr* address, socklen_t length) {
    Address a;
    if (address == nullptr) return a;
    // The length is checked before the cast, so a truncated structure yields Family::None instead
    // of a read past its end.
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        a.family_ = Family::V4;
        std::memcpy(a.bytes_.data(), &in->sin_addr, 4);
    } else if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IsMapped(in6->sin6_addr.s6_addr)) {
            a.family_ = Family::V4;
            std::memcpy(a.bytes_.data(), in6->sin6_addr.s6_addr + 12, 4);
        } else {
            a.family_ = Family::V6;
            std::memcpy(a.bytes_.data(), in6->sin6_addr.s6_addr, 16);
            a.scope_ = in6->sin6_scope_id;
        }
    }
    return a;
}

Address Address::Unspecified(Family family) {
    Address a;
    a.family_ = family;
    return a;
}

int Address::Domain() const {
    switch (family_) {
        case Family::V4:
            return AF_INET;
        case Family::V6:
            return AF_INET6;
        case Family::None:
            break;
    }
    return AF_UNSPEC;
}

bool Address::IsUnspecified() const {
    const std::span<const uint8_t> b = Bytes();
    // Without the family test, no address would count as unspecified, since all_of is true for an
    // empty span.
    return family_ != Family::None &&
           std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; });
}

bool Address::IsMulticast() const {
    // 224.0.0.0/4 (RFC 5771) and ff00::/8 (RFC 4291 section 2.7).
    if (family_ == Family::V4) return (bytes_[0] & 0xf0) == 0xe0;
    return family_ == Family::V6 && bytes_[0] == 0xff;
}

std::span<const uint8_t> Address::Bytes() const {
    const size_t n = family_ == Family::V4 ? 4 : family_ == Family::V6 ? 16 : 0;
    return {bytes_.data(), n};
}

std::string Address::Text() const {
    if (family_ == Family::None) return std::string();
    char text[kAddressTextSize] = {};
    inet_ntop(Domain(), bytes_.data(), text, sizeof text);
    return text;
}

std::string Address::UrlHost() const {
    return family_ == Family::V6 ? "[" + Text() + "]" : Text();
}

SocketAddress Address::ToSocket(uint16_t port) const {
    // Starts zeroed with length 0, which is what Family::None returns.
    SocketAddress s;
    if (family_ == Family::V4) {
        s.v4.sin_family = AF_INET;
        s.v4.sin_port = htons(port);
        std::memcpy(&s.v4.sin_addr, bytes_.data(), 4);
        s.length = sizeof s.v4;
    } else if (family_ == Family::V6) {
        s.v6.sin6_family = AF_INET6;
        s.v6.sin6_port = htons(port);
        std::memcpy(&s.v6.sin6_addr, bytes_.data(), 16);
        s.v6.sin6_scope_id = scope_;
        s.length = sizeof s.v6;
    }
    return s;
}

void FitAddressField(std::string_view text, char (&field)[16]) {
    constexpr size_t kKept = 12;
    std::memset(field, 0, sizeof field);
    if (text.size() < sizeof field) {
        std::memcpy(field, text.data(), text.size());
        return;
    }
    // Twelve characters and three dots leave the last byte as the NUL from memset:
    // "2001:db8::1234:5678" becomes "2001:db8::12...".
    std::memcpy(field, text.data(), kKept);
    std::memcpy(field + kKept, "...", 3);
}

}  // namespace runtime
