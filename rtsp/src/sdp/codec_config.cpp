// Codec configuration helpers for the SDP fmtp lines: H.264 parameter sets
// as Base64 (RFC 6184 section 8.1 sprop-parameter-sets), the MPEG-4 visual
// VOL header as hex (RFC 3016 section 5.2 config) and the AAC
// AudioSpecificConfig derived from an ADTS header (RFC 3640 section 4.1).
#include "rtspserver.h"

#include <cstring>

namespace sdp {
namespace {

const char NALCharSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char HexDigits[] = "0123456789abcdef";

// Largest VOL header we pass on; longer ones are refused rather than cut,
// because a cut header would describe a different stream.
constexpr int kMaxVolHeader = 128;

bool IsStartCode4(const uint8_t* p, int32_t avail) {
    return avail >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1;
}

bool IsStartPrefix3(const uint8_t* p, int32_t avail) {
    return avail >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1;
}

// Position of the next 4-byte start code at or after `from`, or `len`.
int32_t NextStartCode(const uint8_t* data, int32_t len, int32_t from) {
    for (int32_t i = from; i + 4 <= len; ++i) {
        if (IsStartCode4(data + i, len - i)) {
            return i;
        }
    }
    return len;
}

}  // namespace
}  // namespace sdp

using namespace sdp;

extern "C" {

RTSP_API int32_t ConvertToNALString(char* dest, const uint8_t* source, int32_t dataLen) {
    int32_t out = 0;
    int32_t i = 0;
    for (; i + 3 <= dataLen; i += 3) {
        uint32_t v = (uint32_t(source[i]) << 16) | (uint32_t(source[i + 1]) << 8) | source[i + 2];
        dest[out++] = NALCharSet[(v >> 18) & 0x3f];
        dest[out++] = NALCharSet[(v >> 12) & 0x3f];
        dest[out++] = NALCharSet[(v >> 6) & 0x3f];
        dest[out++] = NALCharSet[v & 0x3f];
    }
    int32_t rest = dataLen - i;
    if (rest > 0) {
        uint32_t v = uint32_t(source[i]) << 16;
        if (rest == 2) {
            v |= uint32_t(source[i + 1]) << 8;
        }
        dest[out++] = NALCharSet[(v >> 18) & 0x3f];
        dest[out++] = NALCharSet[(v >> 12) & 0x3f];
        dest[out++] = rest == 2 ? NALCharSet[(v >> 6) & 0x3f] : '=';
        dest[out++] = '=';
    }
    dest[out++] = '\0';
    return out;
}

RTSP_API void ConvertToHex(char* dest, const uint8_t* data, int32_t len) {
    for (int32_t i = 0; i < len; ++i) {
        dest[2 * i] = HexDigits[data[i] >> 4];
        dest[2 * i + 1] = HexDigits[data[i] & 0x0f];
    }
    dest[len > 0 ? 2 * len : 0] = '\0';
}

RTSP_API int32_t ParseNALHeader(const uint8_t* inputBuff, int32_t inputLen, char* spsBuff,
                                int32_t* spsLen, char* ppsBuff, int32_t* ppsLen) {
    if (inputBuff == nullptr || inputLen <= 4) {
        RtpRtspErrorPrint("Input length of NAL buffer is very less\n");
        return -1;
    }
    if (spsBuff == nullptr || spsLen == nullptr || ppsBuff == nullptr || ppsLen == nullptr) {
        RtpRtspErrorPrint("Input pointer(s) of SPS and PPS buffer or length is NULL\n");
        return -1;
    }
    int32_t pos = 0;
    // A start code needs a NAL header byte after it to be a unit at all.
    while (pos + 4 < inputLen && IsStartCode4(inputBuff + pos, inputLen - pos)) {
        const int32_t nalType = inputBuff[pos + 4] & 0x1f;
        const int32_t next = NextStartCode(inputBuff, inputLen, pos + 1);
        const bool atEnd = next >= inputLen;
        const int32_t unitLen = atEnd ? inputLen - pos - 4 : next - pos;
        const uint8_t* nal = inputBuff + pos + 4;
        const int32_t nalBytes = next - pos - 4;
        if (nalType == 7) {
            ConvertToNALString(spsBuff, nal, nalBytes);
            *spsLen = unitLen;
        } else if (nalType == 8) {
            ConvertToNALString(ppsBuff, nal, nalBytes);
            *ppsLen = unitLen;
            break;
        }
        pos = next;
    }
    RtpRtspDebugPrint(4, "SPS and PPS header generated\n");
    return 0;
}

RTSP_API int32_t ParseVOLHeader(const uint8_t* inputBuff, int32_t inputLen, char* volBuff) {
    if (inputBuff == nullptr || inputLen <= 2 || volBuff == nullptr) {
        RtpRtspErrorPrint("Invalid input arguments passed\n");
        return -1;
    }
    int32_t start = -1;
    for (int32_t i = 0; i + 4 <= inputLen; ++i) {
        if (IsStartPrefix3(inputBuff + i, inputLen - i) && inputBuff[i + 3] == 0x20) {
            start = i;
            break;
        }
    }
    if (start < 0) {
        return -1;
    }
    int32_t end = -1;
    for (int32_t i = start + 4; i + 3 <= inputLen; ++i) {
        if (IsStartPrefix3(inputBuff + i, inputLen - i)) {
            end = i;
            break;
        }
    }
    if (end < 0 || end - start > kMaxVolHeader) {
        return -1;
    }
    uint8_t volHeader[kMaxVolHeader];
    std::memcpy(volHeader, inputBuff + start, size_t(end - start));
    ConvertToHex(volBuff, volHeader, end - start);
    RtpRtspDebugPrint(5, "Vol Buffer Found  %s \n\n", volBuff);
    return 0;
}

RTSP_API int32_t ParseAACData(const uint8_t* inputBuff, int32_t inputLen, char* aacBuff) {
    if (inputBuff == nullptr || inputLen <= 2 || aacBuff == nullptr) {
        RtpRtspErrorPrint("Invalid input arguments passed\n");
        return -1;
    }
    if (inputBuff[0] != 0xff || inputBuff[1] != 0xf1) {
        return 0;
    }
    // The configuration needs the fourth header byte (channel bits).
    if (inputLen < 4) {
        RtpRtspErrorPrint("Invalid input arguments passed\n");
        return -1;
    }
    const uint8_t a = inputBuff[2];
    const uint8_t b = inputBuff[3];
    uint8_t config[2];
    config[0] = uint8_t((a >> 3) + 8);
    config[1] = uint8_t((((a >> 2) & 1) << 7) | ((((a & 1) << 2) | (b >> 6)) << 3));
    ConvertToHex(aacBuff, config, 2);
    RtpRtspDebugPrint(5, "AAC Config Value = %s", aacBuff);
    return 0;
}

}  // extern "C"
