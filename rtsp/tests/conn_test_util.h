// A running server on 127.0.0.1 and a raw-socket RTSP client that sends
// exact bytes and reads exact responses.
#pragma once

#include "rtspserver.h"

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace conntest {

struct Response {
    std::string raw;  // status line and headers, up to the blank line
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string Header(const std::string& name) const;
};

// Fills `r.status` and `r.headers` from `r.raw`: the status from an RTSP
// status line, and from an HTTP one too when `httpToo`.
void ParseHead(Response& r, bool httpToo);

class RawClient {
public:
    explicit RawClient(uint16_t port);
    // With SO_RCVBUF set before connecting (a peer that holds little).
    RawClient(uint16_t port, int receiveBuffer);
    // From another loopback address (sourceIp, such as "127.0.0.2").
    RawClient(uint16_t port, int receiveBuffer, const char* sourceIp);
    // To `host` (a numeric IPv4 or IPv6 address) instead of 127.0.0.1.
    RawClient(const std::string& host, uint16_t port);
    ~RawClient();
    bool connected() const { return sock_ >= 0; }
    int fd() const { return sock_; }
    void Send(const std::string& bytes);
    // A request with the next CSeq and the given extra header lines
    // ("Name: value\r\n" each).
    Response Request(const std::string& method, const std::string& uri,
                     const std::string& headers = "");
    // Reads one response; status 0 when the connection ended first.
    Response Read(int timeoutMs = 5000);
    // True when the server closed the connection (within the timeout).
    bool SeesClose(int timeoutMs = 5000);
    int cseq = 0;

private:
    bool Fill(int timeoutMs);
    void Connect(const std::string& host, uint16_t port, int receiveBuffer, const char* sourceIp);
    int sock_ = -1;
    std::string buffer_;
};

// Records callbacks in the order they arrive, as short texts such as
// "event 1", "event 64" or "connection 0".
class Recorder {
public:
    void Add(const std::string& what);
    std::vector<std::string> Events();
    // Waits until `what` has been recorded.
    bool WaitFor(const std::string& what, int timeoutMs = 5000);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// The recorder the callbacks below write to, and the value they give back.
extern Recorder* gRecorder;
extern bool gAdmit;
extern bool gSeekAllowed;
void* RecordingEventCallback(RTSPClient* client, RTSPSession* session, int event, void* arg);
int RecordingConnectionCallback(int open, RTSPSession* session);

// A free TCP port on 127.0.0.1 for a server.
uint16_t FreeTcpPort();
// An even UDP port p with p and p + 1 free.
uint16_t FreeUdpPair();
// Where the server takes its next RTP port from. An atomic store, as the
// server's own updates are: the server's threads may be running already.
void SetNextRtpPort(uint16_t port);
// Starts a server on 127.0.0.1 at a free port; with `tunnelPort`, also its
// RTSP-over-HTTP port at another free port.
intptr_t StartServer(uint16_t& port, RTSPEventCallback callback = nullptr,
                     uint16_t* tunnelPort = nullptr);
// The same on `address` (RTSPServerStart's text).
intptr_t StartServerAt(const char* address, uint16_t& port, RTSPEventCallback callback = nullptr,
                       uint16_t* tunnelPort = nullptr);

// A socket address for a numeric IPv4 or IPv6 host and a port; false for
// a host that is neither.
bool HostAddress(const std::string& host, uint16_t port, sockaddr_storage* out, socklen_t* length);
// A UDP socket bound to `host`:`port`, or -1.
int BoundUdpSocket(const std::string& host, uint16_t port);
// Whether this host has the IPv6 loopback address (tests over ::1 skip
// without it).
bool HaveIpv6Loopback();

extern const std::vector<uint8_t> kH264Config;

// RFC 4648 Base64 with padding, as tunnel clients send requests.
std::string Base64(const std::string& in);
// The head of a tunnel GET or POST (a POST announces a long body).
std::string HttpHead(const char* method, const std::string& path, const std::string& cookie,
                     const char* version = "HTTP/1.0");

// Threads of this process, for leak checks.
int ThreadCount();

// The viewers' outgoing-queue limits, every other limit at its default.
inline int32_t SetViewerQueueLimits(int32_t bytes, int32_t stallMs) {
    RTSPConnectionLimits limits{};
    limits.outQueueBytes = bytes;
    limits.stallTimeoutMs = stallMs;
    return RTSPSetConnectionLimits(&limits);
}

}  // namespace conntest
