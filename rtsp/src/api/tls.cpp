// The exported TLS calls: a server's TLS listeners (RTSP, and the tunnel),
// the reload of their certificate, the counts.
#include "api/tls.h"

#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "connection/secure.h"
#include "http/secure_listener.h"
#include "registry/addresses.h"
#include "runtime/lock.h"
#include "runtime/net.h"
#include "tls/context.h"
#include "tls/streams.h"

namespace {

// Adds TLS listeners to a server that is already running and keeps their state in a map keyed by
// the server pointer. A start loads the certificate into a context, opens the RTSP listener, then
// the optional HTTP tunnel, and enters the result in the map only once both have succeeded. Reload
// works on that same context through the map, while shutdown takes the entry out and stops the
// listeners. Accept threads hold plain pointers into this struct, so it must stay at one address
// and outlive them.
struct ServerTls {
    // Declared first, so it is destroyed last: both listeners below keep a raw pointer to it.
    std::unique_ptr<tls::Context> context;
    connection::SecureListener rtsp;
    http::SecureTunnel tunnel;
};

// A start refuses a config with a bit outside this mask, so a new flag has to be added here too.
constexpr uint32_t kKnownFlags = RTSP_TLS_ALLOW_CLEAR_UDP | RTSP_TLS_NO_KERNEL_TLS;

// Guards the map returned by Servers(); each caller holds it while using the map or an iterator
// into it.
runtime::RankedMutex gLock{runtime::LockRank::kTlsServers};

// Never destroyed: a server may be shut down during static destruction.
std::map<const RTSPServer*, std::unique_ptr<ServerTls>>& Servers() {
    static auto* servers = new std::map<const RTSPServer*, std::unique_ptr<ServerTls>>;
    return *servers;
}

// Accepts 1 to 65535. A tunnel port of 0 fails here, so the start call tests for 0 separately, as
// "no tunnel".
bool ValidPort(int32_t port) {
    return port > 0 && port <= 65535;
}

// A listening socket on the server's address; -1 with `failure` set. The
// TLS listeners queue more connections than the plain ones (whose backlog
// is 10): a client's handshake takes a while, so clients come in bursts
// faster than one at a time, and a full queue drops a connection attempt
// for a second (the client's SYN is sent again only then).
constexpr int kTlsBacklog = 128;
int Listen(RTSPServer* server, int32_t port, const char* label, runtime::ListenFailure* failure) {
    const int sock = runtime::ListenTcp(registry::ServerAddressText(server).c_str(), port, label,
                                        "RTSPServerStartTls", failure);
    // The socket is listening already; this second listen() only raises its backlog. If it fails,
    // the socket is still returned and works with the shorter queue.
    if (sock >= 0 && listen(sock, kTlsBacklog) != 0) {
        RtpRtspErrorPrint("Cannot widen the %s listen queue\n", label);
    }
    return sock;
}

// The shutdown wakes the accept thread, and the descriptor is closed only after the thread has
// ended, so its number cannot be reused under the thread. A sock of -1 means not running, which
// makes a repeated call harmless.
void StopRtspListener(connection::SecureListener& l) {
    if (l.sock == -1) return;
    shutdown(l.sock, SHUT_RDWR);
    WaitForThreadCompletion(l.thread);
    close(l.sock);
    l.sock = -1;
}

// The RTSP listener and its accept thread; 0 or a code.
int32_t StartRtspListener(ServerTls& t, RTSPServer* server, int32_t port, bool clearUdp) {
    runtime::ListenFailure failure{};
    const int sock = Listen(server, port, "RTSP over TLS", &failure);
    if (sock < 0) return runtime::ListenFailureCode(failure);
    // Filled in before the thread is created, because the thread is given this struct and may read
    // it at once.
    t.rtsp.server = server;
    t.rtsp.port = port;
    t.rtsp.sock = sock;
    t.rtsp.context = t.context.get();
    t.rtsp.clearUdpAllowed = clearUdp;
    if (ThreadCreate(&t.rtsp.thread, connection::SecureAcceptThread, &t.rtsp) != 0) {
        RtpRtspErrorPrint("Can not start the RTSP-over-TLS accept thread\n");
        close(sock);
        // With no thread to join, the listener must read as stopped.
        t.rtsp.sock = -1;
        return RTSP_ERR_THREAD_CREATE;
    }
    return 0;
}

// The tunnel's listener and accept thread; false after printing why.
bool StartTunnel(ServerTls& t, RTSPServer* server, int32_t port, bool clearUdp) {
    runtime::ListenFailure failure{};
    const int sock = Listen(server, port, "HTTP over TLS", &failure);
    // The failure kind is dropped here: the caller reports RTSP_ERR_HTTP_START whatever went
    // wrong.
    if (sock < 0) return false;
    t.tunnel.server = server;
    t.tunnel.port = port;
    t.tunnel.sock = sock;
    t.tunnel.context = t.context.get();
    t.tunnel.clearUdpAllowed = clearUdp;
    if (!http::StartSecureTunnel(t.tunnel)) {
        RtpRtspErrorPrint("Can not start the HTTP TLS server accept thread\n");
        close(sock);
        t.tunnel.sock = -1;
        return false;
    }
    return true;
}

}  // namespace

