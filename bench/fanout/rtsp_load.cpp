// rtsp-load: many RTSP viewers of one stream on 127.0.0.1 (or ::1, by the
// URL's host), for the fan-out benchmark. Each viewer does DESCRIBE, SETUP
// (UDP or TCP interleaved, or TCP interleaved over TLS for an rtsps:// URL)
// and PLAY; then the RTP packets and sequence gaps of every viewer are
// counted over a measurement window, together with the CPU time the server
// process spent in it and the CPU time this process spent receiving. In
// --raw mode
// it only opens UDP receivers, prints their ports and takes the sender's pid
// on standard input (for the floor senders).
//
//   rtsp-load --url URL --viewers N --transport udp|tcp|tls --server-pid PID
//             [--seconds 8] [--warmup 2] [--parallel 32] [--reply-timeout 20]
//             [--setup-timeout 120]
//   rtsp-load --raw N [--seconds 8] [--warmup 2]
// Prints one JSON line. When the set-up fails (no reply in time, a refusal,
// a closed connection) the line carries "error" and the exit code is 3.
//
// One thread does everything: the viewers' sockets (control and media) are
// all in one epoll set, UDP is read with recvmmsg in batches, and the
// sessions are set up a window of --parallel at a time while the viewers
// already playing are read, so that no server stalls on a viewer nobody
// reads. Over TLS the handshake is one more step, driven by the same loop;
// the certificate is not checked (the server's is self-signed). A window of 32 set 1000 sessions up
// against the file streamer in 10 s where 8 took 53 s: each request waits on a busy server, so more
// of them in flight pay off. Control connections stay open and idle after PLAY.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "rtsp_client.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxViewers = 4000;
// Large enough for a whole I frame per viewer with the kernel's per-packet
// overhead, so that a receiver that falls behind for a moment does not
// drop: loss should come from the sender. Forced past rmem_max when allowed.
constexpr int kRcvBuf = 2 << 20;
constexpr uint64_t kControlTag = 1ULL << 32;

enum class Step { Idle, Connecting, Handshake, Describe, Setup, Play, Playing, Failed };

struct Viewer {
    int control = -1;    // RTSP connection
    SSL* ssl = nullptr;  // its TLS, over TLS
    int rtp = -1;        // UDP RTP socket
    int rtcp = -1;
    int rtpPort = 0;
    bool tcp = false;
    Step step = Step::Idle;
    int cseq = 1;
    std::string in;  // control bytes not yet consumed (RTSP replies)
    std::string setupUri, session;
    Clock::time_point deadline;
    std::vector<uint8_t> pending;  // interleaved bytes not yet framed
    bool haveSeq = false;
    uint16_t lastSeq = 0;
    uint64_t packets = 0, bytes = 0, lost = 0;
    uint32_t ssrc = 0;
    uint64_t foreign = 0;      // packets of another SSRC
    size_t largest = 0;        // largest RTP packet seen
    uint32_t kernelDrops = 0;  // SO_RXQ_OVFL: datagrams the socket dropped
};

[[noreturn]] void Die(const std::string& what) {
    fprintf(stderr, "rtsp-load: %s\n", what.c_str());
    exit(1);
}

// CPU time of every thread of a process, in nanoseconds.
// A field of /proc/PID/status in kB ("VmRSS:", "VmHWM:"), or 0.
uint64_t ProcessStatusKb(int pid, const char* field) {
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return 0;
    char line[256];
    unsigned long long kb = 0;
    const size_t n = strlen(field);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, field, n) == 0) {
            sscanf(line + n, "%llu", &kb);
            break;
        }
    }
    fclose(f);
    return kb;
}

uint64_t ProcessCpuNs(int pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    uint64_t total = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string path = dir + "/" + e->d_name + "/schedstat";
        if (FILE* f = fopen(path.c_str(), "r")) {
            unsigned long long ns = 0;
            if (fscanf(f, "%llu", &ns) == 1) total += ns;
            fclose(f);
        }
    }
    closedir(d);
    return total;
}

