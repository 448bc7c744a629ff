// MPEG-4 visual packetizer: the frame cut into MTU-sized slices (RFC 3016).
#include "rtp_payloaders.h"

namespace rtp {

// Cuts the frame into consecutive slices of at most room_ bytes, which begin() must set before
// next() runs.
int Mpeg4Packetizer::begin(Notes& notes) {
    room_ = spec_.mtu - headerRoom();
    if (room_ < 1 || !fitsAssemblyBuffer(0)) return kErrInvalidArgument;
    if (length_ > room_ && spec_.singleMode) {
        notes.add(Notes::kError,
                  "Single mode streaming is set so can not send packet more than MTU size\n");
        return kErrFailed;
    }
    return kOk;
}

bool Mpeg4Packetizer::next(uint8_t* head, Packet& p) {
    int remaining = length_ - offset_;
    if (remaining <= 0) return false;
    int take = remaining < room_ ? remaining : room_;
    // Must precede the updates below, as it tests sent_ for the first packet. A 2500-byte frame
    // with room_ 1000 goes out as 1000, 1000 and 500, the last alone matching remaining.
    p.headLen = WriteLeadingHeader(head, spec_, take == remaining, sent_ == 0);
    p.payload = data_ + offset_;
    p.payloadLen = take;
    offset_ += take;
    ++sent_;
    return true;
}

}  // namespace rtp
