// MPEG-2 transport stream packetizer: whole 188-byte packets (RFC 2250).
#include "rtp/payloaders.h"

namespace rtp {

namespace {
constexpr int kTsPacketSize = 188;
}

template <>
int Mp2tPacketizer::begin(Notes& notes) {
    room_ = spec_.mtu - headerRoom();
    // A remainder that no packet can carry would never leave.
    if (length_ % kTsPacketSize != 0 || room_ < kTsPacketSize || !fitsAssemblyBuffer(0)) {
        notes.add(Notes::kError, "Invalid MP2T buffer length %d for payload room %d\n", length_,
                  room_);
        return kErrInvalidArgument;
    }
    return kOk;
}

template <>
bool Mp2tPacketizer::next(uint8_t* head, Packet& p) {
    // begin() made the frame a whole number of transport packets, so the
    // slice ending the frame is the one that takes all that remains.
    return nextSlice(head, p, room_, kTsPacketSize);
}

}  // namespace rtp
