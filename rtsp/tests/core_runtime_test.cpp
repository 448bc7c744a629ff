// Runtime services: printers, timer, time conversion, sockets, signals.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtspserver.h"
#include "runtime/time_convert.h"
#include "runtime/timer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// --- printers ---------------------------------------------------------

TEST(Printers, PrefixAndTruncationAt1023Characters) {
    const std::string longText(2000, 'x');
    struct Case {
        const char* name;
        // Captureless lambdas convert to this pointer type, which lets printers with different
        // parameters share one table.
        int (*print)(const char*);
        const char* prefix;
    };
    // Levels 0 and -3 show that debug output is not limited to level 0; the levels that stay
    // silent have their own test.
    const Case cases[] = {
        {"info", [](const char* t) { return RtpRtspInfoPrint("%s", t); }, "!!!INFO!!! : "},
        {"error", [](const char* t) { return RtpRtspErrorPrint("%s", t); }, "!!!ERROR!!! : "},
        {"debug0", [](const char* t) { return RtpRtspDebugPrint(0, "%s", t); }, "!!!DEBUG!!! : "},
        {"debug-3", [](const char* t) { return RtpRtspDebugPrint(-3, "%s", t); }, "!!!DEBUG!!! : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        c.print("short\n");
        c.print(longText.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        // The limit covers the message without its prefix: 2000 characters come out as the full
        // prefix followed by 1023 of them.
        EXPECT_EQ(out, std::string(c.prefix) + "short\n" + c.prefix + std::string(1023, 'x'));
    }
}

TEST(Printers, DebugLevelsAboveZeroPrintNothing) {
    for (int level = 1; level <= 5; ++level) {
        testing::internal::CaptureStdout();
        int result = RtpRtspDebugPrint(level, "trace %d\n", level);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // A suppressed message still returns its level, so level 3 gives 3 and not 0.
        EXPECT_EQ(result, level);
    }
}

// --- time ---------------------------------------------------------------

TEST(Time, NtpConversion) {
    struct Case {
        uint32_t sec, usec;
        // The upper half counts whole seconds since 1900, and the lower half is the fraction in
        // units of 1/2^32 second.
        uint32_t upper, lower;
    };
    // The upper half is sec + 2208988800, the seconds from 1900 to 1970. The lower half is usec *
    // 2^32 / 1000000 with the remainder dropped, so 250000 gives 1073741824, a quarter of 2^32.
    // For 2085978496 the sum is exactly 2^32, which leaves 0 in 32 bits.
    const Case cases[] = {
        {0, 500000, 2208988800u, 2147483648u},
        {0, 0, 2208988800u, 0},
        {0, 1, 2208988800u, 4294u},  // 4294.967 truncated
        {0, 999999, 2208988800u, 4294963001u},
        {1, 250000, 2208988801u, 1073741824u},
        {2085978496u, 0, 0, 0},  // upper half wraps in 2036
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sec << "." << c.usec);
        uint64_t ntp = runtime::NtpTimestamp(c.sec, c.usec);
        EXPECT_EQ(static_cast<uint32_t>(ntp >> 32), c.upper);
        EXPECT_EQ(static_cast<uint32_t>(ntp), c.lower);
    }
    // 999999 microseconds count as 999 milliseconds, cut and not rounded. The result needs more
    // than 32 bits, so the seconds must be widened before they are multiplied by 1000.
    EXPECT_EQ(runtime::MillisecondsSinceEpoch(1700000000u, 999999), 1700000000999ull);
}

// Takes the readings between two gettimeofday calls, so the bounds hold however slowly the test
// runs, as long as the wall clock is not set back meanwhile.
TEST(Time, ClockFunctionsFollowTheWallClock) {
    struct timeval before, after;
    gettimeofday(&before, nullptr);
    uint64_t ntp = GetNtpTime();
    uint64_t ms = GetTimeValue();
    uint32_t sec = 0, usec = 0;
    ASSERT_EQ(GetPresentTimeInSec(&sec, &usec), 0);
    gettimeofday(&after, nullptr);

    uint32_t ntpSeconds = static_cast<uint32_t>(ntp >> 32);
    EXPECT_GE(ntpSeconds, static_cast<uint32_t>(before.tv_sec) + runtime::kNtpUnixOffset);
    EXPECT_LE(ntpSeconds, static_cast<uint32_t>(after.tv_sec) + runtime::kNtpUnixOffset);
    // Cut to whole milliseconds, so a reading taken within the same millisecond as a bound still
    // passes.
    uint64_t beforeMs = static_cast<uint64_t>(before.tv_sec) * 1000 + before.tv_usec / 1000;
    uint64_t afterMs = static_cast<uint64_t>(after.tv_sec) * 1000 + after.tv_usec / 1000;
    EXPECT_GE(ms, beforeMs);
    EXPECT_LE(ms, afterMs);
    EXPECT_GE(sec, static_cast<uint32_t>(before.tv_sec));
    EXPECT_LE(sec, static_cast<uint32_t>(after.tv_sec));
    EXPECT_LT(usec, 1000000u);
}

// --- timer ----------------------------------------------------------------

TEST(Timer, RearmIntervalRange) {
    struct Case {
        uint8_t random;
        uint32_t period, randomValue, expected;
    };
    // With random at 0 the period comes back unchanged. Otherwise the rows follow period / 2 +
    // randomValue % period: 999 gives 500 + 999 = 1499, 1000 wraps round to 500, and 4294967295
    // leaves 295, which gives 795.
    const Case cases[] = {
        {0, 1000, 12345, 1000},
        {1, 1000, 0, 500},
        {1, 1000, 999, 1499},
        {1, 1000, 1000, 500},
        {1, 1000, 4294967295u, 795},
        {1, 1, 7, 0},  // below 2 ms the random interval disarms
        {1, 0, 7, 0},  // no division by zero
        {0, 0, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.random) << " " << c.period << " " << c.randomValue);
        EXPECT_EQ(runtime::TimerRearmInterval(c.random, c.period, c.randomValue), c.expected);
    }
    // Checks the bounds over several wraps of the modulus instead of exact values.
    for (uint32_t value = 0; value < 5000; value += 7) {
        uint32_t next = runtime::TimerRearmInterval(1, 1000, value);
        EXPECT_GE(next, 500u);
        EXPECT_LE(next, 1499u);
    }
}

