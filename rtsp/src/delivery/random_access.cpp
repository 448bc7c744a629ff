#include "delivery/random_access.h"

namespace delivery {

namespace {
constexpr size_t kTsPacket = 188;
constexpr uint8_t kTsSync = 0x47;
}  // namespace

namespace {
// Where the NAL header starts: after the start code (three or four bytes);
// a bare NAL unit is read as is.
size_t NalHeaderOffset(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size && i < 4 && data[i] == 0) ++i;
    return (i >= 2 && i < size && data[i] == 1) ? i + 1 : 0;
}
}  // namespace

bool H264RandomAccess(const uint8_t* data, size_t size) {
    const size_t i = NalHeaderOffset(data, size);
    if (i >= size) return false;
    const int type = data[i] & 0x1F;
    return type == 5 || type == 7 || type == 8;
}

bool H265RandomAccess(const uint8_t* data, size_t size) {
    const size_t i = NalHeaderOffset(data, size);
    if (i >= size) return false;
    const int type = (data[i] >> 1) & 0x3F;
    // The VPS, SPS and PPS sent before an IRAP picture.
    if (type >= 32 && type <= 34) return true;
    // BLA, IDR and CRA pictures (22 and 23 are reserved IRAP types no
    // encoder sends): their first slice segment, whose slice header opens
    // with first_slice_segment_in_pic_flag right after the 2-byte NAL
    // header. A decoder cannot start at a picture's later segments.
    return type >= 16 && type <= 21 && i + 2 < size && (data[i + 2] & 0x80) != 0;
}

bool Mp2tRandomAccess(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + kTsPacket <= size; at += kTsPacket) {
        const uint8_t* p = data + at;
        if (p[0] != kTsSync) return false;
        const bool unitStart = (p[1] & 0x40) != 0;
        const unsigned pid = (unsigned(p[1] & 0x1F) << 8) | p[2];
        if (unitStart && pid == 0) return true;
        const unsigned adaptation = (p[3] >> 4) & 0x3;
        // adaptation_field_length, then the flags byte whose bit 6 is the
        // random_access_indicator.
        if ((adaptation & 0x2) != 0 && p[4] > 0 && (p[5] & 0x40) != 0) return true;
    }
    return false;
}

bool Mpeg4RandomAccess(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t code = data[i + 3];
        if (code == 0xB0 || (code >= 0x20 && code <= 0x2F)) return true;  // VOS, VOL
        if (code == 0xB6) {  // VOP: vop_coding_type in the top two bits
            return i + 4 < size && (data[i + 4] >> 6) == 0;
        }
    }
    return false;
}

}  // namespace delivery
