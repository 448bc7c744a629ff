/*
 * Sets up one RTSP session inside the test process, on a server record that has no sockets of its
 * own, and fakes its viewers as client records linked straight onto the session's list. The
 * constructor puts the server on the global list and creates the session there; streams and
 * viewers are added afterwards, and the destructor takes everything down in reverse. Each viewer's
 * sending socket leads to a peer descriptor, which the drain functions empty; SplitInterleaved
 * then cuts TCP bytes into frames. The client list belongs to the library's session, so the edits
 * made here hold clientListLock.
 */
#include "rtp_session_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace rtptest {

namespace {

// Numbers the session names, so that fixtures created in one process do not share a name.
std::atomic<int> gSessionCounter{0};

// The port is left 0, so the kernel picks a free one and getsockname reads it back into a; addr
// therefore receives the real port, in network byte order. A null addr means the caller does not
// need it.
int BoundUdp(sockaddr_in* addr) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) throw std::runtime_error("bind");
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int big = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    if (addr) *addr = a;
    return fd;
}

}  // namespace

SessionFixture::SessionFixture(const SessionOptions& o) {
    strcpy(server_.ipAddress, "127.0.0.1");
    server_.rtspPort = 1;
    server_.rtspSock = server_.httpSock = -1;
    MutexInit(&server_.sessionListLock);
    // Servers are listed while nothing else runs; tests in one process run
    // one at a time.
    server_.next = gblRtspServer;
    if (gblRtspServer) gblRtspServer->prev = &server_;
    gblRtspServer = &server_;
    int32_t err = 0;
    std::string name = "rtp-test-" + std::to_string(gSessionCounter++);
    // The handle is the session's address as an integer, with -1 for failure, which is why it can
    // be cast back to a pointer below.
    intptr_t h =
        RTSPSessionCreate(reinterpret_cast<intptr_t>(&server_), name.c_str(), o.multicastIp,
                          o.singleMode, o.udpMtu, o.tcpMtu, 0, 0, &err, nullptr, nullptr, 0);
    if (h == -1) throw std::runtime_error("RTSPSessionCreate");
    session_ = reinterpret_cast<RTSPSession*>(h);
}

SessionFixture::~SessionFixture() {
    while (!viewers_.empty()) removeViewer(viewers_.back());
    // Viewers have to be gone by now, because removing one needs a live session.
    RTSPSessionDestroy(handle());
    // A fixture built later sits in front of this one, so prev can be set; only the first record
    // of the list has to move the global head.
    if (server_.prev)
        server_.prev->next = server_.next;
    else
        gblRtspServer = server_.next;
    if (server_.next) server_.next->prev = server_.prev;
    MutexDestroy(&server_.sessionListLock);
}

void SessionFixture::addStream(int codec, int codecType, int clockRate, int channels) {
    if (RTSPAddStreamToSession(handle(), codec, codecType, clockRate, channels, 0, nullptr,
                               session_->isMulticast ? 5000 : 0) != 0) {
        throw std::runtime_error("RTSPAddStreamToSession");
    }
}

void SessionFixture::link(RTSPClient* c) {
    MutexLock(&session_->clientListLock);
    // tail ends up at the null pointer that closes the list, be it the head or the last record's
    // next, so an empty list needs no special case.
    RTSPClient** tail = &session_->clientList;
    RTSPClient* prev = nullptr;
    while (*tail) {
        prev = *tail;
        tail = &(*tail)->next;
    }
    c->prev = prev;
    __atomic_store_n(tail, c, __ATOMIC_RELAXED);
    session_->clientCount++;
    __atomic_add_fetch(c->transport == 1 ? &session_->tcpClientCount : &session_->udpClientCount, 1,
                       __ATOMIC_RELAXED);
    MutexUnlock(&session_->clientListLock);
}

static RTSPClient* NewClient(RTSPSession* s, const char* encodingName, int state, int transport,
                             bool thirdParty) {
    // calloc leaves the fields not set below at zero. removeViewer releases UDP records with free,
    // so the allocation has to stay in the malloc family.
    auto* c = static_cast<RTSPClient*>(calloc(1, sizeof(RTSPClient)));
    auto* cs = static_cast<RTSPClientStream*>(calloc(1, sizeof(RTSPClientStream)));
    strcpy(c->ipAddress, "127.0.0.1");
    c->transport = uint8_t(transport);
    c->state = state;
    // The zero from calloc would be a real descriptor, which removeViewer would close; -1 marks a
    // socket as absent.
    c->sock = c->httpPostSock = -1;
    c->thread = thirdParty ? pthread_t{} : pthread_self();
    c->session = s;
    c->streams = cs;
    snprintf(cs->encodingName, sizeof(cs->encodingName), "%s", encodingName);
    cs->rtpSock = -1;
    cs->ssrc = 0x1000u + uint32_t(random() & 0xFFFF);
    cs->client = c;
    return c;
}

