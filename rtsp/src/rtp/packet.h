// Pure RTP packet building blocks shared by the payload packetizers.
//
// A packetizer cuts one frame into packets for one MTU: it writes each
// packet's leading part (RTP header, optional header extension, payload
// format header) into storage the caller hands it and leaves the payload in
// the caller's frame buffer. No sockets, no clock, no allocation.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "runtime/byte_order.h"

namespace rtp {

// Result codes of the send path (mirrored by the public header).
enum : int {
    kOk = 0,
    kSkip = 1,  // nothing to send for this pass, and that is not an error
    kErrFailed = -1,
    kErrNoStream = -88,
    kErrSendFailed = -90,
    kErrNalTooShort = -91,
    kErrNoClient = -92,
    kErrInvalidArgument = -99,
};

constexpr int kRtpHeaderSize = 12;
constexpr int kInterleavePrefixSize = 4;
// Leading parts (prefix room included) never exceed this many bytes.
constexpr int kAssemblyBufferSize = 7250;
// Largest payload-format header after the RTP header and extension:
// JPEG main header 8 + restart header 4 + quantisation header 4 + 256.
constexpr int kMaxFormatHeaderSize = 8 + 4 + 4 + 256;

// RFC 3550 section 5.3.1 header extension, carried by a frame's first packet.
//  0                   1                   2                   3
// |      defined by profile       |           length              |
// |                        header extension                       |
struct HeaderExtension {
    const uint8_t* data = nullptr;
    int size = 0;
    uint16_t type = 0;

    bool present() const { return data != nullptr; }
    int words() const { return (size + 3) / 4; }
    int room() const { return present() ? 4 + 4 * words() : 0; }
};

// What every packetizer needs to know about the frame and the pass.
struct FrameSpec {
    int mtu = 1450;
    uint8_t payloadType = 0;
    uint32_t timestamp = 0;
    HeaderExtension ext;
    bool singleMode = false;
    bool tcp = false;  // only changes the wording of messages
};

// One packet: head[0 .. headLen) was written by the packetizer; the payload
// stays where it is and is what RTCP counts as the packet's payload octets.
struct Packet {
    int headLen = 0;
    const uint8_t* payload = nullptr;
    int payloadLen = 0;
};

// Messages a packetizer wants printed, in order; the caller prints them.
struct Notes {
    enum Kind { kError, kInfo, kTrace };
    static constexpr int kMax = 4;
    static constexpr int kLen = 192;
    Kind kind[kMax];
    char text[kMax][kLen];
    int count = 0;

    void add(Kind k, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
};

// RFC 3550 section 5.1 fixed header. Sequence number (bytes 2-3) and SSRC
// (bytes 8-11) are written per viewer at delivery and left zero here.
//  0                   1                   2                   3
// |V=2|P|X|  CC   |M|     PT      |       sequence number         |
// |                           timestamp                           |
// |           synchronization source (SSRC) identifier            |
void WriteRtpHeader(uint8_t* out, uint32_t timestamp, bool marker, uint8_t payloadType,
                    bool extension);

// Writes the RTP header and, when withExtension, the extension block after
// it. Returns the bytes written.
int WriteLeadingHeader(uint8_t* out, const FrameSpec& spec, bool marker, bool withExtension);

using runtime::GetBe16;
using runtime::PutBe16;
using runtime::PutBe24;
using runtime::PutBe32;

// Time stamp conversions of the exported send functions, in signed 64-bit
// arithmetic with truncating division. Products wrap instead of overflowing.
int64_t AudioTimestamp(uint64_t timeStamp90k, int clockRate);
int64_t G726Timestamp(uint64_t timeStamp90k);
int64_t Mpeg4Timestamp(uint64_t ntpTime, uint64_t nowMs, int clockRate);

}  // namespace rtp