// Records the time of each expiry; the callback's result is chosen by the test.
struct Recorder {
    // Guards the list of calls and stopSelfAt, because the callback runs in another thread while
    // the test reads them.
    std::mutex mutex;
    std::vector<Clock::time_point> calls;
    // Returned by each callback. With 0 the timer is armed again when the callback ends; with a
    // nonzero value it goes on at the interval it has.
    int32_t result = 0;
    RtpRtspTimer* stopSelfAt = nullptr;  // stop the timer from its 2nd callback
    // The number of calls at which the callback stops the timer; it has no effect while stopSelfAt
    // is null.
    size_t stopAfter = 0;

    static int32_t Callback(void* arg) {
        auto* self = static_cast<Recorder*>(arg);
        std::lock_guard<std::mutex> hold(self->mutex);
        self->calls.push_back(Clock::now());
        // Tested after the new call is recorded, so a stopAfter of 2 stops the timer from inside
        // the second call. Clearing the pointer keeps the timer from being stopped twice.
        if (self->stopSelfAt != nullptr && self->calls.size() == self->stopAfter) {
            EXPECT_EQ(RtpRtspStopTimer(self->stopSelfAt), 0);
            self->stopSelfAt = nullptr;
        }
        return self->result;
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(mutex);
        return calls.size();
    }
    // Waits (bounded) until `n` expiries happened.
    bool WaitFor(size_t n, std::chrono::milliseconds limit = 5000ms) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            // count() takes and releases the mutex on each poll, so the callback can get in
            // between polls.
            if (count() >= n) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // Returns a copy made under the lock, so the caller can walk it without blocking the callback.
    std::vector<Clock::time_point> snapshot() {
        std::lock_guard<std::mutex> hold(mutex);
        return calls;
    }
};

