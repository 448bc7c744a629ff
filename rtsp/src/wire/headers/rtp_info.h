// The RTP-Info header of a PLAY reply (RFC 2326 section 12.33): for each
// stream, where its RTP sequence numbers and timestamps continue, so the
// client can tell the packets after the seek from those before.
//
//   RTP-Info  = "RTP-Info" ":" 1#stream-url 1*parameter
//   stream-url = "url" "=" url
//   parameter = ";" "seq" "=" 1*DIGIT | ";" "rtptime" "=" 1*DIGIT
//
// Both numbers are the unsigned fields of the RTP header (RFC 3550 section
// 5.1): a 16-bit sequence number and a 32-bit timestamp, which wrap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wire::headers {

struct RtpInfoEntry {
    std::string url;
    std::optional<uint32_t> rtptime;
    std::optional<uint16_t> seq;
};

// "url=U;rtptime=T;seq=S" per entry, entries joined by ','; a number that
// is not set is left out.
std::string WriteRtpInfo(const std::vector<RtpInfoEntry>& entries);

}  // namespace wire::headers
