// The Transport header (RFC 2326 section 12.39): the transport specs a
// client offers in SETUP, in its order of preference, and the one spec the
// server answers with.
//
//   Transport      = "Transport" ":" 1#transport-spec
//   transport-spec = transport-protocol/profile[/lower-transport] *parameter
//   parameter      = ( "unicast" | "multicast" )
//                  | ";" "destination" [ "=" address ]
//                  | ";" "interleaved" "=" channel [ "-" channel ]
//                  | ";" "append"
//                  | ";" "ttl" "=" ttl
//                  | ";" "layers" "=" 1*DIGIT
//                  | ";" "port" "=" port [ "-" port ]
//                  | ";" "client_port" "=" port [ "-" port ]
//                  | ";" "server_port" "=" port [ "-" port ]
//                  | ";" "ssrc" "=" ssrc
//                  | ";" "mode" = <"> 1#mode <">
//   ttl = 1*3(DIGIT)   port = 1*5(DIGIT)   ssrc = 8*8(HEX)   channel = 1*3(DIGIT)
//
// Parameter names and the protocol compare without case. The section's
// "source" parameter (absent from its grammar) is read like destination.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wire::headers {

enum class TransportProtocol {
    RtpAvp,     // "RTP/AVP": UDP by default
    RtpAvpUdp,  // "RTP/AVP/UDP"
    RtpAvpTcp,  // "RTP/AVP/TCP"
    Other,      // another protocol or profile (RTP/SAVP, ...), kept by name
};

enum class Delivery { Unspecified, Unicast, Multicast };

// A port or channel with an optional second one: "5000-5001" or "5000".
// The second is never below the first; RFC 2326 expects first + 1 but
// does not require it, so any span is kept as written.
struct NumberPair {
    uint32_t first = 0;
    std::optional<uint32_t> second;
    bool operator==(const NumberPair&) const = default;
};

// A parameter this reader does not interpret, kept as written (its value
// may be a quoted string, quotes included).
struct TransportExtension {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const TransportExtension&) const = default;
};

struct Transport {
    TransportProtocol protocol = TransportProtocol::RtpAvp;
    std::string otherProtocol;  // the text of an Other protocol
    Delivery delivery = Delivery::Unspecified;
    // Host names and IPv4 addresses as written; IPv6 without brackets.
    // destination is "" when given without '='.
    std::optional<std::string> destination;
    std::optional<std::string> source;
    std::optional<NumberPair> interleaved;  // channels 0-255
    std::optional<NumberPair> port;         // multicast ports
    std::optional<uint32_t> ttl;            // 0-255
    std::optional<NumberPair> clientPort;
    std::optional<NumberPair> serverPort;
    std::optional<uint32_t> layers;
    std::optional<uint32_t> ssrc;
    std::optional<std::string> mode;  // without its quotes: PLAY, "PLAY, RECORD"
    bool append = false;
    std::vector<TransportExtension> extensions;
    bool operator==(const Transport&) const = default;
};

constexpr uint32_t kMaxPort = 65535;
constexpr uint32_t kMaxChannel = 255;  // one byte in the '$' frame

// Every transport spec of a Transport value, in the client's order; empty
// list items are skipped (RFC 2616 section 2.1). False with the reason in
// `why` when no transport spec is left or any is malformed: a known parameter
// with a missing or bad value, given twice, or both unicast and multicast.
// Parameters of other names are kept in `extensions`, never an error. The
// reason names the transport spec and parameter, never the peer's text.
bool ParseTransports(std::string_view value, std::vector<Transport>& out, std::string& why);

// One transport spec as text: the protocol, then the parameters that are
// set in the order unicast|multicast, destination, source, interleaved,
// port, ttl, client_port, server_port, layers, ssrc, mode (quoted), append,
// and the extensions as they came.
std::string WriteTransport(const Transport& t);

}  // namespace wire::headers
