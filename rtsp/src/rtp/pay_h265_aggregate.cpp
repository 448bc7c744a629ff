// Several H.265 NAL units of one access unit per call: aggregation packets
// (RFC 7798 section 4.4.2) when asked for, H265Packetizer for the rest.
#include <cstring>

#include "rtp/h265_header.h"
#include "rtp/payloaders.h"

namespace rtp {

namespace {

constexpr int kStartCodeSize = 4;
constexpr int kMaxApUnitSize = 0xFFFF;  // what the 16-bit NALU size field holds

}  // namespace

FrameSpec H265AccessUnitPacketizer::specAt(bool firstPacket) const {
    FrameSpec spec = spec_;
    if (!firstPacket) spec.ext = HeaderExtension{};
    return spec;
}

int H265AccessUnitPacketizer::sentFrom(int index) const {
    while (index < count_ && H265Packetizer::skipsInSingleMode(spec_, nals_[index].length)) {
        ++index;
    }
    return index;
}

// Every NAL unit is checked as it will be sent (the header extension goes
// with the first one sent) before any packet exists, so that next() never
// meets a unit it cannot send. A unit that ends up aggregated passes these
// checks anyway: it fits a packet with room to spare.
int H265AccessUnitPacketizer::begin(Notes& notes) {
    if (nals_ == nullptr || count_ <= 0) return kErrInvalidArgument;
    lastSent_ = -1;
    for (int i = 0; i < count_; ++i) {
        if (nals_[i].data == nullptr) return kErrInvalidArgument;
        H265Packetizer check(specAt(lastSent_ < 0), nals_[i].data, nals_[i].length, false);
        int rc = check.begin(notes);
        if (rc == kSkip) continue;
        if (rc != kOk) return rc;
        lastSent_ = i;
    }
    return lastSent_ < 0 ? kSkip : kOk;
}

int H265AccessUnitPacketizer::aggregateEnd(int index, int& headLen) const {
    headLen = 0;
    // Single mode means single NAL unit packets only.
    if (!aggregate_ || spec_.singleMode) return index;
    // RTP header, extension when first, then the payload header of type 48.
    int size = kRtpHeaderSize + (sent_ == 0 ? spec_.ext.room() : 0) + kH265NalHeaderSize;
    int end = index;
    for (; end < count_; ++end) {
        int n = nals_[end].length - kStartCodeSize;
        if (n > kMaxApUnitSize || n > spec_.mtu - size - kH265ApSizeFieldSize) break;
        // The leading part holds everything but the bytes of the last unit.
        int lead = size + kH265ApSizeFieldSize;
        if (kInterleavePrefixSize + lead > kAssemblyBufferSize) break;
        headLen = lead;
        size += kH265ApSizeFieldSize + n;
    }
    return end;
}

int H265AccessUnitPacketizer::nextHeadRoom() const {
    int room = kRtpHeaderSize + (sent_ == 0 ? spec_.ext.room() : 0) + kMaxFormatHeaderSize;
    // While a fragmented unit is still going out the aggregation packet after
    // it is reserved for already: the packetizer cannot tell its last
    // fragment in advance.
    int headLen = 0;
    int from = sentFrom(index_);
    if (aggregateEnd(from, headLen) >= from + 2 && headLen > room) room = headLen;
    return room;
}

//  0                   1                   2                   3
//  0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |   PayloadHdr (Type=48)        |         NALU 1 Size           |
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |          NALU 1 HDR           |                               |
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+         NALU 1 Data           |
// |                   . . .                                       |
// +               +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |  . . .        | NALU 2 Size                   | NALU 2 HDR    |
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// | NALU 2 HDR    |                NALU 2 Data  . . .             |
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// The payload header's F is set when any unit's F is, its LayerId and TID
// are the lowest of the units' (section 4.4.2); no DONL fields, as the
// session announces no sprop-max-don-diff.
void H265AccessUnitPacketizer::writeAggregate(uint8_t* head, Packet& p, int end) {
    int len = WriteLeadingHeader(head, spec_, frameEnd_ && end > lastSent_, sent_ == 0);
    uint8_t* payloadHeader = head + len;
    len += kH265NalHeaderSize;
    H265NalHeader ap;
    ap.type = kApType;
    ap.layerId = 0x3F;
    ap.tid = 0x07;
    for (int i = index_; i < end; ++i) {
        const uint8_t* nal = nals_[i].data + kStartCodeSize;
        const int n = nals_[i].length - kStartCodeSize;
        const H265NalHeader h = ReadH265NalHeader(nal);
        ap.f = ap.f || h.f;
        if (h.layerId < ap.layerId) ap.layerId = h.layerId;
        if (h.tid < ap.tid) ap.tid = h.tid;
        PutBe16(head + len, unsigned(n));
        len += kH265ApSizeFieldSize;
        if (i + 1 < end) {
            memcpy(head + len, nal, size_t(n));
            len += n;
        } else {
            p.payload = nal;
            p.payloadLen = n;
        }
    }
    WriteH265NalHeader(payloadHeader, ap);
    p.headLen = len;
}

bool H265AccessUnitPacketizer::next(uint8_t* head, Packet& p) {
    for (;;) {
        if (innerActive_) {
            if (inner_.next(head, p)) {
                ++sent_;
                return true;
            }
            innerActive_ = false;
        }
        index_ = sentFrom(index_);
        if (index_ >= count_) return false;
        int headLen = 0;
        int end = aggregateEnd(index_, headLen);
        if (end >= index_ + 2) {
            writeAggregate(head, p, end);
            index_ = end;
            ++sent_;
            return true;
        }
        inner_ = H265Packetizer(specAt(sent_ == 0), nals_[index_].data, nals_[index_].length,
                                frameEnd_ && index_ == lastSent_);
        Notes unused;
        if (inner_.begin(unused) != kOk) return false;  // begin() checked this unit already
        ++index_;
        innerActive_ = true;
    }
}

}  // namespace rtp
