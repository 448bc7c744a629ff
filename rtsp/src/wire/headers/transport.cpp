/*
 * Reads a Transport value, a comma-separated list of specs, into Transport records and writes one
 * record back as text. ParseTransports splits the list, ReadSpec takes the protocol and the
 * parameters of one spec, and ReadParameter looks each name up in kKnownParameters, whose entry
 * reads the value into the record. The value readers share one contract: true with the result set,
 * or false with `why` naming the parameter; ParseTransports puts the number of the spec in front.
 * A parameter outside the table is kept as an extension, so WriteTransport can write it back.
 */
#include "wire/headers/transport.h"

#include <arpa/inet.h>

#include <cstdio>

#include "wire/headers/text.h"

namespace wire::headers {
namespace {

constexpr size_t kMaxHostLength = 253;  // RFC 1035
constexpr uint32_t kMaxTtl = 255;
// RFC 2326 leaves layers unbounded; layered encodings have a handful.
constexpr uint32_t kMaxLayers = 255;

// transport-protocol "/" profile [ "/" lower-transport ]: slash-separated
// tokens. Only RTP/AVP is known; any other is kept as written.
bool ReadProtocol(std::string_view text, Transport& t) {
    std::string_view rest = text;
    std::string_view part;
    bool more = true;
    while (more) {
        // Each piece must be a token, so an empty one, as in "RTP//AVP" or after a trailing slash,
        // fails.
        more = CutAt(rest, '/', part, rest);
        if (!IsToken(part)) {
            return false;
        }
    }
    // The whole text is compared, so RTP/AVP does not catch the longer names.
    if (EqualsNoCase(text, "RTP/AVP")) {
        t.protocol = TransportProtocol::RtpAvp;
    } else if (EqualsNoCase(text, "RTP/AVP/UDP")) {
        t.protocol = TransportProtocol::RtpAvpUdp;
    } else if (EqualsNoCase(text, "RTP/AVP/TCP")) {
        t.protocol = TransportProtocol::RtpAvpTcp;
    } else {
        t.protocol = TransportProtocol::Other;
        t.otherProtocol = text;
    }
    return true;
}

// Always false, so a reader can set the reason and fail in one return statement.
bool Fail(std::string& why, const char* name, const char* problem) {
    why = std::string(name) + ": " + problem;
    return false;
}

bool ReadNumber(const char* name, std::string_view text, uint32_t max, uint32_t& out,
                std::string& why) {
    uint64_t value = 0;
    // Spaces around the number are allowed, so "8000 - 8001" reads as a pair.
    switch (ReadDecimal(TrimSpace(text), max, value)) {
        case Decimal::Ok:
            out = uint32_t(value);
            return true;
        case Decimal::TooLarge:
            why = std::string(name) + ": above " + std::to_string(max);
            return false;
        case Decimal::NotDigits:
            break;
    }
    return Fail(why, name, "not a number");
}

// n or n-m with m >= n.
bool ReadPair(const char* name, std::string_view text, uint32_t max, NumberPair& out,
              std::string& why) {
    std::string_view first;
    std::string_view second;
    // Without a '-' the second number is not touched. With one it must be there: "8000-" fails as
    // not a number.
    const bool two = CutAt(text, '-', first, second);
    NumberPair pair;
    if (!ReadNumber(name, first, max, pair.first, why)) {
        return false;
    }
    if (two) {
        uint32_t last = 0;
        if (!ReadNumber(name, second, max, last, why)) {
            return false;
        }
        if (last < pair.first) {
            return Fail(why, name, "the range ends below its start");
        }
        pair.second = last;
    }
    out = pair;
    return true;
}

// inet_pton wants a terminated string: copy only text made of the
// characters an address can hold, so an embedded NUL cannot cut it short.
bool IsAddress(int family, std::string_view text, std::string_view allowed) {
    if (text.empty() || text.size() > 45 || text.find_first_not_of(allowed) != text.npos) {
        return false;
    }
    // inet_pton writes 4 bytes for IPv4 and 16 for IPv6. Only its verdict is used: 1 is a valid
    // address, 0 malformed text and -1 an unsupported family.
    unsigned char bytes[16];
    return inet_pton(family, std::string(text).c_str(), bytes) == 1;
}

constexpr std::string_view kIpv4Chars = "0123456789.";
constexpr std::string_view kIpv6Chars = "0123456789abcdefABCDEF:.";

bool IsHostName(std::string_view text) {
    if (text.empty() || text.size() > kMaxHostLength) {
        return false;
    }
    return text.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") == text.npos;
}

// An IPv4 address, a host name, or an IPv6 address bare or in brackets
// (stored bare).
bool ReadAddress(const char* name, std::string_view text, std::string& out, std::string& why) {
    if (!text.empty() && text.front() == '[') {
        if (text.size() < 2 || text.back() != ']' ||
            !IsAddress(AF_INET6, text.substr(1, text.size() - 2), kIpv6Chars)) {
            return Fail(why, name, "not an IPv6 address in brackets");
        }
        out = text.substr(1, text.size() - 2);
        return true;
    }
    bool valid = false;
    // The characters pick the form: a ':' can only be IPv6, and digits and dots alone must be a
    // valid IPv4 address. Testing that before the host name matters, since IsHostName would take
    // four dotted numbers with one above 255. An empty text falls to IsHostName, which refuses it.
    if (text.find(':') != text.npos) {
        valid = IsAddress(AF_INET6, text, kIpv6Chars);
    } else if (!text.empty() && text.find_first_not_of(kIpv4Chars) == text.npos) {
        valid = IsAddress(AF_INET, text, kIpv4Chars);
    } else {
        valid = IsHostName(text);
    }
    if (!valid) {
        return Fail(why, name, "not an address");
    }
    out = text;
    return true;
}

// RFC 2326 asks for exactly 8 hex digits; shorter ones (leading zeros
// left out) are read too.
bool ReadSsrc(const char* name, std::string_view text, uint32_t& out, std::string& why) {
    // Eight digits of four bits fill the 32-bit value exactly, so the shifts below lose nothing.
    if (text.empty() || text.size() > 8) {
        return Fail(why, name, "not 1 to 8 hex digits");
    }
    uint32_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = unsigned(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = unsigned(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = unsigned(c - 'A' + 10);
        } else {
            return Fail(why, name, "not 1 to 8 hex digits");
        }
        // "1F" gives 1, then 1 << 4 | 15 = 31.
        value = value << 4 | digit;
    }
    out = value;
    return true;
}

// mode = <"> 1#Method <"> | Method; clients write both ("PLAY", PLAY).
bool ReadMode(const char* name, std::string_view text, std::string& out, std::string& why) {
    if (!text.empty() && text.front() == '"') {
        // A lone '"' is both first and last character, hence the length test.
        if (text.size() < 2 || text.back() != '"') {
            return Fail(why, name, "an unclosed quote");
        }
        text = text.substr(1, text.size() - 2);
    }
    std::vector<std::string_view> methods;
    // The result can be ignored: a quote left in the text ends up in some piece, and IsToken
    // refuses it. An empty mode gives one empty piece, which is refused too.
    SplitOutsideQuotes(text, ',', methods);
    for (const std::string_view method : methods) {
        if (!IsToken(TrimSpace(method))) {
            return Fail(why, name, "not a list of methods");
        }
    }
    // Kept without its quotes, with the list as written, as WriteTransport adds quotes of its own.
    out = TrimSpace(text);
    return true;
}

bool ReadDelivery(Delivery delivery, Transport& t, std::string& why) {
    // ReadParameter has already refused the same name twice, so a delivery set here came from the
    // other name.
    if (t.delivery != Delivery::Unspecified) {
        return Fail(why, "unicast", "given with multicast");
    }
    t.delivery = delivery;
    return true;
}

// Reads `text` into `field` with `read(name, text, value, why)`.
template <typename T, typename Read>
bool ReadInto(std::optional<T>& field, const char* name, std::string_view text, Read read,
              std::string& why) {
    // Reading goes to a local value so that the field stays as it was when the reader fails.
    T value{};
    if (!read(name, text, value, why)) {
        return false;
    }
    field = std::move(value);
    return true;
}

// This wrapper and the three after it fix the limit, leaving the (name, text, value, why) form
// that ReadInto calls.
bool ReadPort(const char* name, std::string_view text, NumberPair& out, std::string& why) {
    return ReadPair(name, text, kMaxPort, out, why);
}

bool ReadChannel(const char* name, std::string_view text, NumberPair& out, std::string& why) {
    return ReadPair(name, text, kMaxChannel, out, why);
}

bool ReadTtl(const char* name, std::string_view text, uint32_t& out, std::string& why) {
    return ReadNumber(name, text, kMaxTtl, out, why);
}

bool ReadLayers(const char* name, std::string_view text, uint32_t& out, std::string& why) {
    return ReadNumber(name, text, kMaxLayers, out, why);
}

// Whether a '=' must, may or must not follow the name. It does not ask for text after it: "port="
// passes as having a value, and the value's own reader refuses the empty text.
enum class Takes { Nothing, Value, MaybeValue };

// One entry per parameter this reader knows, matched by name without
// case; `read` gets the value (empty when none was given).
struct KnownParameter {
    const char* name;
    Takes takes;
    // A plain function pointer, so the lambdas in the table cannot capture; what they need comes
    // through the arguments.
    bool (*read)(std::string_view value, Transport& t, std::string& why);
};

// An entry's index is its bit in `seen`; the order carries no other meaning. A new parameter needs
// an entry here and, to be written out, a branch in WriteTransport.
const KnownParameter kKnownParameters[] = {
    {"unicast", Takes::Nothing,
     [](std::string_view, Transport& t, std::string& why) {
         return ReadDelivery(Delivery::Unicast, t, why);
     }},
    {"multicast", Takes::Nothing,
     [](std::string_view, Transport& t, std::string& why) {
         return ReadDelivery(Delivery::Multicast, t, why);
     }},
    {"append", Takes::Nothing,
     [](std::string_view, Transport& t, std::string&) {
         t.append = true;
         return true;
     }},
    // Without a value: "send to where the request came from".
    {"destination", Takes::MaybeValue,
     [](std::string_view v, Transport& t, std::string& why) {
         // An empty string marks the parameter as present without an address; an unset optional
         // means it was not given. "destination=" reads the same as "destination".
         if (v.empty()) {
             t.destination = std::string();
             return true;
         }
         return ReadInto(t.destination, "destination", v, ReadAddress, why);
     }},
    {"source", Takes::Value,
     [](std::string_view v, Transport& t, std::string& why) {
         return ReadInto(t.source, "source", v, ReadAddress, why);
     }},
    {"interleaved", Takes::Value,
     [](std::string_view v, Transport& t, std::string& why) {
         return ReadInto(t.interleaved, "interleaved", v, ReadChannel, why);
     }},
    {"port", Takes::Value,
     [](std::string_view v, Transport& t, std::string& why) {
         return ReadInto(t.port, "port", v, ReadPort, why);
     }},
    {"client_port", Takes::Value,
     [](std::string_view v, Transport& t, std::string& why) {
         return ReadInto(t.clientPort, "client_port", v, ReadPort, why);
     }},
    {"server_port", Takes::Value,
     [](std::string_view v, Transport& t, std::string& why) {
         return ReadInto(t.serverPort, "server_port", v, ReadPort, why);
     }},
    {"ttl", Takes::Value,
     [](std::string_view v, Transport& t, std::string& why) {
         return ReadInto(t.ttl, "ttl", v, ReadTtl, why);
     }},
    {"layers", Takes::Value,
     [](std::string_view v, Transport& t, std::string& why) {
         return ReadInto(t.layers, "layers", v, ReadLayers, why);
     }},
    {"ssrc", Takes::Value,
     [](std::string_view v, Transport& t, std::string& why) {
         return ReadInto(t.ssrc, "ssrc", v, ReadSsrc, why);
     }},
    {"mode", Takes::Value,
     [](std::string_view v, Transport& t, std::string& why) {
         return ReadInto(t.mode, "mode", v, ReadMode, why);
     }},
};
constexpr size_t kKnownCount = sizeof kKnownParameters / sizeof kKnownParameters[0];
static_assert(kKnownCount <= 32, "one bit each in ReadSpec's record of those seen");

// A known parameter is read once: a second one would leave the transport
// spec ambiguous. Any other is kept as it came.
bool ReadParameter(std::string_view name, bool hasValue, std::string_view value, Transport& t,
                   uint32_t& seen, std::string& why) {
    for (size_t i = 0; i < kKnownCount; ++i) {
        const KnownParameter& known = kKnownParameters[i];
        if (!EqualsNoCase(name, known.name)) {
            continue;
        }
        // For example, "port" is entry 6, so its first use sets bit value 64 and a second use
        // finds it set.
        if ((seen & (1u << i)) != 0) {
            return Fail(why, known.name, "given twice");
        }
        seen |= 1u << i;
        if (known.takes == Takes::Nothing && hasValue) {
            return Fail(why, known.name, "takes no value");
        }
        if (known.takes == Takes::Value && !hasValue) {
            return Fail(why, known.name, "has no value");
        }
        return known.read(value, t, why);
    }
    // Not compared with earlier extensions, so a repeated unknown name gives two of them, in
    // order.
    TransportExtension extension{std::string(name), std::nullopt};
    if (hasValue) {
        extension.value = std::string(value);
    }
    t.extensions.push_back(std::move(extension));
    return true;
}

bool ReadSpec(std::string_view spec, Transport& t, std::string& why) {
    std::vector<std::string_view> items;
    // The result is not needed: ParseTransports found the quotes of the whole value closed and cut
    // only outside them, so each spec has closed quotes as well.
    SplitOutsideQuotes(spec, ';', items);
    const std::string_view protocol = TrimSpace(items[0]);
    if (protocol.empty()) {
        why = "no protocol";
        return false;
    }
    if (!ReadProtocol(protocol, t)) {
        why = "the protocol is not names joined by '/'";
        return false;
    }
    uint32_t seen = 0;
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string_view item = TrimSpace(items[i]);
        // Tolerates doubled and trailing semicolons, as in "RTP/AVP;;unicast;".
        if (item.empty()) {
            continue;
        }
        std::string_view name;
        std::string_view value;
        // Only the first '=' divides, so "x=a=b" has the value "a=b".
        const bool hasValue = CutAt(item, '=', name, value);
        name = TrimSpace(name);
        if (name.empty()) {
            why = "a parameter without a name";
            return false;
        }
        if (!ReadParameter(name, hasValue, TrimSpace(value), t, seen, why)) {
            return false;
        }
    }
    return true;
}

void AppendPair(std::string& s, const char* name, const std::optional<NumberPair>& pair) {
    if (pair.has_value()) {
        s += ';';
        s += name;
        s += '=';
        s += std::to_string(pair->first);
        if (pair->second.has_value()) {
            s += '-';
            s += std::to_string(*pair->second);
        }
    }
}

void AppendNumber(std::string& s, const char* name, const std::optional<uint32_t>& n) {
    if (n.has_value()) {
        s += ';';
        s += name;
        s += '=';
        s += std::to_string(*n);
    }
}

}  // namespace

