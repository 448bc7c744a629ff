// rtsp-soak: a long, mixed load on one RTSP stream served on 127.0.0.1, to
// see whether any viewer or hostile connection disturbs the others.
//
// Phase "alone": only the UDP viewers play; their sequence numbers are
// checked and the kernel arrival time of each frame's last packet (marker
// bit) gives the largest gap between consecutive frames. Phase "mix": beside
// them, viewers join and leave at random, TCP-interleaved viewers stall after
// PLAY, others read at a fraction of the stream rate (their H.264 is captured
// and decoded with ffmpeg afterwards), connections drip a request one byte at
// a time and others send random bytes. The server's RSS, descriptors and
// threads are sampled throughout and after everybody left.
//
// Every loop is bounded by the run's deadline; the tool always stops by
// itself. Exit status: 0 all checks met, 1 a check failed, 2 usage or setup
// error.
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cpu_affinity.h"
#include "frame_gaps.h"
#include "soak_rtsp.h"
#include "stamped_recv.h"

namespace {

using Clock = std::chrono::steady_clock;

// Filled by ParseOptions before another thread starts and only read afterwards, so the workers use
// it without a lock. The counts hold unscaled values until ParseOptions multiplies them by scale.
struct Options {
    std::string url;
    int serverPid = 0;
    double seconds = 600;
    double aloneFraction = 0.2;
    // No option sets this floor: a 30 s run has its viewers alone for 10 s, not for the 6 s that
    // the fraction gives.
    double aloneMin = 10;
    double scale = 1;
    int udpViewers = 100;
    int stalled = 5;
    int slow = 5;
    int drip = 20;
    double churnInterval = 0.5;
    int churnMax = 10;
    double garbageInterval = 1;
    double streamKbps = 4000;
    double slowFraction = 1.0 / 3;
    int slowRcvbuf = 16384;
    int stalledRcvbuf = 65536;
    double dripInterval = 2;
    double settle = 5;
    int setupTimeoutMs = 10000;
    std::string captureDir = ".";
    std::string json;
    // Checks of the library's limits; negative: not checked.
    double maxGapDeltaMs = -1;
    double stalledWithin = -1;
    double dripWithin = -1;
    double slowMinFps = -1;
    int slowMaxErrors = -1;
    double rssWithinPct = -1;
    bool cleanupCheck = true;
};

void Usage() {
    // The text is itself the printf format, hence the doubled percent signs.
    fprintf(stderr,
            "usage: rtsp-soak --url rtsp://127.0.0.1:PORT/NAME --server-pid PID [options]\n"
            "  --seconds S            whole run (600); the first part has the UDP viewers alone\n"
            "  --alone-fraction F     share of the run without the mix (0.2, at least 10 s)\n"
            "  --scale F              multiplies every count below (1; e.g. 0.2 under sanitizers)\n"
            "  --udp-viewers N (100)  --stalled N (5)  --slow N (5)  --drip N (20)\n"
            "  --churn-interval S     one viewer joins or leaves every S seconds (0.5)\n"
            "  --churn-max N          viewers joined by churn at most at once (10)\n"
            "  --garbage-interval S   one random-bytes connection every S seconds (1)\n"
            "  --stream-kbps K        the stream's rate (4000); slow viewers read a fraction\n"
            "  --slow-fraction F      of it (0.333), with SO_RCVBUF --slow-rcvbuf B (16384)\n"
            "  --stalled-rcvbuf B     SO_RCVBUF of the stalled viewers (65536)\n"
            "  --drip-interval S      one byte every S seconds (2)\n"
            "  --settle S             wait after everybody left before the last sample (5)\n"
            "  --capture-dir DIR      where the slow viewers' H.264 goes (.)\n"
            "  --json FILE            machine-readable summary\n"
            "checks of the server's limits (off unless given):\n"
            "  --max-gap-over-alone-ms MS  the mix's largest frame gap at most MS above\n"
            "                         alone's, measured fairly: the soak on other CPUs than\n"
            "                         the server, 99 %% of the frames stamped by the kernel\n"
            "                         (--max-gap-delta-ms is the same)\n"
            "  --stalled-within S     every stalled viewer disconnected within S of PLAY\n"
            "  --drip-within S        every drip connection closed within S of its first byte\n"
            "  --slow-min-fps F       slow viewers stay connected and decode at least F fps\n"
            "  --slow-max-errors N    ffmpeg reports at most N errors per slow capture\n"
            "  --rss-within-pct P     RSS after the run within P %% of the start\n"
            "  --library-limits       all of the above at 5 ms, 20 s, 15 s, 1 fps, 0, 10 %%\n"
            "  --no-cleanup-check     descriptors and threads back to the start: report only\n");
}

// Returns false for --help, an unknown option, a missing value or a value out of range; main then
// prints the usage and exits with 2. Options apply from left to right: --library-limits followed
// by --stalled-within 30 keeps 30, the other way round leaves 20.
bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        if (k == "--library-limits") {
            o.maxGapDeltaMs = 5;
            o.stalledWithin = 20;
            o.dripWithin = 15;
            o.slowMinFps = 1;
            o.slowMaxErrors = 0;
            o.rssWithinPct = 10;
            continue;
        }
        if (k == "--help") return false;
        if (k == "--no-cleanup-check") {
            o.cleanupCheck = false;
            continue;
        }
        // The options without a value are handled above; all others take the next argument,
        // whatever it looks like.
        if (i + 1 >= argc) return false;
        std::string v = argv[++i];
        // Text that is no number becomes 0, so "--seconds abc" is refused below as shorter than 5
        // s.
        double d = atof(v.c_str());
        if (k == "--url")
            o.url = v;
        else if (k == "--server-pid")
            o.serverPid = atoi(v.c_str());
        else if (k == "--seconds")
            o.seconds = d;
        else if (k == "--alone-fraction")
            o.aloneFraction = d;
        else if (k == "--scale")
            o.scale = d;
        else if (k == "--udp-viewers")
            o.udpViewers = atoi(v.c_str());
        else if (k == "--stalled")
            o.stalled = atoi(v.c_str());
        else if (k == "--slow")
            o.slow = atoi(v.c_str());
        else if (k == "--drip")
            o.drip = atoi(v.c_str());
        else if (k == "--churn-interval")
            o.churnInterval = d;
        else if (k == "--churn-max")
            o.churnMax = atoi(v.c_str());
        else if (k == "--garbage-interval")
            o.garbageInterval = d;
        else if (k == "--stream-kbps")
            o.streamKbps = d;
        else if (k == "--slow-fraction")
            o.slowFraction = d;
        else if (k == "--slow-rcvbuf")
            o.slowRcvbuf = atoi(v.c_str());
        else if (k == "--stalled-rcvbuf")
            o.stalledRcvbuf = atoi(v.c_str());
        else if (k == "--drip-interval")
            o.dripInterval = d;
        else if (k == "--settle")
            o.settle = d;
        else if (k == "--capture-dir")
            o.captureDir = v;
        else if (k == "--json")
            o.json = v;
        else if (k == "--max-gap-over-alone-ms" || k == "--max-gap-delta-ms")
            o.maxGapDeltaMs = d;
        else if (k == "--stalled-within")
            o.stalledWithin = d;
        else if (k == "--drip-within")
            o.dripWithin = d;
        else if (k == "--slow-min-fps")
            o.slowMinFps = d;
        else if (k == "--slow-max-errors")
            o.slowMaxErrors = atoi(v.c_str());
        else if (k == "--rss-within-pct")
            o.rssWithinPct = d;
        else
            return false;
    }
    // Zero or less stays 0, which switches that kind of peer off, while a positive count never
    // scales down to nothing: 20 at 0.2 gives 4, and 5 at 0.05 gives 1.
    auto scaled = [&](int n) { return n <= 0 ? 0 : std::max(1, int(std::lround(n * o.scale))); };
    o.udpViewers = scaled(o.udpViewers);
    o.stalled = scaled(o.stalled);
    o.slow = scaled(o.slow);
    o.drip = scaled(o.drip);
    o.churnMax = scaled(o.churnMax);
    if (o.url.empty() || o.serverPid <= 0) return false;
    if (o.seconds < 5 || o.seconds > 24 * 3600 || o.scale <= 0 || o.scale > 10) return false;
    // These bounds apply to the scaled counts: 100 UDP viewers at scale 10 are 1000 and just pass.
    if (o.udpViewers < 1 || o.udpViewers > 1000 || o.stalled > 100 || o.slow > 100 ||
        o.drip > 500 || o.churnMax > 100)
        return false;
    // The floors are no shorter than the sleeps of the loops that serve these intervals, 20 ms for
    // churn and 50 ms for garbage and drip.
    if (o.churnInterval < 0.05 || o.garbageInterval < 0.05 || o.dripInterval < 0.1) return false;
    // Both must be positive, or the slow viewers' token buckets would never fill.
    if (o.slowFraction <= 0 || o.slowFraction > 1 || o.streamKbps <= 0) return false;
    return true;
}

