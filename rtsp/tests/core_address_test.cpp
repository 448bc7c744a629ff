// The address type: parsing, text forms, IPv4-mapped addresses, socket
// addresses and the records' 16-byte fields.
#include "runtime/address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/un.h>

#include <cstring>
#include <string>

namespace {

using runtime::Address;
using runtime::Family;

// One row of the parse table. A refused row is checked only for `valid`; its remaining fields are
// fillers, because the loop moves on before reading them.
struct ParseCase {
    const char* name;
    // A std::string rather than a C string, so that a row can carry a NUL inside the text:
    // "::1\0junk" is given with its length of 8, and a parser that stopped at the NUL would
    // wrongly accept "::1".
    std::string text;
    bool valid;
    // The family after parsing, not the one the text is written in: the IPv4-mapped rows are
    // spelled as IPv6 and expect V4.
    Family family;
    const char* shown;  // Text()
    const char* url;    // UrlHost()
    bool multicast;
};

// Some rows worked out: in ::FFFF:c000:0207 the last 32 bits are c0, 00, 02, 07, which is
// 192.0.2.7. 2001:db8:0:0:1:0:0:1 has two zero runs of equal length, and the first is the one
// shortened. The zone 4294967296 is 2^32, one more than a 32-bit index holds, so it must be
// refused rather than wrap to 0.
const ParseCase kParseCases[] = {
    {"dotted IPv4", "192.0.2.1", true, Family::V4, "192.0.2.1", "192.0.2.1", false},
    {"IPv4 wildcard", "0.0.0.0", true, Family::V4, "0.0.0.0", "0.0.0.0", false},
    {"IPv4 group", "239.255.42.1", true, Family::V4, "239.255.42.1", "239.255.42.1", true},
    {"IPv6 loopback", "::1", true, Family::V6, "::1", "[::1]", false},
    {"IPv6 wildcard", "::", true, Family::V6, "::", "[::]", false},
    {"IPv6 in full, upper case", "2001:DB8:0:0:0:0:0:1", true, Family::V6, "2001:db8::1",
     "[2001:db8::1]", false},
    {"IPv6 longest run of zeros shortened", "2001:db8:0:0:1:0:0:1", true, Family::V6,
     "2001:db8::1:0:0:1", "[2001:db8::1:0:0:1]", false},
    {"IPv6 group", "ff15::efc0:1", true, Family::V6, "ff15::efc0:1", "[ff15::efc0:1]", true},
    {"IPv4-mapped, dotted", "::ffff:192.0.2.7", true, Family::V4, "192.0.2.7", "192.0.2.7", false},
    {"IPv4-mapped, hex", "::FFFF:c000:0207", true, Family::V4, "192.0.2.7", "192.0.2.7", false},
    {"IPv4-mapped group", "::ffff:239.1.2.3", true, Family::V4, "239.1.2.3", "239.1.2.3", true},
    {"zone by index", "fe80::1%1", true, Family::V6, "fe80::1", "[fe80::1]", false},
    {"empty", "", false, Family::None, "", "", false},
    {"brackets", "[::1]", false, Family::None, "", "", false},
    {"with a port", "192.0.2.1:554", false, Family::None, "", "", false},
    {"IPv6 with a port", "[::1]:554", false, Family::None, "", "", false},
    {"short IPv4 form", "127.1", false, Family::None, "", "", false},
    {"five parts", "1.2.3.4.5", false, Family::None, "", "", false},
    {"trailing colon", "::1:", false, Family::None, "", "", false},
    {"trailing blank", "::1 ", false, Family::None, "", "", false},
    {"a name", "localhost", false, Family::None, "", "", false},
    {"empty zone", "fe80::1%", false, Family::None, "", "", false},
    {"unknown zone", "fe80::1%no-such-if0", false, Family::None, "", "", false},
    {"zone beyond 32 bits", "fe80::1%4294967296", false, Family::None, "", "", false},
    {"IPv4-mapped with a zone", "::ffff:192.0.2.7%1", false, Family::None, "", "", false},
    {"embedded NUL", std::string("::1\0junk", 8), false, Family::None, "", "", false},
    {"too long", std::string(80, '1'), false, Family::None, "", "", false},
};

TEST(Address, ParseAndText) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        const std::optional<Address> a = Address::Parse(c.text);
        // A fatal check leaves the whole test, so a row that fails here also keeps the later rows
        // from running.
        ASSERT_EQ(a.has_value(), c.valid);
        if (!a) continue;
        EXPECT_EQ(a->family(), c.family);
        EXPECT_EQ(a->Text(), c.shown);
        EXPECT_EQ(a->UrlHost(), c.url);
        EXPECT_EQ(a->IsMulticast(), c.multicast);
        // An IPv4-mapped address must ask for an AF_INET socket, in line with its V4 family.
        EXPECT_EQ(a->Domain(), c.family == Family::V4 ? AF_INET : AF_INET6);
        // The text reads back as the same address (less its zone).
        const std::optional<Address> again = Address::Parse(a->Text());
        // Text and family are compared rather than the addresses themselves: Text() leaves the
        // zone out, so "fe80::1%1" reads back as "fe80::1", which is not equal to it.
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->Text(), a->Text());
        EXPECT_EQ(again->family(), a->family());
    }
}

