// Sample-based audio (RFC 3551 PCMA, PCMU, G726-*, L16): the bytes as given,
// split when they exceed one packet.
#include "rtp_payloaders.h"

namespace rtp {

int PlainAudioPacketizer::begin(Notes& notes) {
    room_ = spec_.mtu - headerRoom();
    if (room_ < 1 || !fitsAssemblyBuffer(0)) return kErrInvalidArgument;
    return kOk;
}

bool PlainAudioPacketizer::next(uint8_t* head, Packet& p) {
    int remaining = length_ - offset_;
    if (remaining <= 0) return false;
    int take = remaining < room_ ? remaining : room_;
    p.headLen = WriteLeadingHeader(head, spec_, take == remaining, sent_ == 0);
    p.payload = data_ + offset_;
    p.payloadLen = take;
    offset_ += take;
    ++sent_;
    return true;
}

}  // namespace rtp
