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
#include <optional>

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

// The socket a listener binds, with IPV6_V6ONLY set as its address asks;
// -1 with errno as socket() left it.
int ListenSocket(const Address& local, bool bothFamilies) {
    const int sock = socket(local.Domain(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock >= 0 && local.IsV6()) {
        // Set either way: the system's default (bindv6only) is not ours.
        const int v6only = bothFamilies ? 0 : 1;
        setsockopt(sock, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    return sock;
}
}  // namespace

int ListenTcp(const char* ip, int port, const char* label, const char* caller,
              ListenFailure* failure) {
    const bool bothFamilies = ip[0] == '\0';
    std::optional<Address> local =
        bothFamilies ? Address::Unspecified(Family::V6) : Address::ParseLoose(ip);
    // Where the text names no address the socket is still made, so that
    // the bind fails as it always has for such a text.
    int sock = ListenSocket(local ? *local : Address::Unspecified(Family::V4), bothFamilies);
    if (sock < 0 && bothFamilies && errno == EAFNOSUPPORT) {
        RtpRtspInfoPrint("No IPv6 on this host: %s listens on IPv4 alone\n", label);
        local = Address::Unspecified(Family::V4);
        sock = ListenSocket(*local, false);
    }
    if (sock < 0) {
        RtpRtspErrorPrint("Cannot Create %s Server Socket\n", label);
        *failure = ListenFailure::Socket;
        return -1;
    }
    int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        RtpRtspErrorPrint(" %s : Failed to set Reuseaddr \n", caller);
    }
    const SocketAddress addr = local ? local->ToSocket(uint16_t(port)) : SocketAddress();
    if (!local || bind(sock, addr.get(), addr.length) != 0) {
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

int32_t ListenFailureCode(ListenFailure failure) {
    switch (failure) {
        case ListenFailure::Socket:
            return RTSP_ERR_SOCKET;
        case ListenFailure::Bind:
            return RTSP_ERR_BIND;
        case ListenFailure::Listen:
            return RTSP_ERR_LISTEN;
    }
    return RTSP_ERR_SOCKET;
}

int AcceptWithPeer(int listener, ConnectionAddresses* addresses) {
    for (;;) {
        const int sock = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (sock < 0) return -1;
        sockaddr_storage peer{};
        socklen_t peerLen = sizeof peer;
        if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) {
            RtpRtspErrorPrint("Can not get the IP address of connected client \n");
            close(sock);
            continue;
        }
        addresses->peer = Address::FromSocket(reinterpret_cast<sockaddr*>(&peer), peerLen);
        sockaddr_storage local{};
        socklen_t localLen = sizeof local;
        addresses->local = getsockname(sock, reinterpret_cast<sockaddr*>(&local), &localLen) == 0
                               ? Address::FromSocket(reinterpret_cast<sockaddr*>(&local), localLen)
                               : Address();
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

std::string PeerTextOf(int sock) {
    sockaddr_storage peer{};
    socklen_t peerLen = sizeof peer;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return std::string();
    return Address::FromSocket(reinterpret_cast<sockaddr*>(&peer), peerLen).Text();
}

int OpenUdpSocket(Family family) {
    const int domain = family == Family::V6 ? AF_INET6 : AF_INET;
    const int sock = socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock >= 0 && domain == AF_INET6) {
        const int v6only = 1;
        setsockopt(sock, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    return sock;
}

int32_t BindNextRtpPort(int sock) {
    int domain = AF_INET;
    socklen_t domainLen = sizeof domain;
    getsockopt(sock, SOL_SOCKET, SO_DOMAIN, &domain, &domainLen);
    const Address any = Address::Unspecified(domain == AF_INET6 ? Family::V6 : Family::V4);
    for (int attempt = 0; attempt < kMaxPortAttempts; ++attempt) {
        const uint16_t port = TakeRtpPort();
        if (port == 0) continue;  // 0 would let the kernel choose
        const SocketAddress local = any.ToSocket(port);
        if (bind(sock, local.get(), local.length) == 0) return port;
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