TEST(Timer, FiresEveryPeriodAfterTheFirstPeriod) {
    Recorder rec;
    // Read before the timer exists, so the first delay cannot be measured too short.
    auto start = Clock::now();
    RtpRtspTimer* timer = RtpRtspInitTimer(30, 0, Recorder::Callback, &rec);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->period, 30u);
    EXPECT_EQ(timer->callbackArg, &rec);
    ASSERT_TRUE(rec.WaitFor(4));
    ASSERT_EQ(RtpRtspStopTimer(timer), 0);
    auto calls = rec.snapshot();
    // Delays are checked from below only: a busy machine may run a callback late, but none may
    // come early.
    EXPECT_GE(calls[0] - start, 30ms);
    // A callback that returns 0 re-arms from its own end, so no gap is short.
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_GE(calls[i] - calls[i - 1], 30ms) << i;
}

// With a period of 40 the next interval lies between 20 and 59 ms, so 20 ms is the smallest gap
// allowed. The first delay is not checked.
TEST(Timer, RandomisedRearmStaysAboveHalfAPeriod) {
    Recorder rec;
    RtpRtspTimer* timer = RtpRtspInitTimer(40, 1, Recorder::Callback, &rec);
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(rec.WaitFor(6));
    ASSERT_EQ(RtpRtspStopTimer(timer), 0);
    auto calls = rec.snapshot();
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_GE(calls[i] - calls[i - 1], 20ms) << i;
}

TEST(Timer, NonzeroResultKeepsFiringAtTheSameInterval) {
    Recorder rec;
    // Set before the timer starts, since the callback reads it from another thread.
    rec.result = 1;
    RtpRtspTimer* timer = RtpRtspInitTimer(20, 1, Recorder::Callback, &rec);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(rec.WaitFor(5));
    EXPECT_EQ(RtpRtspStopTimer(timer), 0);
}

TEST(Timer, StopEndsTheCallbacks) {
    Recorder rec;
    RtpRtspTimer* timer = RtpRtspInitTimer(10, 0, Recorder::Callback, &rec);
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(rec.WaitFor(2));
    ASSERT_EQ(RtpRtspStopTimer(timer), 0);
    // Counted once the stop has returned. The 60 ms that follow span about six periods, enough for
    // a timer still running to add a call.
    size_t after = rec.count();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(rec.count(), after);
}

TEST(Timer, CallbackMayStopItsOwnTimer) {
    Recorder rec;
    rec.stopAfter = 2;
    {
        // Holding the lock across the creation makes an early callback wait until stopSelfAt is
        // assigned. The inner scope then releases it, because WaitFor takes the same mutex.
        std::lock_guard<std::mutex> hold(rec.mutex);
        rec.stopSelfAt = RtpRtspInitTimer(10, 0, Recorder::Callback, &rec);
        ASSERT_NE(rec.stopSelfAt, nullptr);
    }
    ASSERT_TRUE(rec.WaitFor(2));
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(rec.count(), 2u);
}

