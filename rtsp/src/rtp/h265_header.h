// H.265 NAL unit header and the RTP payload headers built from it
// (RFC 7798). One reader and one writer per layout.
#pragma once

#include <cstdint>

namespace rtp {

constexpr int kH265NalHeaderSize = 2;
constexpr int kH265FuHeaderSize = 1;
constexpr int kH265ApSizeFieldSize = 2;  // NALU size in front of each aggregated unit
constexpr uint8_t kApType = 48;          // aggregation packet, RFC 7798 section 4.4.2
constexpr uint8_t kFuType = 49;          // fragmentation unit, RFC 7798 section 4.4.3
constexpr uint8_t kPaciType = 50;        // PACI packet, RFC 7798 section 4.4.4 (never sent)

// NAL unit header (RFC 7798 section 1.1.4). The payload header of every
// RTP packet has the same layout, with Type naming the packet kind.
//  0                   1
//  0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |F|   Type    |  LayerId  | TID |
// +-------------+-----------------+
struct H265NalHeader {
    bool f = false;       // forbidden_zero_bit
    uint8_t type = 0;     // 6 bits
    uint8_t layerId = 0;  // 6 bits, split over both bytes
    uint8_t tid = 0;      // 3 bits, nuh_temporal_id_plus1
};

inline H265NalHeader ReadH265NalHeader(const uint8_t* p) {
    H265NalHeader h;
    h.f = (p[0] & 0x80) != 0;
    h.type = uint8_t((p[0] >> 1) & 0x3F);
    h.layerId = uint8_t(((p[0] & 0x01) << 5) | (p[1] >> 3));
    h.tid = uint8_t(p[1] & 0x07);
    return h;
}

inline void WriteH265NalHeader(uint8_t* out, const H265NalHeader& h) {
    out[0] = uint8_t((h.f ? 0x80 : 0) | ((h.type & 0x3F) << 1) | ((h.layerId >> 5) & 0x01));
    out[1] = uint8_t(((h.layerId & 0x1F) << 3) | (h.tid & 0x07));
}

// FU header (RFC 7798 section 4.4.3), after the payload header of type 49.
// S starts and E ends the fragmented NAL unit; FuType is its type.
// +---------------+
// |0|1|2|3|4|5|6|7|
// +-+-+-+-+-+-+-+-+
// |S|E|  FuType   |
// +---------------+
struct H265FuHeader {
    bool start = false;
    bool end = false;
    uint8_t fuType = 0;
};

inline H265FuHeader ReadH265FuHeader(const uint8_t* p) {
    return H265FuHeader{(p[0] & 0x80) != 0, (p[0] & 0x40) != 0, uint8_t(p[0] & 0x3F)};
}

inline void WriteH265FuHeader(uint8_t* out, const H265FuHeader& h) {
    out[0] = uint8_t((h.start ? 0x80 : 0) | (h.end ? 0x40 : 0) | (h.fuType & 0x3F));
}

}  // namespace rtp
