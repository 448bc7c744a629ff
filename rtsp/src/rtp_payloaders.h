// Payload packetizers, one per RTP payload format. Each is used as:
//
//   XPacketizer p(spec, frame, length, ...);
//   int rc = p.begin(notes);          // kOk, kSkip, or a result code
//   while (rc == kOk && p.next(head, packet)) { deliver the packet }
//
// begin() refuses a frame before any packet exists; next() never fails.
// head must have room for nextHeadRoom() bytes.
#ifndef RTP_PAYLOADERS_H
#define RTP_PAYLOADERS_H

#include "rtp_jpeg_parse.h"
#include "rtp_packet.h"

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

// RFC 3016 style: the MPEG-4 visual frame cut into MTU-sized slices.
class Mpeg4Packetizer : public PacketizerBase {
public:
    using PacketizerBase::PacketizerBase;
    int begin(Notes& notes);
    bool next(uint8_t* head, Packet& p);

private:
    int room_ = 0;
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

// RFC 2250: whole 188-byte transport packets.
class Mp2tPacketizer : public PacketizerBase {
public:
    using PacketizerBase::PacketizerBase;
    int begin(Notes& notes);
    bool next(uint8_t* head, Packet& p);

private:
    int room_ = 0;
};

// RFC 3640 AAC-hbr: one 16-bit AU header per packet, fragments of one AU.
class AacPacketizer : public PacketizerBase {
public:
    using PacketizerBase::PacketizerBase;
    int begin(Notes& notes);
    bool next(uint8_t* head, Packet& p);

private:
    int room_ = 0;
};

// RFC 3551 sample-based audio (PCMA, PCMU, G726-*, L16): the bytes as given.
class PlainAudioPacketizer : public PacketizerBase {
public:
    using PacketizerBase::PacketizerBase;
    int begin(Notes& notes);
    bool next(uint8_t* head, Packet& p);

private:
    int room_ = 0;
};

}  // namespace rtp

#endif