// The callback must run in an ordinary thread: here it needs a lock that
// the creating thread holds until it has seen the callback start.
TEST(Timer, CallbackRunsOutsideTheCreatingThread) {
    struct Shared {
        std::mutex lock;
        std::atomic<bool> entered{false};
        std::atomic<bool> done{false};
        // Written before done is set and read after done was seen, so the atomic flag orders the
        // two accesses.
        std::thread::id thread;
    } shared;
    auto callback = [](void* arg) -> int32_t {
        auto* s = static_cast<Shared*>(arg);
        // Later expiries leave here, so they do not write the thread id while the test may be
        // reading it.
        if (s->done) return 1;
        // Set before the lock is requested, so the test can see that the callback has begun while
        // it is still blocked.
        s->entered = true;
        std::lock_guard<std::mutex> hold(s->lock);
        s->thread = std::this_thread::get_id();
        s->done = true;
        return 1;
    };
    // Taken before the timer is created, so the callback is sure to find it held. A unique_lock is
    // used because it has to be released halfway through the test.
    std::unique_lock<std::mutex> held(shared.lock);
    RtpRtspTimer* timer = RtpRtspInitTimer(5, 0, callback, &shared);
    ASSERT_NE(timer, nullptr);
    // One deadline covers both waits, so a callback that never comes fails the test instead of
    // hanging it.
    auto end = Clock::now() + 5s;
    while (!shared.entered && Clock::now() < end) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(shared.entered);
    held.unlock();
    while (!shared.done && Clock::now() < end) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(shared.done);
    // The timer has to be stopped before the shared state goes out of scope, since the callback
    // holds a pointer to it.
    EXPECT_EQ(RtpRtspStopTimer(timer), 0);
    EXPECT_NE(shared.thread, std::this_thread::get_id());
}

TEST(Timer, StopWithoutTimerIsRefused) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RtpRtspStopTimer(nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "!!!ERROR!!! : Invalid timer handle passed \n");
}

// --- sockets and signals -------------------------------------------------

int BoundUdpSocket(sockaddr_in* addr) {
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    *addr = {};
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof *addr;
    if (bind(sock, reinterpret_cast<sockaddr*>(addr), len) != 0) return -1;
    // The bind used port 0, which lets the kernel choose a free port. This reads the choice back
    // into the address for the caller to send to.
    getsockname(sock, reinterpret_cast<sockaddr*>(addr), &len);
    return sock;
}

TEST(Sockets, UdpReceiveReportsTheFullLengthOfACutDatagram) {
    sockaddr_in rxAddr, txAddr;
    int rx = BoundUdpSocket(&rxAddr);
    int tx = BoundUdpSocket(&txAddr);
    ASSERT_GE(rx, 0);
    ASSERT_GE(tx, 0);
    std::vector<uint8_t> datagram(2000);
    // The values repeat only after 256 bytes, so data stored at a small offset would fail the
    // comparison.
    for (size_t i = 0; i < datagram.size(); ++i) datagram[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(sendto(tx, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&rxAddr),
                     sizeof rxAddr),
              2000);

    // The buffer extends past the 1024 bytes offered to the call, and its filler shows whether
    // anything was stored there.
    std::vector<uint8_t> buf(1100, 0xEE);
    sockaddr_in from = {};
    socklen_t fromLen = sizeof from;
    // The result is the length of the datagram, not the number of bytes stored, so a caller
    // detects a cut by comparing it with the size: 2000 against 1024.
    EXPECT_EQ(
        RtpRtspUDPSockRecv(rx, buf.data(), 1024, reinterpret_cast<sockaddr*>(&from), &fromLen),
        2000);
    EXPECT_EQ(memcmp(buf.data(), datagram.data(), 1024), 0);
    EXPECT_EQ(buf[1024], 0xEE);  // nothing stored beyond `size`
    EXPECT_EQ(from.sin_port, txAddr.sin_port);
    // A bad descriptor must end the call with -1 and not be retried like an interruption.
    EXPECT_EQ(RtpRtspUDPSockRecv(-1, buf.data(), 1024, nullptr, nullptr), -1);
    close(rx);
    close(tx);
}

