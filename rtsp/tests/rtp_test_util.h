// Helpers for packetizer tests: run a packetizer to completion and keep each
// packet's bytes, and build small synthetic frames.
#ifndef RTP_TEST_UTIL_H
#define RTP_TEST_UTIL_H

#include <cstdint>
#include <vector>

#include "rtp/payloaders.h"

namespace rtptest {

struct OutPacket {
    std::vector<uint8_t> head;
    std::vector<uint8_t> payload;
    int headRoom = 0;  // what nextHeadRoom() promised before the packet
    std::vector<uint8_t> wire() const {
        std::vector<uint8_t> w = head;
        w.insert(w.end(), payload.begin(), payload.end());
        return w;
    }
    bool marker() const { return head[1] & 0x80; }
    uint32_t timestamp() const {
        return uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
    }
};

struct PacketRun {
    int rc = 0;
    std::vector<OutPacket> packets;
    rtp::Notes notes;
    std::vector<int> payloadSizes() const {
        std::vector<int> s;
        for (auto& p : packets) s.push_back(int(p.payload.size()));
        return s;
    }
};

template <class P>
PacketRun RunPacketizer(P& packetizer) {
    PacketRun run;
    run.rc = packetizer.begin(run.notes);
    if (run.rc != rtp::kOk) return run;
    std::vector<uint8_t> head(rtp::kAssemblyBufferSize);
    rtp::Packet p;
    for (;;) {
        const int headRoom = packetizer.nextHeadRoom();
        if (!packetizer.next(head.data(), p)) break;
        OutPacket out;
        out.headRoom = headRoom;
        out.head.assign(head.begin(), head.begin() + p.headLen);
        out.payload.assign(p.payload, p.payload + p.payloadLen);
        run.packets.push_back(std::move(out));
        if (run.packets.size() > 100000) break;  // a packetizer that never ends
    }
    return run;
}

inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

// A 4-byte start code, the NAL header byte, then nalLength - 1 body bytes.
inline std::vector<uint8_t> Nal(int nalLength, uint8_t header) {
    std::vector<uint8_t> v = {0, 0, 0, 1};
    std::vector<uint8_t> body = Pattern(size_t(nalLength));
    body[0] = header;
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

// A 4-byte start code, the 2-byte H.265 NAL header, then nalLength - 2
// body bytes.
inline std::vector<uint8_t> Nal265(int nalLength, uint8_t header0, uint8_t header1) {
    std::vector<uint8_t> v = {0, 0, 0, 1};
    std::vector<uint8_t> body = Pattern(size_t(nalLength));
    if (nalLength > 0) body[0] = header0;
    if (nalLength > 1) body[1] = header1;
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

// The packets of a run as wire bytes.
inline std::vector<std::vector<uint8_t>> WirePackets(const PacketRun& run) {
    std::vector<std::vector<uint8_t>> w;
    for (const OutPacket& p : run.packets) w.push_back(p.wire());
    return w;
}

struct JpegShape {
    int width = 640;
    int height = 480;
    int components = 3;
    uint8_t sampling = 0x22;  // first component's H/V
    // One entry per DQT segment, listing the Pq/Tq byte of each of its
    // tables (high nibble 1: 16-bit values); the default is libjpeg's layout.
    std::vector<std::vector<uint8_t>> dqt = {{0x00}, {0x01}};
    uint8_t lumaTable = 0;    // Tq of the first component
    uint8_t chromaTable = 1;  // Tq of the other components
    int restartInterval = 0;
    int scanBytes = 3000;
};

// A baseline JPEG header around scanBytes of entropy-coded filler, ending EOI.
std::vector<uint8_t> MakeJpeg(const JpegShape& shape);

// The values MakeJpeg writes for the table with this Pq/Tq byte: 64 bytes,
// or 128 for 16-bit values; distinct for every id and precision.
std::vector<uint8_t> JpegTableValues(uint8_t pqTq);

}  // namespace rtptest

#endif