namespace api {

void StopTls(RTSPServer* server) {
    // Ownership moves out of the map under the lock, but the threads are waited for after it is
    // released, so other servers' TLS calls are not held up by the wait. A second call finds no
    // entry and returns, which lets a failed server shutdown be tried again. The struct is freed
    // on return, after the listeners have stopped.
    std::unique_ptr<ServerTls> t;
    {
        std::lock_guard<runtime::RankedMutex> hold(gLock);
        auto it = Servers().find(server);
        if (it == Servers().end()) return;
        t = std::move(it->second);
        Servers().erase(it);
    }
    http::StopSecureTunnel(t->tunnel);
    StopRtspListener(t->rtsp);
    // Running connections hold references of their own to the certificate.
}

}  // namespace api

extern "C" {

RTSP_API int32_t RTSPServerStartTls(intptr_t serverHandle, int32_t tlsPort, int32_t tlsHttpPort,
                                    const RTSPTlsConfig* config) {
    if (serverHandle <= 0 || ValidateServerHandle(serverHandle) != 0 || !ValidPort(tlsPort) ||
        (tlsHttpPort != 0 && !ValidPort(tlsHttpPort)) || config == nullptr ||
        config->certificateFile == nullptr || config->privateKeyFile == nullptr ||
        (config->flags & ~kKnownFlags) != 0) {
        RtpRtspErrorPrint("Invalid input arguments passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    auto* server = reinterpret_cast<RTSPServer*>(serverHandle);
    {
        std::lock_guard<runtime::RankedMutex> hold(gLock);
        if (Servers().count(server) != 0) {
            RtpRtspErrorPrint("TLS is already started on this server\n");
            return RTSP_ERR_INVALID_ARGUMENT;
        }
    }
    tls::Settings settings;
    settings.kernelTls = (config->flags & RTSP_TLS_NO_KERNEL_TLS) == 0;
    std::string why;
    // On the heap because the accept threads get addresses inside it; moving the unique_ptr into
    // the map later leaves the object where it is.
    auto t = std::make_unique<ServerTls>();
    t->context =
        tls::Context::Load(config->certificateFile, config->privateKeyFile, settings, &why);
    if (!t->context) {
        RtpRtspErrorPrint("Cannot start RTSP over TLS: %s\n", why.c_str());
        return RTSP_ERR_TLS;
    }
    const bool clearUdp = (config->flags & RTSP_TLS_ALLOW_CLEAR_UDP) != 0;
    const int32_t code = StartRtspListener(*t, server, tlsPort, clearUdp);
    if (code != 0) return code;
    if (tlsHttpPort != 0 && !StartTunnel(*t, server, tlsHttpPort, clearUdp)) {
        RtpRtspErrorPrint("Cannot start RTSP over HTTP over TLS server \n");
        // The RTSP accept thread is already running and must end before the return frees the
        // struct it uses.
        StopRtspListener(t->rtsp);
        return RTSP_ERR_HTTP_START;
    }
    RtpRtspInfoPrint("Server started with RTSP over TLS on IP %s, Port %d (certificate %s)\n",
                     registry::ServerAddressText(server).c_str(), tlsPort, config->certificateFile);
    std::lock_guard<runtime::RankedMutex> hold(gLock);
    Servers()[server] = std::move(t);
    return 0;
}

RTSP_API int32_t RTSPServerReloadTls(intptr_t serverHandle, const char* certificateFile,
                                     const char* privateKeyFile) {
    if (serverHandle <= 0 || ValidateServerHandle(serverHandle) != 0 ||
        certificateFile == nullptr || privateKeyFile == nullptr) {
        RtpRtspErrorPrint("Invalid input arguments passed\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    const auto* server = reinterpret_cast<const RTSPServer*>(serverHandle);
    std::lock_guard<runtime::RankedMutex> hold(gLock);
    auto it = Servers().find(server);
    if (it == Servers().end()) {
        RtpRtspErrorPrint("TLS is not started on this server\n");
        return RTSP_ERR_INVALID_ARGUMENT;
    }
    std::string why;
    // The context object is kept rather than replaced, so the listeners' pointers to it stay
    // valid. Holding the lock throughout stops a concurrent shutdown from freeing it during the
    // reload.
    if (!it->second->context->Reload(certificateFile, privateKeyFile, &why)) {
        RtpRtspErrorPrint("Cannot reload the TLS certificate: %s\n", why.c_str());
        return RTSP_ERR_TLS;
    }
    RtpRtspInfoPrint("TLS certificate reloaded from %s\n", certificateFile);
    return 0;
}

RTSP_API void RTSPGetTlsStats(RTSPTlsStats* stats) {
    if (stats == nullptr) return;
    // The counts are not per server, which is why no handle is taken.
    const tls::Counts c = tls::CurrentCounts();
    stats->handshakes = c.handshakes;
    stats->handshakeFailures = c.handshakeFailures;
    stats->handshakeTimeouts = c.handshakeTimeouts;
    stats->kernelSend = c.kernelSend;
    stats->kernelReceive = c.kernelReceive;
}

}  // extern "C"
