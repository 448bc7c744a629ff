// Sample-based audio (RFC 3551 PCMA, PCMU, G726-*, L16): the bytes as given,
// split when they exceed one packet.
#include "rtp/payloaders.h"

namespace rtp {

template <>
int PlainAudioPacketizer::begin(Notes& notes) {
    room_ = spec_.mtu - headerRoom();
    if (room_ < 1 || !fitsAssemblyBuffer(0)) return kErrInvalidArgument;
    return kOk;
}

template <>
bool PlainAudioPacketizer::next(uint8_t* head, Packet& p) {
    return nextSlice(head, p, room_);
}

}  // namespace rtp
