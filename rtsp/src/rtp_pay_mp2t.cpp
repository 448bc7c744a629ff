// MPEG-2 transport stream packetizer: whole 188-byte packets (RFC 2250).
#include "rtp_payloaders.h"

namespace rtp {

namespace {
constexpr int kTsPacketSize = 188;
}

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

bool Mp2tPacketizer::next(uint8_t* head, Packet& p) {
    int remaining = length_ - offset_;
    if (remaining <= 0) return false;
    int t = remaining < room_ ? remaining : room_;
    int take = t / kTsPacketSize * kTsPacketSize;
    p.headLen = WriteLeadingHeader(head, spec_, t == remaining, sent_ == 0);
    p.payload = data_ + offset_;
    p.payloadLen = take;
    offset_ += take;
    ++sent_;
    return true;
}

}  // namespace rtp
