// Motion JPEG packetizer (RFC 2435): main JPEG header in every packet, the
// restart marker header when a restart interval is set, the quantisation
// table header in the first packet.
#include <cstring>

#include "rtp/payloaders.h"

namespace rtp {

namespace {
constexpr int kMainHeaderSize = 8;
constexpr int kRestartHeaderSize = 4;
constexpr int kQuantHeaderSize = 4;
}  // namespace

int JpegPacketizer::begin(Notes& notes) {
    int rc = ParseJpegHeader(data_, length_, scan_, notes);
    if (rc != kOk) return rc;
    payloadLength_ = length_ - scan_.dataOffset;
    int r = scan_.restartInterval ? kRestartHeaderSize : 0;
    int firstRoom = spec_.mtu - 24 - scan_.qLength - spec_.ext.room() - r;
    int laterRoom = spec_.mtu - 20 - r;
    if (firstRoom < 1 || (payloadLength_ > firstRoom && laterRoom < 1) ||
        !fitsAssemblyBuffer(kMainHeaderSize + kRestartHeaderSize + kQuantHeaderSize + 256)) {
        return kErrInvalidArgument;
    }
    return kOk;
}

// RFC 2435 section 3.1:
// | Type-specific |              Fragment Offset                  |
// |      Type     |       Q       |     Width     |     Height    |
bool JpegPacketizer::next(uint8_t* head, Packet& p) {
    bool first = sent_ == 0;
    int r = scan_.restartInterval ? kRestartHeaderSize : 0;
    int room = first ? spec_.mtu - 24 - scan_.qLength - spec_.ext.room() - r : spec_.mtu - 20 - r;
    const int fragmentOffset = offset_;
    bool last = false;
    if (!takeSlice(data_ + scan_.dataOffset, payloadLength_, room, p, last)) return false;
    int len = WriteLeadingHeader(head, spec_, last, first);
    uint8_t* h = head + len;
    h[0] = 0;
    PutBe24(h + 1, unsigned(fragmentOffset));
    h[4] = scan_.type;
    h[5] = scan_.q;
    h[6] = scan_.widthField;
    h[7] = scan_.heightField;
    h += kMainHeaderSize;
    if (r) {
        // Section 3.1.7: interval, then F=1 L=1 and restart count 0x3FFF.
        PutBe16(h, scan_.restartInterval);
        h[2] = 0xFF;
        h[3] = 0xFF;
        h += kRestartHeaderSize;
    }
    if (first && scan_.q >= 128 && scan_.qLength > 0) {
        // Section 3.1.8: MBZ, precision, length, then the tables.
        h[0] = 0;
        h[1] = scan_.qPrecision;
        PutBe16(h + 2, scan_.qLength);
        int half = scan_.qLength / 2;
        memcpy(h + 4, scan_.tables[0], size_t(half));
        memcpy(h + 4 + half, scan_.tables[1], size_t(half));
        h += kQuantHeaderSize + scan_.qLength;
    }
    p.headLen = int(h - head);
    return true;
}

}  // namespace rtp
