// Every packetizer on arbitrary frames and configurations. The first bytes
// choose the packetizer, the MTU, single mode and a header extension; the
// rest is the frame. Packets must respect the MTU rules, cover the frame and
// the loop must end. H.265 packets also go through an independent
// depacketizer, which must give back the NAL units sent. The send path's
// random-access checks read the same frames (as the send functions pass
// them), so that they are fuzzed as well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "delivery/random_access.h"
#include "rtp/payloaders.h"
#include "rtp_h265_depacketize.h"

namespace {

volatile bool gRandomAccess;  // keeps the checks from being optimised away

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

void Fail(const char* what) {
    fprintf(stderr, "H.265 packets: %s\n", what);
    abort();
}

// Runs an H.265 packetizer and checks its packets against the NAL units it
// was given (each behind 4 bytes that stand for its start code).
template <class P>
void DriveH265(P& p, const rtp::FrameSpec& spec, const std::vector<rtp::NalUnitBuffer>& units,
               bool frameEnd) {
    rtp::Notes notes;
    if (p.begin(notes) != rtp::kOk) return;
    std::vector<uint8_t> head(rtp::kAssemblyBufferSize);
    std::vector<std::vector<uint8_t>> wire;
    rtp::Packet packet;
    for (;;) {
        const int room = p.nextHeadRoom();
        if (!p.next(head.data(), packet)) break;
        if (packet.payloadLen <= 0 || wire.size() > 1000000) Fail("empty packet or no end");
        if (packet.headLen > room ||
            rtp::kInterleavePrefixSize + packet.headLen > rtp::kAssemblyBufferSize) {
            Fail("leading part beyond the promised room");
        }
        if (packet.headLen + packet.payloadLen > spec.mtu) Fail("packet beyond the MTU");
        std::vector<uint8_t> w(head.begin(), head.begin() + packet.headLen);
        w.insert(w.end(), packet.payload, packet.payload + packet.payloadLen);
        wire.push_back(std::move(w));
    }
    if (wire.empty()) Fail("no packet");
    for (size_t i = 0; i < wire.size(); ++i) {
        const bool marker = wire[i][1] & 0x80;
        if (marker != (frameEnd && i + 1 == wire.size())) Fail("marker");
    }
    if (spec.ext.present() != bool(wire[0][0] & 0x10)) Fail("extension missing");
    const rtptest::H265Received r = rtptest::DepacketizeH265(wire);
    if (!r.error.empty()) Fail(r.error.c_str());
    size_t k = 0;
    for (const rtp::NalUnitBuffer& u : units) {
        if (rtp::H265Packetizer::skipsInSingleMode(spec, u.length)) continue;
        if (k >= r.nals.size() ||
            r.nals[k] != std::vector<uint8_t>(u.data + 4, u.data + u.length)) {
            Fail("NAL unit not given back");
        }
        ++k;
    }
    if (k != r.nals.size()) Fail("more NAL units than sent");
}

// Cuts the frame into units: two bytes give the next unit's length.
std::vector<rtp::NalUnitBuffer> Units(const uint8_t* f, int n) {
    std::vector<rtp::NalUnitBuffer> units;
    int pos = 0;
    while (n - pos >= 2 && units.size() < 64) {
        int length = 1 + ((f[pos] << 8 | f[pos + 1]) % 4000);
        if (length > n - pos) length = n - pos;
        units.push_back({f + pos, length});
        pos += length;
    }
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > (1 << 18)) return 0;
    int kind = data[0] % 8;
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
            gRandomAccess = delivery::H264RandomAccess(f, size_t(n));
            break;
        }
        case 1: {
            rtp::Mpeg4Packetizer p(spec, f, n);
            Drive(p, mtu, n, 0);
            gRandomAccess = delivery::Mpeg4RandomAccess(f, size_t(n));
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
            gRandomAccess = delivery::Mp2tRandomAccess(f, size_t(n));
            break;
        }
        case 4: {
            rtp::AacPacketizer p(spec, f, n);
            Drive(p, mtu, n, 4);  // the AU header section comes on top of the room
            break;
        }
        case 5: {
            rtp::PlainAudioPacketizer p(spec, f, n);
            Drive(p, mtu, n, 0);
            break;
        }
        case 6: {
            rtp::H265Packetizer p(spec, f, n, data[5] & 1);
            DriveH265(p, spec, {{f, n}}, data[5] & 1);
            if (n > 4) gRandomAccess = delivery::H265RandomAccess(f + 4, size_t(n - 4));
            break;
        }
        default: {
            std::vector<rtp::NalUnitBuffer> units = Units(f, n);
            rtp::H265AccessUnitPacketizer p(spec, units.data(), int(units.size()), data[5] & 1,
                                            data[3] & 2);
            DriveH265(p, spec, units, data[5] & 1);
            break;
        }
    }
    return 0;
}