Options gOpt;
soak::Url gUrl;
Clock::time_point gT0;
// Only main writes it. CountUdp maps 1 and 2 to the two FrameGaps phases and the other values to
// -1.
std::atomic<int> gPhase{0};  // 0 setting up, 1 alone, 2 mix, 3 stopping
// The worker loops end only when they see this flag, so main must set it before it joins them.
std::atomic<bool> gStop{false};

// Seconds since gT0 on the steady clock. Frame stamps are wall-clock nanoseconds instead, so the
// two must not be subtracted from each other.
double Now() {
    return std::chrono::duration<double>(Clock::now() - gT0).count();
}

void SleepFor(double s) {
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

int LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    // Port 0 stands for "unknown"; main's watch over the connections skips such entries.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// Which kind of peer each of our TCP connections is, by local port, to tell
// whose connections the server still holds after the run.
std::mutex gPortsMu;
// A port used again by a later connection takes the later kind. Main reads the map without the
// lock, but only after the threads that write it have been joined.
std::map<int, std::string> gPortKind;

void NoteConnection(int fd, const char* kind) {
    int port = LocalPort(fd);
    std::lock_guard<std::mutex> lock(gPortsMu);
    gPortKind[port] = kind;
}

// ---------------------------------------------------------------- server

struct ProcSample {
    bool alive = false;
    long rssKb = 0;
    int fds = 0;
    int threads = 0;
};

int CountDir(const std::string& path) {
    DIR* d = opendir(path.c_str());
    // -1 keeps "could not be read" apart from an empty directory.
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
    return n;
}

// Takes the process state first and the figures only when the process is alive; otherwise they
// stay 0. A pid whose /proc directory is gone also comes back as not alive.
ProcSample SampleServer(int pid) {
    ProcSample s;
    std::string base = "/proc/" + std::to_string(pid);
    FILE* f = fopen((base + "/stat").c_str(), "r");
    if (!f) return s;
    char state = 0;
    // Suppressed conversions do not count, so 1 means that the state letter was read. A zombie
    // still has its /proc directory, which is why the state is looked at and not just the file's
    // existence.
    if (fscanf(f, "%*d (%*[^)]) %c", &state) == 1) s.alive = state != 'Z' && state != 'X';
    fclose(f);
    if (!s.alive) return s;
    if (FILE* st = fopen((base + "/status").c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof(line), st)) {
            if (strncmp(line, "VmRSS:", 6) == 0) s.rssKb = atol(line + 6);
        }
        fclose(st);
    }
    s.fds = CountDir(base + "/fd");
    s.threads = CountDir(base + "/task");
    return s;
}

// How long each of the server's threads has waited for a CPU while runnable
// (nanoseconds, /proc/PID/task/TID/schedstat), by thread id: whether a late
// frame was the server's own work or other programs holding its CPU.
std::map<int, uint64_t> ThreadWaits(int pid) {
    std::map<int, uint64_t> waits;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return waits;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        FILE* f = fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
        // The thread ended after it was listed; it gets no entry, and WaitMsPerSecond leaves it
        // out.
        if (!f) continue;
        unsigned long long run = 0, wait = 0;
        if (fscanf(f, "%llu %llu", &run, &wait) == 2) waits[atoi(e->d_name)] = wait;
        fclose(f);
    }
    closedir(d);
    return waits;
}

// Milliseconds per second that the threads alive at both samples waited.
double WaitMsPerSecond(const std::map<int, uint64_t>& from, const std::map<int, uint64_t>& to,
                       double seconds) {
    // Sums over threads, so the result may exceed 1000 on several CPUs. Two threads that waited 3
    // ms and 7 ms more over 5 s give 10 / 5 = 2 ms per second.
    uint64_t sum = 0;
    for (auto& [tid, wait] : to) {
        auto it = from.find(tid);
        // The counters are unsigned: a thread id reused by a younger thread may show a smaller
        // value, and subtracting would wrap to a huge one.
        if (it != from.end() && wait >= it->second) sum += wait - it->second;
    }
    return seconds > 0 ? double(sum) / 1e6 / seconds : 0;
}

// State of the server's end of each loopback connection to its RTSP port,
// keyed by our local port: seen from the kernel, so that a connection nobody
// reads still shows when the server closed it (its end leaves ESTABLISHED).
std::map<int, int> ServerSideStates(int serverPort) {
    std::map<int, int> states;
    FILE* f = fopen("/proc/net/tcp", "r");
    if (!f) return states;
    char line[512];
    // The first line holds the column headings.
    if (!fgets(line, sizeof(line), f)) {
        fclose(f);
        return states;
    }
    while (fgets(line, sizeof(line), f)) {
        unsigned localIp, localPort, remIp, remPort, st;
        // Ports and states are hexadecimal: 022A is port 554, 01 is ESTABLISHED. The table lists
        // both ends of a loopback connection; matching the server's port as the local one picks
        // its end, and a remote port of 0 marks a listening socket. The addresses are read but not
        // compared.
        if (sscanf(line, " %*d: %x:%x %x:%x %x", &localIp, &localPort, &remIp, &remPort, &st) ==
                5 &&
            int(localPort) == serverPort && remPort != 0) {
            states[int(remPort)] = int(st);
        }
    }
    fclose(f);
    return states;
}

// ------------------------------------------------------------ UDP viewers

struct UdpViewer {
    // Main fills p during set-up. After that a single thread works on the viewer, the receiver or
    // the churn thread, so the counters need no lock; main reads the figures once that thread has
    // been joined.
    soak::Playing p;
    uint16_t lastSeq = 0;
    bool haveSeq = false;
    uint64_t packets = 0, lost = 0;
    uint64_t readTimeDatagrams = 0;  // no kernel stamp: stamped when read
    soak::FrameGaps gaps;
};

// Takes one datagram into the viewer's figures: loss from the sequence numbers, and a frame end
// from the marker bit. Churn and the receiver thread both come here through DrainUdp.
void CountUdp(UdpViewer& v, const uint8_t* p, const soak::Stamped& d) {
    if (!d.kernel) ++v.readTimeDatagrams;
    // Shorter than the fixed RTP header, so there is no sequence number or marker to read.
    if (d.len < 12) return;
    uint16_t seq = uint16_t(p[2] << 8 | p[3]);
    if (v.haveSeq) {
        // Modulo 65536, so the wrap needs no special case: after 65535, number 2 gives a gap of 2,
        // for the missing 0 and 1. A repeated number gives 65535 and a late one a similarly large
        // value; the bound of 30000 keeps both out of the loss count.
        uint16_t gap = uint16_t(seq - v.lastSeq - 1);
        if (gap != 0 && gap < 30000) v.lost += gap;
    }
    v.haveSeq = true;
    v.lastSeq = seq;
    ++v.packets;
    // The marker bit ends a frame; the other packets only count for loss.
    if (!(p[1] & 0x80)) return;
    int phase = gPhase.load();
    // The phase is the one at reading time, not at arrival. Now() goes along just to tell in the
    // report when the largest gap came; the gap itself is taken from d.ns.
    v.gaps.Frame(phase == 1 || phase == 2 ? phase - 1 : -1, d.ns, d.kernel, Now());
}