uint64_t SelfCpuNs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto ns = [](const timeval& t) {
        return uint64_t(t.tv_sec) * 1000000000 + uint64_t(t.tv_usec) * 1000;
    };
    return ns(ru.ru_utime) + ns(ru.ru_stime);
}

// Three descriptors per viewer plus a few of our own.
void RaiseFileLimit(int viewers) {
    rlim_t need = rlim_t(viewers) * 3 + 64;
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    if (r.rlim_cur >= need) return;
    if (r.rlim_max < need) r.rlim_max = need;  // succeeds only with privilege
    r.rlim_cur = need;
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) {
        getrlimit(RLIMIT_NOFILE, &r);
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
        if (r.rlim_cur < need)
            Die("open file limit " + std::to_string(r.rlim_cur) + " below " + std::to_string(need));
    }
}

int gRcvBuf = 0;  // what the kernel granted the last RTP socket

void SizeReceiveBuffer(int s) {
    int want = kRcvBuf;
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &want, sizeof(want)) != 0)
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &want, sizeof(want));
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_RXQ_OVFL, &one, sizeof(one));
    socklen_t len = sizeof(gRcvBuf);
    getsockopt(s, SOL_SOCKET, SO_RCVBUF, &gRcvBuf, &len);
}

int UdpPairSocket(int* rtcpOut, int* portOut, const std::string& host = "127.0.0.1") {
    int s = benchrtsp::UdpPairSocket(rtcpOut, portOut, host);
    if (s < 0) Die("no even/odd UDP port pair");
    SizeReceiveBuffer(s);
    return s;
}

using benchrtsp::Header;
using benchrtsp::Url;

Url ParseUrl(const std::string& u) {
    Url r;
    if (!benchrtsp::ParseUrl(u, &r)) Die("URL must start with rtsp://");
    return r;
}

// Other programs on this machine may still be sending to a port this tool
// now holds: a viewer follows the first SSRC it sees, and packets of any
// other are counted apart so that they cannot fake or hide a gap.
void CountRtp(Viewer& v, const uint8_t* p, size_t n) {
    if (n < 12) return;
    uint32_t ssrc = uint32_t(p[8]) << 24 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 8 | p[11];
    if (v.haveSeq && ssrc != v.ssrc) {
        ++v.foreign;
        return;
    }
    v.ssrc = ssrc;
    uint16_t seq = uint16_t(p[2] << 8 | p[3]);
    if (v.haveSeq) {
        uint16_t gap = uint16_t(seq - v.lastSeq - 1);
        if (gap != 0 && gap < 30000) v.lost += gap;
    }
    v.haveSeq = true;
    v.lastSeq = seq;
    ++v.packets;
    v.bytes += n;
    if (n > v.largest) v.largest = n;
}

