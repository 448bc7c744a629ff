// The JPEG header scan and the JPEG packetizer on arbitrary bytes: every
// read must stay inside the buffer and the packets must cover the scan data.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtp/payloaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // An exact-size copy so that reads past the end are caught.
    std::vector<uint8_t> image(data, data + size);
    rtp::FrameSpec spec;
    spec.mtu = 1450;
    spec.payloadType = 26;
    rtp::JpegPacketizer p(spec, image.data(), int(image.size()));
    rtp::Notes notes;
    if (p.begin(notes) != rtp::kOk) return 0;
    std::vector<uint8_t> head(rtp::kAssemblyBufferSize);
    rtp::Packet packet;
    long covered = 0;
    while (p.next(head.data(), packet)) {
        if (packet.headLen > p.nextHeadRoom() + rtp::kMaxFormatHeaderSize || packet.payloadLen <= 0)
            abort();
        covered += packet.payloadLen;
    }
    if (covered != long(size) - p.scan().dataOffset) abort();
    return 0;
}