// Reads every datagram waiting on the socket, each with the kernel's receive
// time, so that the tool's own scheduling does not count as the server's gap.
void DrainUdp(UdpViewer& v) {
    // The receiver and the churn thread drain at the same time, so each needs its own buffers;
    // static storage keeps them off the stack.
    static thread_local uint8_t bufs[soak::kStampedBatch][soak::kStampedBufSize];
    soak::Stamped got[soak::kStampedBatch];
    // Bounded so that one busy socket cannot hold the thread. What is left stays readable, and
    // epoll, being level-triggered here, reports the socket again; churn comes back on its next
    // pass.
    for (int round = 0; round < 64; ++round) {
        size_t n = soak::ReadStamped(v.p.rtp, bufs, got);
        if (n == 0) return;
        for (size_t i = 0; i < n; ++i) CountUdp(v, bufs[i], got[i]);
    }
}

void UdpReceiver(std::vector<UdpViewer>* viewers, int epfd) {
    epoll_event events[256];
    while (!gStop) {
        // The 50 ms timeout lets gStop be seen even when nothing arrives. On an error n is -1 and
        // the loop below does not run. The event's u32 is the viewer's index, set by main.
        int n = epoll_wait(epfd, events, 256, 50);
        for (int i = 0; i < n; ++i) DrainUdp((*viewers)[events[i].data.u32]);
    }
}

// --------------------------------------------------------------- churn

struct ChurnStats {
    // Written by the churn thread alone; main reads it after the join.
    int joined = 0, left = 0, teardowns = 0, setupFailures = 0;
    uint64_t packets = 0, lost = 0, readTimeDatagrams = 0;
    std::string lastError;
};

void Churn(ChurnStats* out) {
    // A fixed seed: the draws come in the same order in each run, though their timing depends on
    // the server's answers.
    std::mt19937 rng(12345);
    std::vector<std::unique_ptr<UdpViewer>> active;
    auto leave = [&](size_t i) {
        UdpViewer& v = *active[i];
        // Datagrams already waiting in the socket are counted before it is closed.
        DrainUdp(v);
        // About half of the leavers say goodbye with TEARDOWN; the others just close, so the
        // server meets both ways of leaving.
        if (rng() % 2 == 0) {
            soak::Teardown(gUrl, &v.p, 2000);
            ++out->teardowns;
        }
        soak::CloseViewer(&v.p);
        out->packets += v.packets;
        out->lost += v.lost;
        out->readTimeDatagrams += v.readTimeDatagrams;
        ++out->left;
        // Destroys the viewer, so v must not be used after this line.
        active.erase(active.begin() + long(i));
    };
    double next = Now();
    while (!gStop) {
        // The viewers of this thread are read only here and in leave(); between two passes their
        // datagrams wait in the socket buffers.
        for (auto& v : active) DrainUdp(*v);
        if (Now() >= next) {
            // Uniform in [0.5, 1.5] intervals: random, but the rate stays bounded.
            next = Now() + gOpt.churnInterval * (0.5 + double(rng() % 1000) / 1000.0);
            // With nobody active it joins, at the maximum it leaves, and in between the draw
            // decides. So leave() is never reached with an empty list, where the modulo would
            // divide by zero.
            bool join = active.empty() || (int(active.size()) < gOpt.churnMax && rng() % 2 == 0);
            if (join) {
                auto v = std::make_unique<UdpViewer>();
                if (soak::StartViewer(gUrl, false, 0, 5000, &v->p)) {
                    NoteConnection(v->p.control, "churn");
                    active.push_back(std::move(v));
                    ++out->joined;
                } else {
                    ++out->setupFailures;
                    out->lastError = v->p.error;
                }
            } else {
                leave(rng() % active.size());
            }
        }
        SleepFor(0.02);
    }
    while (!active.empty()) leave(active.size() - 1);
}

// ------------------------------------------------- stalled, drip, garbage

struct Watched {
    int fd = -1;
    int localPort = 0;
    double startAt = -1;   // PLAY answered, or first byte sent
    double closedAt = -1;  // seen closed by the server (-1: never)
    std::string how;
    bool setupFailed = false;
};

// The hostile thread and main's sampling loop both mark entries of the two lists, hence mu. The
// garbage counters belong to the hostile thread until it is joined.
struct HostileStats {
    std::mutex mu;
    std::vector<Watched> stalled, drip;
    int garbageOpened = 0, garbageAnswered = 0, garbageClosedByServer = 0, garbageConnectFailed = 0;
};

// The first observer wins: a close may be noticed by recv, by send or by main in the kernel's
// table, and later sightings must not move the time or replace the reason. Callers hold the mutex
// of HostileStats.
void MarkClosed(Watched& w, const char* how) {
    if (w.closedAt < 0) {
        w.closedAt = Now();
        w.how = how;
    }
}

struct Garbage {
    int fd = -1;
    // When this time is reached, our side closes the connection if the server has not done so.
    double until = 0;
};