TEST(Address, ZoneByNameIsTheInterfaceIndex) {
    const unsigned lo = if_nametoindex("lo");
    // if_nametoindex returns 0 when there is no such interface, and 0 is never a real index, so
    // the test has nothing to compare with on such a host.
    if (lo == 0) GTEST_SKIP() << "no interface lo";
    const std::optional<Address> a = Address::Parse("fe80::1%lo");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->Scope(), lo);
    // The zone has to reach the socket address as well, since a link-local address alone does not
    // tell the kernel which interface to use.
    EXPECT_EQ(a->ToSocket(1).v6.sin6_scope_id, lo);
}

// The forms inet_aton takes: servers have always listened on them.
TEST(Address, LooseParseTakesEveryIpv4FormInetAtonTakes) {
    const struct {
        const char* text;
        const char* shown;  // null: refused
    } cases[] = {
        {"127.1", "127.0.0.1"},     {"0x7f.1", "127.0.0.1"}, {"10.65536", "10.1.0.0"},
        {"192.0.2.1", "192.0.2.1"}, {"::1", "::1"},          {"::ffff:10.0.0.1", "10.0.0.1"},
        {"localhost", nullptr},     {"", nullptr},           {"1.2.3.256", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Address> a = Address::ParseLoose(c.text);
        ASSERT_EQ(a.has_value(), c.shown != nullptr);
        if (a) {
            EXPECT_EQ(a->Text(), c.shown);
        }
    }
}

TEST(Address, EqualityComparesFamilyBytesAndZone) {
    // Dereferences the result unchecked, so pass it only texts that Parse accepts.
    const auto parse = [](const char* text) { return *Address::Parse(text); };
    EXPECT_EQ(parse("::ffff:192.0.2.7"), parse("192.0.2.7"));
    EXPECT_EQ(parse("2001:db8::1"), parse("2001:DB8:0::1"));
    EXPECT_NE(parse("::1"), parse("127.0.0.1"));
    EXPECT_NE(parse("fe80::1%1"), parse("fe80::1%2"));
    // A missing zone counts as a difference too, not as a wildcard that matches zone 1.
    EXPECT_NE(parse("fe80::1%1"), parse("fe80::1"));
    // The IPv4 wildcard is a real address whose bytes are zero, while a default Address has no
    // family at all; the family keeps them apart, and for the same reason IsUnspecified is false
    // for the latter.
    EXPECT_NE(parse("0.0.0.0"), Address());
    EXPECT_EQ(parse("0.0.0.0"), Address::Unspecified(Family::V4));
    EXPECT_EQ(parse("::"), Address::Unspecified(Family::V6));
    EXPECT_TRUE(parse("::").IsUnspecified());
    EXPECT_FALSE(parse("::1").IsUnspecified());
    EXPECT_FALSE(Address().IsUnspecified());
    EXPECT_EQ(Address().Text(), "");
}

// Socket addresses: what a listener reads from accept, and what the
// library binds and sends to.
TEST(Address, SocketAddressesBothWays) {
    struct {
        const char* text;
        uint16_t port;
        // The length follows the family: bind and sendto need the size of the structure actually
        // filled in, not that of the largest one.
        socklen_t length;
    } cases[] = {
        {"192.0.2.1", 554, sizeof(sockaddr_in)},
        {"2001:db8::7", 8554, sizeof(sockaddr_in6)},
        {"fe80::2%1", 5004, sizeof(sockaddr_in6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Address a = *Address::Parse(c.text);
        const runtime::SocketAddress s = a.ToSocket(c.port);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.get()->sa_family, a.Domain());
        // The port sits in a different member for each family, and in network byte order, hence
        // the ntohs below.
        const uint16_t port = a.IsV4() ? s.v4.sin_port : s.v6.sin6_port;
        EXPECT_EQ(ntohs(port), c.port);
        // Equality includes the zone, so the fe80::2%1 row passes only if scope 1 survives both
        // directions.
        EXPECT_EQ(Address::FromSocket(s.get(), s.length), a);
    }
    // A dual-stack listener's IPv4 peer is IPv4.
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    ASSERT_EQ(inet_pton(AF_INET6, "::ffff:198.51.100.9", &mapped.sin6_addr), 1);
    const Address peer =
        Address::FromSocket(reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped);
    EXPECT_TRUE(peer.IsV4());
    EXPECT_EQ(peer.Text(), "198.51.100.9");
    // Converting back gives a plain sockaddr_in; the mapped form is not restored, so a reply to
    // this peer needs an AF_INET socket.
    EXPECT_EQ(peer.ToSocket(1).length, socklen_t(sizeof(sockaddr_in)));
    // Other families and cut-short addresses are no address.
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    EXPECT_EQ(Address::FromSocket(reinterpret_cast<const sockaddr*>(&local), sizeof local).family(),
              Family::None);
    // The family field says AF_INET6, but the length given covers only a sockaddr_in, so the
    // length must be checked before the IPv6 bytes are read.
    EXPECT_EQ(Address::FromSocket(reinterpret_cast<const sockaddr*>(&mapped), sizeof(sockaddr_in))
                  .family(),
              Family::None);
    EXPECT_EQ(Address::FromSocket(nullptr, 0).family(), Family::None);
    // With no family there is nothing to fill in, and length 0 tells the caller so.
    EXPECT_EQ(Address().ToSocket(1).length, 0u);
}

// A field holds 15 characters and a NUL. Longer text keeps its first 12 characters and gets three
// dots, again 15 in all: "2001:db8:1:2::99" has 16 characters and becomes "2001:db8:1:2...".
TEST(Address, RecordFieldsHoldTheTextOrAShortenedMarker) {
    const struct {
        std::string text;
        const char* field;
    } cases[] = {
        {"", ""},
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "::1"},
        {"255.255.255.255", "255.255.255.255"},   // 15: fits
        {"2001:db8:1:2::99", "2001:db8:1:2..."},  // 16: cut
        {"2001:db8:85a3:8d3:1319:8a2e:370:7348", "2001:db8:85a..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char field[16];
        // Filled with a visible byte so that a terminator the function fails to write is noticed
        // instead of being found there by luck.
        std::memset(field, 'x', sizeof field);
        runtime::FitAddressField(c.text, field);
        EXPECT_STREQ(field, c.field);
        EXPECT_EQ(field[15], '\0');
        // A shortened field never reads as an address.
        if (c.text.size() > 15) {
            // Checked with the loose parser because it takes forms that Parse refuses, such as
            // 127.1.
            EXPECT_FALSE(Address::ParseLoose(field).has_value());
        }
    }
}

}  // namespace
