/*
 * Turns host-order values into big-endian RTCP packets and turns received bytes back into host
 * words. Parse checks the fixed header first, then the packet's claimed extent, then the report or
 * source count against that extent, and only then reads the fields. PutBlock and GetBlock are
 * exact inverses, so the writer and the reader agree on the one word that is not plain big-endian.
 * The functions share no state; WriteSenderReport fills a caller's buffer, while WriteBye returns
 * its own.
 */
#include "rtcp/wire.h"

#include <cstring>

#include "runtime/byte_order.h"

namespace rtcp {

//  0                   1                   2                   3
//  0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |                 SSRC_1 (SSRC of first source)                 |
// | fraction lost |       cumulative number of packets lost       |
// |           extended highest sequence number received           |
// |                      interarrival jitter                      |
// |                         last SR (LSR)                         |
// |                   delay since last SR (DLSR)                  |
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// In host words the fraction sits in bits 0-7 of word 1 and the
// cumulative count in bits 8-31.
void PutBlock(uint8_t* p, const BlockWords& b) {
    runtime::PutBe32(p, b.w[0]);
    // A plain PutBe32 would send the fraction last, so the bytes are placed by hand. With w[1] =
    // 0x00000540 (fraction 0x40, 5 lost) the wire gets 40 00 00 05.
    p[4] = uint8_t(b.w[1] & 0xff);
    p[5] = uint8_t(b.w[1] >> 24);
    p[6] = uint8_t(b.w[1] >> 16);
    p[7] = uint8_t(b.w[1] >> 8);
    for (int i = 2; i < 6; ++i) {
        runtime::PutBe32(p + 4 * i, b.w[i]);
    }
}

// Does no bounds check: 24 bytes must be readable at p, which Parse establishes for the whole
// block list beforehand.
BlockWords GetBlock(const uint8_t* p) {
    BlockWords b{};
    b.w[0] = runtime::GetBe32(p);
    b.w[1] =
        uint32_t(p[4]) | (uint32_t(p[5]) << 24) | (uint32_t(p[6]) << 16) | (uint32_t(p[7]) << 8);
    for (int i = 2; i < 6; ++i) {
        b.w[i] = runtime::GetBe32(p + 4 * i);
    }
    return b;
}

uint32_t HostHeaderWord(uint8_t version, uint8_t padding, uint8_t count, uint8_t type,
                        uint16_t length) {
    uint8_t bytes[4];
    // The fields run from the low bits up, the reverse of the wire byte. Version 2, no padding and
    // count 1 give 2 | 0 | 8 = 0x0A, where the wire has 0x81.
    bytes[0] = uint8_t((version & 3) | ((padding & 1) << 2) | ((count & 0x1f) << 3));
    bytes[1] = type;
    std::memcpy(bytes + 2, &length, 2);
    uint32_t word;
    // Copying bytes rather than shifting keeps the memory layout the same on any host; the word's
    // numeric value depends on the host's byte order.
    std::memcpy(&word, bytes, 4);
    return word;
}

// SR, RFC 3550 section 6.4.1:
// |V=2|P|    RC   |   PT=SR=200   |             length            |
// |                         SSRC of sender                        |
// |              NTP timestamp, most significant word             |
// |             NTP timestamp, least significant word             |
// |                         RTP timestamp                         |
// |                     sender's packet count                     |
// |                      sender's octet count                     |
// then RC report blocks.
int WriteSenderReport(uint8_t* out, const SenderInfo& info, const BlockWords* blocks, int count) {
    // count must be 0 to 31: the header keeps five bits of it, while the size and the loop use the
    // full value.
    const int size = kSenderInfoSize + kReportBlockSize * count;
    out[0] = uint8_t(0x80 | (count & 0x1f));
    out[1] = kTypeSR;
    // RTCP counts length in 32-bit words minus one: one block makes 52 bytes, so 52 / 4 - 1 = 12.
    const int lengthWords = size / 4 - 1;
    out[2] = uint8_t(lengthWords >> 8);
    out[3] = uint8_t(lengthWords);
    runtime::PutBe32(out + 4, info.ssrc);
    runtime::PutBe32(out + 8, info.ntpSeconds);
    runtime::PutBe32(out + 12, info.ntpFraction);
    runtime::PutBe32(out + 16, info.rtpTimestamp);
    runtime::PutBe32(out + 20, info.packetCount);
    runtime::PutBe32(out + 24, info.octetCount);
    for (int i = 0; i < count; ++i) {
        PutBlock(out + kSenderInfoSize + kReportBlockSize * i, blocks[i]);
    }
    return size;
}

// BYE, RFC 3550 section 6.6: header with SC=1, the SSRC, then an optional
// length-prefixed reason, zero-padded to a 32-bit boundary.
std::vector<uint8_t> WriteBye(uint32_t ssrc, const char* reason) {
    size_t size = 8;
    size_t reasonLen = 0;
    if (reason != nullptr) {
        reasonLen = std::strlen(reason);
        if (reasonLen > 255) {
            reasonLen = 255;  // the length field is one byte
        }
        // Nine bytes are the header, SSRC and length byte; adding 3 before dividing rounds up. A
        // 4-byte reason needs 13 bytes and gets 16. An empty but non-null reason still takes 12,
        // with a zero length byte.
        size = (9 + reasonLen + 3) / 4 * 4;
    }
    // The zero fill supplies the padding after the reason.
    std::vector<uint8_t> out(size, 0);
    out[0] = 0x81;
    out[1] = kTypeBYE;
    const size_t lengthWords = size / 4 - 1;
    out[2] = uint8_t(lengthWords >> 8);
    out[3] = uint8_t(lengthWords);
    runtime::PutBe32(out.data() + 4, ssrc);
    if (reason != nullptr) {
        out[8] = uint8_t(reasonLen);
        std::memcpy(out.data() + 9, reason, reasonLen);
    }
    return out;
}

bool Parse(const uint8_t* data, int32_t size, Parsed& out, const char** why, int* whyValue) {
    *whyValue = 0;
    if (data == nullptr || size < 4) {
        *why = "RTCP packet too short : %d bytes \n";
        *whyValue = size;
        return false;
    }
    const uint8_t version = data[0] >> 6;
    const uint8_t padding = (data[0] >> 5) & 1;
    const uint8_t count = data[0] & 0x1f;
    const uint8_t type = data[1];
    const uint16_t length = uint16_t((data[2] << 8) | data[3]);
    if (version != 2) {
        *why = "Invalid RTCP Version : %d Found \n";
        *whyValue = version;
        return false;
    }
    if (type != kTypeSR && type != kTypeRR && type != kTypeBYE && type != kTypeApp100) {
        *why = "Packet type not supported : %d \n";
        *whyValue = type;
        return false;
    }
    // The packet's own extent; a length beyond what arrived is refused.
    const int32_t extent = (int32_t(length) + 1) * 4;
    // Bytes after the extent are allowed, so a further packet may follow in the same buffer.
    if (extent > size) {
        *why = "RTCP length field exceeds the packet : %d bytes \n";
        *whyValue = extent;
        return false;
    }
    // Clears what an earlier parse left. The count and reason checks below can still refuse after
    // this point, so out is meaningful only when the result is true.
    out = Parsed{};
    out.type = type;
    out.headerWord = HostHeaderWord(version, padding, count, type, length);

    int32_t blocksAt = 0;
    int32_t fixedWords = 0;
    if (type == kTypeSR) {
        blocksAt = kSenderInfoSize;
        // The SSRC plus five words of sender info.
        fixedWords = 6;
    } else if (type == kTypeRR) {
        blocksAt = 8;
        fixedWords = 1;
    }
    if (type == kTypeSR || type == kTypeRR) {
        const int32_t blocksEnd = blocksAt + kReportBlockSize * count;
        // Also covers the fixed words, since they end where the blocks begin; an RR with count 0
        // still needs 8 bytes.
        if (blocksEnd > extent) {
            *why = "RTCP report count exceeds the packet : %d blocks \n";
            *whyValue = count;
            return false;
        }
        for (int i = 0; i < fixedWords; ++i) {
            out.words[i] = runtime::GetBe32(data + 4 + 4 * i);
        }
        for (int i = 0; i < count; ++i) {
            out.blocks.push_back(GetBlock(data + blocksAt + kReportBlockSize * i));
        }
        // Without the padding bit, bytes between the last block and the extent are dropped.
        if (padding) {
            out.extra.assign(data + blocksEnd, data + extent);
        }
        return true;
    }
    if (type == kTypeBYE) {
        const int32_t listEnd = 4 + 4 * int32_t(count);
        if (listEnd > extent) {
            *why = "RTCP source count exceeds the packet : %d sources \n";
            *whyValue = count;
            return false;
        }
        // Only the first source is kept; with a count of 0, words[0] stays zero.
        if (count > 0) {
            out.words[0] = runtime::GetBe32(data + 4);
        }
        if (listEnd < extent) {
            const int32_t reasonLen = data[listEnd];
            // With one source and a 12-byte extent, listEnd is 8 and the reason can be at most 3
            // bytes.
            if (listEnd + 1 + reasonLen > extent) {
                *why = "RTCP BYE reason exceeds the packet : %d bytes \n";
                *whyValue = reasonLen;
                return false;
            }
            // A zero length byte reads the same as no reason at all.
            if (reasonLen > 0) {
                out.hasReason = true;
                out.reason.assign(reinterpret_cast<const char*>(data + listEnd + 1),
                                  size_t(reasonLen));
            }
        }
        return true;
    }
    // Type 100: everything after the header, as handed in.
    out.extra.assign(data + 4, data + size);
    return true;
}

}  // namespace rtcp
