// Payload packetizers, one per RTP payload format. Each is used as:
//
//   XPacketizer p(spec, frame, length, ...);
//   int rc = p.begin(notes);          // kOk, kSkip, or a result code
//   while (rc == kOk && p.next(head, packet)) { deliver the packet }
//
// begin() refuses a frame before any packet exists; next() never fails.
// head must have room for nextHeadRoom() bytes.
#pragma once

#include "rtp/jpeg_parse.h"
#include "rtp/packet.h"

namespace rtp {

class PacketizerBase {
public:
    PacketizerBase(const FrameSpec& spec, const uint8_t* data, int length)
        : spec_(spec), data_(data), length_(length) {}
    int nextHeadRoom() const {
        return kRtpHeaderSize + (sent_ == 0 ? spec_.ext.room() : 0) + kMaxFormatHeaderSize;
    }

protected:
    // Leading-part space the RTP header and extension need beyond the payload.
    int headerRoom() const { return kRtpHeaderSize + spec_.ext.room(); }
    bool fitsAssemblyBuffer(int formatHeader) const {
        return kInterleavePrefixSize + headerRoom() + formatHeader <= kAssemblyBufferSize;
    }
    // The one slicing step of every packetizer: the next slice of the
    // `total` payload bytes at `base`, at most `room` bytes cut to a whole
    // number of `unit`s, becomes p's payload. `last` tells whether it ends
    // the payload. False once everything has been handed out.
    bool takeSlice(const uint8_t* base, int total, int room, Packet& p, bool& last, int unit = 1) {
        const int remaining = total - offset_;
        if (remaining <= 0) return false;
        const int take = (remaining < room ? remaining : room) / unit * unit;
        last = take == remaining;
        p.payload = base + offset_;
        p.payloadLen = take;
        offset_ += take;
        ++sent_;
        return true;
    }
    // A slice of the whole frame behind the leading header alone, the
    // marker on the slice that ends the frame.
    bool nextSlice(uint8_t* head, Packet& p, int room, int unit = 1) {
        const bool first = sent_ == 0;
        bool last = false;
        if (!takeSlice(data_, length_, room, p, last, unit)) return false;
        p.headLen = WriteLeadingHeader(head, spec_, last, first);
        return true;
    }

    FrameSpec spec_;
    const uint8_t* data_;
    int length_;
    int sent_ = 0;    // packets handed out so far
    int offset_ = 0;  // payload bytes handed out so far
};

// RFC 6184: single NAL unit packets (section 5.6) and FU-A (section 5.8).
// The buffer is one NAL unit behind a 4-byte start code.
class H264Packetizer : public PacketizerBase {
public:
    H264Packetizer(const FrameSpec& spec, const uint8_t* data, int length, bool frameEnd)
        : PacketizerBase(spec, data, length), frameEnd_(frameEnd) {}
    int begin(Notes& notes);
    bool next(uint8_t* head, Packet& p);

private:
    bool frameEnd_;
    bool fragmented_ = false;
};

// RFC 7798: single NAL unit packets (section 4.4.1) and fragmentation units
// (section 4.4.3). The buffer is one NAL unit, with its 2-byte NAL header,
// behind a 4-byte start code; frameEnd marks the last NAL unit of an access
// unit. The single mode, MTU and header extension rules are H.264's.
// Aggregation packets need several NAL units in one call: see
// H265AccessUnitPacketizer.
class H265Packetizer : public PacketizerBase {
public:
    H265Packetizer(const FrameSpec& spec, const uint8_t* data, int length, bool frameEnd)
        : PacketizerBase(spec, data, length), frameEnd_(frameEnd) {}
    int begin(Notes& notes);
    bool next(uint8_t* head, Packet& p);
    // Single mode leaves out, with a message, a NAL unit whose buffer is
    // this long; the call still succeeds.
    static bool skipsInSingleMode(const FrameSpec& spec, int length);

private:
    bool frameEnd_;
    bool fragmented_ = false;
};

// One NAL unit behind a 4-byte start code, as H265Packetizer takes it.
struct NalUnitBuffer {
    const uint8_t* data = nullptr;
    int length = 0;
};

// Several NAL units of one access unit in one call, in decoding order; the
// marker goes on the call's last packet when frameEnd is set. With
// `aggregate` off (the default) every NAL unit goes out as H265Packetizer
// sends it. With it on, runs of NAL units small enough to share a packet
// (typically VPS, SPS, PPS and SEI before a slice) travel in aggregation
// packets (RFC 7798 section 4.4.2); the others as single packets or FUs.
// Single mode sends single NAL unit packets only, so it aggregates nothing.
//
// An aggregation packet's NAL units, except the last, are copied into the
// leading part behind their size fields (they are small: that is why they
// are aggregated); the last one stays in the caller's buffer as the
// packet's payload, so that a zero-copy sender still finds it there.
// The caller's array and buffers must outlive the packetizer.
class H265AccessUnitPacketizer {
public:
    H265AccessUnitPacketizer(const FrameSpec& spec, const NalUnitBuffer* nals, int count,
                             bool frameEnd, bool aggregate = false)
        : spec_(spec), nals_(nals), count_(count), frameEnd_(frameEnd), aggregate_(aggregate) {}
    int begin(Notes& notes);
    bool next(uint8_t* head, Packet& p);
    int nextHeadRoom() const;

private:
    // The first NAL unit at or after `index` that single mode does not skip.
    int sentFrom(int index) const;
    // End (exclusive) of the longest run of NAL units from `index` on that
    // fits one aggregation packet, and the leading part that packet needs.
    // An end below index + 2 means no aggregation packet starts there.
    int aggregateEnd(int index, int& headLen) const;
    FrameSpec specAt(bool firstPacket) const;
    void writeAggregate(uint8_t* head, Packet& p, int end);

