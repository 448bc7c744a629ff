// RTCP wire layouts (RFC 3550 section 6.4): one writer for the sender
// report and the BYE we send, one bounds-checked reader for what a client
// sends us. No sockets, no clock: the callers pass both in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rtcp {

constexpr uint8_t kTypeSR = 200;
constexpr uint8_t kTypeRR = 201;
constexpr uint8_t kTypeBYE = 203;
constexpr uint8_t kTypeApp100 = 100;

constexpr int kMaxReportBlocks = 31;  // five-bit count field
constexpr int kSenderInfoSize = 28;   // header, SSRC, NTP, RTP ts, counts
constexpr int kReportBlockSize = 24;

// Six host-order words, the layout of RTCPReportBlock.
struct BlockWords {
    uint32_t w[6];
};

struct SenderInfo {
    uint32_t ssrc;
    uint32_t ntpSeconds;
    uint32_t ntpFraction;
    uint32_t rtpTimestamp;
    uint32_t packetCount;
    uint32_t octetCount;
};

// Writes an SR with `count` report blocks (at most 31) into `out`, which
// must hold 28 + 24 * count bytes. Returns the packet size.
int WriteSenderReport(uint8_t* out, const SenderInfo& info, const BlockWords* blocks, int count);

// A BYE with one SSRC and an optional reason, padded to 32-bit words.
std::vector<uint8_t> WriteBye(uint32_t ssrc, const char* reason);

// One received packet, parsed. `headerWord` is in the host layout that the
// application reads: version bits 0-1, padding bit 2, count bits 3-7 of
// byte 0, type in byte 1, length in bytes 2-3 (host order).
struct Parsed {
    uint8_t type = 0;
    uint32_t headerWord = 0;
    uint32_t words[6] = {};          // SR: SSRC + sender info; RR/BYE: SSRC
    std::vector<BlockWords> blocks;  // SR and RR report blocks
    std::vector<uint8_t> extra;      // padding bytes (SR/RR) or type 100 body
    bool hasReason = false;
    std::string reason;  // BYE
};

// Parses the first packet of `data`. Refuses (returns false, sets *why to
// a printable message) a wrong version, an unsupported type, and any
// length or count that claims more bytes than `size` holds.
bool Parse(const uint8_t* data, int32_t size, Parsed& out, const char** why, int* whyValue);

// One 24-byte report block, network order on the wire, host words here.
void PutBlock(uint8_t* p, const BlockWords& b);
BlockWords GetBlock(const uint8_t* p);

uint32_t HostHeaderWord(uint8_t version, uint8_t padding, uint8_t count, uint8_t type,
                        uint16_t length);

}  // namespace rtcp
