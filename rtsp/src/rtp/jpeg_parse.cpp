// One pass over the JPEG markers up to the start of scan (ITU T.81 B.1).
#include "rtp/jpeg_parse.h"

#include <cstring>

namespace rtp {

namespace {

constexpr uint8_t kSof0 = 0xC0;
constexpr uint8_t kDht = 0xC4;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kDqt = 0xDB;
constexpr uint8_t kDri = 0xDD;

// RFC 2435 section 3.1.3 types: 0 is 4:2:2 (2x1 luma), 1 is 4:2:0 (2x2).
uint8_t TypeFromSampling(uint8_t s, Notes& notes) {
    if (s >> 4 == 2 && (s & 0x0F) == 1) return 0;
    if (s >> 4 == 2 && (s & 0x0F) == 2) return 1;
    notes.add(Notes::kTrace, "Invalid Horizontal and VerticalSampling Factor\n");
    return s;
}

}  // namespace

int ParseJpegHeader(const uint8_t* data, int length, JpegScanInfo& info, Notes& notes) {
    info = JpegScanInfo{};
    int i = 0;
    while (i + 1 < length) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        int code = i + 1;  // index of the marker code
        uint8_t marker = data[code];
        bool hasLength = code + 2 < length;
        int segLen = hasLength ? int(GetBe16(data + code + 1)) : 0;
        int segEnd = code + 1 + segLen;  // one past the segment
        switch (marker) {
            case kSof0: {
                // L(2) P(1) Y(2) X(2) Nf(1) then Nf x (C, H/V, Tq).
                int p = code + 1;
                if (p + 8 > length) goto invalid;
                unsigned height = GetBe16(data + p + 3);
                unsigned width = GetBe16(data + p + 5);
                int components = data[p + 7];
                info.heightField = uint8_t(height / 8);
                info.widthField = uint8_t(width / 8);
                if (components != 3)
                    notes.add(Notes::kError, "Invalid Number of Image component\n");
                int specs = p + 8;
                if (specs + 3 * components > length) goto invalid;
                if (components >= 3) {
                    info.type = TypeFromSampling(data[specs + 3 * (components - 3) + 1], notes);
                }
                info.q = 128;
                i = specs + 3 * components;
                continue;
            }
            case kDht:
                if (!hasLength) goto invalid;
                i = segEnd;
                continue;
            case kDqt: {
                int p = code + 3;  // precision / table number byte
                if (!hasLength || p >= length) goto invalid;
                bool sixteenBit = (data[p] >> 4) != 0;
                int table = (data[p] & 0x0F) == 0 ? 0 : 1;
                int take = sixteenBit ? 128 : 64;
                if (p + 1 + take > length) goto invalid;
                info.qPrecision = sixteenBit ? 1 : 0;
                info.qLength = uint16_t(sixteenBit ? 256 : 128);
                memcpy(info.tables[table], data + p + 1, size_t(take));
                i = segEnd;
                continue;
            }
            case kDri:
                if (code + 4 >= length) goto invalid;
                info.type |= 64;
                info.restartInterval = uint16_t(GetBe16(data + code + 3));
                i = code + 5;
                continue;
            case kSos:
                if (!hasLength || segEnd >= length) goto invalid;
                info.dataOffset = segEnd;
                return kOk;
            default:
                i = code;
                continue;
        }
    }
invalid:
    notes.add(Notes::kError, "Invalid MJPEG Buffer\n");
    return kErrInvalidArgument;
}

}  // namespace rtp
