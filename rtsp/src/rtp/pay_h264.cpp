// H.264 packetizer: single NAL unit packets and FU-A fragments (RFC 6184).
#include "rtp/payloaders.h"

namespace rtp {

namespace {

// Sends one NAL unit, minus its start code, either whole or as FU-A fragments. begin() has to run
// first: it turns away what cannot be sent and sets fragmented_, which next() reads on each call
// to pick its path. sent_ and offset_ carry the progress between calls until next() returns false.
constexpr int kStartCodeSize = 4;
constexpr uint8_t kFuAType = 28;
constexpr int kFuHeaderSize = 2;  // FU indicator + FU header

}  // namespace

int H264Packetizer::begin(Notes& notes) {
    // The length here still includes the start code: with an MTU of 1400, buffers of 1389 bytes or
    // more are skipped.
    if (spec_.singleMode && length_ >= spec_.mtu - 11) {
        notes.add(Notes::kInfo, "Nal Size Greater Than %s MTU Size Ignor Frame. . .\n",
                  spec_.tcp ? "TCP" : "UDP");
        return kSkip;
    }
    if (length_ <= kStartCodeSize) return kErrNalTooShort;
    int n = length_ - kStartCodeSize;
    int room = spec_.mtu - headerRoom();
    if (!fitsAssemblyBuffer(kFuHeaderSize)) return kErrInvalidArgument;
    if (n <= room) return kOk;
    if (spec_.singleMode) {
        notes.add(Notes::kError,
                  "Single mode streaming is set so can not send packet(%d) more than MTU size(%d), "
                  "payload = %d\n",
                  n, spec_.mtu, room);
        return kErrFailed;
    }
    // Every fragment must carry at least one byte.
    if (room - kFuHeaderSize < 1 || spec_.mtu - kRtpHeaderSize - kFuHeaderSize < 1) {
        return kErrInvalidArgument;
    }
    fragmented_ = true;
    return kOk;
}

bool H264Packetizer::next(uint8_t* head, Packet& p) {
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
    // FU-A: the NAL header byte is replaced by the FU indicator and header.
    bool first = sent_ == 0;
    // Only the first fragment gives up space to the header extension, so later ones can be longer.
    int limit = spec_.mtu - kRtpHeaderSize - kFuHeaderSize - (first ? spec_.ext.room() : 0);
    bool last = false;
    // takeSlice() advances sent_, so first must be worked out before this call.
    if (!takeSlice(nal + 1, n - 1, limit, p, last)) return false;
    int len = WriteLeadingHeader(head, spec_, last && frameEnd_, first);
    uint8_t nalHeader = nal[0];
    // A NAL header of 0x65 gives indicator 0x7C and, on the first fragment, FU header 0x85.
    head[len] = uint8_t((nalHeader & 0x60) | kFuAType);
    head[len + 1] = uint8_t((first ? 0x80 : 0) | (last ? 0x40 : 0) | (nalHeader & 0x1F));
    p.headLen = len + kFuHeaderSize;
    return true;
}

}  // namespace rtp
