/*
 * Gives the connection tests their client, their server start-up and small probes of the process.
 * The client writes request text to a plain socket and collects replies in a buffer, from which
 * heads and bodies are cut one at a time. The callbacks turn server events into text in a recorder
 * that a test thread can wait on, and global flags decide what they answer. Ports are probed by
 * binding and releasing them, so server start-up tries again with new ports when it fails.
 */
#include "conn_test_util.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace conntest {

const std::vector<uint8_t> kH264Config = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e,
                                          0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80};

// While this is null the callbacks record nothing, but they still answer the server.
Recorder* gRecorder = nullptr;
bool gAdmit = true;
bool gSeekAllowed = true;

// Names match case-sensitively and the first match wins. A missing header gives an empty string,
// the same as a header with an empty value.
std::string Response::Header(const std::string& name) const {
    for (const auto& h : headers) {
        if (h.first == name) {
            return h.second;
        }
    }
    return {};
}

RawClient::RawClient(uint16_t port) : RawClient(port, 0) {}

RawClient::RawClient(uint16_t port, int receiveBuffer) {
    Connect("127.0.0.1", port, receiveBuffer, nullptr);
}

RawClient::RawClient(uint16_t port, int receiveBuffer, const char* sourceIp) {
    Connect("127.0.0.1", port, receiveBuffer, sourceIp);
}

RawClient::RawClient(const std::string& host, uint16_t port) {
    Connect(host, port, 0, nullptr);
}

// Each failure after the socket exists closes it and sets sock_ to -1, which the send and read
// calls check.
void RawClient::Connect(const std::string& host, uint16_t port, int receiveBuffer,
                        const char* sourceIp) {
    sockaddr_storage a{};
    socklen_t length = 0;
    if (!HostAddress(host, port, &a, &length)) {
        return;
    }
    sock_ = socket(a.ss_family, SOCK_STREAM, 0);
    if (receiveBuffer > 0) {
        // Set before connect, because TCP settles its window scale in the handshake and a small
        // buffer has to be in force by then.
        setsockopt(sock_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    if (sourceIp != nullptr) {
        sockaddr_storage from{};
        socklen_t fromLength = 0;
        // Port 0 fixes the source address and leaves the choice of source port to the kernel.
        if (!HostAddress(sourceIp, 0, &from, &fromLength) ||
            bind(sock_, reinterpret_cast<sockaddr*>(&from), fromLength) != 0) {
            close(sock_);
            sock_ = -1;
            return;
        }
    }
    if (connect(sock_, reinterpret_cast<sockaddr*>(&a), length) != 0) {
        close(sock_);
        sock_ = -1;
    }
}

// Takes numeric addresses, trying IPv4 and then IPv6; host names are not looked up. On failure the
// length is left unwritten.
bool HostAddress(const std::string& host, uint16_t port, sockaddr_storage* out, socklen_t* length) {
    *out = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(out);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        *length = sizeof *v4;
        return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        *length = sizeof *v6;
        return true;
    }
    return false;
}

// The caller owns the returned descriptor and must close it; -1 means a bad address or a failed
// bind.
int BoundUdpSocket(const std::string& host, uint16_t port) {
    sockaddr_storage a{};
    socklen_t length = 0;
    if (!HostAddress(host, port, &a, &length)) {
        return -1;
    }
    int s = socket(a.ss_family, SOCK_DGRAM, 0);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), length) != 0) {
        close(s);
        s = -1;
    }
    return s;
}

bool HaveIpv6Loopback() {
    const int s = BoundUdpSocket("::1", 0);
    if (s < 0) {
        return false;
    }
    close(s);
    return true;
}

RawClient::~RawClient() {
    if (sock_ >= 0) {
        close(sock_);
    }
}

void RawClient::Send(const std::string& bytes) {
    size_t sent = 0;
    while (sock_ >= 0 && sent < bytes.size()) {
        // One send may accept just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed peer into an error instead of a SIGPIPE that would end the test process.
        ssize_t n = send(sock_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += size_t(n);
    }
}

// Each line in the extra headers must bring its own CRLF, since the last one added here forms the
// blank line that ends the head.
Response RawClient::Request(const std::string& method, const std::string& uri,
                            const std::string& headers) {
    Send(method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq) + "\r\n" + headers +
         "\r\n");
    return Read();
}

