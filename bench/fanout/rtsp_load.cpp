// rtsp-load: many RTSP viewers of one stream on 127.0.0.1, for the fan-out
// benchmark. Each viewer does DESCRIBE, SETUP (UDP or TCP interleaved) and
// PLAY; then the RTP packets and sequence gaps of every viewer are counted
// over a measurement window, together with the CPU time the server process
// spent in it. In --raw mode it only opens UDP receivers, prints their
// ports and takes the sender's pid on standard input (for the sendmmsg floor).
//
//   rtsp-load --url URL --viewers N --transport udp|tcp --server-pid PID
//             [--seconds 8] [--warmup 2]
//   rtsp-load --raw N [--seconds 8] [--warmup 2]
// Prints one JSON line.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxViewers = 1000;

struct Viewer {
    int control = -1;  // RTSP connection
    int rtp = -1;      // UDP RTP socket
    int rtcp = -1;
    bool tcp = false;
    std::vector<uint8_t> pending;  // interleaved bytes not yet framed
    bool haveSeq = false;
    uint16_t lastSeq = 0;
    uint64_t packets = 0, bytes = 0, lost = 0;
};

[[noreturn]] void Die(const std::string& what) {
    fprintf(stderr, "rtsp-load: %s\n", what.c_str());
    exit(1);
}

// CPU time of every thread of a process, in nanoseconds.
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

int UdpPairSocket(int* rtcpOut, int* portOut) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        int port = ntohs(a.sin_port);
        if (port % 2 == 0 && port < 65535) {
            int r = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            a.sin_port = htons(uint16_t(port + 1));
            if (bind(r, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
                int big = 4 << 20;
                setsockopt(s, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
                *rtcpOut = r;
                *portOut = port;
                return s;
            }
            close(r);
        }
        close(s);
    }
    Die("no even/odd UDP port pair");
}

struct Url {
    std::string host, path, text;
    int port = 554;
};

Url ParseUrl(const std::string& u) {
    Url r;
    r.text = u;
    if (u.rfind("rtsp://", 0) != 0) Die("URL must start with rtsp://");
    std::string rest = u.substr(7);
    size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    r.path = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t colon = hostPort.find(':');
    r.host = hostPort.substr(0, colon);
    if (colon != std::string::npos) r.port = atoi(hostPort.c_str() + colon + 1);
    return r;
}

// Viewers already playing are read while later ones are set up, so that a
// server never stalls on a connection nobody reads.
void DrainPlaying();

// One request and its response (headers and body), on a blocking socket.
std::string Transact(int fd, const std::string& request, int timeoutMs = 20000) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        Die("send failed");
    }
    std::string in;
    char buf[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t end = in.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t body = 0;
            size_t cl = in.find("Content-Length:");
            if (cl == std::string::npos) cl = in.find("Content-length:");
            if (cl != std::string::npos && cl < end) body = size_t(atoi(in.c_str() + cl + 15));
            if (in.size() >= end + 4 + body) return in.substr(0, end + 4 + body);
        }
        pollfd p{fd, POLLIN, 0};
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0) Die("no response to: " + request.substr(0, 40));
        DrainPlaying();
        if (poll(&p, 1, left < 10 ? left : 10) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) Die("connection closed during: " + request.substr(0, 40));
        in.append(buf, size_t(n));
    }
}

std::string Header(const std::string& response, const std::string& name) {
    size_t at = response.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    at += name.size() + 3;
    while (at < response.size() && response[at] == ' ') ++at;
    size_t end = response.find("\r\n", at);
    return response.substr(at, end - at);
}

void Setup(Viewer& v, const Url& url, bool tcp) {
    v.tcp = tcp;
    v.control = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(url.port));
    inet_pton(AF_INET, url.host.c_str(), &a.sin_addr);
    if (connect(v.control, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) Die("connect failed");
    int cseq = 1;
    auto req = [&](const std::string& method, const std::string& uri, const std::string& extra) {
        return method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq++) +
               "\r\nUser-Agent: rtsp-load\r\n" + extra + "\r\n";
    };
    std::string describe =
        Transact(v.control, req("DESCRIBE", url.text, "Accept: application/sdp\r\n"));
    if (describe.find(" 200 ") == std::string::npos) Die("DESCRIBE refused");
    std::string base = Header(describe, "Content-Base");
    if (base.empty()) base = url.text;
    std::string control;
    size_t m = describe.find("\nm=");
    size_t c = m == std::string::npos ? std::string::npos : describe.find("a=control:", m);
    if (c != std::string::npos)
        control = describe.substr(c + 10, describe.find_first_of("\r\n", c) - c - 10);
    std::string setupUri = control.rfind("rtsp://", 0) == 0 ? control
                           : control.empty() || control == "*"
                               ? base
                               : (base.back() == '/' ? base : base + "/") + control;
    std::string transport;
    if (tcp) {
        transport = "RTP/AVP/TCP;unicast;interleaved=0-1";
    } else {
        int port = 0;
        v.rtp = UdpPairSocket(&v.rtcp, &port);
        transport =
            "RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1);
    }
    std::string setup =
        Transact(v.control, req("SETUP", setupUri, "Transport: " + transport + "\r\n"));
    if (setup.find(" 200 ") == std::string::npos) Die("SETUP refused: " + setup.substr(0, 60));
    std::string session = Header(setup, "Session");
    session = session.substr(0, session.find(';'));
    std::string play = Transact(
        v.control, req("PLAY", url.text, "Session: " + session + "\r\nRange: npt=0.000-\r\n"));
    if (play.find(" 200 ") == std::string::npos) Die("PLAY refused");
    if (tcp) {
        int big = 4 << 20;
        setsockopt(v.control, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    }
}