bool ParseTransports(std::string_view value, std::vector<Transport>& out, std::string& why) {
    // A parse either fills `out` with the list or leaves it empty; earlier contents are gone in
    // both cases.
    out.clear();
    std::vector<std::string_view> specs;
    if (!SplitOutsideQuotes(value, ',', specs)) {
        why = "a quoted string is not closed";
        return false;
    }
    for (const std::string_view spec : specs) {
        if (TrimSpace(spec).empty()) {
            continue;
        }
        Transport t;
        if (!ReadSpec(spec, t, why)) {
            // `out` holds the specs read so far, so this is the position among the non-empty ones:
            // in ",RTP/AVP,bad/" the message names spec 2.
            why = "transport spec " + std::to_string(out.size() + 1) + ": " + why;
            out.clear();
            return false;
        }
        out.push_back(std::move(t));
    }
    if (out.empty()) {
        why = "no transport spec";
        return false;
    }
    return true;
}

std::string WriteTransport(const Transport& t) {
    std::string s;
    // Parameters come out in a fixed order, not the one they were read in.
    switch (t.protocol) {
        case TransportProtocol::RtpAvp:
            s = "RTP/AVP";
            break;
        case TransportProtocol::RtpAvpUdp:
            s = "RTP/AVP/UDP";
            break;
        case TransportProtocol::RtpAvpTcp:
            s = "RTP/AVP/TCP";
            break;
        case TransportProtocol::Other:
            s = t.otherProtocol;
            break;
    }
    if (t.delivery == Delivery::Unicast) {
        s += ";unicast";
    } else if (t.delivery == Delivery::Multicast) {
        s += ";multicast";
    }
    if (t.destination.has_value()) {
        s += ";destination";
        if (!t.destination->empty()) {
            s += '=';
            s += *t.destination;
        }
    }
    if (t.source.has_value()) {
        s += ";source=";
        s += *t.source;
    }
    AppendPair(s, "interleaved", t.interleaved);
    AppendPair(s, "port", t.port);
    AppendNumber(s, "ttl", t.ttl);
    AppendPair(s, "client_port", t.clientPort);
    AppendPair(s, "server_port", t.serverPort);
    AppendNumber(s, "layers", t.layers);
    if (t.ssrc.has_value()) {
        // Eight digits and the terminator; the padding gives the full width RFC 2326 asks for, so
        // 31 becomes 0000001F.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", unsigned(*t.ssrc));
        s += ";ssrc=";
        s += hex;
    }
    if (t.mode.has_value()) {
        // Quoted even when it was read bare, since a comma between methods would otherwise end the
        // spec in ParseTransports.
        s += ";mode=\"";
        s += *t.mode;
        s += '"';
    }
    if (t.append) {
        s += ";append";
    }
    // Extensions go last, in the order read. ReadParameter kept any quotes in their values, so a
    // ';' inside quotes still does not split when this is read again.
    for (const TransportExtension& e : t.extensions) {
        s += ';';
        s += e.name;
        if (e.value.has_value()) {
            s += '=';
            s += *e.value;
        }
    }
    return s;
}

}  // namespace wire::headers