// Only the RTP header is copied out (MSG_TRUNC still reports the datagram's
// length), which keeps the receiver's cost per packet small.
void DrainUdp(Viewer& v) {
    constexpr int kBatch = 64;
    constexpr size_t kKeep = 16;
    static uint8_t bufs[kBatch][kKeep];
    static uint8_t ctrl[kBatch][CMSG_SPACE(sizeof(uint32_t))];
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    for (int round = 0; round < 64; ++round) {  // bounded: other sockets wait
        for (int i = 0; i < kBatch; ++i) {
            iov[i] = {bufs[i], kKeep};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            msgs[i].msg_hdr.msg_control = ctrl[i];
            msgs[i].msg_hdr.msg_controllen = sizeof(ctrl[i]);
        }
        int n = recvmmsg(v.rtp, msgs, kBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
        if (n <= 0) return;
        for (int i = 0; i < n; ++i) {
            CountRtp(v, bufs[i], msgs[i].msg_len);
            for (cmsghdr* c = CMSG_FIRSTHDR(&msgs[i].msg_hdr); c;
                 c = CMSG_NXTHDR(&msgs[i].msg_hdr, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
                    memcpy(&v.kernelDrops, CMSG_DATA(c), sizeof(v.kernelDrops));
            }
        }
        if (n < kBatch) return;
    }
}

// Reads the control connection without waiting: bytes, 0 when it ended,
// -1 with errno EAGAIN when nothing is there (through its TLS, if any).
ssize_t ReadControl(Viewer& v, void* buf, size_t size) {
    if (!v.ssl) return recv(v.control, buf, size, MSG_DONTWAIT);
    size_t n = 0;
    ERR_clear_error();
    if (SSL_read_ex(v.ssl, buf, size, &n) == 1) return ssize_t(n);
    const int error = SSL_get_error(v.ssl, 0);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        errno = EAGAIN;
        return -1;
    }
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    errno = ECONNRESET;
    return -1;
}

// Frames interleaved packets from v.pending; RTSP text between them is skipped.
void FrameTcp(Viewer& v) {
    size_t i = 0;
    while (i < v.pending.size()) {
        if (v.pending[i] != '$') {
            ++i;
            continue;
        }
        if (i + 4 > v.pending.size()) break;
        size_t len = size_t(v.pending[i + 2]) << 8 | v.pending[i + 3];
        if (i + 4 + len > v.pending.size()) break;
        if (v.pending[i + 1] == 0) CountRtp(v, &v.pending[i + 4], len);
        i += 4 + len;
    }
    v.pending.erase(v.pending.begin(), v.pending.begin() + long(i));
}

// False once the server closed the connection. Over TLS everything the
// socket holds is read: bytes left decrypted inside the TLS state would
// not wake the loop again.
bool DrainTcp(Viewer& v) {
    static uint8_t buf[65536];
    bool open = true;
    for (int round = 0; round < (v.ssl ? 1024 : 16); ++round) {
        ssize_t n = ReadControl(v, buf, sizeof(buf));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) open = false;
        if (n <= 0) break;
        v.pending.insert(v.pending.end(), buf, buf + n);
    }
    FrameTcp(v);
    return open;
}

struct Load {
    std::vector<Viewer> viewers;
    int epfd = -1;
    Url url;
    bool tcp = false;
    SSL_CTX* tls = nullptr;  // client context over TLS
    double replyTimeout = 20;
    std::string error;  // first set-up failure

    void Fail(Viewer& v, size_t index, const std::string& what) {
        v.step = Step::Failed;
        if (error.empty()) error = what + " (viewer " + std::to_string(index + 1) + ")";
    }

    // With the server's RTP port known, the kernel passes only its packets.
    void ConnectToServerPort(Viewer& v, const std::string& transport) {
        size_t at = transport.find("server_port=");
        if (at == std::string::npos) return;
        int port = atoi(transport.c_str() + at + 12);
        if (port <= 0 || port > 65535) return;
        sockaddr_storage a{};
        socklen_t length = 0;
        if (benchrtsp::HostAddress(url.host, port, &a, &length))
            connect(v.rtp, reinterpret_cast<sockaddr*>(&a), length);
    }

    void WatchMedia(size_t i) {
        Viewer& v = viewers[i];
        if (v.tcp) return;  // the control connection carries the media
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = i;
        epoll_ctl(epfd, EPOLL_CTL_ADD, v.rtp, &e);
    }