Viewer& SessionFixture::addUdpViewer(const char* encodingName, int state, bool thirdParty) {
    Viewer v;
    v.client = NewClient(session_, encodingName, state, 0, thirdParty);
    v.stream = v.client->streams;
    sockaddr_in peerAddr;
    v.peer = BoundUdp(&peerAddr);
    v.stream->clientPort = ntohs(peerAddr.sin_port);
    v.stream->rtpSock = BoundUdp(nullptr);
    // A connected socket can send without naming a destination. Third-party viewers stay
    // unconnected, so the sender has to address each packet itself.
    if (!thirdParty)
        connect(v.stream->rtpSock, reinterpret_cast<sockaddr*>(&peerAddr), sizeof(peerAddr));
    link(v.client);
    viewers_.push_back(v);
    return viewers_.back();
}

Viewer& SessionFixture::addTcpViewer(const char* encodingName, int channel, int state) {
    Viewer v;
    v.client = NewClient(session_, encodingName, state, 1, false);
    v.stream = v.client->streams;
    // For TCP viewers clientPort holds the interleaved channel number instead of a port.
    v.stream->clientPort = channel;
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    v.client->sock = pair[0];
    v.client->interleaved = 1;
    v.peer = pair[1];
    // Only the reading end is made non-blocking; the session's end keeps the blocking default of
    // socketpair.
    fcntl(v.peer, F_SETFL, O_NONBLOCK);
    link(v.client);
    viewers_.push_back(v);
    return viewers_.back();
}

void SessionFixture::removeViewer(Viewer& v) {
    // The pointer is copied because v refers to an element of viewers_ that remove_if destroys. A
    // caller's reference to the viewer is dead after this call as well.
    RTSPClient* c = v.client;
    if (c->transport == 1) {
        // Interleaved viewers leave through the library's own teardown,
        // which also retires their outgoing queue: one left behind would be
        // taken for the queue of a later viewer given the same record
        // address and socket number.
        const int peer = v.peer;
        RTSPConnectionDestroy(c);
        close(peer);
        viewers_.remove_if([c](const Viewer& x) { return x.client == c; });
        return;
    }
    MutexLock(&session_->clientListLock);
    if (c->prev)
        c->prev->next = c->next;
    else
        __atomic_store_n(&session_->clientList, c->next, __ATOMIC_RELAXED);
    if (c->next) c->next->prev = c->prev;
    session_->clientCount--;
    __atomic_sub_fetch(c->transport == 1 ? &session_->tcpClientCount : &session_->udpClientCount, 1,
                       __ATOMIC_RELAXED);
    MutexUnlock(&session_->clientListLock);
    // Closing and freeing wait until the record is unlinked, so that nobody walking the list under
    // its lock can still meet it.
    if (c->sock >= 0) close(c->sock);
    if (v.stream->rtpSock >= 0) close(v.stream->rtpSock);
    close(v.peer);
    free(c->sessionCookie);
    free(c->streams);
    free(c);
    viewers_.remove_if([c](const Viewer& x) { return x.client == c; });
}

std::vector<std::vector<uint8_t>> DrainDatagrams(int fd) {
    std::vector<std::vector<uint8_t>> out;
    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no datagram is cut short. An
    // empty datagram returns 0 and is kept as an empty entry; only a negative result, such as
    // nothing left to read, ends the loop.
    uint8_t buf[70000];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n < 0) break;
        out.emplace_back(buf, buf + n);
    }
    return out;
}

std::vector<uint8_t> DrainStream(int fd) {
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        // Unlike on a datagram socket, 0 here means that the other end has closed.
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::vector<std::vector<uint8_t>> SplitInterleaved(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> frames;
    size_t i = 0;
    while (i + 4 <= bytes.size() && bytes[i] == '$') {
        // Bytes 2 and 3 hold the payload length, high byte first: 0x05 0xA4 is 1444, which makes a
        // frame of 1448 bytes. A frame that has not fully arrived ends the loop and leaves i short
        // of the end.
        size_t len = size_t(bytes[i + 2]) << 8 | bytes[i + 3];
        if (i + 4 + len > bytes.size()) break;
        frames.emplace_back(bytes.begin() + long(i), bytes.begin() + long(i + 4 + len));
        i += 4 + len;
    }
    if (i != bytes.size()) frames.push_back({});  // trailing garbage shows as an empty frame
    return frames;
}

}  // namespace rtptest