TEST(Sockets, CloseWakesAThreadBlockedInAccept) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // Starts at a value other than -1, so the check below can pass only through the result of
    // accept.
    std::atomic<int> acceptResult{0};
    std::thread acceptor([&] { acceptResult = accept(listener, nullptr, nullptr); });
    // Gives the thread time to block in accept, which is the state the test is about.
    std::this_thread::sleep_for(20ms);
    // On Linux a plain close does not wake a thread blocked in accept, so the listener must be
    // shut down as well, or the join below would hang.
    CloseServerSock(listener);
    acceptor.join();
    EXPECT_EQ(acceptResult, -1);
    EXPECT_EQ(fcntl(listener, F_GETFD), -1);  // the descriptor is closed too
    CloseServerSock(-1);                      // ignored
}

// A signal that interrupts the wait is reported and the receive goes on.
void CountSignal(int) {}

TEST(Sockets, UdpReceiveRetriesWhenInterrupted) {
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = CountSignal;  // no SA_RESTART: recvfrom fails with EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    sockaddr_in rxAddr, txAddr;
    int rx = BoundUdpSocket(&rxAddr);
    int tx = BoundUdpSocket(&txAddr);
    ASSERT_GE(rx, 0);
    ASSERT_GE(tx, 0);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // -2 is neither the failure value nor a length, so it cannot be mistaken for a result.
    std::atomic<int> result{-2};
    std::thread receiver([&] {
        char buf[16];
        result = RtpRtspUDPSockRecv(rx, buf, sizeof buf, nullptr, nullptr);
    });
    // Several signals are sent because a single one might arrive before the receiver has blocked.
    // The handler must already be installed, since the default action of SIGUSR1 ends the process.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(10ms);
        pthread_kill(receiver.native_handle(), SIGUSR1);
    }
    std::this_thread::sleep_for(10ms);
    // Sent after the signals, so a receive that gave up when interrupted would already have
    // returned -1 instead of 5.
    sendto(tx, "hello", 5, 0, reinterpret_cast<sockaddr*>(&rxAddr), sizeof rxAddr);
    receiver.join();
    std::string printed = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 5);
    // Searches for the message instead of comparing the whole output, because the number of
    // interruptions depends on scheduling.
    EXPECT_NE(printed.find("!!!INFO!!! : UDP recv function error in linux: Err :" +
                           std::to_string(EINTR) + " Retval: -1 \n"),
              std::string::npos);
    sigaction(SIGUSR1, &previous, nullptr);
    close(rx);
    close(tx);
}

TEST(Threads, ThreadExitEndsOnlyTheCallingThread) {
    // Static storage lets the lambda use it without a capture, which keeps the lambda convertible
    // to a plain function pointer.
    static std::atomic<int> reached{0};
    auto body = [](void*) -> void* {
        reached = 1;
        ThreadExit(pthread_self());
        reached = 2;  // never runs
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ(ThreadCreate(&thread, body, nullptr), 0);
    EXPECT_EQ(WaitForThreadCompletion(thread), 0);
    EXPECT_EQ(reached, 1);
}

TEST(Signals, SendToAClosedPeerFailsInsteadOfEndingTheProcess) {
    // Must run before the write below, because the default action of SIGPIPE would end the test
    // process.
    HandleSignal();
    struct sigaction current = {};
    // With a null new action this only queries the current one.
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    close(pair[1]);
    EXPECT_EQ(write(pair[0], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(pair[0]);
}

TEST(Mutexes, AdaptiveMutexIsNotRecursive) {
    pthread_mutex_t mutex;
    ASSERT_EQ(MutexInit(&mutex), 0);
    ASSERT_EQ(MutexLock(&mutex), 0);
    // Uses trylock because a second blocking lock by the owner could hang the test. The failed
    // attempt adds no hold, so one unlock is enough before the destroy.
    EXPECT_EQ(pthread_mutex_trylock(&mutex), EBUSY);
    EXPECT_EQ(MutexUnlock(&mutex), 0);
    EXPECT_EQ(MutexDestroy(&mutex), 0);
}

}  // namespace