    void Send(Viewer& v, size_t i, const std::string& method, const std::string& uri,
              const std::string& extra) {
        std::string r = method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(v.cseq++) +
                        "\r\nUser-Agent: rtsp-load\r\n" + extra + "\r\n";
        // A request is far smaller than an idle socket's send buffer.
        size_t sent = 0;
        const bool whole =
            v.ssl ? SSL_write_ex(v.ssl, r.data(), r.size(), &sent) == 1 && sent == r.size()
                  : send(v.control, r.data(), r.size(), MSG_NOSIGNAL) == ssize_t(r.size());
        if (!whole) {
            ERR_clear_error();
            return Fail(v, i, "send of " + method + " failed");
        }
        v.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(replyTimeout));
    }

    void Start(size_t i) {
        Viewer& v = viewers[i];
        v.tcp = tcp;
        sockaddr_storage a{};
        socklen_t length = 0;
        if (!benchrtsp::HostAddress(url.host, url.port, &a, &length))
            return Fail(v, i, "not a numeric host: " + url.host);
        v.control = socket(a.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (v.control < 0) return Fail(v, i, std::string("socket: ") + strerror(errno));
        if (tcp) {
            int big = kRcvBuf;
            setsockopt(v.control, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
        }
        epoll_event e{};
        e.events = EPOLLIN | EPOLLOUT;
        e.data.u64 = kControlTag | i;
        epoll_ctl(epfd, EPOLL_CTL_ADD, v.control, &e);
        v.step = Step::Connecting;
        v.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(replyTimeout));
        if (connect(v.control, reinterpret_cast<sockaddr*>(&a), length) != 0 &&
            errno != EINPROGRESS)
            Fail(v, i, std::string("connect: ") + strerror(errno));
    }

    void Connected(size_t i) {
        Viewer& v = viewers[i];
        int err = 0;
        socklen_t len = sizeof(err);
        getsockopt(v.control, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err) return Fail(v, i, std::string("connect: ") + strerror(err));
        if (tls) {
            v.ssl = SSL_new(tls);
            SSL_set_fd(v.ssl, v.control);
            SSL_set_connect_state(v.ssl);
            v.step = Step::Handshake;
            return Handshake(i);
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = kControlTag | i;
        epoll_ctl(epfd, EPOLL_CTL_MOD, v.control, &e);
        v.step = Step::Describe;
        Send(v, i, "DESCRIBE", url.text, "Accept: application/sdp\r\n");
    }

    // One step of the TLS handshake; the loop calls again when the socket
    // is ready for what it waits for.
    void Handshake(size_t i) {
        Viewer& v = viewers[i];
        ERR_clear_error();
        const int r = SSL_do_handshake(v.ssl);
        epoll_event e{};
        e.data.u64 = kControlTag | i;
        if (r == 1) {
            e.events = EPOLLIN;
            epoll_ctl(epfd, EPOLL_CTL_MOD, v.control, &e);
            v.step = Step::Describe;
            return Send(v, i, "DESCRIBE", url.text, "Accept: application/sdp\r\n");
        }
        const int error = SSL_get_error(v.ssl, r);
        ERR_clear_error();
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            return Fail(v, i, "TLS handshake failed");
        }
        e.events = error == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT;
        epoll_ctl(epfd, EPOLL_CTL_MOD, v.control, &e);
    }

    // One complete reply at the front of v.in, or an empty string.
    static std::string TakeReply(Viewer& v) {
        // Interleaved data ahead of a reply is media of this viewer.
        while (!v.in.empty() && v.in[0] == '$') {
            if (v.in.size() < 4) return "";
            size_t len = size_t(uint8_t(v.in[2])) << 8 | uint8_t(v.in[3]);
            if (v.in.size() < 4 + len) return "";
            v.in.erase(0, 4 + len);
        }
        size_t end = v.in.find("\r\n\r\n");
        if (end == std::string::npos) return "";
        size_t body = 0;
        std::string head = v.in.substr(0, end + 2);
        std::string cl = Header(head, "Content-Length");
        if (cl.empty()) cl = Header(head, "Content-length");
        if (!cl.empty()) body = size_t(atol(cl.c_str()));
        if (v.in.size() < end + 4 + body) return "";
        std::string reply = v.in.substr(0, end + 4 + body);
        v.in.erase(0, end + 4 + body);
        return reply;
    }

    void Advance(size_t i, const std::string& reply) {
        Viewer& v = viewers[i];
        bool ok = reply.rfind("RTSP/1.0 200", 0) == 0;
        switch (v.step) {
            case Step::Describe: {
                if (!ok) return Fail(v, i, "DESCRIBE refused: " + reply.substr(0, 40));
                std::string base = Header(reply, "Content-Base");
                if (base.empty()) base = url.text;
                std::string control;
                size_t m = reply.find("\nm=");
                size_t c = m == std::string::npos ? std::string::npos : reply.find("a=control:", m);
                if (c != std::string::npos)
                    control = reply.substr(c + 10, reply.find_first_of("\r\n", c) - c - 10);
                v.setupUri = control.rfind("rtsp://", 0) == 0 ? control
                             : control.empty() || control == "*"
                                 ? base
                                 : (base.back() == '/' ? base : base + "/") + control;
                std::string transport;
                if (v.tcp) {
                    transport = "RTP/AVP/TCP;unicast;interleaved=0-1";
                } else {
                    v.rtp = UdpPairSocket(&v.rtcp, &v.rtpPort, url.host);
                    transport = "RTP/AVP;unicast;client_port=" + std::to_string(v.rtpPort) + "-" +
                                std::to_string(v.rtpPort + 1);
                }
                v.step = Step::Setup;
                return Send(v, i, "SETUP", v.setupUri, "Transport: " + transport + "\r\n");
            }
            case Step::Setup: {
                if (!ok) return Fail(v, i, "SETUP refused: " + reply.substr(0, 40));
                if (!v.tcp) ConnectToServerPort(v, Header(reply, "Transport"));
                v.session = Header(reply, "Session");
                v.session = v.session.substr(0, v.session.find(';'));
                // Media may start before the PLAY reply: watch it now.
                WatchMedia(i);
                v.step = Step::Play;
                return Send(v, i, "PLAY", url.text,
                            "Session: " + v.session + "\r\nRange: npt=0.000-\r\n");
            }
            case Step::Play:
                if (!ok) return Fail(v, i, "PLAY refused: " + reply.substr(0, 40));
                v.step = Step::Playing;
                if (v.tcp) {
                    v.pending.assign(v.in.begin(), v.in.end());
                    v.in.clear();
                    FrameTcp(v);
                }
                return;
            default:
                return;  // a reply to nothing we asked (keep-alive answers)
        }
    }

    void ControlReadable(size_t i) {
        Viewer& v = viewers[i];
        if (v.step == Step::Playing) {
            if (v.tcp) {
                if (!DrainTcp(v)) epoll_ctl(epfd, EPOLL_CTL_DEL, v.control, nullptr);
                return;
            }
            char buf[4096];  // idle control connection: discard what comes
            ssize_t n = ReadControl(v, buf, sizeof(buf));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                epoll_ctl(epfd, EPOLL_CTL_DEL, v.control, nullptr);
            return;
        }
        char buf[16384];
        for (int round = 0; round < (v.ssl ? 1024 : 16); ++round) {
            ssize_t n = ReadControl(v, buf, sizeof(buf));
            if (n == 0) return Fail(v, i, "connection closed during set-up");
            if (n < 0) break;
            v.in.append(buf, size_t(n));
        }
        for (int k = 0; k < 4 && v.step != Step::Playing && v.step != Step::Failed; ++k) {
            std::string reply = TakeReply(v);
            if (reply.empty()) break;
            Advance(i, reply);
        }
    }

    void Dispatch(const epoll_event& e) {
        size_t i = size_t(e.data.u64 & 0xFFFFFFFFu);
        Viewer& v = viewers[i];
        if (e.data.u64 & kControlTag) {
            if (v.step == Step::Connecting)
                Connected(i);
            else if (v.step == Step::Handshake)
                Handshake(i);
            else if (v.step != Step::Failed)
                ControlReadable(i);
        } else {
            DrainUdp(v);
        }
    }

    // Reads whatever is ready for up to timeoutMs.
    void Poll(int timeoutMs) {
        epoll_event events[256];
        int n = epoll_wait(epfd, events, 256, timeoutMs);
        for (int k = 0; k < n; ++k) Dispatch(events[k]);
    }

    void Pump(double seconds) {
        auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds));
        while (Clock::now() < end) Poll(50);
    }

    static const char* StepName(Step s) {
        switch (s) {
            case Step::Connecting:
                return "connect";
            case Step::Handshake:
                return "TLS handshake";
            case Step::Describe:
                return "DESCRIBE";
            case Step::Setup:
                return "SETUP";
            default:
                return "PLAY";
        }
    }

    // All viewers through PLAY, at most `parallel` in flight; false on the
    // first failure or when the whole set-up outlasts setupTimeout.
    bool SetUpAll(int parallel, double setupTimeout) {
        auto giveUp = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(setupTimeout));
        size_t next = 0, playing = 0;
        while (playing < viewers.size()) {
            size_t inFlight = 0;
            playing = 0;
            auto now = Clock::now();
            for (size_t i = 0; i < next; ++i) {
                Viewer& v = viewers[i];
                if (v.step == Step::Playing) {
                    ++playing;
                } else if (v.step != Step::Failed) {
                    ++inFlight;
                    if (now > v.deadline) {
                        Fail(v, i,
                             std::string("no ") + StepName(v.step) + " reply in " +
                                 std::to_string(int(replyTimeout)) + " s, " +
                                 std::to_string(playing) + " playing");
                    }
                }
            }
            if (!error.empty()) return false;
            if (now > giveUp) {
                error = "set-up not done in " + std::to_string(int(setupTimeout)) + " s, " +
                        std::to_string(playing) + " playing";
                return false;
            }
            while (next < viewers.size() && inFlight < size_t(parallel)) {
                Start(next++);
                ++inFlight;
            }
            if (playing < viewers.size()) Poll(5);
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string url, transport = "udp";
    int viewersWanted = 1, serverPid = 0, raw = 0, parallel = 32;
    double seconds = 8, warmup = 2, replyTimeout = 20, setupTimeout = 120;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], val = argv[i + 1];
        if (k == "--url")
            url = val;
        else if (k == "--viewers")
            viewersWanted = atoi(val.c_str());
        else if (k == "--transport")
            transport = val;
        else if (k == "--server-pid")
            serverPid = atoi(val.c_str());
        else if (k == "--seconds")
            seconds = atof(val.c_str());
        else if (k == "--warmup")
            warmup = atof(val.c_str());
        else if (k == "--raw")
            raw = atoi(val.c_str());
        else if (k == "--parallel")
            parallel = atoi(val.c_str());
        else if (k == "--reply-timeout")
            replyTimeout = atof(val.c_str());
        else if (k == "--setup-timeout")
            setupTimeout = atof(val.c_str());
        else
            Die("unknown option " + k);
    }
    if (raw) viewersWanted = raw;
    if (viewersWanted < 1 || viewersWanted > kMaxViewers || seconds <= 0 || seconds > 600 ||
        warmup < 0 || warmup > 60 || parallel < 1 || replyTimeout <= 0 || replyTimeout > 600 ||
        setupTimeout <= 0 || setupTimeout > 1800) {
        Die("viewers 1..4000, seconds up to 600, warm-up up to 60, timeouts positive and bounded");
    }
    if (transport != "udp" && transport != "tcp" && transport != "tls") {
        Die("transport is udp, tcp or tls");
    }
    RaiseFileLimit(viewersWanted);
    Load load;
    load.viewers.resize(size_t(viewersWanted));
    load.epfd = epoll_create1(EPOLL_CLOEXEC);
    load.tcp = !raw && (transport == "tcp" || transport == "tls");
    load.replyTimeout = replyTimeout;
    auto setupStart = Clock::now();
    bool ok = true;
    if (raw) {
        std::string ports;
        for (auto& v : load.viewers) {
            v.rtp = UdpPairSocket(&v.rtcp, &v.rtpPort);
            if (!ports.empty()) ports += ',';
            ports += std::to_string(v.rtpPort);
        }
        printf("PORTS %s\n", ports.c_str());
        fflush(stdout);
        std::string line;
        if (!std::getline(std::cin, line) || sscanf(line.c_str(), "PID %d", &serverPid) != 1) {
            Die("expected PID <pid> on standard input");
        }
        for (size_t i = 0; i < load.viewers.size(); ++i) load.WatchMedia(i);
    } else {
        load.url = ParseUrl(url);
        if (load.url.tls != (transport == "tls")) Die("transport tls goes with an rtsps:// URL");
        if (load.url.tls) {
            load.tls = SSL_CTX_new(TLS_client_method());
            SSL_CTX_set_verify(load.tls, SSL_VERIFY_NONE, nullptr);
        }
        ok = load.SetUpAll(parallel, setupTimeout);
    }
    double setupSeconds = std::chrono::duration<double>(Clock::now() - setupStart).count();
    if (!ok) {
        printf("{\"viewers\": %d, \"transport\": \"%s\", \"error\": \"%s\", \"setup_s\": %.1f}\n",
               viewersWanted, transport.c_str(), load.error.c_str(), setupSeconds);
        return 3;
    }
    load.Pump(warmup);
    auto total = [&](uint64_t Viewer::*field) {
        uint64_t sum = 0;
        for (auto& v : load.viewers) sum += v.*field;
        return sum;
    };
    auto drops = [&] {
        uint64_t sum = 0;
        for (auto& v : load.viewers) sum += v.kernelDrops;
        return sum;
    };
    uint64_t packets0 = total(&Viewer::packets), lost0 = total(&Viewer::lost),
             bytes0 = total(&Viewer::bytes), drops0 = drops();
    uint64_t cpu0 = ProcessCpuNs(serverPid), self0 = SelfCpuNs();
    auto t0 = Clock::now();
    load.Pump(seconds);
    uint64_t cpu1 = ProcessCpuNs(serverPid), self1 = SelfCpuNs();
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    uint64_t packets = total(&Viewer::packets) - packets0, lost = total(&Viewer::lost) - lost0,
             bytes = total(&Viewer::bytes) - bytes0, kernelDrops = drops() - drops0;
    uint64_t silent = 0;  // viewers that got nothing at all
    size_t largest = 0;
    uint64_t foreign = 0;
    for (auto& v : load.viewers) {
        silent += v.packets == 0;
        foreign += v.foreign;
        if (v.largest > largest) largest = v.largest;
    }
    // The server's memory with every viewer playing (its peak includes the set-up).
    const uint64_t rssKb = ProcessStatusKb(serverPid, "VmRSS:");
    const uint64_t hwmKb = ProcessStatusKb(serverPid, "VmHWM:");
    double cpuUs = double(cpu1 - cpu0) / 1000.0;
    double selfUs = double(self1 - self0) / 1000.0;
    printf(
        "{\"viewers\": %d, \"transport\": \"%s\", \"seconds\": %.2f, \"setup_s\": %.1f, "
        "\"packets\": %llu, \"lost\": %llu, \"kernel_drops\": %llu, \"silent_viewers\": %llu, "
        "\"mbit_per_viewer\": %.2f, \"server_cpu_us\": %.0f, \"cpu_us_per_packet\": %.3f, "
        "\"load_cpu_us\": %.0f, \"load_cpu_pct\": %.1f, \"rcvbuf\": %d, \"largest_packet\": %zu, "
        "\"foreign_packets\": %llu, \"server_rss_kb\": %llu, \"server_hwm_kb\": %llu}\n",
        viewersWanted, raw ? "udp" : transport.c_str(), elapsed, setupSeconds,
        (unsigned long long)packets, (unsigned long long)lost, (unsigned long long)kernelDrops,
        (unsigned long long)silent, double(bytes) * 8 / elapsed / 1e6 / viewersWanted, cpuUs,
        packets ? cpuUs / double(packets) : 0.0, selfUs, selfUs / elapsed / 1e4,
        load.tcp ? 0 : gRcvBuf, largest, (unsigned long long)foreign, (unsigned long long)rssKb,
        (unsigned long long)hwmKb);
    for (auto& v : load.viewers) {
        if (v.ssl) SSL_free(v.ssl);
        if (v.control >= 0) close(v.control);
        if (v.rtp >= 0) close(v.rtp);
        if (v.rtcp >= 0) close(v.rtcp);
    }
    return 0;
}
