// AAC packetizer, RFC 3640 mode AAC-hbr: AU-headers-length, then one AU
// header of 13 bits AU-size and 3 bits AU-index (section 3.2.1).
#include "rtp/payloaders.h"

namespace rtp {

namespace {
constexpr int kAuHeaderSectionSize = 4;
constexpr int kMaxAuSize = 8191;  // 13-bit AU-size
}  // namespace

template <>
int AacPacketizer::begin(Notes& notes) {
    room_ = spec_.mtu - headerRoom();
    if (length_ > kMaxAuSize) {
        notes.add(Notes::kError, "AAC access unit of %d bytes exceeds %d bytes\n", length_,
                  kMaxAuSize);
        return kErrInvalidArgument;
    }
    if (room_ < 1 || !fitsAssemblyBuffer(kAuHeaderSectionSize)) return kErrInvalidArgument;
    if (length_ > room_ && spec_.singleMode) {
        notes.add(Notes::kError,
                  "Single mode streaming is set so can not send packet more than MTU size\n");
        return kErrFailed;
    }
    return kOk;
}

template <>
bool AacPacketizer::next(uint8_t* head, Packet& p) {
    if (!nextSlice(head, p, room_)) return false;
    uint8_t* au = head + p.headLen;
    au[0] = 0x00;
    au[1] = 0x10;  // 16 bits of AU headers follow
    au[2] = uint8_t((length_ >> 5) & 0xFF);
    au[3] = uint8_t((length_ << 3) & 0xFF);
    p.headLen += kAuHeaderSectionSize;
    return true;
}

}  // namespace rtp
