/*
 * Rebuilds NAL units from RTP packets and stops at the first packet that breaks a rule.
 * PayloadStart checks the RTP header and finds the payload, then the type in the payload header
 * decides whether the packet is unpacked as a fragment, an aggregate or a whole unit. Fragments
 * gather in one buffer that lives across packets, so the packets must come in sending order;
 * sequence numbers and marker bits are not looked at. Units completed before an error stay in the
 * result beside the error text.
 */
#include "rtp_h265_depacketize.h"

namespace rtptest {

namespace {

constexpr int kAp = 48;
constexpr int kFu = 49;
constexpr int kPaci = 50;

int Type(const uint8_t* h) {
    return (h[0] >> 1) & 0x3F;
}
// The id has six bits split over both bytes, the top one being the low bit of the first: 0x83 0x0F
// gives 32 + 1 = 33.
int LayerId(const uint8_t* h) {
    return ((h[0] & 1) << 5) | (h[1] >> 3);
}
int Tid(const uint8_t* h) {
    return h[1] & 7;
}

// Offset of the payload header in one packet, or -1.
int PayloadStart(const std::vector<uint8_t>& pk, bool first, std::string& error) {
    // Bit 0x20 is padding and 0x0F the CSRC count; with both zero the fixed header is exactly 12
    // bytes.
    if (pk.size() < 12 || (pk[0] & 0xC0) != 0x80 || (pk[0] & 0x2F) != 0) {
        error = "bad RTP header";
        return -1;
    }
    size_t at = 12;
    if (pk[0] & 0x10) {
        if (!first) {
            error = "header extension after the first packet";
            return -1;
        }
        if (pk.size() < at + 4) {
            error = "cut header extension";
            return -1;
        }
        // The length field counts 32-bit words after the 4-byte extension header, so a value of 2
        // moves the offset from 12 to 24. The size check below also catches a length that runs
        // past the packet.
        at += 4 + 4 * (size_t(pk[14]) << 8 | pk[15]);
    }
    if (pk.size() < at + 2) {
        error = "no payload header";
        return -1;
    }
    return int(at);
}

}  // namespace

H265Received DepacketizeH265(const std::vector<std::vector<uint8_t>>& packets) {
    H265Received r;
    std::vector<uint8_t> fu;  // unit being reassembled, empty when none
    uint8_t fuHeader[2] = {0, 0};
    for (size_t i = 0; i < packets.size() && r.error.empty(); ++i) {
        const std::vector<uint8_t>& pk = packets[i];
        int at = PayloadStart(pk, i == 0, r.error);
        if (at < 0) break;
        const uint8_t* ph = pk.data() + at;
        const uint8_t* body = ph + 2;
        const size_t bodySize = pk.size() - size_t(at) - 2;
        const int type = Type(ph);
        // Recorded before the checks of that type, so a packet that fails them is listed too.
        r.packetTypes.push_back(type);
        if (type == kFu) {
            if (bodySize < 2) {
                r.error = "FU without fragment";
                break;
            }
            const bool s = body[0] & 0x80, e = body[0] & 0x40;
            const int fuType = body[0] & 0x3F;
            if (s && e) r.error = "FU with S and E";
            if (s && !fu.empty()) r.error = "FU start inside a fragmented unit";
            if (!s && fu.empty()) r.error = "FU continues no fragmented unit";
            if (!r.error.empty()) break;
            // The NAL header: F, LayerId, TID of the payload header, FuType.
            const uint8_t nalHeader[2] = {uint8_t((ph[0] & 0x81) | (fuType << 1)), ph[1]};
            // The start fragment fixes the header of the whole unit. Later ones must rebuild the
            // same two bytes: 0x62 with type 19 gives 0x26 each time.
            if (s) {
                fu.assign(nalHeader, nalHeader + 2);
                fuHeader[0] = nalHeader[0];
                fuHeader[1] = nalHeader[1];
            } else if (nalHeader[0] != fuHeader[0] || nalHeader[1] != fuHeader[1]) {
                r.error = "FU header changes inside a unit";
                break;
            }
            fu.insert(fu.end(), body + 1, body + bodySize);
            if (e) {
                r.nals.push_back(fu);
                fu.clear();
            }
            continue;
        }
        if (!fu.empty()) {
            r.error = "fragmented unit left without its end";
            break;
        }
        if (type == kAp) {
            size_t off = 0;
            int units = 0, lowestLayer = 63, lowestTid = 7;
            bool anyF = false;
            while (off < bodySize) {
                if (bodySize - off < 2) {
                    r.error = "cut AP size field";
                    break;
                }
                const size_t n = size_t(body[off]) << 8 | body[off + 1];
                off += 2;
                // Two bytes at least, because the F, LayerId and TID reads below need a full NAL
                // header.
                if (n < 2 || n > bodySize - off) {
                    r.error = "AP unit size out of the packet";
                    break;
                }
                const uint8_t* nal = body + off;
                anyF = anyF || (nal[0] & 0x80);
                if (LayerId(nal) < lowestLayer) lowestLayer = LayerId(nal);
                if (Tid(nal) < lowestTid) lowestTid = Tid(nal);
                r.nals.emplace_back(nal, nal + n);
                off += n;
                ++units;
            }
            if (!r.error.empty()) break;
            // These three checks do not stop one another, so the text of the last one that fails
            // is kept; the loop condition then ends the run.
            if (units < 2) r.error = "AP with fewer than two units";
            if (bool(ph[0] & 0x80) != anyF) r.error = "AP F is not the OR of its units";
            if (LayerId(ph) != lowestLayer || Tid(ph) != lowestTid) {
                r.error = "AP LayerId/TID are not the lowest of its units";
            }
            continue;
        }
        if (type == kPaci) {
            r.error = "unexpected payload type " + std::to_string(type);
            break;
        }
        r.nals.emplace_back(ph, ph + 2 + bodySize);
    }
    if (r.error.empty() && !fu.empty()) r.error = "fragmented unit left without its end";
    return r;
}

}  // namespace rtptest
