// Network (big-endian) byte order reads and writes of 16, 24 and 32-bit
// fields, shared by every wire layout of the library (RTP, RTCP, JPEG).
#pragma once

#include <cstdint>

namespace runtime {

inline void PutBe16(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutBe24(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}
inline void PutBe32(uint8_t* p, uint32_t v) {
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v & 0xFFFF);
}
inline unsigned GetBe16(const uint8_t* p) {
    return unsigned(p[0]) << 8 | p[1];
}
inline uint32_t GetBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace runtime
