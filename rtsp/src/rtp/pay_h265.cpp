// H.265 packetizer: single NAL unit packets and fragmentation units
// (RFC 7798 sections 4.4.1 and 4.4.3).
#include "rtp/h265_header.h"
#include "rtp/payloaders.h"

namespace rtp {

namespace {

constexpr int kStartCodeSize = 4;
// Payload header (type 49) and FU header in front of every fragment.
constexpr int kFuHeadersSize = kH265NalHeaderSize + kH265FuHeaderSize;

}  // namespace

bool H265Packetizer::skipsInSingleMode(const FrameSpec& spec, int length) {
    return spec.singleMode && length >= spec.mtu - 11;
}

int H265Packetizer::begin(Notes& notes) {
    if (skipsInSingleMode(spec_, length_)) {
        notes.add(Notes::kInfo, "Nal Size Greater Than %s MTU Size Ignor Frame. . .\n",
                  spec_.tcp ? "TCP" : "UDP");
        return kSkip;
    }
    // Without its whole 2-byte header a NAL unit can be neither typed nor
    // fragmented.
    if (length_ < kStartCodeSize + kH265NalHeaderSize) return kErrNalTooShort;
    // The codec leaves types 48 to 63 unspecified and the payload format
    // takes 48 to 50 for its own packets: a receiver would read such a unit
    // sent alone as an aggregation packet, a fragment or PACI.
    const uint8_t type = ReadH265NalHeader(data_ + kStartCodeSize).type;
    if (type >= kApType && type <= kPaciType) {
        notes.add(Notes::kError, "H.265 NAL unit type %d is the payload format's own\n", type);
        return kErrInvalidArgument;
    }
    int n = length_ - kStartCodeSize;
    int room = spec_.mtu - headerRoom();
    if (!fitsAssemblyBuffer(kFuHeadersSize)) return kErrInvalidArgument;
    if (n <= room) return kOk;
    if (spec_.singleMode) {
        notes.add(Notes::kError,
                  "Single mode streaming is set so can not send packet(%d) more than MTU size(%d), "
                  "payload = %d\n",
                  n, spec_.mtu, room);
        return kErrFailed;
    }
    // Every fragment must carry at least one byte.
    if (room - kFuHeadersSize < 1 || spec_.mtu - kRtpHeaderSize - kFuHeadersSize < 1) {
        return kErrInvalidArgument;
    }
    // A NAL unit that does not fit one packet (n > room) leaves n - 2 > room
    // - 3 bytes behind its header, more than the first fragment holds: there
    // are always two fragments or more, so no FU has both S and E set.
    fragmented_ = true;
    return kOk;
}

bool H265Packetizer::next(uint8_t* head, Packet& p) {
    const uint8_t* nal = data_ + kStartCodeSize;
    int n = length_ - kStartCodeSize;
    if (!fragmented_) {
        if (sent_ > 0) return false;
        p.headLen = WriteLeadingHeader(head, spec_, frameEnd_, true);
        p.payload = nal;
        p.payloadLen = n;
        ++sent_;
        return true;
    }
    // The NAL header travels in the payload header (F, LayerId, TID) and the
    // FU header (type); the fragments carry the bytes after it.
    bool first = sent_ == 0;
    int limit = spec_.mtu - kRtpHeaderSize - kFuHeadersSize - (first ? spec_.ext.room() : 0);
    bool last = false;
    if (!takeSlice(nal + kH265NalHeaderSize, n - kH265NalHeaderSize, limit, p, last)) return false;
    int len = WriteLeadingHeader(head, spec_, last && frameEnd_, first);
    const H265NalHeader nalHeader = ReadH265NalHeader(nal);
    H265NalHeader payloadHeader = nalHeader;
    payloadHeader.type = kFuType;
    WriteH265NalHeader(head + len, payloadHeader);
    WriteH265FuHeader(head + len + kH265NalHeaderSize, {first, last, nalHeader.type});
    p.headLen = len + kFuHeadersSize;
    return true;
}

}  // namespace rtp
