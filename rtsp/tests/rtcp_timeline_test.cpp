// Sender reports place each stream's media on the wall clock: for ten
// seconds an application sends video and audio stamped with the time since
// its first frame, and every sender report a viewer receives names, for
// its NTP time, the RTP time stamp that the stream's packets reach at that
// instant, to within one packet's duration.
#include "conn_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace conntest {
namespace {

// The byte counts in kStreams are worked out for this duration, for example 48000 Hz × 0.02 s × 2
// channels × 2 bytes = 3840 for l16_48k, so the two must change together. It also sets the sending
// pace and the tolerance at the end.
constexpr int kFrameMs = 20;  // each stream's packet duration
constexpr int kSeconds = 10;

struct StreamCase {
    const char* name;
    const char* session;  // two streams of one codec need a session each
    int32_t codec;
    int32_t codecType;
    int32_t clockRate;  // as given to the library (G.726: its bit rate)
    int32_t channels;
    // Rate at which the RTP time stamp advances on the wire. It differs from clockRate for G.726,
    // where 32000 goes to the library but the stamps run at 8000.
    int64_t ticksPerSecond;
    int bytesPerFrame;
};

const StreamCase kStreams[] = {
    {"h264", "av", CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0, 90000, 200},
    {"pcmu", "av", CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1, 8000, 160},
    {"l16_16k", "av", CODEC_L16, CODEC_TYPE_AUDIO, 16000, 1, 16000, 640},
    {"aac_44k1", "av", CODEC_AAC, CODEC_TYPE_AUDIO, 44100, 2, 44100, 300},
    {"g726_32", "av", CODEC_G726, CODEC_TYPE_AUDIO, 32000, 1, 8000, 80},
    {"l16_48k", "hd", CODEC_L16, CODEC_TYPE_AUDIO, 48000, 2, 48000, 3840},
};
constexpr int kCount = int(std::size(kStreams));

// AAC needs its ADTS header for the SDP: AAC LC, 44.1 kHz, two channels.
const uint8_t kAdts[] = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};

