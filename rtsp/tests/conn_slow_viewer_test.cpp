// TCP-interleaved viewers that read slowly or not at all: the send call and
// the other viewers go on, a viewer that lost frames resumes at an IDR (an
// IRAP picture in H.265) and still receives whole '$' frames, and one that
// takes nothing is disconnected as a client leaving.
#include "conn_fixture.h"
#include "stream_start.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace conntest {
namespace {

const char* const kTcpTransport = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";

struct Packet {
    uint16_t seq;
    uint32_t timestamp;
    std::vector<uint8_t> payload;  // after the RTP header
};

// Cuts '$' frames off the front of `bytes`; false when what is there is not
// a '$' frame (the stream lost its framing).
bool TakeFrames(std::vector<uint8_t>& bytes, std::vector<Packet>& out) {
    size_t at = 0;
    while (bytes.size() - at >= 4) {
        if (bytes[at] != '$' || bytes[at + 1] != 0) return false;
        const size_t len = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (len < 12) return false;
        if (bytes.size() - at < 4 + len) break;
        const uint8_t* rtp = bytes.data() + at + 4;
        if ((rtp[0] & 0xC0) != 0x80) return false;
        Packet p;
        p.seq = uint16_t(rtp[2] << 8 | rtp[3]);
        p.timestamp =
            uint32_t(rtp[4]) << 24 | uint32_t(rtp[5]) << 16 | uint32_t(rtp[6]) << 8 | rtp[7];
        p.payload.assign(rtp + 12, rtp + len);
        out.push_back(std::move(p));
        at += 4 + len;
    }
    bytes.erase(bytes.begin(), bytes.begin() + long(at));
    return true;
}

// Reads what arrives on `fd` until `done` says so or nothing came for
// quietMs; false when the framing broke.
template <typename Done>
bool ReadFrames(int fd, std::vector<Packet>& out, int quietMs, Done done) {
    std::vector<uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done(out) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, quietMs) != 1) break;
        uint8_t chunk[65536];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (!TakeFrames(bytes, out)) return false;
    }
    return bytes.empty();
}

// The two NAL unit payload formats as these tests use them: H.264 (RFC
// 6184, FU-A) and H.265 (RFC 7798, FU), whose payload header is two bytes.
struct NalFormat {
    const char* name;
    int32_t codec;
    int idrType;  // the random-access slice sent: IDR, IDR_W_RADL
    bool h265;
};
const NalFormat kH264 = {"h264", CODEC_H264, 5, false};
const NalFormat kH265 = {"h265", CODEC_H265, 19, true};

// The NAL unit type a packet starts (single NAL or fragment start), or -1
// for a packet that continues a fragmented unit.
int StartedNalType(const NalFormat& f, const Packet& p) {
    if (f.h265) {
        const int type = (p.payload[0] >> 1) & 0x3F;
        if (type != 49) return type;
        return (p.payload[2] & 0x80) != 0 ? (p.payload[2] & 0x3F) : -1;
    }
    const int type = p.payload[0] & 0x1F;
    if (type != 28) return type;
    return (p.payload[1] & 0x80) != 0 ? (p.payload[1] & 0x1F) : -1;
}

// Whether a fragment ends its NAL unit (E bit of the FU header).
bool EndsFragmentedUnit(const NalFormat& f, const Packet& p) {
    return (p.payload[f.h265 ? 2 : 1] & 0x40) != 0;
}

// One NAL unit of `size` bytes: an IDR slice or a non-IDR slice (for H.265
// each its picture's first slice segment).
std::vector<uint8_t> Nal(const NalFormat& f, bool idr, size_t size, uint8_t fill) {
    std::vector<uint8_t> nal(size, fill);
    nal[0] = nal[1] = nal[2] = 0;
    nal[3] = 1;
    if (f.h265) {
        nal[4] = uint8_t((idr ? 19 : 1) << 1);
        nal[5] = 0x01;
        nal[6] = uint8_t(fill | 0x80);
    } else {
        nal[4] = idr ? 0x65 : 0x41;
    }
    return nal;
}
std::vector<uint8_t> Nal(bool idr, size_t size, uint8_t fill) {
    return Nal(kH264, idr, size, fill);
}

class ConnSlowViewers : public ConnFixture {
protected:
    void TearDown() override {
        SetViewerQueueLimits(0, 0);
        ConnFixture::TearDown();
    }

    void Play(RawClient& c, const char* session = "live") {
        ASSERT_EQ(c.Request("DESCRIBE", Url(session)).status, 200);
        ASSERT_EQ(c.Request("SETUP", Url(session) + "/trackID=0", kTcpTransport).status, 200);
        ASSERT_EQ(c.Request("PLAY", Url(session)).status, 200);
    }

    int32_t Send(RTSPSession* s, const std::vector<uint8_t>& nal, uint64_t ts,
                 const NalFormat& f = kH264) {
        auto send = f.h265 ? RTPSendH265Data : RTPSendH264Data;
        return send(reinterpret_cast<intptr_t>(s), nal.data(), int32_t(nal.size()), nullptr, 0, 0,
                    ts, 0, 0, nullptr, 0, 1);
    }
};

