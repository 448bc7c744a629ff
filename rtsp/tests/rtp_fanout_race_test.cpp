// Viewers join and leave while another thread sends frames: every packet a
// viewer gets is whole and numbered without gaps. Built for the thread
// sanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/socket.h>

#include "rtp_session_fixture.h"
#include "rtp_test_util.h"
#include "stream_start.h"

using namespace rtptest;

namespace {

TEST(RtpFanoutRace, ViewersComeAndGoDuringSends) {
    SessionFixture f;
    f.addStream(CODEC_H264, CODEC_TYPE_VIDEO, 90000);
    f.addUdpViewer("H264");  // keeps the session from being empty
    std::atomic<bool> stop{false};
    std::atomic<int> framesSent{0};
    std::vector<uint8_t> nal = Nal(6000, 0x65);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);

    std::thread sender([&] {
        for (int i = 0; i < 2000 && !stop && std::chrono::steady_clock::now() < deadline; ++i) {
            int rc = RTPSendH264Data(f.handle(), nal.data(), int32_t(nal.size()), nullptr, 0, 0,
                                     uint64_t(i) * 3600, 0, 0, nullptr, 0, 1);
            EXPECT_EQ(rc, 0);
            framesSent++;
        }
    });

    int checked = 0;
    bool whole = true;
    for (int round = 0; whole && round < 150 && std::chrono::steady_clock::now() < deadline;
         ++round) {
        Viewer& udp = f.addUdpViewer("H264");
        // Room for everything a round can bring, so that a loaded machine
        // dropping datagrams on loopback does not pass for a numbering gap.
        int room = 16 << 20;
        if (setsockopt(udp.peer, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0) {
            setsockopt(udp.peer, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        }
        Viewer& tcp = f.addTcpViewer("H264", 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Take the viewers off the list first, then look at what they got.
        RTSPClient* udpClient = udp.client;
        int udpPeer = dup(udp.peer), tcpPeer = dup(tcp.peer);
        f.removeViewer(tcp);
        f.removeViewer(udp);
        (void)udpClient;
        auto dgrams = DrainDatagrams(udpPeer);
        const streamtest::Start st = streamtest::StartOf(f.session(), "H264");
        // Failures end the rounds rather than the test function, so that the
        // sender thread is always joined.
        for (size_t i = 0; whole && i < dgrams.size(); ++i) {
            EXPECT_EQ(SeqOf(dgrams[i]), st.Seq(uint32_t(i + 1)));
            EXPECT_GE(dgrams[i].size(), 14u);
            whole = SeqOf(dgrams[i]) == st.Seq(uint32_t(i + 1)) && dgrams[i].size() >= 14u;
        }
        auto frames = SplitInterleaved(DrainStream(tcpPeer));
        for (size_t i = 0; whole && i < frames.size(); ++i) {
            EXPECT_FALSE(frames[i].empty()) << "torn interleaved frame";
            if (frames[i].empty()) {
                whole = false;
                break;
            }
            std::vector<uint8_t> rtp(frames[i].begin() + 4, frames[i].end());
            EXPECT_EQ(SeqOf(rtp), st.Seq(uint32_t(i + 1)));
            whole = SeqOf(rtp) == st.Seq(uint32_t(i + 1));
        }
        checked += int(dgrams.size() + frames.size());
        close(udpPeer);
        close(tcpPeer);
    }
    stop = true;
    sender.join();
    EXPECT_GT(framesSent.load(), 0);
    EXPECT_GT(checked, 0);
}

}  // namespace