// Thread body for three kinds of peer. It first sets up the stalled viewers one after the other
// and never reads them again, then serves drip and garbage connections from one loop with 50 ms
// pauses. Sockets in that loop are used without blocking, so one peer does not hold up the rest.
void Hostile(HostileStats* hs) {
    std::mt19937 rng(777);
    {
        std::lock_guard<std::mutex> lock(hs->mu);
        // Sized once and under the lock, because main may already be walking the lists. The sizes
        // do not change afterwards, so indexes and references stay valid.
        hs->stalled.resize(size_t(gOpt.stalled));
        hs->drip.resize(size_t(gOpt.drip));
    }
    for (int i = 0; i < gOpt.stalled && !gStop; ++i) {
        soak::Playing p;
        // Done before the lock is taken: set-up may last as long as its timeout, and main needs
        // the same mutex to go on sampling the server.
        bool ok = soak::StartViewer(gUrl, true, gOpt.stalledRcvbuf, gOpt.setupTimeoutMs, &p);
        std::lock_guard<std::mutex> lock(hs->mu);
        Watched& w = hs->stalled[size_t(i)];
        if (!ok) {
            // The entry keeps localPort 0 and startAt -1, so main does not watch it and the report
            // counts it as a failed set-up.
            w.setupFailed = true;
            w.how = "setup failed: " + p.error;
            continue;
        }
        // Only the descriptor is kept beyond this pass; main closes it after the join.
        w.fd = p.control;
        w.localPort = LocalPort(w.fd);
        NoteConnection(w.fd, "stalled");
        w.startAt = Now();
    }
    const std::string dripText =
        "OPTIONS " + gUrl.text + " RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: rtsp-soak\r\nX-Drip: ";
    std::vector<size_t> dripSent(size_t(gOpt.drip), 0);
    std::vector<double> dripNext(size_t(gOpt.drip));
    // Spreads the first bytes over one interval: 20 connections at 2 s start 0.1 s apart.
    for (int i = 0; i < gOpt.drip; ++i)
        dripNext[size_t(i)] = Now() + gOpt.dripInterval * i / std::max(1, gOpt.drip);
    std::vector<Garbage> garbage;
    double nextGarbage = Now();
    while (!gStop) {
        double now = Now();
        {
            std::lock_guard<std::mutex> lock(hs->mu);
            for (size_t i = 0; i < hs->drip.size(); ++i) {
                Watched& w = hs->drip[i];
                // A closed connection is not opened again, so each entry stands for a single
                // attempt.
                if (w.closedAt >= 0 || now < dripNext[i]) continue;
                if (w.fd < 0) {
                    w.fd = soak::ConnectTcp(gUrl, 0);
                    if (w.fd < 0) {
                        // Marked closed as well, so that it is not tried again. startAt stays -1,
                        // and the report shows no closing time for it.
                        w.setupFailed = true;
                        MarkClosed(w, "connect failed");
                        continue;
                    }
                    w.localPort = LocalPort(w.fd);
                    NoteConnection(w.fd, "drip");
                    w.startAt = now;
                }
                // The header line never ends, so the request never completes.
                char c = dripSent[i] < dripText.size() ? dripText[dripSent[i]] : 'a';
                // dripSent grows only on success, so when the send buffer is full the same byte is
                // tried again an interval later. Errors other than EAGAIN mean that the connection
                // is gone.
                if (send(w.fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                    ++dripSent[i];
                else if (errno != EAGAIN)
                    MarkClosed(w, "send failed");
                // Counted from now and not from the due time, so a delayed loop does not send
                // several bytes in quick succession to catch up.
                dripNext[i] = now + gOpt.dripInterval;
            }
            // Runs on every pass, so a close is noticed soon and not only when the next byte is
            // due. Whatever the server answers is thrown away.
            for (Watched& w : hs->drip) {
                if (w.fd < 0 || w.closedAt >= 0) continue;
                char buf[512];
                ssize_t n = recv(w.fd, buf, sizeof(buf), MSG_DONTWAIT);
                if (n == 0)
                    MarkClosed(w, "FIN");
                else if (n < 0 && errno != EAGAIN)
                    MarkClosed(w, "reset");
            }
        }
        // At most 4 are open at once. Each is dropped after about a second, so places come free
        // even if the server closes none.
        if (now >= nextGarbage && garbage.size() < 4) {
            nextGarbage = now + gOpt.garbageInterval;
            Garbage g;
            g.fd = soak::ConnectTcp(gUrl, 0);
            if (g.fd < 0) {
                ++hs->garbageConnectFailed;
            } else {
                NoteConnection(g.fd, "garbage");
                // 64 to 4096 bytes, since the remainder runs from 0 to 4032.
                std::vector<uint8_t> junk(64 + rng() % 4033);
                for (auto& b : junk) b = uint8_t(rng());
                // The result is not looked at: random bytes need not arrive complete, and a closed
                // connection shows up in the recv below.
                send(g.fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                g.until = now + 1;
                garbage.push_back(g);
                ++hs->garbageOpened;
            }
        }
        for (size_t i = 0; i < garbage.size();) {
            char buf[4096];
            ssize_t n = recv(garbage[i].fd, buf, sizeof(buf), MSG_DONTWAIT);
            bool closed = n == 0 || (n < 0 && errno != EAGAIN);
            // Counts reads that brought data, not connections: an answer that arrives in two
            // pieces adds 2.
            if (n > 0) ++hs->garbageAnswered;
            if (closed) ++hs->garbageClosedByServer;
            if (closed || now >= garbage[i].until) {
                close(garbage[i].fd);
                // The next entry moves into place i, so i advances only when nothing was erased.
                garbage.erase(garbage.begin() + long(i));
            } else {
                ++i;
            }
        }
        SleepFor(0.05);
    }
    for (auto& g : garbage) close(g.fd);
}

// ------------------------------------------------------------ slow viewers

struct SlowViewer {
    soak::Playing p;
    std::string path;
    FILE* out = nullptr;
    std::unique_ptr<soak::H264Depacketizer> depay;
    // Received bytes that do not yet make up a whole interleaved packet.
    std::vector<uint8_t> pending;
    uint64_t bytes = 0, packets = 0, frames = 0, resyncBytes = 0;
    double startAt = -1, firstAt = -1, lastAt = -1, closedAt = -1;
    bool setupFailed = false;
    double tokens = 0;
    // Filled after the run.
    long decodedFrames = -1;
    // -1 means that no capture was examined; 0 is a capture without errors.
    int decodeErrors = -1;
};

// Cuts the TCP byte stream into packets of '$', channel, two length bytes and payload. Header 24
// 00 05 78 announces 0x0578 = 1400 bytes on channel 0, so the next packet starts 1404 bytes
// further on.
void ParseInterleaved(SlowViewer& v) {
    size_t i = 0;
    while (i < v.pending.size()) {
        if (v.pending[i] != '$') {  // a cut packet or RTSP text: find the next frame
            ++i;
            ++v.resyncBytes;
            continue;
        }
        // Header or payload is not complete yet: the bytes stay in pending until the next read
        // adds to them.
        if (i + 4 > v.pending.size()) break;
        size_t len = size_t(v.pending[i + 2]) << 8 | v.pending[i + 3];
        if (i + 4 + len > v.pending.size()) break;
        // Only channel 0 goes to the depacketizer; packets on other channels are stepped over by
        // their length.
        if (v.pending[i + 1] == 0) {
            v.depay->Packet(&v.pending[i + 4], len);
            ++v.packets;
            // Offset 5 is the second byte of the RTP header, whose top bit is the marker.
            if (len >= 12 && (v.pending[i + 5] & 0x80)) ++v.frames;
        }
        i += 4 + len;
    }
    // Removes all consumed packets in one go, as each erase moves the remaining tail to the front.
    v.pending.erase(v.pending.begin(), v.pending.begin() + long(i));
}

// Thread body of the slow viewers: sets them up in turn, then reads each one at a limited rate and
// passes the bytes through ParseInterleaved into its capture file. The unread rest fills the small
// receive buffer, and TCP flow control then holds back the server.
void Slow(std::vector<SlowViewer>* viewers) {
    for (size_t i = 0; i < viewers->size() && !gStop; ++i) {
        SlowViewer& v = (*viewers)[i];
        v.path = gOpt.captureDir + "/slow-" + std::to_string(i) + ".h264";
        if (!soak::StartViewer(gUrl, true, gOpt.slowRcvbuf, gOpt.setupTimeoutMs, &v.p)) {
            v.setupFailed = true;
            continue;
        }
        NoteConnection(v.p.control, "slow");
        v.out = fopen(v.path.c_str(), "wb");
        if (!v.out) {
            soak::CloseViewer(&v.p);
            v.setupFailed = true;
            continue;
        }
        v.depay = std::make_unique<soak::H264Depacketizer>(v.out);
        v.depay->SetParameterSets(soak::SpropParameterSets(v.p.sdp));
        // These bytes go in front of all that recv delivers later, so the parser sees one unbroken
        // stream. They are not part of v.bytes.
        v.pending.assign(v.p.early.begin(), v.p.early.end());
        v.startAt = Now();
    }
    // With the defaults, 4000 kbit/s are 500000 bytes/s, and a third of that is about 166667.
    const double bytesPerSecond = gOpt.streamKbps * 1000 / 8 * gOpt.slowFraction;
    const double tick = 0.01;
    std::vector<uint8_t> buf(65536);
    while (!gStop) {
        for (auto& v : *viewers) {
            if (v.p.control < 0) continue;
            // Token bucket: at most a tenth of a second may accumulate.
            v.tokens = std::min(v.tokens + bytesPerSecond * tick, bytesPerSecond / 10);
            if (v.tokens < 1) continue;
            size_t want = std::min(buf.size(), size_t(v.tokens));
            ssize_t n = recv(v.p.control, buf.data(), want, MSG_DONTWAIT);
            // 0 means that the server closed, an error other than EAGAIN that the connection
            // broke. closedAt is set only here, so a viewer that stayed to the end keeps -1.
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
                v.closedAt = Now();
                soak::CloseViewer(&v.p);
                continue;
            }
            if (n < 0) continue;
            // Charged for what arrived, not for what was asked; unused tokens stay for the next
            // pass.
            v.tokens -= double(n);
            v.bytes += uint64_t(n);
            if (v.firstAt < 0) v.firstAt = Now();
            v.lastAt = Now();
            v.pending.insert(v.pending.end(), buf.begin(), buf.begin() + n);
            ParseInterleaved(v);
        }
        SleepFor(tick);
    }
    for (auto& v : *viewers) {
        soak::CloseViewer(&v.p);
        // Closing flushes the capture, which must be complete before CheckCapture hands it to
        // ffmpeg. The depacketizer was given this FILE, so no packet may go to it afterwards.
        if (v.out) fclose(v.out);
        v.out = nullptr;
    }
}

// Runs a command (bounded by timeout(1)) and returns its output.
std::string Capture(const std::string& cmd) {
    std::string out;
    FILE* f = popen(("timeout 120 " + cmd).c_str(), "r");
    // An empty result means either that the command could not be started or that it printed
    // nothing. Reading stops once 1 MiB (1 << 20) is held.
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0 && out.size() < (1 << 20)) out.append(buf, n);
    pclose(f);
    return out;
}

// Runs ffmpeg twice over the capture: one pass decodes everything and collects the error messages,
// the other counts the decoded frames. With a missing or empty capture both figures stay -1.
void CheckCapture(SlowViewer& v) {
    struct stat st;
    if (v.path.empty() || stat(v.path.c_str(), &st) != 0 || st.st_size == 0) return;
    std::string errs =
        Capture("ffmpeg -nostdin -v error -f h264 -i '" + v.path + "' -f null - 2>&1");
    // At this log level ffmpeg prints only errors, so the number of lines serves as the number of
    // errors.
    v.decodeErrors = int(std::count(errs.begin(), errs.end(), '\n'));
    std::string frames = Capture(
        "ffprobe -v error -f h264 -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames -of csv=p=0 '" +
        v.path + "' 2>/dev/null");
    // The csv options leave the bare number; atol stops at the line end and gives 0 for text that
    // is no number.
    v.decodedFrames = frames.empty() ? 0 : atol(frames.c_str());
}

// ------------------------------------------------------------------ report

struct Report {
    // A list of pairs and not a map, so the JSON keeps the order in which the figures were added.
    std::vector<std::pair<std::string, std::string>> kv;
    std::vector<std::string> failures;
    // Values are kept as JSON text: strings quoted, numbers bare.
    void Add(const std::string& k, const std::string& v) { kv.emplace_back(k, "\"" + v + "\""); }
    void Add(const std::string& k, double v) {
        char b[64];
        snprintf(b, sizeof(b), "%.3f", v);
        kv.emplace_back(k, b);
    }
    // An int converts equally well to double and to long long, so passing one directly would be
    // ambiguous; that is why callers cast their counters.
    void Add(const std::string& k, long long v) { kv.emplace_back(k, std::to_string(v)); }
    // Only collects, so one run reports all the checks it missed; a single entry is enough for
    // exit status 1.
    void Check(bool ok, const std::string& what) {
        if (!ok) failures.push_back(what);
    }
};

std::string Seconds(double s) {
    // -1 is used throughout for a close that was not seen.
    if (s < 0) return "never";
    char b[32];
    snprintf(b, sizeof(b), "%.1f s", s);
    return b;
}

}  // namespace