// Reads the realtime clock because the NTP time in a report is wall-clock time, which a steady
// clock cannot be compared with. A double at today's epoch seconds still resolves well under a
// microsecond, a small fraction of a 90 kHz tick.
double WallNow() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Returns a loopback socket that the caller must close, or -1 with nothing left open when the port
// cannot be bound.
int BoundUdp(uint16_t port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The time stamp is in 90 kHz units for each codec, and the library converts it to the stream's
// own clock. Both L16 streams take the default branch, so the session handle alone decides which
// of them is served.
int32_t Send(intptr_t session, const StreamCase& c, const std::vector<uint8_t>& frame,
             uint64_t ts90k) {
    const int32_t n = int32_t(frame.size());
    switch (c.codec) {
        case CODEC_H264:
            return RTPSendH264Data(session, frame.data(), n, nullptr, 0, 0, ts90k, 0, 0, nullptr, 0,
                                   1);
        case CODEC_PCMU:
            return RTPSendG711UData(session, frame.data(), n, nullptr, 0, 0, ts90k, 0, 0, nullptr,
                                    0);
        case CODEC_AAC:
            return RTPSendAACData(session, frame.data(), n, nullptr, 0, 0, ts90k, 0, 0, nullptr, 0);
        case CODEC_G726:
            return RTPSendG726Data(session, frame.data(), n, nullptr, 0, 0, ts90k, 0, 0, nullptr,
                                   0);
        default:
            return RTPSendPCMData(session, frame.data(), n, nullptr, 0, 0, ts90k, 0, 0, nullptr, 0);
    }
}

class RtcpTimeline : public ConnFixture {};

TEST_F(RtcpTimeline, SenderReportsAgreeWithTheMediaTimeStamps) {
    std::map<std::string, intptr_t> sessions;
    std::map<std::string, int> tracks;
    int track[kCount];
    for (int i = 0; i < kCount; ++i) {
        const StreamCase& c = kStreams[i];
        // The map creates a zero handle on first access, so 0 means the session does not exist
        // yet. Holding a reference stores the new handle for the later streams of the same
        // session.
        intptr_t& session = sessions[c.session];
        if (session == 0) {
            int32_t code = 0;
            session = RTSPSessionCreate(server, c.session, nullptr, 0, 0, 0, 1, 1000, &code,
                                        nullptr, nullptr, 0);
            ASSERT_NE(session, -1);
        }
        // Tracks are numbered from 0 within each session in the order they are added: the "av"
        // streams get 0 to 4 and l16_48k gets 0 in "hd". The SETUP URL below relies on this.
        track[i] = tracks[c.session]++;
        // The SDP needs H.264's parameter sets and AAC's ADTS header.
        const uint8_t* config = nullptr;
        int32_t size = 0;
        if (c.codec == CODEC_AAC) {
            config = kAdts;
            size = int32_t(sizeof kAdts);
        } else if (c.codec == CODEC_H264) {
            config = kH264Config.data();
            size = int32_t(kH264Config.size());
        }
        ASSERT_EQ(RTSPAddStreamToSession(session, c.codec, c.codecType, c.clockRate, c.channels,
                                         size, config, 0),
                  0)
            << c.name;
    }
    SetNextRtpPort(FreeUdpPair());
    int rtp[kCount];
    int rtcp[kCount];
    std::map<std::string, std::unique_ptr<RawClient>> viewers;
    for (const auto& entry : sessions) {
        viewers[entry.first] = std::make_unique<RawClient>(port);
        ASSERT_EQ(viewers[entry.first]->Request("DESCRIBE", Url(entry.first)).status, 200);
    }
    // RTP takes port p and RTCP p + 1, the same pair that the Transport header announces, so each
    // stream's reports arrive on a socket of their own.
    for (int i = 0; i < kCount; ++i) {
        const uint16_t p = FreeUdpPair();
        rtp[i] = BoundUdp(p);
        rtcp[i] = BoundUdp(uint16_t(p + 1));
        ASSERT_GE(rtp[i], 0);
        ASSERT_GE(rtcp[i], 0);
        const Response setup = viewers[kStreams[i].session]->Request(
            "SETUP", Url(kStreams[i].session) + "/trackID=" + std::to_string(track[i]),
            "Transport: RTP/AVP;unicast;client_port=" + std::to_string(p) + "-" +
                std::to_string(p + 1) + "\r\n");
        ASSERT_EQ(setup.status, 200) << kStreams[i].name;
    }
    for (const auto& entry : viewers) {
        ASSERT_EQ(entry.second->Request("PLAY", Url(entry.first)).status, 200);
    }

    // The application: every 20 ms one frame per stream, stamped with the
    // time since its first frame (90 kHz units, as the send functions take).
    std::atomic<bool> stop{false};
    // The lambda captures locals by reference, so the thread must be joined before the test
    // returns. Hence there is no ASSERT between here and the join: an early return would destroy a
    // running thread object and terminate the process.
    std::thread application([&] {
        std::vector<std::vector<uint8_t>> frames;
        for (const StreamCase& c : kStreams) {
            std::vector<uint8_t> f(size_t(c.bytesPerFrame), 0x11);
            // A start code and a tiny non-IDR slice replace the filler, since the H.264 sender
            // looks for NAL units. The table's byte count is therefore not used for this stream.
            if (c.codec == CODEC_H264) f = {0, 0, 0, 1, 0x41, 0x9A, 0x02, 0x03};
            frames.push_back(f);
        }
        const auto start = std::chrono::steady_clock::now();
        // The limit is 550 frames, or 11 seconds, so media continues past the 10-second receive
        // loop and normally ends through the stop flag.
        for (int frame = 0; !stop && frame < kSeconds * 1000 / kFrameMs + 50; ++frame) {
            const auto since = std::chrono::steady_clock::now() - start;
            // Stamps follow the measured time, not frame × 20 ms, so a late wake-up shows up in
            // the stamp too. Microseconds × 9 / 100 gives 90 kHz ticks: 20000 µs becomes 1800.
            const uint64_t ts90k = uint64_t(
                std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 9 / 100);
            for (int i = 0; i < kCount; ++i) {
                Send(sessions[kStreams[i].session], kStreams[i], frames[size_t(i)], ts90k);
            }
            // Sleeping until an absolute time keeps the delays of single rounds from adding up.
            std::this_thread::sleep_until(start +
                                          std::chrono::milliseconds(kFrameMs * (frame + 1)));
        }
    });

    // What is known of one stream: its latest RTP stamp with the wall time it was read, and the
    // largest deviation found in its reports.
    struct Seen {
        bool media = false;
        uint32_t lastTs = 0;
        double lastArrival = 0;
        int reports = 0;
        double worstTicks = 0;
    } seen[kCount];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
    while (std::chrono::steady_clock::now() < until) {
        pollfd fds[2 * kCount];
        for (int i = 0; i < kCount; ++i) {
            fds[2 * i] = {rtp[i], POLLIN, 0};
            fds[2 * i + 1] = {rtcp[i], POLLIN, 0};
        }
        // The 100 ms timeout lets the loop look at its deadline even when nothing arrives.
        if (poll(fds, nfds_t(2 * kCount), 100) <= 0) continue;
        for (int i = 0; i < kCount; ++i) {
            uint8_t buf[2048];
            // Media is read before the report of the same round, so a report is compared with a
            // fresh packet. One datagram is taken per socket and round; what remains makes the
            // next poll return at once.
            if (fds[2 * i].revents & POLLIN) {
                const ssize_t n = recv(rtp[i], buf, sizeof buf, 0);
                if (n >= 12) {
                    seen[i].media = true;
                    seen[i].lastTs = Be32(buf + 4);
                    seen[i].lastArrival = WallNow();
                }
            }
            if (fds[2 * i + 1].revents & POLLIN) {
                const ssize_t n = recv(rtcp[i], buf, sizeof buf, 0);
                // A sender report needs 28 bytes, header and sender info, and has type 200. Before
                // the first media packet there is no stamp to compare it with, so such a report is
                // skipped.
                if (n < 28 || buf[1] != 200 || !seen[i].media) continue;
                // Where the stream's packets are at the report's instant,
                // going on from the last one at its clock rate.
                const double reportWall =
                    double(Be32(buf + 8)) - 2208988800.0 + double(Be32(buf + 12)) / 4294967296.0;
                const StreamCase& c = kStreams[i];
                // A PCMU packet stamped 8000 and read 10 ms before the report's instant gives
                // 8080. The difference may also be negative, which the signed arithmetic handles.
                const double expected =
                    double(seen[i].lastTs) +
                    (reportWall - seen[i].lastArrival) * double(c.ticksPerSecond);
                const double reported = double(Be32(buf + 16));
                // Stamps wrap at 2^32, so the difference is brought into half that range either
                // way. With 100 reported and 4294967290 expected, the raw -4294967190 becomes 106.
                double diff = std::fmod(reported - expected, 4294967296.0);
                if (diff > 2147483648.0) diff -= 4294967296.0;
                if (diff < -2147483648.0) diff += 4294967296.0;
                seen[i].worstTicks = std::max(seen[i].worstTicks, std::fabs(diff));
                ++seen[i].reports;
            }
        }
    }
    stop = true;
    application.join();
    for (int i = 0; i < kCount; ++i) {
        const StreamCase& c = kStreams[i];
        SCOPED_TRACE(c.name);
        const double packet = double(c.ticksPerSecond) * kFrameMs / 1000.0;
        std::printf("%s: %d sender reports, furthest %.0f ticks from the media (a packet: %.0f)\n",
                    c.name, seen[i].reports, seen[i].worstTicks, packet);
        // The count matters as well as the deviation: with no reports at all, worstTicks would
        // stay 0 and the next check would pass.
        EXPECT_GE(seen[i].reports, kSeconds / 2);
        EXPECT_LE(seen[i].worstTicks, packet) << "ticks; one packet is " << packet;
        close(rtp[i]);
        close(rtcp[i]);
    }
}

}  // namespace
}  // namespace conntest
