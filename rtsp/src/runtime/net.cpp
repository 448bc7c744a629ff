// The socket and signal calls shared by the whole library.
#include "runtime/net.h"

#include "runtime/limits.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace runtime {

namespace {
std::atomic<SocketCloseHook> gCloseHook{nullptr};

void BeforeClose(int sock) {
    if (SocketCloseHook hook = gCloseHook.load(std::memory_order_acquire)) hook(sock);
}

// Every even port is tried at most once before giving up.
constexpr int kMaxPortAttempts = 32768;
constexpr int kListenBacklog = 10;

// A peer that vanished without a FIN (power cut, NAT entry expired) is
// otherwise never noticed on a connection the server only writes to or
// that sits idle between requests: keep-alive makes its reads fail
// (ETIMEDOUT), which ends the connection as a disconnect.
void SetKeepAlive(int sock) {
    const RTSPConnectionLimits limits = CurrentLimits();
    const int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
        setsockopt(sock, IPPROTO_TCP, TCP_KEEPIDLE, &limits.keepAliveIdleS,
                   sizeof limits.keepAliveIdleS) != 0 ||
        setsockopt(sock, IPPROTO_TCP, TCP_KEEPINTVL, &limits.keepAliveIntervalS,
                   sizeof limits.keepAliveIntervalS) != 0 ||
        setsockopt(sock, IPPROTO_TCP, TCP_KEEPCNT, &limits.keepAliveCount,
                   sizeof limits.keepAliveCount) != 0) {
        RtpRtspErrorPrint("Cannot set TCP keep-alive on an accepted connection\n");
    }
}
}  // namespace

int ListenTcp(const char* ip, int port, const char* label, const char* caller,
              ListenFailure* failure) {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        RtpRtspErrorPrint("Cannot Create %s Server Socket\n", label);
        *failure = ListenFailure::Socket;
        return -1;
    }
    int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        RtpRtspErrorPrint(" %s : Failed to set Reuseaddr \n", caller);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    if (inet_aton(ip, &addr.sin_addr) == 0 ||
        bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        RtpRtspErrorPrint("Cannot bind %s Server Socket to port %d\n", label, port);
        close(sock);
        *failure = ListenFailure::Bind;
        return -1;
    }
    if (listen(sock, kListenBacklog) != 0) {
        RtpRtspErrorPrint("Listening Failed \n");
        close(sock);
        *failure = ListenFailure::Listen;
        return -1;
    }
    return sock;
}

int AcceptWithPeer(int listener, char* ip, size_t ipSize) {
    for (;;) {
        const int sock = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (sock < 0) return -1;
        sockaddr_in peer{};
        socklen_t peerLen = sizeof peer;
        if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) {
            RtpRtspErrorPrint("Can not get the IP address of connected client \n");
            close(sock);
            continue;
        }
        inet_ntop(AF_INET, &peer.sin_addr, ip, socklen_t(ipSize));
        SetKeepAlive(sock);
        return sock;
    }
}

void SetSocketCloseHook(SocketCloseHook hook) {
    gCloseHook.store(hook, std::memory_order_release);
}

void CloseSocket(int sock) {
    if (sock == -1) return;
    BeforeClose(sock);
    close(sock);
}

int32_t BindNextRtpPort(int sock) {
    for (int attempt = 0; attempt < kMaxPortAttempts; ++attempt) {
        const uint16_t port = TakeRtpPort();
        if (port == 0) continue;  // 0 would let the kernel choose
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) return port;
    }
    return -1;
}

}  // namespace runtime

extern "C" {

// The next server-side RTP port (see TakeRtpPort).
RTSP_API uint16_t gblRtpPort = 2000;

// MSG_TRUNC makes the result the datagram's full length even when only
// `size` bytes were stored, so callers can see that a packet was cut.
RTSP_API int RtpRtspUDPSockRecv(int sock, void* buf, int size, struct sockaddr* fromAddr,
                                socklen_t* fromLen) {
    for (;;) {
        ssize_t result = recvfrom(sock, buf, size > 0 ? static_cast<size_t>(size) : 0, MSG_TRUNC,
                                  fromAddr, fromLen);
        if (result >= 0) return static_cast<int>(result);
        int err = errno;
        if (err != EINTR && err != ESPIPE) return static_cast<int>(result);
        RtpRtspInfoPrint("UDP recv function error in linux: Err :%d Retval: %d \n", err,
                         static_cast<int>(result));
        perror("");
    }
}

// shutdown first: it wakes a thread blocked in accept or recv on the
// socket, which close alone does not do.
RTSP_API void CloseServerSock(int sock) {
    if (sock == -1) return;
    runtime::BeforeClose(sock);
    shutdown(sock, SHUT_RDWR);
    close(sock);
}

RTSP_API void HandleSignal(void) {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

}  // extern "C"
