// A session with hand-made viewers for tests of the RTP send path: each
// viewer's RTP socket (UDP) or control connection (TCP) leads to a socket
// the test reads. Nothing leaves 127.0.0.1.
#ifndef RTP_SESSION_FIXTURE_H
#define RTP_SESSION_FIXTURE_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "rtspserver.h"

namespace rtptest {

struct Viewer {
    RTSPClient* client = nullptr;
    RTSPClientStream* stream = nullptr;
    int peer = -1;  // where the test reads what the viewer was sent
};

struct SessionOptions {
    const char* multicastIp = nullptr;
    int singleMode = 0;
    int udpMtu = 0;
    int tcpMtu = 0;
};

class SessionFixture {
public:
    explicit SessionFixture(const SessionOptions& options = {});
    ~SessionFixture();
    SessionFixture(const SessionFixture&) = delete;
    SessionFixture& operator=(const SessionFixture&) = delete;

    intptr_t handle() const { return reinterpret_cast<intptr_t>(session_); }
    RTSPSession* session() const { return session_; }
    RTSPServer* server() { return &server_; }
    void addStream(int codec, int codecType, int clockRate, int channels = 0);

    // A viewer of the named stream; thirdParty viewers have no connection
    // thread and are addressed by ipAddress and clientPort.
    Viewer& addUdpViewer(const char* encodingName, int state = STATE_PLAYING,
                         bool thirdParty = false);
    Viewer& addTcpViewer(const char* encodingName, int channel, int state = STATE_PLAYING);
    // Takes a viewer off the session's client list (under its lock) and frees it.
    void removeViewer(Viewer& v);
    std::list<Viewer>& viewers() { return viewers_; }

private:
    RTSPServer server_{};
    RTSPSession* session_ = nullptr;
    std::list<Viewer> viewers_;  // stable addresses
    void link(RTSPClient* c);
};

// Every datagram waiting on a UDP socket.
std::vector<std::vector<uint8_t>> DrainDatagrams(int fd);
// Everything waiting on a stream socket.
std::vector<uint8_t> DrainStream(int fd);
// Splits an interleaved byte stream into frames (prefix included).
std::vector<std::vector<uint8_t>> SplitInterleaved(const std::vector<uint8_t>& bytes);

inline uint16_t SeqOf(const std::vector<uint8_t>& rtp) {
    return uint16_t(rtp[2] << 8 | rtp[3]);
}
inline uint32_t SsrcOf(const std::vector<uint8_t>& rtp) {
    return uint32_t(rtp[8]) << 24 | uint32_t(rtp[9]) << 16 | uint32_t(rtp[10]) << 8 | rtp[11];
}
inline uint32_t TimestampOf(const std::vector<uint8_t>& rtp) {
    return uint32_t(rtp[4]) << 24 | uint32_t(rtp[5]) << 16 | uint32_t(rtp[6]) << 8 | rtp[7];
}

}  // namespace rtptest

#endif
