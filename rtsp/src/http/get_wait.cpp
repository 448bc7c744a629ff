#include "http/get_wait.h"

#include "registry/addresses.h"
#include "runtime/clock.h"
#include "runtime/limits.h"
#include "runtime/lock.h"
#include "tls/streams.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>

namespace http {
namespace {

// The wake-up eventfd of each waiting client. Kept beside the record,
// whose layout is fixed; only compared by address.
struct WakeTable {
    runtime::RankedMutex lock{runtime::LockRank::kTunnelWait};
    std::map<const RTSPClient*, int> fds;
};

// Never destroyed: a tunnel thread that detached itself may still be
// cancelling its wait while the process exits.
WakeTable& TheWakeTable() {
    static auto* table = new WakeTable;
    return *table;
}

int WakeFd(const RTSPClient* client) {
    WakeTable& t = TheWakeTable();
    std::lock_guard<runtime::RankedMutex> hold(t.lock);
    const auto it = t.fds.find(client);
    return it == t.fds.end() ? -1 : it->second;
}

enum class Outcome { Paired, Dropped, TimedOut };

// Waits on the GET connection and the wake-up until one of them ends the
// wait or `due` passes.
Outcome Wait(RTSPClient* client, int wakeFd, int64_t due) {
    for (;;) {
        {
            runtime::MutexHold clients(&client->session->clientListLock,
                                       runtime::LockRank::kClientList);
            if (client->httpPostSock != -1) {
                return Outcome::Paired;
            }
        }
        const int64_t left = due - runtime::MonotonicMs();
        if (left <= 0) {
            return Outcome::TimedOut;
        }
        pollfd p[2] = {{client->sock, POLLIN | POLLRDHUP, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(p, 2, int(left));
        if (ready < 0 && errno != EINTR) {
            return Outcome::Dropped;
        }
        if (ready <= 0) {
            continue;
        }
        if ((p[0].revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0) {
            return Outcome::Dropped;
        }
        if ((p[0].revents & POLLIN) != 0) {
            // Tunnel clients send nothing on the GET; whatever comes is
            // discarded so that it cannot keep the wait awake.
            char scratch[512];
            const ssize_t n = tls::ReceiveNow(client->sock, scratch, sizeof scratch, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                return Outcome::Dropped;
            }
        }
        if ((p[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            if (read(wakeFd, &count, sizeof count) < 0) {
                // Nothing to do: the attached POST is checked above.
            }
        }
    }
}

}  // namespace

bool PrepareGetWait(RTSPClient* client) {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    WakeTable& t = TheWakeTable();
    std::lock_guard<runtime::RankedMutex> hold(t.lock);
    t.fds[client] = fd;
    return true;
}

void CancelGetWait(RTSPClient* client) {
    WakeTable& t = TheWakeTable();
    std::lock_guard<runtime::RankedMutex> hold(t.lock);
    const auto it = t.fds.find(client);
    if (it != t.fds.end()) {
        close(it->second);
        t.fds.erase(it);
    }
}

void WakeGetWait(RTSPClient* client) {
    WakeTable& t = TheWakeTable();
    std::lock_guard<runtime::RankedMutex> hold(t.lock);
    const auto it = t.fds.find(client);
    if (it != t.fds.end()) {
        const uint64_t one = 1;
        if (write(it->second, &one, sizeof one) < 0) {
            // The counter cannot overflow from single wake-ups.
        }
    }
}

bool AwaitFirstPost(RTSPClient* client) {
    const int wakeFd = WakeFd(client);
    if (wakeFd == -1) {
        return true;  // started by a POST: nothing to wait for
    }
    const int64_t due = runtime::MonotonicMs() + runtime::CurrentLimits().tunnelGetTimeoutMs;
    Outcome outcome = Wait(client, wakeFd, due);
    if (outcome != Outcome::Paired) {
        runtime::MutexHold clients(&client->session->clientListLock,
                                   runtime::LockRank::kClientList);
        if (outcome == Outcome::TimedOut && client->httpPostSock != -1) {
            outcome = Outcome::Paired;  // the POST came just as the time ran out
        } else {
            client->state = STATE_TEARDOWN;  // no POST pairs with it from now
        }
    }
    CancelGetWait(client);
    if (outcome == Outcome::TimedOut) {
        runtime::CountUnpairedGetDrop();
        RtpRtspDebugPrint(3, "Tunnel GET from %s got no POST in time, closing it\n",
                          registry::PeerText(client).c_str());
    }
    return outcome == Outcome::Paired;
}

}  // namespace http
