// Every packetizer on arbitrary frames and configurations. The first bytes
// choose the packetizer, the MTU, single mode and a header extension; the
// rest is the frame. Packets must respect the MTU rules, cover the frame and
// the loop must end.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtp/payloaders.h"

namespace {

template <class P>
void Drive(P& p, int mtu, long expectedPayload, int maxExtra) {
    rtp::Notes notes;
    if (p.begin(notes) != rtp::kOk) return;
    std::vector<uint8_t> head(rtp::kAssemblyBufferSize);
    rtp::Packet packet;
    long covered = 0;
    int packets = 0;
    while (p.next(head.data(), packet)) {
        if (packet.payloadLen <= 0 || ++packets > 1000000) abort();
        if (packet.headLen + packet.payloadLen > mtu + maxExtra) abort();
        covered += packet.payloadLen;
    }
    if (expectedPayload >= 0 && covered != expectedPayload) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > (1 << 18)) return 0;
    int kind = data[0] % 6;
    int mtu = 1 + ((data[1] << 8 | data[2]) % 9000);
    bool single = data[3] & 1;
    int extSize = data[4] % 64;
    std::vector<uint8_t> ext(size_t(extSize) + 1, 0xAB);
    std::vector<uint8_t> frame(data + 6, data + size);
    rtp::FrameSpec spec;
    spec.mtu = mtu;
    spec.payloadType = 96;
    spec.timestamp = 1234;
    spec.singleMode = single;
    if (extSize) spec.ext = {ext.data(), extSize, uint16_t(1 + data[5])};
    const uint8_t* f = frame.data();
    int n = int(frame.size());
    switch (kind) {
        case 0: {
            rtp::H264Packetizer p(spec, f, n, data[5] & 1);
            // FU-A drops the NAL header byte of a fragmented unit
            Drive(p, mtu, -1, 0);
            break;
        }
        case 1: {
            rtp::Mpeg4Packetizer p(spec, f, n);
            Drive(p, mtu, n, 0);
            break;
        }
        case 2: {
            rtp::JpegPacketizer p(spec, f, n);
            Drive(p, mtu, -1, 0);
            break;
        }
        case 3: {
            rtp::Mp2tPacketizer p(spec, f, n);
            Drive(p, mtu, n, 0);
            break;
        }
        case 4: {
            rtp::AacPacketizer p(spec, f, n);
            Drive(p, mtu, n, 4);  // the AU header section comes on top of the room
            break;
        }
        default: {
            rtp::PlainAudioPacketizer p(spec, f, n);
            Drive(p, mtu, n, 0);
            break;
        }
    }
    return 0;
}
