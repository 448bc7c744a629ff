// JPEG header scan for RFC 2435 packetization: finds the frame size, the
// sampling type, the quantisation tables, the restart interval and where the
// entropy-coded data begins. Every read stays inside the buffer.
#pragma once

#include <cstdint>

#include "rtp/packet.h"

namespace rtp {

struct JpegScanInfo {
    uint8_t type = 0;
    uint8_t q = 0;
    uint8_t widthField = 0;   // width / 8
    uint8_t heightField = 0;  // height / 8
    uint16_t restartInterval = 0;
    uint8_t qPrecision = 0;
    uint16_t qLength = 0;  // 0 when no DQT was found
    // The luma table, then the chroma table: those the frame header's first
    // and second components select, else table ids 0 and 1; qLength / 2
    // bytes of each are used.
    uint8_t tables[2][128] = {};
    int dataOffset = 0;  // first byte of the entropy-coded data
};

// 0, or kErrInvalidArgument with "Invalid MJPEG Buffer\n" in notes.
int ParseJpegHeader(const uint8_t* data, int length, JpegScanInfo& info, Notes& notes);

}  // namespace rtp
