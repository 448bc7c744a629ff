// RTP fixed header, header extension block and time stamp conversions.
#include "rtp/packet.h"

#include <cstdio>
#include <cstring>

namespace rtp {

void Notes::add(Kind k, const char* fmt, ...) {
    if (count >= kMax) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text[count], kLen, fmt, ap);
    va_end(ap);
    kind[count++] = k;
}

void WriteRtpHeader(uint8_t* out, uint32_t timestamp, bool marker, uint8_t payloadType,
                    bool extension) {
    out[0] = extension ? 0x90 : 0x80;
    out[1] = uint8_t((marker ? 0x80 : 0) | (payloadType & 0x7F));
    PutBe16(out + 2, 0);
    PutBe32(out + 4, timestamp);
    PutBe32(out + 8, 0);
}

int WriteLeadingHeader(uint8_t* out, const FrameSpec& spec, bool marker, bool withExtension) {
    const HeaderExtension& ext = spec.ext;
    bool extension = withExtension && ext.present();
    WriteRtpHeader(out, spec.timestamp, marker, spec.payloadType, extension);
    if (!extension) return kRtpHeaderSize;
    uint8_t* block = out + kRtpHeaderSize;
    PutBe16(block, ext.type);
    PutBe16(block + 2, unsigned(ext.words()));
    memcpy(block + 4, ext.data, size_t(ext.size));
    memset(block + 4 + ext.size, 0, size_t(4 * ext.words() - ext.size));
    return kRtpHeaderSize + ext.room();
}

// The 90 kHz time on the stream's own clock, exactly: whole seconds and the
// rest converted apart, so that no product overflows. (Cutting the rate to
// whole kilohertz first would run a 44100 Hz stream's clock at 44000 ticks
// a second, and its players would drift.)
int64_t AudioTimestamp(uint64_t timeStamp90k, int clockRate) {
    const uint64_t rate = uint64_t(clockRate > 0 ? clockRate : 0);
    return int64_t(timeStamp90k / 90000 * rate + timeStamp90k % 90000 * rate / 90000);
}

int64_t G726Timestamp(uint64_t timeStamp90k) {
    return int64_t(timeStamp90k * 8u) / 90;
}

int64_t Mpeg4Timestamp(uint64_t ntpTime, uint64_t nowMs, int clockRate) {
    uint64_t ms = nowMs;
    if (ntpTime != 0) {
        uint64_t seconds = ntpTime >> 32;
        uint64_t fraction = ntpTime & 0xFFFFFFFFu;
        // 233 / 10^9 approximates 1000 / 2^32.
        ms = seconds * 1000u + fraction * 233u / 1000000000u;
    }
    return int64_t(ms * uint64_t(int64_t(clockRate))) / 1000;
}

}  // namespace rtp
