// UDP delivery with kernel segmentation against plain datagrams: the same
// frames go to the same kind of viewers once with segmentation allowed and
// once with the kernel path refusing it, and what each receiver reads must
// be identical, datagram for datagram.
//
// The refusal is real as far as the library can tell: this program's own
// sendmmsg sits in front of the C library's and fails any call whose first
// message carries a UDP_SEGMENT control message with EIO (after sending the
// messages before it, as the kernel does), so the library's refusal handling
// and its resend of what was refused run too.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "rtp_session_fixture.h"
#include "rtp_test_util.h"
#include "stream_start.h"

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif

namespace {

std::atomic<bool> gRefuse{false};
std::atomic<int> gSegmentedSent{0};  // segmented messages let through
std::atomic<int> gRefusals{0};

bool CarriesSegmentation(const msghdr& h) {
    if (h.msg_controllen == 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(const_cast<msghdr*>(&h)); c;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c)) {
        if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_SEGMENT) return true;
    }
    return false;
}

}  // namespace

extern "C" int sendmmsg(int fd, mmsghdr* msgs, unsigned int vlen, int flags) {
    using Fn = int (*)(int, mmsghdr*, unsigned int, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "sendmmsg"));
    for (unsigned int i = 0; i < vlen; ++i) {
        if (!CarriesSegmentation(msgs[i].msg_hdr)) continue;
        if (!gRefuse) {
            ++gSegmentedSent;
            continue;
        }
        if (i == 0) {
            ++gRefusals;
            errno = EIO;
            return -1;
        }
        vlen = i;
        break;
    }
    return real(fd, msgs, vlen, flags);
}

using namespace rtptest;

namespace {

bool KernelSegments() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int value = 0;
    socklen_t len = sizeof(value);
    bool ok = getsockopt(fd, SOL_UDP, UDP_SEGMENT, &value, &len) == 0;
    close(fd);
    return ok;
}

// Sockets that saw a refusal stay open to the end, so that no later viewer
// gets the same descriptor number with the library still remembering it as
// refusing.
std::vector<int> gParkedSockets;

struct Frame {
    const char* name;
    bool audio;
    std::vector<int> nalSizes;  // H.264 NAL units of one access unit; audio: bytes
};

using Datagrams = std::vector<std::vector<uint8_t>>;

// Two viewers: one on a connected socket, one third-party (addressed per send).
std::vector<Datagrams> Deliver(const Frame& frame, bool refuse) {
    SessionFixture f;
    const char* name = frame.audio ? "PCMU" : "H264";
    if (frame.audio)
        f.addStream(CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1);
    else
        f.addStream(CODEC_H264, CODEC_TYPE_VIDEO, 90000);
    Viewer& connected = f.addUdpViewer(name);
    Viewer& thirdParty = f.addUdpViewer(name, STATE_PLAYING, true);
    connected.stream->ssrc = 0x11223344;
    thirdParty.stream->ssrc = 0x55667788;
    gRefuse = refuse;
    for (int round = 0; round < 2; ++round) {
        int32_t rc;
        if (frame.audio) {
            std::vector<uint8_t> audio = Pattern(size_t(frame.nalSizes[0]), uint8_t(round));
            rc = RTPSendG711UData(f.handle(), audio.data(), int32_t(audio.size()), nullptr, 0, 0,
                                  90000 + 3600u * unsigned(round), 0, 0, nullptr, 0);
        } else {
            std::vector<uint8_t> au;
            uint8_t header = 0x67;
            for (int size : frame.nalSizes) {
                std::vector<uint8_t> nal = Nal(size, header);
                au.insert(au.end(), nal.begin(), nal.end());
                header = header == 0x67 ? 0x68 : 0x65;
            }
            rc = RTPSendH264Data(f.handle(), au.data(), int32_t(au.size()), nullptr, 0, 0,
                                 3600u * unsigned(round + 1), 0, 0, nullptr, 0, 1);
        }
        EXPECT_EQ(rc, 0);
    }
    gRefuse = false;
    std::vector<Datagrams> got = {DrainDatagrams(connected.peer), DrainDatagrams(thirdParty.peer)};
    // Each session's streams start at their own random numbers: counted
    // from that start, the two runs must agree to the byte.
    const streamtest::Start st = streamtest::StartOf(f.session(), name);
    for (Datagrams& viewer : got) {
        for (std::vector<uint8_t>& d : viewer) {
            if (d.size() < 12) continue;
            const uint16_t seq = uint16_t(SeqOf(d) - st.seqBase);
            const uint32_t ts = TimestampOf(d) - st.tsOffset;
            d[2] = uint8_t(seq >> 8);
            d[3] = uint8_t(seq);
            for (int k = 0; k < 4; ++k) d[size_t(4 + k)] = uint8_t(ts >> (24 - 8 * k));
        }
    }
    if (refuse) {
        for (Viewer& v : f.viewers()) {
            gParkedSockets.push_back(v.stream->rtpSock);
            v.stream->rtpSock = -1;
        }
    }
    return got;
}

TEST(RtpSegmentation, ReceiversReadTheSameWithAndWithoutIt) {
    if (!KernelSegments()) GTEST_SKIP() << "this kernel has no UDP segmentation";
    const Frame frames[] = {
        {"one small NAL, one packet", false, {900}},
        {"parameter sets and a slice: single packets, then a run with a shorter last",
         false,
         {20, 6, 20000}},
        {"two slices, two runs", false, {5000, 3000}},
        {"a run of more than 64 packets and 64 KiB", false, {120000}},
        {"a slice that fills whole packets, then a small one", false, {1436 * 3 + 1, 40}},
        {"audio split into packets", true, {3000}},
        {"audio in one packet", true, {160}},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.name);
        gSegmentedSent = 0;
        gRefusals = 0;
        std::vector<Datagrams> segmented = Deliver(frame, false);
        int segmentedMessages = gSegmentedSent;
        std::vector<Datagrams> plain = Deliver(frame, true);
        for (size_t v = 0; v < segmented.size(); ++v) {
            SCOPED_TRACE(v == 0 ? "connected viewer" : "third-party viewer");
            ASSERT_FALSE(plain[v].empty());
            EXPECT_EQ(segmented[v].size(), plain[v].size());
            for (size_t i = 0; i < std::min(segmented[v].size(), plain[v].size()); ++i) {
                EXPECT_EQ(segmented[v][i], plain[v][i]) << "datagram " << i;
                EXPECT_EQ(SeqOf(plain[v][i]), i + 1);
            }
        }
        // Where a frame has a run of two or more packets, the first pass
        // must have used segmentation and the second must have met its
        // refusal (once per socket) and delivered all the same.
        bool hasRun = plain[0].size() > size_t(frame.audio ? 2 : 2 * frame.nalSizes.size());
        if (hasRun) {
            EXPECT_GT(segmentedMessages, 0);
            EXPECT_EQ(gRefusals, 2);
        }
        EXPECT_EQ(gSegmentedSent, segmentedMessages) << "segmented after a refusal";
    }
}

}  // namespace
