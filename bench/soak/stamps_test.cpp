// The soak's frame-gap figures: stamps taken by the kernel when the sender
// sent (not when the tool read), and the gaps between a viewer's frames.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "frame_gaps.h"
#include "stamped_recv.h"

namespace {

constexpr int64_t kMs = 1000000;

// Arguments for one FrameGaps::Frame call. Phases 0 and 1 are the ones whose results the table
// checks; -1 and 2 stand for frames outside them.
struct FrameIn {
    int phase;
    int64_t ns;
    bool kernel;
};

// Frames fed in order and the figures expected afterwards: the Alone fields are compared with
// phase 0, the Mix fields with phase 1, and backwards with the count for the whole run.
struct GapCase {
    const char* name;
    std::vector<FrameIn> frames;
    int64_t maxAlone, maxMix;
    uint64_t longMix, backwards, readTimeAlone;
};

TEST(FrameGaps, Table) {
    // In the case over 100 ms the gaps are 150, 40 and 210 ms, so two are long and the largest is
    // 210. When the clock goes from 1000 back to 500 ms, backwards becomes 1 and 500 is the new
    // reference, which makes the next gap 540 - 500 = 40 ms.
    const GapCase cases[] = {
        {"first frame has no gap", {{0, 5 * kMs, true}}, 0, 0, 0, 0, 0},
        {"gap counts in the later frame's phase",
         {{0, 0, true}, {0, 40 * kMs, true}, {1, 120 * kMs, true}},
         40 * kMs,
         80 * kMs,
         0,
         0,
         0},
        // The wait before the measured phase is not a gap of it.
        {"unmeasured frames only move the reference",
         {{-1, 0, true}, {-1, 500 * kMs, true}, {0, 540 * kMs, true}, {2, 900 * kMs, true}},
         40 * kMs,
         0,
         0,
         0,
         0},
        {"gaps over 100 ms counted",
         {{1, 0, true}, {1, 150 * kMs, true}, {1, 190 * kMs, true}, {1, 400 * kMs, true}},
         0,
         210 * kMs,
         2,
         0,
         0},
        {"wall clock set back is no gap",
         {{0, 1000 * kMs, true}, {0, 500 * kMs, true}, {0, 540 * kMs, true}},
         40 * kMs,
         0,
         0,
         1,
         0},
        {"read-time frames counted per phase",
         {{-1, 0, false}, {0, 40 * kMs, false}, {0, 80 * kMs, true}, {1, 120 * kMs, false}},
         40 * kMs,
         40 * kMs,
         0,
         0,
         1},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case, since the previous frame's time would otherwise become the
        // reference for the next case's first frame.
        soak::FrameGaps g;
        double at = 0;
        for (const FrameIn& f : c.frames) g.Frame(f.phase, f.ns, f.kernel, at += 1);
        EXPECT_EQ(g.max_ns(0), c.maxAlone);
        EXPECT_EQ(g.max_ns(1), c.maxMix);
        EXPECT_EQ(g.long_gaps(1), c.longMix);
        EXPECT_EQ(g.backwards(), c.backwards);
        EXPECT_EQ(g.read_time_frames(0), c.readTimeAlone);
    }
}

// The gaps are 90 and then 40 ms. The larger one ends at the frame given 2.0, and the smaller one
// after it must not move that time. The first frame has no gap but still counts, hence 3.
TEST(FrameGaps, KeepsWhenTheLargestCame) {
    soak::FrameGaps g;
    g.Frame(1, 0, true, 1.0);
    g.Frame(1, 90 * kMs, true, 2.0);
    g.Frame(1, 130 * kMs, true, 3.0);
    EXPECT_EQ(g.max_at(1), 2.0);
    EXPECT_EQ(g.frames(1), 3u);
}

// Reads the same clock as the stamps, so the tests can subtract one from the other.
int64_t RealtimeNs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A receiving socket on 127.0.0.1 and a sender connected to it.
struct LoopbackPair {
    int rx = -1, tx = -1;
    // Stamps are requested before anything can be sent, so the first datagram is covered too. The
    // checks are EXPECT because googletest's ASSERT macros return from the function, which a
    // constructor does not allow.
    explicit LoopbackPair(bool stamps) {
        rx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (stamps) {
            EXPECT_TRUE(soak::EnableKernelStamps(rx));
        }
        EXPECT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len), 0);
        EXPECT_EQ(connect(tx, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    }
    ~LoopbackPair() {
        close(rx);
        close(tx);
    }
    // The tag is the whole payload, letting a test tell which datagram landed in which buffer. A
    // failed ASSERT here leaves only Send; the calling test carries on.
    void Send(uint8_t tag) { ASSERT_EQ(send(tx, &tag, 1, 0), 1); }
};

// Shared by the tests below; every read fills it from index 0 again, so contents must be checked
// before the next call.
uint8_t gBufs[soak::kStampedBatch][soak::kStampedBufSize];

// The kernel's stamps are on for the whole test program: held from the start,
// as the soak tool holds them before its first viewer.
class StampsOn : public ::testing::Environment {
public:
    // A fatal failure here keeps googletest from running the tests, which would otherwise fail one
    // by one for want of stamps.
    void SetUp() override {
        held_ = soak::HoldKernelStamps(2000);
        ASSERT_GE(held_, 0) << "the kernel did not start stamping within 2 s";
    }
    void TearDown() override {
        if (held_ >= 0) close(held_);
    }

private:
    int held_ = -1;
};
// The initializer registers the environment before main runs the tests. Googletest takes ownership
// of the object and deletes it, so nothing here may.
const auto* const gStampsOn = ::testing::AddGlobalTestEnvironment(new StampsOn);

TEST(ReadStamped, StampIsTheSendTimeNotTheReadTime) {
    LoopbackPair p(true);
    p.Send(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    p.Send(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    soak::Stamped got[soak::kStampedBatch];
    ASSERT_EQ(soak::ReadStamped(p.rx, gBufs, got), 2u);
    // Both sleeps last at least 30 ms, so the lower bounds below hold on a slow machine too; no
    // upper bound is checked, as a delay could break it.
    int64_t readAfter = RealtimeNs();
    EXPECT_TRUE(got[0].kernel);
    EXPECT_TRUE(got[1].kernel);
    EXPECT_EQ(gBufs[0][0], 1);
    EXPECT_EQ(got[1].len, 1u);
    // Both were read in one call, 30 ms after the second was sent: only stamps
    // taken when each arrived are this far apart and this far back.
    EXPECT_GE(got[1].ns - got[0].ns, 30 * kMs);
    EXPECT_GE(readAfter - got[1].ns, 30 * kMs);
}

TEST(ReadStamped, EveryDatagramOfAFullBatchStamped) {
    LoopbackPair p(true);
    // 40 datagrams: the first read returns 32, the second the remaining 8, and a third finds the
    // queue empty.
    const size_t total = soak::kStampedBatch + 8;
    for (size_t i = 0; i < total; ++i) p.Send(uint8_t(i));
    soak::Stamped got[soak::kStampedBatch];
    size_t seen = 0;
    for (int round = 0; round < 2; ++round) {
        size_t n = soak::ReadStamped(p.rx, gBufs, got);
        ASSERT_EQ(n, round == 0 ? soak::kStampedBatch : total - soak::kStampedBatch);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(got[i].kernel) << "datagram " << seen + i;
            // seen carries the position across reads: in the second round, index 0 must hold tag
            // 32. This shows that order is kept and nothing is lost between batches.
            EXPECT_EQ(gBufs[i][0], uint8_t(seen + i));
            if (i > 0) {
                EXPECT_GE(got[i].ns, got[i - 1].ns);
            }
        }
        seen += n;
    }
    EXPECT_EQ(soak::ReadStamped(p.rx, gBufs, got), 0u);
}

TEST(ReadStamped, WithoutStampsFallsBackToTheReadTime) {
    LoopbackPair p(false);
    p.Send(7);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Taken 20 ms after the send, so an arrival stamp would lie below it; only a time taken during
    // the read passes. Stamping is already live system-wide here, yet this socket did not ask for
    // it and gets no control message.
    int64_t before = RealtimeNs();
    soak::Stamped got[soak::kStampedBatch];
    ASSERT_EQ(soak::ReadStamped(p.rx, gBufs, got), 1u);
    EXPECT_FALSE(got[0].kernel);
    EXPECT_GE(got[0].ns, before);
}

}  // namespace