// Runs the phases in a fixed order: first sample of the server, UDP viewers set up one by one,
// alone, mix with three more threads, stop and join, settling and last sample, decoding, figures,
// checks, output. The worker threads' results are read after the joins, apart from the hostile
// lists, which are shared under their mutex.
int main(int argc, char** argv) {
    if (!ParseOptions(argc, argv, gOpt) || !soak::ParseUrl(gOpt.url, &gUrl)) {
        Usage();
        return 2;
    }
    // Compares the text, so the name "localhost" is refused as well. The figures come from this
    // machine's /proc, which knows nothing of a remote server.
    if (gUrl.host.rfind("127.", 0) != 0) {
        fprintf(stderr, "rtsp-soak: loopback servers only (127.0.0.0/8)\n");
        return 2;
    }
    // Writing to a connection that the server has closed must fail with an error and not end the
    // tool.
    signal(SIGPIPE, SIG_IGN);
    gT0 = Clock::now();
    // The default 600 s split into 120 alone and 480 mix. The minimums can lengthen a run: 5 s
    // become 10 alone and 1 mix.
    const double aloneSeconds = std::max(gOpt.aloneMin, gOpt.seconds * gOpt.aloneFraction);
    const double mixSeconds = std::max(1.0, gOpt.seconds - aloneSeconds);

    // Taken before the tool opens a connection: this is the baseline for descriptors, threads and
    // RSS at the end.
    ProcSample start = SampleServer(gOpt.serverPid), peak = start;
    if (!start.alive) {
        fprintf(stderr, "rtsp-soak: no server process %d\n", gOpt.serverPid);
        return 2;
    }
    // Where each side may run: the frame gaps are the server's own only when
    // the viewers do not take its CPU (run_soak.sh pins both with taskset).
    soak::CpuSet serverCpus = soak::ProcessCpus(gOpt.serverPid), soakCpus = soak::ProcessCpus(0);
    printf("rtsp-soak: server on CPUs %s (mask %s), soak on CPUs %s (mask %s)%s\n",
           serverCpus.known ? serverCpus.list.c_str() : "?", serverCpus.mask.c_str(),
           soakCpus.known ? soakCpus.list.c_str() : "?", soakCpus.mask.c_str(),
           soak::SharesCpu(serverCpus, soakCpus)
               ? ": shared, so the frame gaps include the soak's own load"
               : "");
    fflush(stdout);
    bool serverDied = false;
    double diedAt = -1;
    // Raises the peaks and notes when the server was first found dead. Only the main thread calls
    // it, so it needs no lock.
    auto sample = [&] {
        ProcSample s = SampleServer(gOpt.serverPid);
        if (!s.alive) {
            if (!serverDied) diedAt = Now();
            serverDied = true;
            return s;
        }
        peak.rssKb = std::max(peak.rssKb, s.rssKb);
        peak.fds = std::max(peak.fds, s.fds);
        peak.threads = std::max(peak.threads, s.threads);
        return s;
    };

    // Stamps on before the first viewer's first datagram, held to the end.
    const int stampHold = soak::HoldKernelStamps(2000);
    if (stampHold < 0)
        fprintf(stderr,
                "rtsp-soak: the kernel does not stamp arrivals; frame gaps use read times\n");

    // The UDP viewers: set up one after the other, read from the start.
    std::vector<UdpViewer> viewers(size_t(gOpt.udpViewers));
    int epfd = epoll_create1(EPOLL_CLOEXEC);
    // Started before the first viewer, so those already playing are read while others are still
    // being set up. The thread keeps a pointer to the vector, which must not be resized from here
    // on.
    std::thread receiver(UdpReceiver, &viewers, epfd);
    int setupFailures = 0;
    std::string setupError;
    const double setupDeadline = 120;
    for (size_t i = 0; i < viewers.size(); ++i) {
        // Viewers not reached keep an empty error text, by which the loop after this one finds
        // them.
        if (Now() > setupDeadline || serverDied) break;
        if (!soak::StartViewer(gUrl, false, 0, gOpt.setupTimeoutMs, &viewers[i].p)) {
            ++setupFailures;
            setupError = viewers[i].p.error;
            continue;
        }
        NoteConnection(viewers[i].p.control, "udp");
        epoll_event e{};
        e.events = EPOLLIN;
        // The index goes into the event, and UdpReceiver uses it to find the viewer. Registering
        // the socket hands the viewer to that thread, so p must be complete before, and main
        // leaves the counters alone until the join.
        e.data.u32 = uint32_t(i);
        epoll_ctl(epfd, EPOLL_CTL_ADD, viewers[i].p.rtp, &e);
        // Every tenth viewer, so that the peaks cover set-up and a dead server ends it early.
        if (i % 10 == 0) sample();
    }
    for (auto& v : viewers) {
        // Failed viewers were counted when they failed and carry an error text, so nobody is
        // counted twice.
        if (v.p.control < 0 && v.p.error.empty()) {
            ++setupFailures;  // not reached before the set-up deadline
            setupError = "set-up deadline";
        }
    }
    if (setupFailures > 0) {
        fprintf(stderr, "rtsp-soak: %d UDP viewers could not start (%s)\n", setupFailures,
                setupError.c_str());
        // The receiver must have ended before its sockets are closed, hence flag, join, close in
        // this order.
        gStop = true;
        receiver.join();
        for (auto& v : viewers) soak::CloseViewer(&v.p);
        return 2;
    }
    SleepFor(2);  // every viewer has had its first frames
    const double aloneAt = Now();
    const auto waitsAlone = ThreadWaits(gOpt.serverPid);
    gPhase = 1;
    printf("rtsp-soak: %d UDP viewers playing; alone for %.0f s, then the mix for %.0f s\n",
           gOpt.udpViewers, aloneSeconds, mixSeconds);
    fflush(stdout);
    while (Now() < aloneAt + aloneSeconds && !serverDied) {
        sample();
        SleepFor(0.5);
    }

    const double mixAt = Now();
    // Serves twice: as the end of the alone phase and as the start of the mix.
    const auto waitsMix = ThreadWaits(gOpt.serverPid);
    // Switched before the new threads start, so that whatever their first connections cause counts
    // for the mix.
    gPhase = 2;
    ChurnStats churn;
    HostileStats hostile;
    // Sized before the thread starts; its elements are then used by that thread alone until it is
    // joined.
    std::vector<SlowViewer> slow(size_t(gOpt.slow));
    std::thread churnThread(Churn, &churn);
    std::thread hostileThread(Hostile, &hostile);
    std::thread slowThread(Slow, &slow);
    const int serverPort = gUrl.port;
    while (Now() < mixAt + mixSeconds && !serverDied) {
        sample();
        // Must be taken before the table is read: a connection made in between could be missing
        // from the table and would be taken for closed.
        const double snapshotAt = Now();
        auto states = ServerSideStates(serverPort);
        {
            std::lock_guard<std::mutex> lock(hostile.mu);
            // For the stalled viewers this is the only way a close is noticed, since nobody reads
            // their sockets. The table is read about every half second, so closing times are that
            // coarse.
            for (auto* list : {&hostile.stalled, &hostile.drip}) {
                for (Watched& w : *list) {
                    // Connected after the snapshot: not in it, yet still open.
                    if (w.localPort == 0 || w.closedAt >= 0 || w.startAt >= snapshotAt) continue;
                    auto it = states.find(w.localPort);
                    if (it == states.end())
                        MarkClosed(w, "server's end gone");
                    else if (it->second != 1)  // not ESTABLISHED any more
                        MarkClosed(w, "server closed");
                }
            }
        }
        SleepFor(0.5);
    }
    // Taken before anybody is told to stop, so the time needed for leaving is not part of the mix.
    const double mixEnd = Now();
    const auto waitsEnd = ThreadWaits(gOpt.serverPid);
    const double waitAlone = WaitMsPerSecond(waitsAlone, waitsMix, mixAt - aloneAt);
    const double waitMix = WaitMsPerSecond(waitsMix, waitsEnd, mixEnd - mixAt);
    // Again with the mix's threads in: any of them moved onto the other side?
    soak::CpuSet serverCpusEnd = soak::ProcessCpus(gOpt.serverPid),
                 soakCpusEnd = soak::ProcessCpus(0);
    // Kept apart from cpusShared because SharesCpu answers false for sets that are not known; the
    // check and the JSON figure treat unknown like shared.
    const bool cpusKnown =
        serverCpus.known && soakCpus.known && serverCpusEnd.known && soakCpusEnd.known;
    // All four pairings of start and end, since either side may have been moved during the run.
    const bool cpusShared =
        soak::SharesCpu(serverCpus, soakCpus) || soak::SharesCpu(serverCpusEnd, soakCpusEnd) ||
        soak::SharesCpu(serverCpus, soakCpusEnd) || soak::SharesCpu(serverCpusEnd, soakCpus);

    // Everybody leaves.
    gPhase = 3;
    // Set after the phase, so frames that arrive while everybody leaves count for neither alone
    // nor mix.
    gStop = true;
    churnThread.join();
    hostileThread.join();
    slowThread.join();
    receiver.join();
    // Safe to touch only now: until its join the hostile thread was still using these descriptors.
    for (auto& w : hostile.stalled)
        if (w.fd >= 0) close(w.fd);
    for (auto& w : hostile.drip)
        if (w.fd >= 0) close(w.fd);
    for (auto& v : viewers) soak::CloseViewer(&v.p);
    close(epfd);
    if (stampHold >= 0) close(stampHold);
    ProcSample end;
    double settleEnd = Now() + gOpt.settle;
    // With the default the loop waits at least 5 s, ends as soon as descriptors and threads are
    // back after that, and gives up at 20 s.
    const double settleLimit = settleEnd + 15;
    for (;;) {
        SleepFor(0.5);
        end = sample();
        if (serverDied) break;
        bool back = end.fds <= start.fds && end.threads <= start.threads;
        if (Now() >= settleEnd && (back || Now() >= settleLimit)) break;
    }

    // Connections the server still holds, by kind and by the state of its end
    // (8 CLOSE_WAIT: we closed, the server did not).
    std::map<std::string, int> leftover;
    // Keys combine kind and state, such as slow_state08. A port that this tool did not note down
    // belongs to some other client.
    for (auto& [port, state] : ServerSideStates(serverPort)) {
        if (state == 6) continue;  // TIME_WAIT holds no descriptor
        auto it = gPortKind.find(port);
        char key[96];
        snprintf(key, sizeof(key), "%s_state%02X",
                 it == gPortKind.end() ? "other" : it->second.c_str(), unsigned(state));
        ++leftover[key];
    }

    // Decoding starts after the last sample, so its load does not touch the measured phases.
    for (auto& v : slow) CheckCapture(v);

    // ---- figures
    Report r;
    uint64_t lost = 0, packets = 0, readTimeDatagrams = 0, clockSetBack = 0;
    uint64_t frames[2] = {0, 0}, readTimeFrames[2] = {0, 0};
    int64_t gapMax[2] = {0, 0};
    uint64_t longGapsMax[2] = {0, 0};
    double gapAt[2] = {0, 0};
    std::vector<double> perViewer[2];
    bool everyViewerPlayed = true;
    // Losses and packets are summed, while the gap and the long gaps are the largest of any one
    // viewer: a single stall seen by 100 viewers must not count 100 times.
    for (auto& v : viewers) {
        lost += v.lost;
        packets += v.packets;
        readTimeDatagrams += v.readTimeDatagrams;
        clockSetBack += v.gaps.backwards();
        for (int k = 0; k < 2; ++k) {
            if (v.gaps.max_ns(k) > gapMax[k]) {
                gapMax[k] = v.gaps.max_ns(k);
                gapAt[k] = v.gaps.max_at(k);
            }
            perViewer[k].push_back(double(v.gaps.max_ns(k)) / 1e6);
            // One viewer without a frame in either phase is enough to fail the run; its gap of 0
            // would otherwise look perfect.
            if (v.gaps.frames(k) == 0) everyViewerPlayed = false;
            longGapsMax[k] = std::max(longGapsMax[k], v.gaps.long_gaps(k));
            frames[k] += v.gaps.frames(k);
            readTimeFrames[k] += v.gaps.read_time_frames(k);
        }
    }
    double median[2];
    for (int k = 0; k < 2; ++k) {
        std::sort(perViewer[k].begin(), perViewer[k].end());
        // The upper middle of an even number: with 100 viewers index 50, the 51st smallest.
        median[k] = perViewer[k].empty() ? 0 : perViewer[k][perViewer[k].size() / 2];
    }
    double aloneMs = double(gapMax[0]) / 1e6, mixMs = double(gapMax[1]) / 1e6;
    const uint64_t allFrames = frames[0] + frames[1];
    // 25 read-time frames among 10000 give 0.9975. Without a frame the result is 0 and not a
    // division by zero, so the 99 % check fails.
    const double kernelStamped =
        allFrames == 0 ? 0 : 1 - double(readTimeFrames[0] + readTimeFrames[1]) / double(allFrames);
    r.Add("seconds", mixEnd - aloneAt);
    r.Add("alone_seconds", mixAt - aloneAt);
    r.Add("mix_seconds", mixEnd - mixAt);
    r.Add("udp_viewers", (long long)gOpt.udpViewers);
    r.Add("udp_packets", (long long)packets);
    r.Add("udp_lost", (long long)lost);
    r.Add("udp_max_frame_gap_alone_ms", aloneMs);
    r.Add("udp_max_frame_gap_mix_ms", mixMs);
    r.Add("udp_median_viewer_max_gap_alone_ms", median[0]);
    r.Add("udp_median_viewer_max_gap_mix_ms", median[1]);
    // gapAt is in seconds since the start of the tool; this makes it seconds into the mix.
    r.Add("udp_max_gap_mix_at_s", gapAt[1] - mixAt);
    r.Add("udp_gaps_over_100ms_alone", (long long)longGapsMax[0]);
    r.Add("udp_gaps_over_100ms_mix", (long long)longGapsMax[1]);
    r.Add("udp_frames_alone", (long long)frames[0]);
    r.Add("udp_frames_mix", (long long)frames[1]);
    r.Add("udp_frames_read_time_alone", (long long)readTimeFrames[0]);
    r.Add("udp_frames_read_time_mix", (long long)readTimeFrames[1]);
    r.Add("udp_frames_kernel_stamped_fraction", kernelStamped);
    r.Add("udp_datagrams_read_time", (long long)readTimeDatagrams);
    r.Add("udp_clock_set_back", (long long)clockSetBack);
    r.Add("kernel_stamps_live", (long long)(stampHold >= 0 ? 1 : 0));
    r.Add("server_cpu_wait_alone_ms_per_s", waitAlone);
    r.Add("server_cpu_wait_mix_ms_per_s", waitMix);
    r.Add("server_cpus", serverCpus.list);
    r.Add("server_cpu_mask", serverCpus.mask);
    r.Add("soak_cpus", soakCpus.list);
    r.Add("soak_cpu_mask", soakCpus.mask);
    r.Add("cpus_shared", (long long)(cpusShared || !cpusKnown ? 1 : 0));
    r.Add("churn_joined", (long long)churn.joined);
    r.Add("churn_left", (long long)churn.left);
    r.Add("churn_teardowns", (long long)churn.teardowns);
    r.Add("churn_setup_failures", (long long)churn.setupFailures);
    r.Add("churn_packets", (long long)churn.packets);
    r.Add("churn_lost", (long long)churn.lost);
    r.Add("churn_datagrams_read_time", (long long)churn.readTimeDatagrams);
    // Adds the figures of one list and, when a limit is given, its check. Started at 12.0 and
    // closed at 30.5 gives 18.5 s, which meets a limit of 20. A connection that never closed or
    // failed to start misses the limit; an empty list meets it.
    auto listWatched = [&](const char* name, std::vector<Watched>& list, double within) {
        int closed = 0, failed = 0;
        double latest = -1;
        bool allWithin = true;
        for (size_t i = 0; i < list.size(); ++i) {
            Watched& w = list[i];
            if (w.setupFailed) ++failed;
            double after = w.closedAt >= 0 && w.startAt >= 0 ? w.closedAt - w.startAt : -1;
            if (w.closedAt >= 0) ++closed;
            if (after > latest) latest = after;
            if (within >= 0 && (w.setupFailed || after < 0 || after > within)) allWithin = false;
            r.Add(std::string(name) + "_" + std::to_string(i) + "_closed_after_s", after);
            if (!w.how.empty()) r.Add(std::string(name) + "_" + std::to_string(i) + "_how", w.how);
        }
        r.Add(std::string(name) + "_count", (long long)list.size());
        r.Add(std::string(name) + "_closed_by_server", (long long)closed);
        r.Add(std::string(name) + "_setup_failed", (long long)failed);
        r.Add(std::string(name) + "_latest_close_s", latest);
        if (within >= 0)
            r.Check(allWithin,
                    std::string(name) + ": not every connection closed within " + Seconds(within));
        return closed;
    };
    int stalledClosed = listWatched("stalled", hostile.stalled, gOpt.stalledWithin);
    int dripClosed = listWatched("drip", hostile.drip, gOpt.dripWithin);
    r.Add("garbage_opened", (long long)hostile.garbageOpened);
    r.Add("garbage_answered", (long long)hostile.garbageAnswered);
    r.Add("garbage_closed_by_server", (long long)hostile.garbageClosedByServer);
    // Negative means that no viewer has been looked at yet, so the first one sets the minimum.
    double slowFpsMin = -1;
    int slowErrorsMax = 0, slowDisconnected = 0, slowFailed = 0;
    for (size_t i = 0; i < slow.size(); ++i) {
        SlowViewer& v = slow[i];
        std::string k = "slow_" + std::to_string(i) + "_";
        // From PLAY to the disconnection, or to the end of the mix. 450 decoded frames in 300 s
        // are 1.5 fps; a viewer without a capture counts as 0 and pulls the minimum down.
        double span = (v.closedAt >= 0 ? v.closedAt : mixEnd) - v.startAt;
        double fps = v.decodedFrames >= 0 && span > 0 ? double(v.decodedFrames) / span : 0;
        if (v.setupFailed) ++slowFailed;
        if (v.closedAt >= 0) ++slowDisconnected;
        slowFpsMin = slowFpsMin < 0 ? fps : std::min(slowFpsMin, fps);
        slowErrorsMax = std::max(slowErrorsMax, v.decodeErrors);
        r.Add(k + "bytes", (long long)v.bytes);
        r.Add(k + "packets", (long long)v.packets);
        r.Add(k + "frames_received", (long long)v.frames);
        r.Add(k + "received_fps", span > 0 ? double(v.frames) / span : 0.0);
        r.Add(k + "lost", (long long)(v.depay ? v.depay->lost() : 0));
        r.Add(k + "resync_bytes", (long long)v.resyncBytes);
        r.Add(k + "disconnected_after_s", v.closedAt >= 0 ? v.closedAt - v.startAt : -1.0);
        r.Add(k + "decoded_frames", (long long)v.decodedFrames);
        r.Add(k + "decodable_fps", fps);
        r.Add(k + "ffmpeg_errors", (long long)v.decodeErrors);
    }
    r.Add("slow_count", (long long)slow.size());
    r.Add("slow_setup_failed", (long long)slowFailed);
    r.Add("slow_disconnected", (long long)slowDisconnected);
    r.Add("slow_min_decodable_fps", slowFpsMin);
    r.Add("slow_max_ffmpeg_errors", (long long)slowErrorsMax);
    std::string leftoverText;
    for (auto& [k, n] : leftover) {
        r.Add("server_conn_left_" + k, (long long)n);
        leftoverText += " " + k + "=" + std::to_string(n);
    }
    r.Add("server_alive", (long long)(serverDied ? 0 : 1));
    r.Add("server_died_at_s", diedAt);
    const char* names[] = {"start", "peak", "end"};
    const ProcSample* samples[] = {&start, &peak, &end};
    for (int k = 0; k < 3; ++k) {
        r.Add(std::string("rss_kb_") + names[k], (long long)samples[k]->rssKb);
        r.Add(std::string("fds_") + names[k], (long long)samples[k]->fds);
        r.Add(std::string("threads_") + names[k], (long long)samples[k]->threads);
    }

    // ---- checks: what the server must always meet ...
    r.Check(!serverDied, "server died");
    r.Check(lost == 0, "UDP viewers lost packets");
    r.Check(churn.lost == 0, "joining UDP viewers lost packets");
    r.Check(everyViewerPlayed, "a UDP viewer received no frame in a phase");
    if (gOpt.cleanupCheck)
        r.Check(serverDied || (end.fds <= start.fds && end.threads <= start.threads),
                "descriptors or threads not back to the start");
    // ... and the limits, when asked for.
    if (gOpt.maxGapDeltaMs >= 0) {
        // With 41.2 ms alone and a limit of 5, the mix may reach 46.2 ms.
        r.Check(mixMs <= aloneMs + gOpt.maxGapDeltaMs, "UDP frame gap under the mix too large");
        // Otherwise the figure is the soak's own scheduling as much as the server's.
        r.Check(cpusKnown && !cpusShared,
                "frame gaps not comparable: the soak shares a CPU with the server");
        // Both parts are needed: stamps switched on at the start, and the share of frames that
        // really carried one.
        r.Check(stampHold >= 0 && kernelStamped >= 0.99,
                "frame gaps not comparable: under 99 % of the frames stamped by the kernel");
    }
    if (gOpt.slowMinFps >= 0) {
        r.Check(slowDisconnected == 0 && slowFailed == 0, "a slow viewer was disconnected");
        r.Check(slowFpsMin >= gOpt.slowMinFps, "slow viewers' decodable frame rate too low");
    }
    if (gOpt.slowMaxErrors >= 0)
        r.Check(slowErrorsMax <= gOpt.slowMaxErrors, "ffmpeg errors in a slow capture");
    // Applies in both directions: with 50000 kB at the start and 10 %, the end must lie between
    // 45000 and 55000.
    if (gOpt.rssWithinPct >= 0)
        r.Check(!serverDied && std::abs(double(end.rssKb - start.rssKb)) <=
                                   double(start.rssKb) * gOpt.rssWithinPct / 100,
                "RSS not back near the start");
    // Must come after the last Check, or a later failure would be missing from the result.
    r.Add("result", r.failures.empty() ? "pass" : "fail");

    printf("\n== rtsp-soak: %.0f s alone, %.0f s mix ==\n", mixAt - aloneAt, mixEnd - mixAt);
    printf("UDP viewers       %d, %llu packets, %llu lost\n", gOpt.udpViewers,
           (unsigned long long)packets, (unsigned long long)lost);
    printf(
        "largest frame gap alone %.1f ms, mix %.1f ms (%.0f s into the mix); median of the "
        "viewers' largest: %.1f / %.1f ms\n",
        aloneMs, mixMs, gapAt[1] - mixAt, median[0], median[1]);
    printf("frame gaps > 100 ms, most of one viewer: alone %llu, mix %llu\n",
           (unsigned long long)longGapsMax[0], (unsigned long long)longGapsMax[1]);
    printf(
        "frame stamps      %.4f %% of %llu frames by the kernel (read time: %llu alone, %llu mix; "
        "%llu datagrams in all, %llu of churn viewers), clock set back %llu times\n",
        kernelStamped * 100, (unsigned long long)allFrames, (unsigned long long)readTimeFrames[0],
        (unsigned long long)readTimeFrames[1], (unsigned long long)readTimeDatagrams,
        (unsigned long long)churn.readTimeDatagrams, (unsigned long long)clockSetBack);
    printf(
        "server CPU wait   its threads of the whole phase waited runnable %.2f ms/s alone, "
        "%.2f ms/s mix\n",
        waitAlone, waitMix);
    printf("CPUs              server %s (mask %s), soak %s (mask %s)%s\n", serverCpus.list.c_str(),
           serverCpus.mask.c_str(), soakCpus.list.c_str(), soakCpus.mask.c_str(),
           !cpusKnown   ? ": not known"
           : cpusShared ? ": shared"
                        : ", apart");
    printf("churn             %d joined, %d left (%d by TEARDOWN), %d setups failed, %llu lost\n",
           churn.joined, churn.left, churn.teardowns, churn.setupFailures,
           (unsigned long long)churn.lost);
    auto printWatched = [&](const char* name, std::vector<Watched>& list, int closed) {
        printf("%-17s %zu, closed by the server: %d;", name, list.size(), closed);
        for (auto& w : list)
            printf(" %s", w.setupFailed
                              ? "setup-failed"
                              : Seconds(w.closedAt >= 0 ? w.closedAt - w.startAt : -1).c_str());
        printf("\n");
    };
    printWatched("stalled viewers", hostile.stalled, stalledClosed);
    printWatched("drip connections", hostile.drip, dripClosed);
    printf("garbage           %d connections, %d answered, %d closed by the server\n",
           hostile.garbageOpened, hostile.garbageAnswered, hostile.garbageClosedByServer);
    for (size_t i = 0; i < slow.size(); ++i) {
        SlowViewer& v = slow[i];
        // The string made for the last argument lives until printf returns, so its c_str() is
        // valid for the call.
        printf(
            "slow viewer %zu     %s %.1f MB, %llu packets, %llu resync bytes, %llu frames "
            "received, %ld decodable, %d ffmpeg errors, %s\n",
            i, v.setupFailed ? "(setup failed)" : "", double(v.bytes) / 1e6,
            (unsigned long long)v.packets, (unsigned long long)v.resyncBytes,
            (unsigned long long)v.frames, v.decodedFrames, v.decodeErrors,
            v.closedAt >= 0 ? ("disconnected after " + Seconds(v.closedAt - v.startAt)).c_str()
                            : "connected to the end");
    }
    printf("slow viewers      lowest decodable rate %.2f fps\n", slowFpsMin);
    printf(
        "server            %s; RSS %ld / %ld / %ld kB, fds %d / %d / %d, threads %d / %d / %d "
        "(start / peak / end)\n",
        serverDied ? "DIED" : "alive", start.rssKb, peak.rssKb, end.rssKb, start.fds, peak.fds,
        end.fds, start.threads, peak.threads, end.threads);
    printf("server connections left after the run:%s\n",
           leftoverText.empty() ? " none" : leftoverText.c_str());
    for (auto& f : r.failures) printf("FAIL: %s\n", f.c_str());
    printf("result: %s\n", r.failures.empty() ? "pass" : "fail");

    if (!gOpt.json.empty()) {
        FILE* f = fopen(gOpt.json.c_str(), "w");
        if (f) {
            fprintf(f, "{\n");
            for (size_t i = 0; i < r.kv.size(); ++i)
                fprintf(f, "  \"%s\": %s,\n", r.kv[i].first.c_str(), r.kv[i].second.c_str());
            // Written last and even when empty, so every line above may end with a comma.
            fprintf(f, "  \"failures\": [");
            for (size_t i = 0; i < r.failures.size(); ++i)
                fprintf(f, "%s\"%s\"", i ? ", " : "", r.failures[i].c_str());
            fprintf(f, "]\n}\n");
            fclose(f);
        }
    }
    return r.failures.empty() ? 0 : 1;
}
