#include "http/secure_listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "connection/secure.h"
#include "guard/settings.h"
#include "http/tunnel.h"
#include "runtime/lock.h"
#include "runtime/net.h"
#include "runtime/threads.h"
#include "tls/streams.h"

namespace http {

// Connections between their accept and the handling of their first
// request; shared with their threads, which may end after the tunnel.
struct PendingConnections {
    runtime::RankedMutex lock{runtime::LockRank::kTlsPending};
    std::condition_variable_any idle;
    std::set<int> socks;  // shut down by a stop, to wake their threads
    int threads = 0;
    bool stopping = false;
};

namespace {

// Connections of one tunnel that may be in their handshake or first
// request at once; further ones are closed as they are accepted.
constexpr int kMaxPending = 256;

// First requests are handled one at a time, tunnels of every server
// together (as one plain accept thread would).
runtime::RankedMutex gIntake{runtime::LockRank::kTunnelIntake};

struct Job {
    RTSPServer* server;
    int sock;
    runtime::ConnectionAddresses ends;
    std::shared_ptr<PendingConnections> pending;
};

void* ConnectionThread(void* arg) {
    const std::unique_ptr<Job> job(static_cast<Job*>(arg));
    PendingConnections& p = *job->pending;
    std::string text;
    const std::string peer = job->ends.peer.Text();
    if (connection::FinishHandshake(job->sock, peer.c_str())) {
        text = ReadFirstRequest(job->sock, peer);
    }
    bool stopping;
    {
        std::lock_guard<runtime::RankedMutex> hold(p.lock);
        p.socks.erase(job->sock);
        stopping = p.stopping;
    }
    if (text.empty() || stopping) {
        runtime::CloseSocket(job->sock);
    } else {
        std::lock_guard<runtime::RankedMutex> intake(gIntake);
        HandleFirstRequest(job->server, job->sock, job->ends, text);
    }
    std::lock_guard<runtime::RankedMutex> hold(p.lock);
    --p.threads;
    p.idle.notify_all();
    return nullptr;
}

// A thread of its own for an accepted connection, or the connection closed.
void Spawn(SecureTunnel& t, int sock, const runtime::ConnectionAddresses& ends) {
    PendingConnections& p = *t.pending;
    const std::string ip = ends.peer.Text();
    {
        std::lock_guard<runtime::RankedMutex> hold(p.lock);
        if (p.stopping || p.threads >= kMaxPending) {
            RtpRtspErrorPrint("Too many RTSP-over-HTTP TLS connections, refusing %s\n", ip.c_str());
            close(sock);
            return;
        }
        ++p.threads;
        p.socks.insert(sock);
    }
    auto* job = new Job{t.server, sock, ends, t.pending};
    SSL* ssl = t.context->NewConnection();
    pthread_t thread{};
    bool started = false;
    if (ssl == nullptr) {
        RtpRtspErrorPrint("Cannot make a TLS connection state for %s\n", ip.c_str());
    } else {
        tls::Attach(sock, std::make_shared<tls::Stream>(ssl, sock, t.clearUdpAllowed));
        started = runtime::StartConnectionThread(&thread, ConnectionThread, job) == 0;
        if (!started) RtpRtspErrorPrint("Can not start the HTTP thread\n");
    }
    if (started) {
        pthread_detach(thread);
        return;
    }
    delete job;
    runtime::CloseSocket(sock);
    std::lock_guard<runtime::RankedMutex> hold(p.lock);
    p.socks.erase(sock);
    --p.threads;
    p.idle.notify_all();
}

void* AcceptThread(void* arg) {
    auto* t = static_cast<SecureTunnel*>(arg);
    RtpRtspInfoPrint("Waiting for RTSP-over-HTTP TLS Client Connection on port %d \n", t->port);
    for (;;) {
        runtime::ConnectionAddresses ends;
        const int sock = runtime::AcceptWithPeer(t->sock, &ends);
        if (sock < 0) {
            RtpRtspInfoPrint("Exiting From HTTP TLS Server Thread Function\n");
            break;
        }
        // An address locked out for failed logins gets no handshake.
        if (guard::RefusedAtAccept(t->server, ends.peer.Text().c_str())) {
            runtime::CloseSocket(sock);
            continue;
        }
        Spawn(*t, sock, ends);
    }
    return nullptr;
}

}  // namespace

bool StartSecureTunnel(SecureTunnel& tunnel) {
    tunnel.pending = std::make_shared<PendingConnections>();
    return ThreadCreate(&tunnel.thread, AcceptThread, &tunnel) == 0;
}

void StopSecureTunnel(SecureTunnel& tunnel) {
    if (tunnel.sock == -1) return;
    shutdown(tunnel.sock, SHUT_RDWR);
    WaitForThreadCompletion(tunnel.thread);
    {
        PendingConnections& p = *tunnel.pending;
        std::unique_lock<runtime::RankedMutex> hold(p.lock);
        p.stopping = true;
        for (int sock : p.socks) shutdown(sock, SHUT_RDWR);
        p.idle.wait(hold, [&] { return p.threads == 0; });
    }
    close(tunnel.sock);
    tunnel.sock = -1;
}

}  // namespace http
