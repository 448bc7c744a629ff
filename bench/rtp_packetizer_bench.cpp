// Throughput of each packetizer: one frame cut into packets for a 1450-byte
// MTU, the leading parts written into a reused buffer (no sockets).
#include <benchmark/benchmark.h>

#include <vector>

#include "rtp/payloaders.h"

namespace {

// Deterministic filler: byte i is seed + i * 13 modulo 256, so seed 1 gives 1, 14, 27. As 13 is
// odd, the pattern repeats only after 256 bytes.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 13);
    return v;
}

rtp::FrameSpec Spec() {
    rtp::FrameSpec s;
    s.mtu = 1450;
    s.payloadType = 96;
    s.timestamp = 90000;
    return s;
}

template <class P, class... Extra>
void Drive(benchmark::State& state, const std::vector<uint8_t>& frame, Extra... extra) {
    // Allocated once, outside the timed loop; next() gets the same buffer for every packet.
    std::vector<uint8_t> head(rtp::kAssemblyBufferSize);
    rtp::Packet p;
    int64_t packets = 0;
    for (auto _ : state) {
        // Built anew in each iteration, so the constructor and begin() are timed together with the
        // next() calls.
        P packetizer(Spec(), frame.data(), int(frame.size()), extra...);
        rtp::Notes notes;
        if (packetizer.begin(notes) != rtp::kOk) {
            state.SkipWithError("frame refused");
            return;
        }
        while (packetizer.next(head.data(), p)) {
            benchmark::DoNotOptimize(head.data());
            ++packets;
        }
    }
    state.SetItemsProcessed(state.iterations());  // frames
    state.SetBytesProcessed(state.iterations() * int64_t(frame.size()));
    // Every iteration cuts the same frame, so this quotient is the packet count of one frame.
    state.counters["packets/frame"] = double(packets) / double(state.iterations());
}

void BM_H264(benchmark::State& state) {
    // The extra 4 bytes hold the start code 00 00 00 01, so Arg(1000) passes 1004 bytes.
    std::vector<uint8_t> nal = Bytes(size_t(state.range(0)) + 4, 1);
    nal[0] = nal[1] = nal[2] = 0;
    nal[3] = 1;
    // The low five bits of 0x65 are 5, an IDR slice.
    nal[4] = 0x65;
    Drive<rtp::H264Packetizer>(state, nal, true);
}
BENCHMARK(BM_H264)->Arg(1000)->Arg(20000)->Arg(200000);

// Same sizes as H.264: an IDR_W_RADL slice (2-byte NAL header).
void BM_H265(benchmark::State& state) {
    std::vector<uint8_t> nal = Bytes(size_t(state.range(0)) + 4, 1);
    nal[0] = nal[1] = nal[2] = 0;
    nal[3] = 1;
    // The type sits in bits 1 to 6 of the first byte: 0x26 >> 1 is 19.
    nal[4] = 0x26;
    nal[5] = 0x01;
    Drive<rtp::H265Packetizer>(state, nal, true);
}
BENCHMARK(BM_H265)->Arg(1000)->Arg(20000)->Arg(200000);

