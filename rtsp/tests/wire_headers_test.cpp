// The RTSP header readers and writers: tables of values as real clients
// send them (named after the client where one is known), malformed and
// hostile values with the reason given, the reply texts the server writes,
// and every readable value read back the same after writing it.
#include "wire/headers/range.h"
#include "wire/headers/rtp_info.h"
#include "wire/headers/session.h"
#include "wire/headers/transport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace wire::headers {

// Failures print the value as the writer spells it.
void PrintTo(const Transport& t, std::ostream* os) {
    *os << WriteTransport(t);
}
// GoogleTest finds these overloads through argument-dependent lookup, so they stand beside the
// header types and outside the unnamed namespace below. In there the lookup would pass them by.
void PrintTo(const Range& r, std::ostream* os) {
    *os << WriteRange(r);
}
void PrintTo(const Session& s, std::ostream* os) {
    *os << WriteSession(s);
}

namespace {

using namespace std::string_literals;  // "..."s keeps an embedded NUL

using P = TransportProtocol;

// Builds one header value from several specs, the way a client lists its alternatives: a comma
// goes before each spec but the first. Two specs give "A,B", one gives "A", and an empty list
// gives an empty string.
std::string Joined(const std::vector<Transport>& specs) {
    std::string s;
    for (const Transport& t : specs) {
        s += (s.empty() ? "" : ",") + WriteTransport(t);
    }
    return s;
}

// One readable header value and what it must parse to. The specs serve twice: as the expected
// result of reading, and as the input of the write-and-read-again test.
struct TransportCase {
    const char* name;
    // A std::string rather than a char pointer, because a row may hold a NUL and a pointer would
    // end the value there.
    std::string value;
    // A list, since one header may offer several transports; their order is part of the
    // expectation.
    std::vector<Transport> specs;
};

// Members a row leaves out keep the defaults of Transport, and the rows lean on that: plain
// "RTP/AVP" sets no protocol here, so changing that default changes what these rows expect. In a
// pair, {} as the second number means a single port or channel, as in client_port=5000. The specs
// hold the normal form: names match in any case, an IPv6 address loses its brackets and mode loses
// its quotes, while an extension keeps its quotes, as x-note shows. A flag without '=' has an
// absent value, which differs from the empty one of "x-empty=".
const TransportCase kTransports[] = {
    {"ffmpeg udp",
     "RTP/AVP/UDP;unicast;client_port=5000-5001",
     {{.protocol = P::RtpAvpUdp,
       .delivery = Delivery::Unicast,
       .clientPort = NumberPair{5000, 5001}}}},
    {"GStreamer udp",
     "RTP/AVP;unicast;client_port=5000-5001;mode=\"PLAY\"",
     {{.delivery = Delivery::Unicast, .clientPort = NumberPair{5000, 5001}, .mode = "PLAY"}}},
    {"ffmpeg, GStreamer and VLC tcp",
     "RTP/AVP/TCP;unicast;interleaved=0-1",
     {{.protocol = P::RtpAvpTcp, .delivery = Delivery::Unicast, .interleaved = NumberPair{0, 1}}}},
    {"ffmpeg multicast",
     "RTP/AVP/UDP;multicast",
     {{.protocol = P::RtpAvpUdp, .delivery = Delivery::Multicast}}},
    {"GStreamer multicast", "RTP/AVP;multicast", {{.delivery = Delivery::Multicast}}},
    {"live555 multicast with the group",
     "RTP/AVP;multicast;destination=239.255.12.1;port=5004-5005;ttl=1",
     {{.delivery = Delivery::Multicast,
       .destination = "239.255.12.1",
       .port = NumberPair{5004, 5005},
       .ttl = 1}}},
    {"QuickTime x-dynamic-rate",
     "RTP/AVP;unicast;client_port=5000-5001;x-dynamic-rate=1",
     {{.delivery = Delivery::Unicast,
       .clientPort = NumberPair{5000, 5001},
       .extensions = {{"x-dynamic-rate", "1"}}}}},
    {"two alternatives, TCP first",
     "RTP/AVP/TCP;unicast;interleaved=0-1,RTP/AVP;unicast;client_port=5000-5001",
     {{.protocol = P::RtpAvpTcp, .delivery = Delivery::Unicast, .interleaved = NumberPair{0, 1}},
      {.delivery = Delivery::Unicast, .clientPort = NumberPair{5000, 5001}}}},
    {"names in any case",
     "rtp/avp/tcp;UNICAST;Interleaved=2-3",
     {{.protocol = P::RtpAvpTcp, .delivery = Delivery::Unicast, .interleaved = NumberPair{2, 3}}}},
    {"spaces around items",
     " RTP/AVP/UDP ; MULTICAST ; client_port = 6002 - 6003 ",
     {{.protocol = P::RtpAvpUdp,
       .delivery = Delivery::Multicast,
       .clientPort = NumberPair{6002, 6003}}}},
    {"single ports and channel",
     "RTP/AVP;unicast;client_port=5000,RTP/AVP/TCP;interleaved=4",
     {{.delivery = Delivery::Unicast, .clientPort = NumberPair{5000, {}}},
      {.protocol = P::RtpAvpTcp, .interleaved = NumberPair{4, {}}}}},
    {"a wider port range, and the extremes",
     "RTP/AVP;client_port=5000-5003;server_port=0-65535",
     {{.clientPort = NumberPair{5000, 5003}, .serverPort = NumberPair{0, 65535}}}},
    {"IPv6 in brackets and bare, stored bare",
     "RTP/AVP;unicast;destination=[::1];source=fe80::1",
     {{.delivery = Delivery::Unicast, .destination = "::1", .source = "fe80::1"}}},
    {"host name and destination without a value",
     "RTP/AVP;source=cam-7.example;destination",
     {{.destination = "", .source = "cam-7.example"}}},
    {"every parameter",
     "RTP/AVP/UDP;unicast;destination=10.0.0.1;source=10.0.0.2;interleaved=0-255;port=6000;"
     "ttl=127;client_port=5000-5001;server_port=7000-7001;layers=2;ssrc=0a0B0c0D;mode=PLAY;"
     "append",
     {{.protocol = P::RtpAvpUdp,
       .delivery = Delivery::Unicast,
       .destination = "10.0.0.1",
       .source = "10.0.0.2",
       .interleaved = NumberPair{0, 255},
       .port = NumberPair{6000, {}},
       .ttl = 127,
       .clientPort = NumberPair{5000, 5001},
       .serverPort = NumberPair{7000, 7001},
       .layers = 2,
       .ssrc = 0x0A0B0C0D,
       .mode = "PLAY",
       .append = true}}},
    {"ssrc without its leading zeros", "RTP/AVP;ssrc=1f", {{.ssrc = 0x1F}}},
    {"empty items skipped",
     ",, RTP/AVP;;unicast; ;client_port=5000-5001,,",
     {{.delivery = Delivery::Unicast, .clientPort = NumberPair{5000, 5001}}}},
    {"separators inside quotes",
     "RTP/AVP;mode=\"PLAY, RECORD\";x-note=\"a;b,c\";unicast",
     {{.delivery = Delivery::Unicast,
       .mode = "PLAY, RECORD",
       .extensions = {{"x-note", "\"a;b,c\""}}}}},
    {"another profile kept by name",
     "RTP/SAVP;unicast;client_port=5000-5001",
     {{.protocol = P::Other,
       .otherProtocol = "RTP/SAVP",
       .delivery = Delivery::Unicast,
       .clientPort = NumberPair{5000, 5001}}}},
    {"extensions with and without a value, NUL kept",
     "RTP/AVP;x-flag;x-empty=;x-bin=a\0b"s,
     {{.extensions = {{"x-flag", {}}, {"x-empty", ""}, {"x-bin", "a\0b"s}}}}},
};

// Every row is read into a fresh list and compared whole, so an extra, missing or reordered spec
// fails as well as a wrong member.
TEST(WireTransport, ReadsEverySpecInOrder) {
    for (const TransportCase& c : kTransports) {
        SCOPED_TRACE(c.name);
        std::vector<Transport> specs;
        std::string why;
        // An unreadable value ends the test here, with the parser's reason printed, since there
        // would be nothing to compare. A wrong result below only marks the row as failed, and the
        // loop goes on.
        ASSERT_TRUE(ParseTransports(c.value, specs, why)) << why;
        EXPECT_EQ(specs, c.specs);
    }
}

// Starts from the expected specs and not from the row's text, because several spellings share one
// meaning: " RTP/AVP/UDP ; MULTICAST " cannot come back with its spaces and capitals. What must
// survive is the meaning, including an absent second port, quoted separators and an embedded NUL.
TEST(WireTransport, ReadsBackWhatItWrites) {
    for (const TransportCase& c : kTransports) {
        SCOPED_TRACE(c.name);
        std::vector<Transport> again;
        std::string why;
        // The streamed text is evaluated only on failure, so the second call of Joined costs
        // nothing when the row passes.
        ASSERT_TRUE(ParseTransports(Joined(c.specs), again, why)) << Joined(c.specs) << ": " << why;
        EXPECT_EQ(again, c.specs);
    }
}

// A value that must be refused, shared by the transport, range and session tests.
struct Refusal {
    const char* name;
    // Also a std::string, for the rows that place a NUL inside a number or an address.
    std::string value;
    // Only a part of the expected message: the tests search for it, so the parser may put more
    // words before or after it. It still has to name the right parameter and the right cause.
    const char* why;
};

// Several rows sit one step past a limit whose last good value is in the table above: channel 255
// is read and 256 refused, and an ssrc may have eight digits but not nine. A number too long for
// an integer counts as above the limit, not as a non-number, while a minus sign makes it a
// non-number. A parameter with no '=' and one with nothing after it give different reasons. Specs
// are counted from 1, and one bad spec refuses the whole value, even when the spec before it is
// good.
const Refusal kBadTransports[] = {
    {"empty", "", "no transport spec"},
    {"only spaces", " \t ", "no transport spec"},
    {"10 000 commas", std::string(10000, ','), "no transport spec"},
    {"no protocol", ";unicast;client_port=5000-5001", "transport spec 1: no protocol"},
    {"protocol with an empty part", "RTP/;unicast", "transport spec 1: the protocol"},
    {"protocol with a space", "RTP AVP;unicast", "transport spec 1: the protocol"},
    {"port above 65535", "RTP/AVP;unicast;client_port=5000-99999", "client_port: above 65535"},
    {"huge number", "RTP/AVP;client_port=99999999999999999999999999", "client_port: above 65535"},
    {"port not a number", "RTP/AVP;unicast;client_port=a-b", "client_port: not a number"},
    {"negative port", "RTP/AVP;client_port=-5000", "client_port: not a number"},
    {"range ends below its start", "RTP/AVP;client_port=5001-5000", "client_port: the range ends"},
    {"missing '='", "RTP/AVP;unicast;client_port", "client_port: has no value"},
    {"empty value", "RTP/AVP;server_port=", "server_port: not a number"},
    {"channel above 255", "RTP/AVP/TCP;interleaved=256-257", "interleaved: above 255"},
    {"ttl above 255", "RTP/AVP;multicast;ttl=256", "ttl: above 255"},
    {"layers not a number", "RTP/AVP;layers=two", "layers: not a number"},
    {"ssrc of nine digits", "RTP/AVP;ssrc=123456789", "ssrc: not 1 to 8 hex digits"},
    {"ssrc not hex", "RTP/AVP;ssrc=12G4", "ssrc: not 1 to 8 hex digits"},
    {"IPv4 out of range", "RTP/AVP;destination=999.1.1.1", "destination: not an address"},
    {"IPv4 in brackets", "RTP/AVP;destination=[1.2.3.4]", "destination: not an IPv6 address"},
    {"bracket not closed", "RTP/AVP;destination=[::1", "destination: not an IPv6 address"},
    {"NUL inside an address", "RTP/AVP;source=::1\0x"s, "source: not an address"},
    {"NUL inside a port", "RTP/AVP;client_port=50\0"s, "client_port: not a number"},
    {"unicast and multicast", "RTP/AVP;unicast;multicast", "unicast: given with multicast"},
    {"parameter twice", "RTP/AVP;client_port=5000-5001;CLIENT_PORT=6000-6001",
     "client_port: given twice"},
    {"flag with a value", "RTP/AVP;unicast=1", "unicast: takes no value"},
    {"parameter without a name", "RTP/AVP;=5", "a parameter without a name"},
    {"quote not closed", "RTP/AVP;mode=\"PLAY", "a quoted string is not closed"},
    {"empty mode", "RTP/AVP;mode=\"\"", "mode: not a list of methods"},
    {"the second spec", "RTP/AVP;unicast;client_port=5000-5001,RTP/AVP;ttl=x",
     "transport spec 2: ttl: not a number"},
};

// Checks three things for each value: that it is refused, that the reason fits, and that no spec
// is left for a caller to use by mistake.
TEST(WireTransport, RefusesMalformedValuesSayingWhy) {
    for (const Refusal& c : kBadTransports) {
        SCOPED_TRACE(c.name);
        // The list starts with one element on purpose. Starting empty, a parser that never touched
        // its output on failure would pass the last check too.
        std::vector<Transport> specs{Transport{}};
        std::string why;
        EXPECT_FALSE(ParseTransports(c.value, specs, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // Holds for the row with a good first spec and a bad second one as well: the first must
        // not stay behind.
        EXPECT_TRUE(specs.empty());
    }
}

// The server's SETUP replies, byte for byte as clients have always had them.
TEST(WireTransport, WritesTheReplyForms) {
    // The texts fix the order in which the writer puts parameters, whatever the request looked
    // like: destination or source first, then interleaved or port, ttl, client_port and
    // server_port. They also fix the zero-padded capital hex of ssrc, where 0x1F becomes 0000001F.
    const struct {
        const char* name;
        Transport reply;
        const char* text;
    } cases[] = {
        {"unicast UDP",
         {.protocol = P::RtpAvpUdp,
          .delivery = Delivery::Unicast,
          .source = "10.1.2.3",
          .clientPort = NumberPair{5000, 5001},
          .serverPort = NumberPair{2000, 2001}},
         "RTP/AVP/UDP;unicast;source=10.1.2.3;client_port=5000-5001;server_port=2000-2001"},
        {"TCP",
         {.protocol = P::RtpAvpTcp,
          .delivery = Delivery::Unicast,
          .source = "10.1.2.3",
          .interleaved = NumberPair{2, 3},
          .serverPort = NumberPair{0, 1}},
         "RTP/AVP/TCP;unicast;source=10.1.2.3;interleaved=2-3;server_port=0-1"},
        {"group member",
         {.protocol = P::RtpAvpUdp,
          .delivery = Delivery::Multicast,
          .destination = "239.255.12.1",
          .port = NumberPair{5004, 5005},
          .ttl = 1},
         "RTP/AVP/UDP;multicast;destination=239.255.12.1;port=5004-5005;ttl=1"},
        {"group member with a client port",
         {.protocol = P::RtpAvpUdp,
          .delivery = Delivery::Multicast,
          .destination = "239.255.12.1",
          .port = NumberPair{5004, 5005},
          .ttl = 1,
          .clientPort = NumberPair{6000, 6001}},
         "RTP/AVP/UDP;multicast;destination=239.255.12.1;port=5004-5005;ttl=1;"
         "client_port=6000-6001"},
        {"unicast request in a group",
         {.protocol = P::RtpAvpUdp,
          .delivery = Delivery::Multicast,
          .destination = "239.255.12.1",
          .port = NumberPair{5006, 5007},
          .clientPort = NumberPair{6002, 6003}},
         "RTP/AVP/UDP;multicast;destination=239.255.12.1;port=5006-5007;client_port=6002-6003"},
        {"ssrc in eight digits", {.ssrc = 0x1F}, "RTP/AVP;ssrc=0000001F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole text and not a part of it, so a moved parameter, an added space or a
        // changed letter case fails here, though a round trip would not notice it.
        EXPECT_EQ(WriteTransport(c.reply), c.text);
    }
}

// Shortens the tables below. The fraction is given in nanoseconds, so 5.25 seconds is Npt(5,
// 250000000).
NptTime Npt(uint64_t seconds, uint32_t nanoseconds = 0) {
    return NptTime{.seconds = seconds, .nanoseconds = nanoseconds};
}

// One readable Range value and its meaning, used for reading and for the round trip like the
// transport rows.
struct RangeCase {
    const char* name;
    std::string value;
    // Built from an NptRange, SmpteRange or ClockRange, so a row fixes the unit as well as the
    // times.
    Range range;
};

// An absent end is {} and differs from zero: "npt=0-" has a start of 0, while "npt=-10" has no
// start at all. Fractions become nanoseconds and further digits are cut, not rounded, so
// 12.3456789019 gives 345678901. The form h:mm:ss is turned into seconds: 00:01:02.5 is 62 seconds
// and 500000000 nanoseconds, and 1:00:00 is 3600. SMPTE frames and subframes count as 0 when not
// given; 10:07:33:05.01 has frame 5 and subframe 1. The time parameter after the semicolon is
// accepted and leaves no trace in the result.
const RangeCase kRanges[] = {
    {"open end", "npt=5-", NptRange{Npt(5), {}}},
    {"both ends", "npt=5-10", NptRange{Npt(5), Npt(10)}},
    {"zero is a start, not an absent one", "npt=0-", NptRange{Npt(0), {}}},
    {"ffmpeg and VLC", "npt=0.000-", NptRange{Npt(0), {}}},
    {"fractions", "npt=5.25-10.5", NptRange{Npt(5, 250000000), Npt(10, 500000000)}},
    {"digits past nanoseconds dropped", "npt=12.3456789019-", NptRange{Npt(12, 345678901), {}}},
    {"a point and no digits", "npt=5.-", NptRange{Npt(5), {}}},
    {"hh:mm:ss", "npt=00:01:02.5-1:00:00", NptRange{Npt(62, 500000000), Npt(3600)}},
    {"GStreamer live", "npt=now-", NptRange{NptTime{.now = true}, {}}},
    {"open start", "npt=-10", NptRange{{}, Npt(10)}},
    {"largest", "npt=999999999999-", NptRange{Npt(kMaxNptSeconds), {}}},
    {"unit in capitals, spaces", " NPT = 5 - 10 ", NptRange{Npt(5), Npt(10)}},
    {"time parameter not used", "npt=5-10;time=19970123T143720Z", NptRange{Npt(5), Npt(10)}},
    {"smpte with frames and subframes", "smpte=10:07:00-10:07:33:05.01",
     SmpteRange{SmpteType::Smpte, SmpteTime{10, 7, 0, 0, 0}, SmpteTime{10, 7, 33, 5, 1}}},
    {"smpte-30-drop", "smpte-30-drop=00:00:00:29-",
     SmpteRange{SmpteType::Smpte30Drop, SmpteTime{0, 0, 0, 29, 0}, {}}},
    {"smpte-25", "SMPTE-25=1:2:3:24.99-",
     SmpteRange{SmpteType::Smpte25, SmpteTime{1, 2, 3, 24, 99}, {}}},
    {"clock", "clock=19961108T142300Z-19961108T143520Z",
     ClockRange{ClockTime{1996, 11, 8, 14, 23, 0, 0}, ClockTime{1996, 11, 8, 14, 35, 20, 0}}},
    {"clock fraction, open start", "clock=-19961108T143520.25Z",
     ClockRange{{}, ClockTime{1996, 11, 8, 14, 35, 20, 250000000}}},
};

// Covers the three units with one parser call each; the unit before '=' decides which kind of
// range comes out.
TEST(WireRange, ReadsEachUnit) {
    for (const RangeCase& c : kRanges) {
        SCOPED_TRACE(c.name);
        Range range;
        std::string why;
        ASSERT_TRUE(ParseRange(c.value, range, why)) << why;
        EXPECT_EQ(range, c.range);
    }
}

// Compares values, not spellings, so a time read as h:mm:ss may be written in another form as long
// as it means the same. Nanoseconds, "now" and an open start or end have to survive.
TEST(WireRange, ReadsBackWhatItWrites) {
    for (const RangeCase& c : kRanges) {
        SCOPED_TRACE(c.name);
        Range again;
        std::string why;
        ASSERT_TRUE(ParseRange(WriteRange(c.range), again, why)) << WriteRange(c.range) << why;
        EXPECT_EQ(again, c.range);
    }
}

// The limit on seconds is tested from both forms of time. 1000000000000 is one more than the
// largest value read above, and 277777778 hours are 1000000000800 seconds, while one hour less
// would still fit. A leading '-' stands for an absent start, so a negative start cannot be written
// and "npt=-5-10" is refused as not a time. Frame 25 is refused for smpte-25, whose frames run
// from 0 to 24. Reasons for all SMPTE types begin with "smpte:".
const Refusal kBadRanges[] = {
    {"empty", "", "no '=' after the unit"},
    {"unit alone", "npt", "no '=' after the unit"},
    {"no dash", "npt=5", "no '-' between start and end"},
    {"neither end", "npt=-", "neither a start nor an end"},
    {"not a time", "npt=abc-", "npt: not a time"},
    {"negative start", "npt=-5-10", "npt: not a time"},
    {"fraction not digits", "npt=5.x-", "npt: the fraction is not digits"},
    {"huge seconds", "npt=99999999999999999999999-", "npt: a time beyond"},
    {"just past the largest", "npt=1000000000000-", "npt: a time beyond"},
    {"huge hours", "npt=277777778:00:00-", "npt: a time beyond"},
    {"minutes above 59", "npt=00:60:00-", "npt: not a time of the form h:mm:ss"},
    {"four fields", "npt=1:2:3:4-", "npt: not a time of the form h:mm:ss"},
    {"NUL inside", "npt=5\0-"s, "npt: not a time"},
    {"a list", "npt=5-10,npt=20-30", "more than one range"},
    {"unknown unit", "bytes=0-100", "not a unit"},
    {"smpte of two fields", "smpte=10:07-", "smpte: not a time code"},
    {"smpte of five fields", "smpte=10:00:00:00:00-", "smpte: not a time code"},
    {"smpte hours of three digits", "smpte=100:00:00-", "smpte: not a time code"},
    {"smpte-25 frame 25", "smpte-25=10:00:00:25-", "smpte: not a time code"},
    {"clock month 13", "clock=19961308T142300Z-", "clock: not a time"},
    {"clock without Z", "clock=19961108T142300-", "clock: not a time"},
    {"clock point without digits", "clock=19961108T142300.Z-", "clock: not a time"},
};

// Asserts the refusal and its reason only. Unlike the transport test, it promises callers nothing
// about what the range holds afterwards.
TEST(WireRange, RefusesMalformedValuesSayingWhy) {
    for (const Refusal& c : kBadRanges) {
        SCOPED_TRACE(c.name);
        Range range;
        std::string why;
        EXPECT_FALSE(ParseRange(c.value, range, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// The PLAY reply's Range as it has always been written, and the others.
TEST(WireRange, WritesWholeSecondsAsBefore) {
    // Whole seconds get neither a point nor zeros after it, and an absent end leaves the dash
    // last.
    EXPECT_EQ(WriteRange(NptRange{Npt(5), {}}), "npt=5-");
    EXPECT_EQ(WriteRange(NptRange{Npt(5), Npt(100)}), "npt=5-100");
    // A start of zero is written out; leaving it away would turn the range into one without a
    // start.
    EXPECT_EQ(WriteRange(NptRange{Npt(0), {}}), "npt=0-");
    // Trailing zeros of the fraction go, leading ones stay: 500000000 nanoseconds become .5, and 1
    // nanosecond becomes .000000001.
    EXPECT_EQ(WriteRange(NptRange{Npt(1, 500000000), Npt(2, 1)}), "npt=1.5-2.000000001");
    // Each SMPTE field takes two digits. Frame 0 still appears here because the subframes after it
    // need a place to attach to.
    EXPECT_EQ(WriteRange(SmpteRange{SmpteType::Smpte25, SmpteTime{1, 2, 3, 0, 7}, {}}),
              "smpte-25=01:02:03:00.07-");
    EXPECT_EQ(WriteRange(ClockRange{ClockTime{1996, 11, 8, 14, 23, 0, 0}, {}}),
              "clock=19961108T142300Z-");
}

TEST(WireSession, ReadsIdAndTimeout) {
    // Plain char pointers will do for these values, since none of them holds a NUL. An empty {} in
    // a session means that no timeout was given.
    const struct {
        const char* value;
        Session session;
    } cases[] = {
        {"1804289383", {"1804289383", {}}},
        {"12345678;timeout=60", {"12345678", 60}},
        {" aZ9$-_.+ ; TIMEOUT = 30 ", {"aZ9$-_.+", 30}},
        {"42;x-other=1;timeout=5", {"42", 5}},
    };
    // Reads each value and then sends the result through the writer and back. Spaces and capitals
    // around the parameter name vanish on the first reading, and an unknown parameter such as
    // x-other is passed over without hiding the timeout behind it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Session s;
        std::string why;
        ASSERT_TRUE(ParseSession(c.value, s, why)) << why;
        EXPECT_EQ(s, c.session);
        Session again;
        // Writes the session just read and not the expected one, so this step checks the writer
        // against the reader's real output.
        ASSERT_TRUE(ParseSession(WriteSession(s), again, why)) << why;
        EXPECT_EQ(again, s);
    }
}

TEST(WireSession, RefusesMalformedValuesSayingWhy) {
    // In "4\0002" the octal escape takes three digits at most, so the value is '4', a NUL and '2'.
    // The id is checked to its full length and does not end at the NUL.
    const Refusal cases[] = {
        {"empty", "", "no session id"},
        {"timeout only", ";timeout=60", "no session id"},
        {"other characters", "ab/cd", "the session id holds other characters"},
        {"NUL inside", "4\0002"s, "the session id holds other characters"},
        {"timeout without a value", "42;timeout", "timeout: has no value"},
        {"timeout not a number", "42;timeout=soon", "timeout: not a number"},
        {"huge timeout", "42;timeout=99999999999999999999", "timeout: above"},
        {"timeout twice", "42;timeout=1;timeout=2", "timeout: given twice"},
    };
    // As with the ranges, only the refusal and a part of the reason are asserted. A number too
    // large for the timeout has to be reported as above the limit and must not wrap round to a
    // small one.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        std::string why;
        EXPECT_FALSE(ParseSession(c.value, s, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST(WireSession, Writes) {
    // Without a timeout the id stands alone, with no semicolon after it.
    EXPECT_EQ(WriteSession({"1804289383", {}}), "1804289383");
    EXPECT_EQ(WriteSession({"42", 60}), "42;timeout=60");
}

TEST(WireRtpInfo, WritesEntriesAsThePlayReplyHasThem) {
    const std::string url = "rtsp://127.0.0.1:8554/stored";
    // Entries are joined by a comma without a space, and in each the order is url, rtptime, seq.
    // The URL is written as given, so the caller supplies it complete with its track.
    EXPECT_EQ(WriteRtpInfo({{url + "/trackID=0", 450000, 1}, {url + "/trackID=1", 450000, 1}}),
              "url=" + url + "/trackID=0;rtptime=450000;seq=1,url=" + url +
                  "/trackID=1;rtptime=450000;seq=1");
    // The RTP header's fields are unsigned: a time stamp past 2^31 and the
    // last sequence number are written as such, never negative.
    EXPECT_EQ(WriteRtpInfo({{"u", 3000000000u, 65535}}), "url=u;rtptime=3000000000;seq=65535");
    // An absent number drops its parameter, but a zero is a real time stamp and is written as
    // rtptime=0.
    EXPECT_EQ(WriteRtpInfo({{"u", {}, 7}, {"v", 0, {}}}), "url=u;seq=7,url=v;rtptime=0");
    // No entries give an empty text, not a stray separator.
    EXPECT_EQ(WriteRtpInfo({}), "");
}

}  // namespace
}  // namespace wire::headers