// A timeout, a closed connection and a socket error all give false, so callers cannot tell them
// apart.
bool RawClient::Fill(int timeoutMs) {
    pollfd p{sock_, POLLIN, 0};
    if (sock_ < 0 || poll(&p, 1, timeoutMs) != 1) {
        return false;
    }
    char chunk[4096];
    ssize_t n = recv(sock_, chunk, sizeof chunk, 0);
    if (n <= 0) {
        return false;
    }
    buffer_.append(chunk, size_t(n));
    return true;
}

// Expects raw to end with the blank line, as Read cuts it.
void ParseHead(Response& r, bool httpToo) {
    const size_t lineEnd = r.raw.find("\r\n");
    const std::string status = r.raw.substr(0, lineEnd);
    if (status.rfind("RTSP/1.0 ", 0) == 0 || (httpToo && status.rfind("HTTP/1.", 0) == 0)) {
        // Both accepted prefixes put the code at offset 9: "RTSP/1.0 200 OK" gives 200.
        r.status = std::atoi(status.c_str() + 9);
    }
    size_t at = lineEnd + 2;
    // Stops before the blank line's CRLF. For "RTSP/1.0 200 OK", "CSeq: 1" and the blank line, raw
    // has 28 bytes: the header starts at 17, the next position is 26, and the loop ends.
    while (at < r.raw.size() - 2) {
        const size_t next = r.raw.find("\r\n", at);
        const std::string line = r.raw.substr(at, next - at);
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        at = next + 2;
    }
}

// The timeout applies to each wait for bytes, not to the whole reply. If the head never completes,
// a default Response is returned and the partial bytes stay buffered.
Response RawClient::Read(int timeoutMs) {
    Response r;
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (!Fill(timeoutMs)) {
            return r;
        }
    }
    r.raw = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    ParseHead(r, false);
    // Without a Content-Length, atoi of the empty string gives 0 and no body is read.
    const size_t length = size_t(std::atoi(r.Header("Content-Length").c_str()));
    while (buffer_.size() < length) {
        if (!Fill(timeoutMs)) {
            break;
        }
    }
    r.body = buffer_.substr(0, length);
    // Erases what was really taken, which is less than the announced length if the body was cut
    // short. Later bytes stay for the next Read.
    buffer_.erase(0, r.body.size());
    return r;
}

// Pending data counts as still open, and one byte of it is consumed by the check.
bool RawClient::SeesClose(int timeoutMs) {
    pollfd p{sock_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) {
        return false;
    }
    char c;
    return recv(sock_, &c, 1, 0) <= 0;
}

void Recorder::Add(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(what);
    changed_.notify_all();
}

std::vector<std::string> Recorder::Events() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
}

// Searches the whole history for an exact match, so an event recorded before the call satisfies it
// at once. Nothing is removed, and a second wait for the same text also succeeds.
bool Recorder::WaitFor(const std::string& what, int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& e : events_) {
            if (e == what) {
                return true;
            }
        }
        return false;
    });
}

void* RecordingEventCallback(RTSPClient* client, RTSPSession* session, int event, void* arg) {
    // Static because its address is returned as the non-null answer and must outlive the call.
    static int32_t start = 0;
    if (gRecorder != nullptr) {
        std::string text = "event " + std::to_string(event);
        if (event == RTSP_EVENT_CLIENT_JOINED && arg != nullptr) {
            text += " " + std::string(static_cast<const char*>(arg));
        }
        if (event == RTSP_EVENT_PLAY && arg != nullptr) {
            text += " at " + std::to_string(*static_cast<int32_t*>(arg));
        }
        gRecorder->Add(text);
    }
    // A play event with a position is answered by handing the same pointer back, or null to refuse
    // the seek.
    if (event == RTSP_EVENT_PLAY && arg != nullptr) {
        return gSeekAllowed ? arg : nullptr;
    }
    return event == RTSP_EVENT_CLIENT_JOINED ? nullptr : &start;
}

int RecordingConnectionCallback(int open, RTSPSession* session) {
    if (gRecorder != nullptr) {
        gRecorder->Add("connection " + std::to_string(open));
    }
    return open == 1 ? (gAdmit ? 1 : 0) : 0;
}

