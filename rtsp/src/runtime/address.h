// Network addresses of either family, as the library parses, prints,
// compares and hands them to sockets.
//
// An IPv4-mapped IPv6 address (::ffff:a.b.c.d, RFC 4291 section 2.5.5.2)
// is the IPv4 address it carries, whether it comes from the application's
// text or from a dual-stack socket, so one host has one form everywhere:
// in messages, in the records' address fields, in comparisons and in the
// family of the sockets made for it. An IPv6 address keeps its scope
// (zone) for the sockets; the text leaves it out, since neither SDP nor a
// Transport header has room for it.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace runtime {

enum class Family : uint8_t { None, V4, V6 };

// Room for the longest address text and its NUL (INET6_ADDRSTRLEN).
constexpr size_t kAddressTextSize = 46;

// A socket address of either family, ready for bind, connect and sendto.
struct SocketAddress {
    union {
        sockaddr any;
        sockaddr_in v4;
        sockaddr_in6 v6;
    };
    socklen_t length = 0;

    SocketAddress() : v6{} {}
    const sockaddr* get() const { return &any; }
};

class Address {
public:
    Address() = default;  // no address (Family::None)

    // A dotted-quad IPv4 address or an IPv6 literal (RFC 4291 section 2.2),
    // the latter with an optional "%zone" (interface name or index);
    // nothing else (no brackets, no port, no name to resolve).
    static std::optional<Address> Parse(std::string_view text);
    // As Parse, and IPv4 in every form inet_aton takes as well ("127.1",
    // hex and octal parts): the texts the library has always accepted for
    // a server's address and has always sent to.
    static std::optional<Address> ParseLoose(std::string_view text);
    // The address of a socket address of either family; None for any other.
    static Address FromSocket(const sockaddr* address, socklen_t length);
    // 0.0.0.0 or ::.
    static Address Unspecified(Family family);

    Family family() const { return family_; }
    bool IsV4() const { return family_ == Family::V4; }
    bool IsV6() const { return family_ == Family::V6; }
    // AF_INET, AF_INET6, or AF_UNSPEC for no address.
    int Domain() const;
    bool IsUnspecified() const;
    bool IsMulticast() const;
    uint32_t Scope() const { return scope_; }
    // The address bytes in network order: 4 for IPv4, 16 for IPv6.
    std::span<const uint8_t> Bytes() const;

    // "192.0.2.1", "2001:db8::1" (RFC 5952's form); "" for no address.
    std::string Text() const;
    // The host of a URL (RFC 3986 section 3.2.2): IPv6 in brackets.
    std::string UrlHost() const;
    SocketAddress ToSocket(uint16_t port) const;

    // Family, bytes and scope alike.
    bool operator==(const Address& other) const = default;

private:
    Family family_ = Family::None;
    std::array<uint8_t, 16> bytes_{};
    uint32_t scope_ = 0;
};

// An address text into one of the records' fixed 16-byte fields: as it is
// when it fits (15 characters or fewer), else its first 12 characters and
// "..." (no address reads that way, so the field can never be taken for
// another host's address). Always terminated.
void FitAddressField(std::string_view text, char (&field)[16]);

}  // namespace runtime