TEST_F(ConnSlowViewers, StalledViewerHoldsUpNobodyAndIsDisconnected) {
    ASSERT_EQ(SetViewerQueueLimits(64 * 1024, 1500), 0);
    RTSPSession* s = AddSession("live", {.admission = true});
    RawClient stalled(port, 4096);
    RawClient fast(port);
    Play(stalled);
    Play(fast);
    // Frame by frame: each send returns and the fast viewer has the whole
    // frame, in order, while the stalled viewer's buffers stay full.
    constexpr int kFrames = 300;
    std::vector<Packet> got;
    const streamtest::Start st = streamtest::StartOfTrack(s, 0);
    uint16_t expectSeq = st.Seq(0);
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> nal = Nal(i % 25 == 0, 20000, uint8_t(i));
        ASSERT_EQ(Send(s, nal, uint64_t(i) * 3600), 0);
        const size_t before = got.size();
        ASSERT_TRUE(ReadFrames(fast.fd(), got, 5000, [&](const std::vector<Packet>& out) {
            return out.size() > before && out.back().timestamp == st.Ts(uint64_t(i) * 3600) &&
                   (out.back().payload[1] & 0x40) != 0;  // FU end: the frame is complete
        }));
        ASSERT_GT(got.size(), before) << "frame " << i;
        std::vector<uint8_t> joined;
        for (size_t k = before; k < got.size(); ++k) {
            EXPECT_EQ(got[k].seq, uint16_t(++expectSeq));
            EXPECT_EQ(got[k].timestamp, st.Ts(uint64_t(i) * 3600));
            joined.insert(joined.end(), got[k].payload.begin() + 2, got[k].payload.end());
        }
        EXPECT_EQ(joined, std::vector<uint8_t>(nal.begin() + 5, nal.end())) << "frame " << i;
    }
    // Nothing was read from the stalled viewer: it goes as a client leaving.
    ASSERT_TRUE(recorder.WaitFor("connection 0", 10000));
    EXPECT_TRUE(recorder.WaitFor("event 2"));
    // What was already in its buffers, then the end of the connection.
    bool closed = false;
    for (int reads = 0; reads < 10000 && !closed; ++reads) {
        pollfd p{stalled.fd(), POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) break;
        char chunk[65536];
        closed = recv(stalled.fd(), chunk, sizeof chunk, 0) <= 0;
    }
    EXPECT_TRUE(closed);
    int clients = 0;
    WithFirstClient(s, [&](RTSPClient* c) {
        for (; c != nullptr; c = c->next) ++clients;
    });
    EXPECT_EQ(clients, 1);
    // The fast viewer is still served.
    ASSERT_EQ(Send(s, Nal(true, 100, 7), 999), 0);
    std::vector<Packet> last;
    ASSERT_TRUE(ReadFrames(fast.fd(), last, 3000,
                           [](const std::vector<Packet>& out) { return !out.empty(); }));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].seq, uint16_t(expectSeq + 1));
}

TEST_F(ConnSlowViewers, SlowViewerResumesAtAnIdrWithWholeFrames) {
    ASSERT_EQ(SetViewerQueueLimits(64 * 1024, 20000), 0);
    for (const NalFormat& f : {kH264, kH265}) {
        SCOPED_TRACE(f.name);
        SessionOptions o;
        o.codec = f.codec;
        RTSPSession* s = AddSession(f.name, o);
        const streamtest::Start st = streamtest::StartOfTrack(s, 0);
        RawClient slow(port, 4096);
        Play(slow, f.name);
        // Far more than the socket buffers and the queue hold, unread.
        constexpr int kFrames = 300;
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_EQ(Send(s, Nal(f, i % 10 == 0, 16000, uint8_t(i)), uint64_t(i) * 3600, f), 0);
        }
        std::vector<Packet> got;
        ASSERT_TRUE(
            ReadFrames(slow.fd(), got, 500, [](const std::vector<Packet>&) { return false; }));
        // After catching up it still waits for an IDR: a frame that is
        // not one is dropped, and the IDR after it comes at once, whole.
        ASSERT_EQ(Send(s, Nal(f, false, 16000, 0xDD), uint64_t(kFrames - 1) * 3600 + 1800, f), 0);
        ASSERT_EQ(Send(s, Nal(f, true, 16000, 0xEE), uint64_t(kFrames) * 3600, f), 0);
        ASSERT_TRUE(ReadFrames(slow.fd(), got, 3000, [&](const std::vector<Packet>& out) {
            return !out.empty() && out.back().timestamp == st.Ts(kFrames * 3600) &&
                   EndsFragmentedUnit(f, out.back());
        }));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front().seq, st.Seq(1));
        EXPECT_EQ(StartedNalType(f, got.front()), f.idrType);
        int gaps = 0;
        for (size_t k = 1; k < got.size(); ++k) {
            const uint16_t step = uint16_t(got[k].seq - got[k - 1].seq);
            ASSERT_GE(step, 1) << "packet " << k;
            if (step == 1) continue;
            ++gaps;
            // Whole frames were dropped: the previous frame ended, and what
            // follows the gap starts an IDR.
            EXPECT_TRUE(EndsFragmentedUnit(f, got[k - 1])) << "packet " << k;
            EXPECT_EQ(StartedNalType(f, got[k]), f.idrType) << "packet " << k;
        }
        EXPECT_GT(gaps, 0);  // the queue did overflow
        EXPECT_EQ(got.back().timestamp, st.Ts(kFrames * 3600));
        for (const Packet& p : got) EXPECT_NE(p.timestamp, st.Ts((kFrames - 1) * 3600 + 1800));
    }
}

}  // namespace
}  // namespace conntest
