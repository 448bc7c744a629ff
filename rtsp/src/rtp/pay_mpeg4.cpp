// MPEG-4 visual packetizer: the frame cut into MTU-sized slices (RFC 3016).
#include "rtp/payloaders.h"

namespace rtp {

template <>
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

template <>
bool Mpeg4Packetizer::next(uint8_t* head, Packet& p) {
    return nextSlice(head, p, room_);
}

}  // namespace rtp
