/*
 * Builds the header value in one pass, keeping the order of the entries.
 */
#include "wire/headers/rtp_info.h"

namespace wire::headers {

std::string WriteRtpInfo(const std::vector<RtpInfoEntry>& entries) {
    std::string s;
    for (const RtpInfoEntry& e : entries) {
        // Text already present means an entry came before, so no comma leads or trails.
        if (!s.empty()) {
            s += ',';
        }
        s += "url=";
        s += e.url;
        if (e.rtptime.has_value()) {
            s += ";rtptime=";
            s += std::to_string(*e.rtptime);
        }
        if (e.seq.has_value()) {
            s += ";seq=";
            s += std::to_string(*e.seq);
        }
    }
    return s;
}

}  // namespace wire::headers
