/*
 * Plays a stream from an RTSP server as a client, over UDP or with media interleaved on the TCP
 * connection, and turns RTP packets into an H.264 byte stream. StartViewer runs DESCRIBE, SETUP
 * and PLAY in that order, because each step needs a value from the one before; the session state
 * sits in one Playing, whose descriptors CloseViewer releases. The depacketizer works apart from
 * the session: Packet strips the RTP framing, Payload rebuilds NAL units, Nal holds output back
 * until the first IDR picture, and Packet writes the gathered access unit at the marker bit.
 */
#include "soak_rtsp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "stamped_recv.h"

namespace soak {

int ConnectTcp(const Url& url, int rcvbuf) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Set before connect, because TCP fixes its window scale in the handshake.
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
    // A blocked send to a server that stopped reading must not hold the tool.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(url.port));
    inet_pton(AF_INET, url.host.c_str(), &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Returns one whole response, headers plus body, or an empty string on a short send, timeout,
// closed connection or more than 1 MiB of input. Bytes read past the response go to rest, if
// given.
std::string Transact(int fd, const std::string& request, int timeoutMs, std::string* rest) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        return "";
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
            // 15 is the length of the header name with its colon; atoi skips the space after it. A
            // match beyond the header end belongs to the body and is ignored.
            if (cl != std::string::npos && cl < end) body = size_t(atoi(in.c_str() + cl + 15));
            if (in.size() >= end + 4 + body) {
                if (rest) *rest = in.substr(end + 4 + body);
                return in.substr(0, end + 4 + body);
            }
        }
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0) return "";
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll loops back to the deadline check, which covers the
        // whole exchange, however slowly bytes trickle in.
        if (poll(&p, 1, left) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return "";
        in.append(buf, size_t(n));
        if (in.size() > (1 << 20)) return "";
    }
}

int UdpPairSocket(int* rtcpOut, int* portOut, int rcvbuf) {
    int s = benchrtsp::UdpPairSocket(rtcpOut, portOut);
    // Beyond rmem_max only with CAP_NET_ADMIN; a loss must be the server's,
    // not a short burst the tool was slow to read.
    if (s >= 0 && rcvbuf > 0 &&
        setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &rcvbuf, sizeof(rcvbuf)) != 0)
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
    // Before SETUP, so that no datagram arrives unstamped (the kernel would
    // give such a one the time it is read).
    if (s >= 0) EnableKernelStamps(s);
    return s;
}

namespace {

// Each call uses up one CSeq. Lines in extra must end in CRLF themselves, since the last CRLF here
// is the blank line that closes the headers.
std::string Request(Playing* v, const std::string& method, const std::string& uri,
                    const std::string& extra) {
    return method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(v->cseq++) +
           "\r\nUser-Agent: rtsp-soak\r\n" + extra + "\r\n";
}

bool Fail(Playing* v, const std::string& why) {
    v->error = why;
    CloseViewer(v);
    return false;
}

}  // namespace

// On entry rtp and rtcp must be negative if not open, because every failure goes through Fail,
// which closes any descriptor that is not.
bool StartViewer(const Url& url, bool tcp, int tcpRcvbuf, int timeoutMs, Playing* v) {
    v->control = ConnectTcp(url, tcp ? tcpRcvbuf : 0);
    if (v->control < 0) return Fail(v, "connect");
    std::string describe = Transact(
        v->control, Request(v, "DESCRIBE", url.text, "Accept: application/sdp\r\n"), timeoutMs);
    if (describe.find(" 200 ") == std::string::npos) return Fail(v, "DESCRIBE");
    size_t body = describe.find("\r\n\r\n");
    v->sdp = describe.substr(body + 4);
    std::string base = Header(describe, "Content-Base");
    if (base.empty()) base = url.text;
    std::string control;
    size_t m = describe.find("\nm=");
    // Searching from the first media line passes over a session-level control attribute, which
    // would name the whole presentation.
    size_t c = m == std::string::npos ? std::string::npos : describe.find("a=control:", m);
    if (c != std::string::npos)
        control = describe.substr(c + 10, describe.find_first_of("\r\n", c) - c - 10);
    // An absolute control URI is used as it is, and an empty one or "*" means the base. Otherwise
    // it is appended: a base ending in /live with track1 gives /live/track1.
    v->setupUri = control.rfind("rtsp://", 0) == 0 ? control
                  : control.empty() || control == "*"
                      ? base
                      : (base.back() == '/' ? base : base + "/") + control;
    std::string transport;
    if (tcp) {
        transport = "RTP/AVP/TCP;unicast;interleaved=0-1";
    } else {
        int port = 0;
        v->rtp = UdpPairSocket(&v->rtcp, &port, 4 << 20);
        if (v->rtp < 0) return Fail(v, "UDP ports");
        transport =
            "RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1);
    }
    std::string setup =
        Transact(v->control, Request(v, "SETUP", v->setupUri, "Transport: " + transport + "\r\n"),
                 timeoutMs);
    if (setup.find(" 200 ") == std::string::npos) return Fail(v, "SETUP");
    v->session = Header(setup, "Session");
    // Drops parameters: "abc;timeout=60" becomes "abc". Without a semicolon the whole value stays.
    v->session = v->session.substr(0, v->session.find(';'));
    // Over TCP the first media frames can arrive in the same read as the PLAY answer; early keeps
    // them for whoever reads the stream next.
    std::string play = Transact(
        v->control,
        Request(v, "PLAY", url.text, "Session: " + v->session + "\r\nRange: npt=0.000-\r\n"),
        timeoutMs, &v->early);
    if (play.find(" 200 ") == std::string::npos) return Fail(v, "PLAY");
    return true;
}

