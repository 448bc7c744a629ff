#include "http/intake.h"

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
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
    std::condition_variable_any idle;
    std::set<int> socks;  // shut down by a stop, to wake their threads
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
    bool secure;
    runtime::ConnectionAddresses ends;
    std::shared_ptr<PendingConnections> pending;
};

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

}  // namespace

Intake::Intake() : pending_(std::make_shared<PendingConnections>()) {}

Intake::~Intake() {
    Stop();
}

void Intake::Take(RTSPServer* server, int sock, const runtime::ConnectionAddresses& ends,
                  bool secure) {
    PendingConnections& p = *pending_;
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
    }
    auto* job = new Job{server, sock, secure, ends, pending_};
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
    --p.threads;
    p.idle.notify_all();
}

void Intake::Stop() {
    PendingConnections& p = *pending_;
    std::unique_lock<runtime::RankedMutex> hold(p.lock);
    p.stopping = true;
    for (int sock : p.socks) shutdown(sock, SHUT_RDWR);
    p.idle.wait(hold, [&] { return p.threads == 0; });
}

}  // namespace http