namespace {

int BoundSocket(int type, uint16_t port) {
    int s = socket(AF_INET, type, 0);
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

// A random port below the kernel's ephemeral range: one from that range can
// be taken at any moment as the local end of another test's outgoing
// connection, and a server that binds it then fails.
uint16_t CandidatePort() {
    static std::mt19937 random{std::random_device{}()};
    static std::mutex lock;
    int ephemeralStart = 32768;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d", &ephemeralStart) != 1) ephemeralStart = 32768;
        std::fclose(f);
    }
    // Tests may ask from several threads, and the shared generator is not thread-safe.
    std::lock_guard<std::mutex> hold(lock);
    // The bound is inclusive; with 32768 the highest result is 32766, so the port after it, used
    // for pairs, is still below the ephemeral range.
    return uint16_t(std::uniform_int_distribution<int>(20000, ephemeralStart - 2)(random));
}

}  // namespace

// The port is free again on return and may be taken before the caller binds it. 0 means that 1000
// candidates failed.
uint16_t FreeTcpPort() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const uint16_t port = CandidatePort();
        int s = BoundSocket(SOCK_STREAM, port);
        if (s >= 0) {
            close(s);
            return port;
        }
    }
    return 0;
}

void SetNextRtpPort(uint16_t port) {
    __atomic_store_n(&gblRtpPort, port, __ATOMIC_RELAXED);
}

uint16_t FreeUdpPair() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Clears the low bit, so 20001 becomes 20000: by convention RTP takes the even port and
        // RTCP the odd one above.
        const uint16_t p = uint16_t(CandidatePort() & ~1u);
        int a = BoundSocket(SOCK_DGRAM, p);
        int b = BoundSocket(SOCK_DGRAM, uint16_t(p + 1));
        if (a >= 0) {
            close(a);
        }
        if (b >= 0) {
            close(b);
        }
        // Both descriptors are closed by now; their values just tell whether both binds succeeded.
        if (a >= 0 && b >= 0) {
            return p;
        }
    }
    return 0;
}

intptr_t StartServer(uint16_t& port, RTSPEventCallback callback, uint16_t* tunnelPort) {
    return StartServerAt("127.0.0.1", port, callback, tunnelPort);
}

intptr_t StartServerAt(const char* address, uint16_t& port, RTSPEventCallback callback,
                       uint16_t* tunnelPort) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        port = FreeTcpPort();
        if (tunnelPort != nullptr) {
            *tunnelPort = FreeTcpPort();
            // Two draws can coincide; drawing again uses up one of the 20 attempts.
            if (*tunnelPort == port) continue;
        }
        int32_t code = 0;
        intptr_t server =
            RTSPServerStart(address, port, tunnelPort ? *tunnelPort : 0, callback, &code);
        if (server != -1) {
            return server;
        }
    }
    return -1;
}

// Linux lists each thread of the process as an entry here; the dot entries are skipped.
int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                ++n;
            }
        }
        closedir(d);
    }
    return n;
}

std::string Base64(const std::string& in) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // The uint8_t casts keep bytes from 0x80 up from being sign-extended into the other bits.
        uint32_t v = uint8_t(in[i]) << 16 | uint8_t(in[i + 1]) << 8 | uint8_t(in[i + 2]);
        out += {a[v >> 18], a[v >> 12 & 63], a[v >> 6 & 63], a[v & 63]};
    }
    if (in.size() - i == 1) {
        // One byte left over gives two characters and two pads: "M" (0x4D) yields indices 19 and
        // 16, so "TQ==".
        uint32_t v = uint8_t(in[i]) << 16;
        out += {a[v >> 18], a[v >> 12 & 63], '=', '='};
    } else if (in.size() - i == 2) {
        uint32_t v = uint8_t(in[i]) << 16 | uint8_t(in[i + 1]) << 8;
        out += {a[v >> 18], a[v >> 12 & 63], a[v >> 6 & 63], '='};
    }
    return out;
}

// Builds just the head. The POST length is a fixed figure, not the size of any body passed in.
std::string HttpHead(const char* method, const std::string& path, const std::string& cookie,
                     const char* version) {
    std::string h = std::string(method) + " " + path + " " + version + "\r\n";
    if (!cookie.empty()) h += "x-sessioncookie: " + cookie + "\r\n";
    h += "Accept: application/x-rtsp-tunnelled\r\n";
    if (std::string(method) == "POST")
        h += "Content-Type: application/x-rtsp-tunnelled\r\nContent-Length: 32767\r\n";
    return h + "\r\n";
}

}  // namespace conntest