// A key frame's access unit in one call: VPS, SPS, PPS (24, 42, 7 bytes)
// and the slice; the second argument turns aggregation packets on.
void BM_H265AccessUnit(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> units;
    for (int size : {24, 42, 7, int(state.range(0))}) {
        std::vector<uint8_t> u = Bytes(size_t(size) + 4, 7);
        u[0] = u[1] = u[2] = 0;
        u[3] = 1;
        u[5] = 0x01;
        units.push_back(u);
    }
    // Shifted right by one, these headers give types 32, 33, 34 and 19, in the order of the sizes
    // above.
    units[0][4] = 0x40;
    units[1][4] = 0x42;
    units[2][4] = 0x44;
    units[3][4] = 0x26;
    std::vector<rtp::NalUnitBuffer> list;
    int64_t bytes = 0;
    for (const auto& u : units) {
        // Raw pointers into the vectors of units, which must stay unchanged until the loop is
        // done.
        list.push_back({u.data(), int(u.size())});
        // Start codes included: 28 + 46 + 11 + 20004 = 20089 bytes for the 20000-byte slice.
        bytes += int64_t(u.size());
    }
    std::vector<uint8_t> head(rtp::kAssemblyBufferSize);
    rtp::Packet p;
    int64_t packets = 0;
    for (auto _ : state) {
        rtp::H265AccessUnitPacketizer packetizer(Spec(), list.data(), int(list.size()), true,
                                                 state.range(1) != 0);
        rtp::Notes notes;
        if (packetizer.begin(notes) != rtp::kOk) {
            state.SkipWithError("access unit refused");
            return;
        }
        while (packetizer.next(head.data(), p)) {
            benchmark::DoNotOptimize(head.data());
            ++packets;
        }
    }
    state.SetItemsProcessed(state.iterations());  // access units
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["packets/frame"] = double(packets) / double(state.iterations());
}
BENCHMARK(BM_H265AccessUnit)->Args({20000, 0})->Args({20000, 1});

void BM_Mpeg4(benchmark::State& state) {
    Drive<rtp::Mpeg4Packetizer>(state, Bytes(size_t(state.range(0)), 2));
}
BENCHMARK(BM_Mpeg4)->Arg(20000);

// Builds a baseline JPEG of 640x480 (0x0280 by 0x01E0) with 2x2 luma sampling, in marker order:
// SOI, two quantization tables, frame header, scan header, scan, EOI.
std::vector<uint8_t> Jpeg(size_t scanBytes) {
    std::vector<uint8_t> v = {0xFF, 0xD8};
    auto seg = [&](uint8_t m, std::vector<uint8_t> body) {
        v.push_back(0xFF);
        v.push_back(m);
        // The length field counts its own two bytes but not the marker: a 65-byte body is written
        // as 67.
        v.push_back(uint8_t((body.size() + 2) >> 8));
        v.push_back(uint8_t(body.size() + 2));
        v.insert(v.end(), body.begin(), body.end());
    };
    for (uint8_t t = 0; t < 2; ++t) {
        // One byte for precision and table id, then 64 entries.
        std::vector<uint8_t> q(65, 10);
        q[0] = t;
        seg(0xDB, q);
    }
    seg(0xC0, {8, 0x01, 0xE0, 0x02, 0x80, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    seg(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});
    std::vector<uint8_t> scan = Bytes(scanBytes, 3);
    // A 0xFF inside the scan could be read as the start of a marker, so it becomes 0xFE.
    for (auto& b : scan) b = b == 0xFF ? 0xFE : b;
    v.insert(v.end(), scan.begin(), scan.end());
    v.push_back(0xFF);
    v.push_back(0xD9);
    return v;
}

void BM_Mjpeg(benchmark::State& state) {
    Drive<rtp::JpegPacketizer>(state, Jpeg(size_t(state.range(0))));
}
BENCHMARK(BM_Mjpeg)->Arg(30000);

void BM_Mp2t(benchmark::State& state) {
    // The argument counts 188-byte transport packets: 7 make 1316 bytes, which fit one MTU, and 70
    // make 13160.
    Drive<rtp::Mp2tPacketizer>(state, Bytes(size_t(state.range(0)) * 188, 4));
}
BENCHMARK(BM_Mp2t)->Arg(7)->Arg(70);

void BM_Aac(benchmark::State& state) {
    Drive<rtp::AacPacketizer>(state, Bytes(size_t(state.range(0)), 5));
}
BENCHMARK(BM_Aac)->Arg(300)->Arg(2000);

void BM_PlainAudio(benchmark::State& state) {
    Drive<rtp::PlainAudioPacketizer>(state, Bytes(size_t(state.range(0)), 6));
}
BENCHMARK(BM_PlainAudio)->Arg(160)->Arg(3840);

}  // namespace

BENCHMARK_MAIN();
