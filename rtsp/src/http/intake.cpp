#include "http/intake.h"

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "connection/secure.h"
#include "http/tunnel.h"
#include "runtime/lock.h"
#include "runtime/threads.h"

namespace http {

struct PendingConnections {
    runtime::RankedMutex lock{runtime::LockRank::kTunnelPending};
    std::condition_variable_any idle;  // a connection was handled, or a stop began
    std::set<int> socks;               // still reading: shut down by a stop, to wake their threads
    // The peer of each connection not yet handled, by the order of accept.
    std::map<uint64_t, runtime::Address> unhandled;
    uint64_t accepted = 0;
    int threads = 0;
    bool stopping = false;
};

namespace {

// Connections of one listener that may wait for their first request at
// once; further ones are closed as they are accepted.
constexpr int kMaxPending = 256;

runtime::RankedMutex gIntake{runtime::LockRank::kTunnelIntake};

struct Job {
    RTSPServer* server;
    int sock;
    uint64_t order;
    bool secure;
    runtime::ConnectionAddresses ends;
    std::shared_ptr<PendingConnections> pending;
};

// A client may open its POST before its GET has been answered. Its GETs
// accepted earlier (from the same address) are handled first, as they would
// be in the order of accept; connections of other peers are not waited for.
// Each of those is bounded by its own handshake and first request limits.
bool EarlierFromSamePeer(const PendingConnections& p, uint64_t order,
                         const runtime::Address& peer) {
    for (const auto& [earlier, address] : p.unhandled) {
        if (earlier >= order) break;
        if (address == peer) return true;
    }
    return false;
}

void* ConnectionThread(void* arg) {
    const std::unique_ptr<Job> job(static_cast<Job*>(arg));
    PendingConnections& p = *job->pending;
    std::string text;
    const std::string peer = job->ends.peer.Text();
    if (!job->secure || connection::FinishHandshake(job->sock, peer.c_str())) {
        text = ReadFirstRequest(job->sock, peer);
    }
    bool stopping;
    {
        std::unique_lock<runtime::RankedMutex> hold(p.lock);
        p.socks.erase(job->sock);
        if (text.compare(0, 4, "POST") == 0) {
            p.idle.wait(hold, [&] {
                return p.stopping || !EarlierFromSamePeer(p, job->order, job->ends.peer);
            });
        }
        stopping = p.stopping;
    }
    if (text.empty() || stopping) {
        runtime::CloseSocket(job->sock);
    } else {
        std::lock_guard<runtime::RankedMutex> intake(gIntake);
        HandleFirstRequest(job->server, job->sock, job->ends, text);
    }
    std::lock_guard<runtime::RankedMutex> hold(p.lock);
    p.unhandled.erase(job->order);
    --p.threads;
    p.idle.notify_all();
    return nullptr;
}

}  // namespace

Intake::Intake() : pending_(std::make_shared<PendingConnections>()) {}

Intake::~Intake() {
    Stop();
}

void Intake::Take(RTSPServer* server, int sock, const runtime::ConnectionAddresses& ends,
                  bool secure) {
    PendingConnections& p = *pending_;
    uint64_t order = 0;
    {
        std::lock_guard<runtime::RankedMutex> hold(p.lock);
        if (p.stopping || p.threads >= kMaxPending) {
            RtpRtspErrorPrint("Too many RTSP-over-HTTP connections waiting, refusing %s\n",
                              ends.peer.Text().c_str());
            runtime::CloseSocket(sock);
            return;
        }
        ++p.threads;
        p.socks.insert(sock);
        order = p.accepted++;
        p.unhandled.emplace(order, ends.peer);
    }
    auto* job = new Job{server, sock, order, secure, ends, pending_};
    pthread_t thread{};
    if (runtime::StartConnectionThread(&thread, ConnectionThread, job) == 0) {
        pthread_detach(thread);
        return;
    }
    RtpRtspErrorPrint("Can not start the HTTP thread\n");
    delete job;
    runtime::CloseSocket(sock);
    std::lock_guard<runtime::RankedMutex> hold(p.lock);
    p.socks.erase(sock);
    p.unhandled.erase(order);
    --p.threads;
    p.idle.notify_all();
}

void Intake::Stop() {
    PendingConnections& p = *pending_;
    std::unique_lock<runtime::RankedMutex> hold(p.lock);
    p.stopping = true;
    for (int sock : p.socks) shutdown(sock, SHUT_RDWR);
    p.idle.notify_all();
    p.idle.wait(hold, [&] { return p.threads == 0; });
}

}  // namespace http