void Teardown(const Url& url, Playing* v, int timeoutMs) {
    if (v->control < 0) return;
    // Over UDP nothing else arrives on the control connection, so the answer
    // is the next response; it is read only to let the server finish.
    Transact(v->control, Request(v, "TEARDOWN", url.text, "Session: " + v->session + "\r\n"),
             timeoutMs);
}

void CloseViewer(Playing* v) {
    for (int* fd : {&v->control, &v->rtp, &v->rtcp}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

namespace {

// Characters outside the alphabet, "=" included, are skipped, and leftover bits short of a byte
// are dropped. "Zw==" gives 25 and 48, so acc is 1648 with 12 bits, and shifting by 4 yields 0x67.
std::vector<uint8_t> Base64Decode(const std::string& s) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : s) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else
            continue;
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> SpropParameterSets(const std::string& sdp) {
    std::vector<std::vector<uint8_t>> sets;
    size_t at = sdp.find("sprop-parameter-sets=");
    if (at == std::string::npos) return sets;
    at += 21;
    size_t end = sdp.find_first_of(";\r\n ", at);
    std::string list = sdp.substr(at, end - at);
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string one = list.substr(start, comma - start);
        auto nal = Base64Decode(one);
        if (!nal.empty()) sets.push_back(nal);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return sets;
}

void H264Depacketizer::Write(const uint8_t* p, size_t n) {
    static const uint8_t kStart[4] = {0, 0, 0, 1};
    au_.insert(au_.end(), kStart, kStart + 4);
    au_.insert(au_.end(), p, p + n);
    ++nals_;
}

// Before the first IDR (type 5), parameter sets (7 and 8) are held and other NAL units only
// counted as skipped. A new type 7 discards the held sets. Types 7, 8, 1, 5 thus write 7, 8, 5 and
// skip one.
void H264Depacketizer::Nal(const uint8_t* p, size_t n) {
    if (n == 0) return;
    int type = p[0] & 0x1f;
    if (!sawIdr_) {
        if (type == 7) params_.clear();
        if (type == 7 || type == 8) {
            params_.emplace_back(p, p + n);
        } else if (type == 5) {
            sawIdr_ = true;
            for (auto& ps : params_) Write(ps.data(), ps.size());
            Write(p, n);
        } else {
            ++skipped_;
        }
        return;
    }
    Write(p, n);
}

void H264Depacketizer::Packet(const uint8_t* rtp, size_t n) {
    if (n < 12 || (rtp[0] >> 6) != 2) return;
    size_t header = 12 + 4 * size_t(rtp[0] & 0x0f);
    if (rtp[0] & 0x10) {  // extension
        if (n < header + 4) return;
        // The extension length counts 32-bit words after its own 4 bytes: a length of 3 adds 16.
        header += 4 + 4 * (size_t(rtp[header + 2]) << 8 | rtp[header + 3]);
    }
    size_t end = n;
    if (rtp[0] & 0x20) end -= rtp[n - 1];  // padding
    // Padding larger than the packet wraps end above n, so both tests are needed. Payload can then
    // rely on at least one byte.
    if (end <= header || end > n) return;
    uint16_t seq = uint16_t(rtp[2] << 8 | rtp[3]);
    // 16-bit arithmetic makes 65535 to 0 a step of 1. From 10 to 13 the gap is 2 lost packets; a
    // duplicate gives 65535, which is not counted as loss. Any break abandons the open fragment.
    if (haveSeq_ && uint16_t(seq - lastSeq_) != 1) {
        uint16_t gap = uint16_t(seq - lastSeq_ - 1);
        if (gap < 30000) lost_ += gap;
        if (inFu_) ++droppedFragments_;
        inFu_ = false;
        fu_.clear();
    }
    haveSeq_ = true;
    lastSeq_ = seq;
    // Whole access units only (up to the marker bit): a run that stops
    // between the parameter sets and their picture leaves no stray tail.
    Payload(rtp + header, end - header);
    if ((rtp[1] & 0x80) && !au_.empty()) {
        fwrite(au_.data(), 1, au_.size(), out_);
        au_.clear();
    }
}

void H264Depacketizer::Payload(const uint8_t* p, size_t len) {
    int type = p[0] & 0x1f;
    if (type >= 1 && type <= 23) {
        Nal(p, len);
    } else if (type == 24) {
        size_t i = 1;
        // Each aggregated NAL unit follows a 2-byte size. A zero or overlong size ends the walk,
        // keeping the units already passed on.
        while (i + 2 <= len) {
            size_t sz = size_t(p[i]) << 8 | p[i + 1];
            i += 2;
            if (sz == 0 || i + sz > len) break;
            Nal(p + i, sz);
            i += sz;
        }
    } else if (type == 28 && len >= 2) {
        bool start = p[1] & 0x80, stop = p[1] & 0x40;
        if (start) {
            if (inFu_) ++droppedFragments_;
            // The NAL header is rebuilt from the top three bits of the first byte and the type in
            // the second: 0x7c and 0x85 give 0x65, an IDR slice.
            fu_.assign(1, uint8_t((p[0] & 0xe0) | (p[1] & 0x1f)));
            inFu_ = true;
        }
        if (!inFu_) return;  // middle of a NAL whose start was lost
        fu_.insert(fu_.end(), p + 2, p + len);
        if (stop) {
            Nal(fu_.data(), fu_.size());
            fu_.clear();
            inFu_ = false;
        }
    }
}

}  // namespace soak