    FrameSpec spec_;
    const NalUnitBuffer* nals_;
    int count_;
    bool frameEnd_;
    bool aggregate_;
    int index_ = 0;      // next NAL unit to start
    int lastSent_ = -1;  // last NAL unit that is not skipped
    int sent_ = 0;       // packets handed out so far
    bool innerActive_ = false;
    H265Packetizer inner_{FrameSpec{}, nullptr, 0, false};
};

// RFC 2435 Motion JPEG with in-band quantisation tables and restart markers.
class JpegPacketizer : public PacketizerBase {
public:
    using PacketizerBase::PacketizerBase;
    int begin(Notes& notes);
    bool next(uint8_t* head, Packet& p);
    const JpegScanInfo& scan() const { return scan_; }

private:
    JpegScanInfo scan_;
    int payloadLength_ = 0;
};

// The formats whose packets are plain slices of the frame, each behind the
// leading header (and, for AAC, its AU header section):
//   Mpeg4       RFC 3016 style: the MPEG-4 visual frame cut into MTU-sized slices
//   Mp2t        RFC 2250: whole 188-byte transport packets
//   Aac         RFC 3640 AAC-hbr: one 16-bit AU header per packet, fragments of one AU
//   PlainAudio  RFC 3551 sample-based audio (PCMA, PCMU, G726-*, L16): the bytes as given
enum class SliceFormat { Mpeg4, Mp2t, Aac, PlainAudio };

template <SliceFormat F>
class SlicePacketizer : public PacketizerBase {
public:
    using PacketizerBase::PacketizerBase;
    int begin(Notes& notes);
    bool next(uint8_t* head, Packet& p);

private:
    int room_ = 0;
};

using Mpeg4Packetizer = SlicePacketizer<SliceFormat::Mpeg4>;
using Mp2tPacketizer = SlicePacketizer<SliceFormat::Mp2t>;
using AacPacketizer = SlicePacketizer<SliceFormat::Aac>;
using PlainAudioPacketizer = SlicePacketizer<SliceFormat::PlainAudio>;

// Each format defines its two members in its own file.
template <>
int Mpeg4Packetizer::begin(Notes& notes);
template <>
bool Mpeg4Packetizer::next(uint8_t* head, Packet& p);
template <>
int Mp2tPacketizer::begin(Notes& notes);
template <>
bool Mp2tPacketizer::next(uint8_t* head, Packet& p);
template <>
int AacPacketizer::begin(Notes& notes);
template <>
bool AacPacketizer::next(uint8_t* head, Packet& p);
template <>
int PlainAudioPacketizer::begin(Notes& notes);
template <>
bool PlainAudioPacketizer::next(uint8_t* head, Packet& p);

}  // namespace rtp