void CountRtp(Viewer& v, const uint8_t* p, size_t n) {
    if (n < 12) return;
    uint16_t seq = uint16_t(p[2] << 8 | p[3]);
    if (v.haveSeq) {
        uint16_t gap = uint16_t(seq - v.lastSeq - 1);
        if (gap != 0 && gap < 30000) v.lost += gap;
    }
    v.haveSeq = true;
    v.lastSeq = seq;
    ++v.packets;
    v.bytes += n;
}

void DrainUdp(Viewer& v) {
    constexpr int kBatch = 64;
    static uint8_t bufs[kBatch][2048];
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    for (;;) {
        for (int i = 0; i < kBatch; ++i) {
            iov[i] = {bufs[i], sizeof(bufs[i])};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        int n = recvmmsg(v.rtp, msgs, kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0) return;
        for (int i = 0; i < n; ++i) CountRtp(v, bufs[i], msgs[i].msg_len);
    }
}

void DrainTcp(Viewer& v) {
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = recv(v.control, buf, sizeof(buf), MSG_DONTWAIT);
        if (n <= 0) break;
        v.pending.insert(v.pending.end(), buf, buf + n);
    }
    size_t i = 0;
    while (i < v.pending.size()) {
        if (v.pending[i] != '$') {  // RTSP text between frames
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

std::vector<Viewer>* gViewers = nullptr;
int gEpfd = -1;

void Watch(size_t i) {
    Viewer& v = (*gViewers)[i];
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = uint32_t(i);
    epoll_ctl(gEpfd, EPOLL_CTL_ADD, v.tcp ? v.control : v.rtp, &e);
}

void DrainPlaying() {
    if (!gViewers) return;
    epoll_event events[256];
    int n = epoll_wait(gEpfd, events, 256, 0);
    for (int i = 0; i < n; ++i) {
        Viewer& v = (*gViewers)[events[i].data.u32];
        if (v.tcp)
            DrainTcp(v);
        else
            DrainUdp(v);
    }
}

void Pump(std::vector<Viewer>& viewers, int epfd, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    epoll_event events[256];
    while (std::chrono::steady_clock::now() < end) {
        int n = epoll_wait(epfd, events, 256, 50);
        for (int i = 0; i < n; ++i) {
            Viewer& v = viewers[events[i].data.u32];
            if (v.tcp)
                DrainTcp(v);
            else
                DrainUdp(v);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string url, transport = "udp";
    int viewersWanted = 1, serverPid = 0, raw = 0;
    double seconds = 8, warmup = 2;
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
        else
            Die("unknown option " + k);
    }
    if (raw) viewersWanted = raw;
    if (viewersWanted < 1 || viewersWanted > kMaxViewers || seconds <= 0 || seconds > 600) {
        Die("viewers 1..1000, seconds up to 600");
    }
    std::vector<Viewer> viewers(static_cast<size_t>(viewersWanted));
    int epfd = epoll_create1(0);
    gViewers = &viewers;
    gEpfd = epfd;
    if (raw) {
        std::string ports;
        for (auto& v : viewers) {
            int port = 0;
            v.rtp = UdpPairSocket(&v.rtcp, &port);
            ports += (ports.empty() ? "" : ",") + std::to_string(port);
        }
        printf("PORTS %s\n", ports.c_str());
        fflush(stdout);
        std::string line;
        if (!std::getline(std::cin, line) || sscanf(line.c_str(), "PID %d", &serverPid) != 1) {
            Die("expected PID <pid> on standard input");
        }
    } else {
        Url u = ParseUrl(url);
        for (size_t i = 0; i < viewers.size(); ++i) {
            Setup(viewers[i], u, transport == "tcp");
            Watch(i);
        }
    }
    if (raw) {
        for (size_t i = 0; i < viewers.size(); ++i) Watch(i);
    }
    Pump(viewers, epfd, warmup);
    uint64_t packets0 = 0, lost0 = 0, bytes0 = 0;
    for (auto& v : viewers) {
        packets0 += v.packets;
        lost0 += v.lost;
        bytes0 += v.bytes;
    }
    uint64_t cpu0 = ProcessCpuNs(serverPid);
    auto t0 = std::chrono::steady_clock::now();
    Pump(viewers, epfd, seconds);
    uint64_t cpu1 = ProcessCpuNs(serverPid);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    uint64_t packets = 0, lost = 0, bytes = 0;
    for (auto& v : viewers) {
        packets += v.packets;
        lost += v.lost;
        bytes += v.bytes;
    }
    packets -= packets0;
    lost -= lost0;
    bytes -= bytes0;
    double cpuUs = double(cpu1 - cpu0) / 1000.0;
    printf(
        "{\"viewers\": %d, \"transport\": \"%s\", \"seconds\": %.2f, \"packets\": %llu, "
        "\"lost\": %llu, \"mbit_per_viewer\": %.2f, \"server_cpu_us\": %.0f, "
        "\"cpu_us_per_packet\": %.3f}\n",
        viewersWanted, raw ? "udp" : transport.c_str(), elapsed, (unsigned long long)packets,
        (unsigned long long)lost, double(bytes) * 8 / elapsed / 1e6 / viewersWanted, cpuUs,
        packets ? cpuUs / double(packets) : 0.0);
    for (auto& v : viewers) {
        if (v.control >= 0) close(v.control);
        if (v.rtp >= 0) close(v.rtp);
        if (v.rtcp >= 0) close(v.rtcp);
    }
    return 0;
}
