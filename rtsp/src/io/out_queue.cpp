// Per-viewer outgoing queues and the one writer thread that drains them.
#include "io/out_queue.h"

#include "runtime/clock.h"
#include "runtime/limits.h"
#include "runtime/lock.h"
#include "runtime/memory.h"
#include "runtime/net.h"
#include "tls/streams.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace io {

namespace {

constexpr int kFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
// Units written per kernel call.
constexpr int kUnitsPerWrite = 64;
// How often the writer looks for stalled viewers while bytes wait.
constexpr int kTickMs = 100;
// Responses and RTCP are small and never dropped for want of room, but a
// viewer that reads nothing cannot make them grow without bound either.
constexpr size_t kControlSlack = 64 * 1024;

std::atomic<size_t> gLimitBytes{size_t(kDefaultQueueBytes)};
std::atomic<int32_t> gStallMs{kDefaultStallMs};

struct Unit {
    std::vector<uint8_t> bytes;
    size_t sent = 0;
};

struct ViewerQueue {
    runtime::RankedMutex lock{runtime::LockRank::kViewerQueue};
    RTSPClient* client = nullptr;
    // For messages; the client may be gone when they print.
    char ip[runtime::kAddressTextSize] = {};
    int sock = -1;
    std::deque<Unit> units;
    size_t pending = 0;              // bytes not yet written
    int64_t lastProgressMs = 0;      // last byte accepted, or when bytes began to wait
    std::bitset<256> waitForRandom;  // per channel: a frame was dropped
    bool detached = false;           // the client is gone: never touch sock again
    bool ended = false;              // the connection was shut down or broke
    // The connection's TLS, or null: then its bytes are encrypted on their
    // way, and a record the socket did not take waits in the stream.
    std::shared_ptr<tls::Stream> tls;
};

using QueuePtr = std::shared_ptr<ViewerQueue>;

}  // namespace

// One writer thread. Told to stop when the last queue goes, it is joined
// by whoever took that queue away (after its locks are released), so no
// writer outlives the queues it drains.
struct Writer {
    pthread_t thread{};
    int wakeFd = -1;
    bool stop = false;  // under the registry lock
};

namespace {

struct Registry {
    runtime::RankedMutex lock{runtime::LockRank::kQueueRegistry};
    std::unordered_map<RTSPClient*, QueuePtr> queues;
    Writer* writer = nullptr;  // the running writer, if any
};

// Never destroyed: queues may outlive static destruction at process exit.
Registry& Reg() {
    static Registry* registry = new Registry;
    return *registry;
}

// Writes what the socket takes now; the bytes written, or -1 when the
// connection is broken.
ssize_t WritePlain(int sock, const iovec* iov, int count) {
    size_t total = 0;
    // The caller's entries stay as they were (a partial write keeps the
    // rest from them); this thread's copy is advanced instead.
    thread_local std::vector<iovec> view;
    view.assign(iov, iov + count);
    size_t first = 0;
    while (first < view.size()) {
        msghdr msg{};
        msg.msg_iov = view.data() + first;
        msg.msg_iovlen = std::min(view.size() - first, size_t(2 * kUnitsPerWrite));
        ssize_t n = sendmsg(sock, &msg, kFlags);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return -1;
        }
        if (n == 0) break;
        total += size_t(n);
        size_t left = size_t(n);
        while (first < view.size() && left >= view[first].iov_len) {
            left -= view[first].iov_len;
            ++first;
        }
        if (left > 0) {
            view[first].iov_base = static_cast<uint8_t*>(view[first].iov_base) + left;
            view[first].iov_len -= left;
        }
    }
    return ssize_t(total);
}

// What a write to the viewer's connection did.
struct Progress {
    ssize_t taken;  // bytes of the caller's written or held by the connection; -1: broken
    bool moved;     // bytes reached the socket
};

// Writes what the connection takes now: straight to the socket, or
// through its TLS (which takes whole records and keeps one the socket
// refused).
Progress WriteNow(ViewerQueue& q, const iovec* iov, int count) {
    if (q.tls) {
        const tls::Written w = q.tls->Write(iov, count);
        return {w.broken ? -1 : ssize_t(w.taken), w.moved};
    }
    const ssize_t n = WritePlain(q.sock, iov, count);
    return {n, n > 0};
}

// Bytes wait for the socket: in the queue, or in the connection's TLS.
bool Waiting(ViewerQueue& q) {
    return q.pending > 0 || (q.tls && q.tls->Backlog() > 0);
}

void EndConnection(ViewerQueue& q) {
    q.ended = true;
    q.units.clear();
    q.pending = 0;
}

// Writes the head of the queue until the socket is full. Caller holds q.lock.
void Flush(ViewerQueue& q, int64_t now) {
    while (Waiting(q)) {
        iovec iov[kUnitsPerWrite];
        int n = 0;
        for (auto it = q.units.begin(); it != q.units.end() && n < kUnitsPerWrite; ++it, ++n) {
            iov[n] = {it->bytes.data() + it->sent, it->bytes.size() - it->sent};
        }
        const Progress p = WriteNow(q, iov, n);
        if (p.taken < 0) {
            RtpRtspDebugPrint(3, "Viewer connection broken, dropping its queue\n");
            EndConnection(q);
            return;
        }
        if (p.moved) q.lastProgressMs = now;
        const ssize_t w = p.taken;
        if (w == 0) return;
        q.pending -= size_t(w);
        size_t left = size_t(w);
        while (left > 0) {
            Unit& head = q.units.front();
            size_t rest = head.bytes.size() - head.sent;
            if (left < rest) {
                head.sent += left;
                return;  // the socket took only part: it is full
            }
            left -= rest;
            q.units.pop_front();
        }
    }
}

void Stall(ViewerQueue& q) {
    RtpRtspInfoPrint("Viewer %s accepted nothing for %d ms, disconnecting\n", q.ip,
                     int(gStallMs.load(std::memory_order_relaxed)));
    // The viewer's own thread sees the end of its connection and destroys
    // the client as one leaving.
    shutdown(q.sock, SHUT_RDWR);
    EndConnection(q);
}

void* WriterThread(void* arg) {
    Writer* self = static_cast<Writer*>(arg);
    const int wakeFd = self->wakeFd;  // closed only after this thread is joined
    std::vector<QueuePtr> busy;
    std::vector<pollfd> fds;
    for (;;) {
        busy.clear();
        fds.clear();
        {
            Registry& r = Reg();
            std::lock_guard<runtime::RankedMutex> hold(r.lock);
            if (self->stop) {
                return nullptr;
            }
            for (auto& entry : r.queues) {
                QueuePtr& q = entry.second;
                std::lock_guard<runtime::RankedMutex> qhold(q->lock);
                if (!q->ended && !q->detached && Waiting(*q)) {
                    busy.push_back(q);
                    fds.push_back({q->sock, q->tls ? q->tls->WriteEvents() : short(POLLOUT), 0});
                }
            }
        }
        fds.push_back({wakeFd, POLLIN, 0});
        // Stalls are only looked for while bytes wait; with every queue
        // empty the next bytes to wait come with a wake-up.
        int ready = poll(fds.data(), nfds_t(fds.size()), busy.empty() ? -1 : kTickMs);
        if (ready > 0 && (fds.back().revents & POLLIN) != 0) {
            uint64_t count;
            if (read(wakeFd, &count, sizeof count) < 0) {
                RtpRtspDebugPrint(4, "Writer wake-up read failed\n");
            }
        }
        const int64_t now = runtime::MonotonicMs();
        const int64_t stallMs = gStallMs.load(std::memory_order_relaxed);
        for (size_t i = 0; i < busy.size(); ++i) {
            ViewerQueue& q = *busy[i];
            std::lock_guard<runtime::RankedMutex> qhold(q.lock);
            if (q.detached || q.ended) continue;
            if ((fds[i].revents & POLLNVAL) != 0) {
                EndConnection(q);
                continue;
            }
            // A TLS connection waiting for its own thread's read has no
            // event to wait for: it is tried again at every tick.
            if (fds[i].revents != 0 || fds[i].events == 0) Flush(q, now);
            if (Waiting(q) && now - q.lastProgressMs >= stallMs) Stall(q);
        }
    }
}

// Caller holds the registry lock.
bool StartWriter(Registry& r) {
    if (r.writer != nullptr) return true;
    auto* w = new (std::nothrow) Writer;
    if (w == nullptr) return false;
    w->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (w->wakeFd < 0) {
        RtpRtspErrorPrint("Cannot create the queue writer's wake-up descriptor\n");
        delete w;
        return false;
    }
    if (pthread_create(&w->thread, nullptr, WriterThread, w) != 0) {
        RtpRtspErrorPrint("Can not start the queue writer thread\n");
        close(w->wakeFd);
        delete w;
        return false;
    }
    r.writer = w;
    return true;
}

void WakeFd(int fd) {
    uint64_t one = 1;
    if (write(fd, &one, sizeof one) < 0) {
        RtpRtspDebugPrint(4, "Writer wake-up failed\n");
    }
}

// Caller holds the registry lock.
void Wake(const Registry& r) {
    if (r.writer != nullptr) WakeFd(r.writer->wakeFd);
}

void WakeWriter() {
    Registry& r = Reg();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    Wake(r);
}

// The client's queue on `sock`; with `make`, one is made when there is none
// (or the one found belongs to an earlier connection on another socket).
QueuePtr Find(RTSPClient* client, int sock, bool make) {
    Registry& r = Reg();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    auto it = r.queues.find(client);
    if (it != r.queues.end()) {
        QueuePtr q = it->second;
        if (!make || q->sock == sock) return q;
        std::lock_guard<runtime::RankedMutex> qhold(q->lock);
        q->detached = true;
        r.queues.erase(it);
    }
    if (!make || !StartWriter(r)) return nullptr;
    auto q = std::make_shared<ViewerQueue>();
    q->client = client;
    const std::string peer = runtime::PeerTextOf(sock);
    if (peer.empty()) {
        std::snprintf(q->ip, sizeof q->ip, "%.16s", client->ipAddress);
    } else {
        std::snprintf(q->ip, sizeof q->ip, "%s", peer.c_str());
    }
    q->sock = sock;
    q->tls = tls::Find(sock);
    r.queues.emplace(client, q);
    return q;
}

// The bytes of `iov` from `skip` on, as one unit.
Unit CopyTail(const iovec* iov, int count, size_t skip, size_t size) {
    Unit u;
    u.bytes.reserve(size);
    for (int i = 0; i < count; ++i) {
        const auto* base = static_cast<const uint8_t*>(iov[i].iov_base);
        size_t len = iov[i].iov_len;
        if (skip >= len) {
            skip -= len;
            continue;
        }
        u.bytes.insert(u.bytes.end(), base + skip, base + len);
        skip = 0;
    }
    return u;
}

size_t TotalOf(const iovec* iov, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += iov[i].iov_len;
    return total;
}

// Writes at once what an empty queue lets through and keeps the rest: all
// of it, or (when more than `room`) only the rest of the packet that was
// cut, so the stream stays framed. `packetIov` entries make one packet.
// Caller holds q.lock. Returns whether the whole of it was kept.
enum class Direct { Sent, Kept, Cut, Broken };
Direct WriteOrKeep(ViewerQueue& q, const iovec* iov, int count, int packetIov, size_t room) {
    const size_t total = TotalOf(iov, count);
    const int64_t now = runtime::MonotonicMs();
    const ssize_t w = WriteNow(q, iov, count).taken;
    if (w < 0) {
        EndConnection(q);
        return Direct::Broken;
    }
    if (size_t(w) == total) {
        q.lastProgressMs = now;
        return Direct::Sent;
    }
    // Bytes begin to wait now (or the socket just took some).
    q.lastProgressMs = now;
    size_t rest = total - size_t(w);
    if (rest <= room) {
        q.units.push_back(CopyTail(iov, count, size_t(w), rest));
        q.pending += rest;
        return Direct::Kept;
    }
    // Larger than the whole queue: finish the packet under way, drop the rest.
    size_t done = 0;
    int i = 0;
    for (; i < count; i += packetIov) {
        size_t packet = TotalOf(iov + i, std::min(packetIov, count - i));
        if (done + packet > size_t(w)) break;
        done += packet;
    }
    if (size_t(w) > done) {
        size_t packet = TotalOf(iov + i, std::min(packetIov, count - i));
        size_t left = done + packet - size_t(w);
        q.units.push_back(CopyTail(iov + i, std::min(packetIov, count - i), packet - left, left));
        q.pending += left;
    }
    return Direct::Cut;
}

}  // namespace

void AttachQueue(RTSPClient* client, int sock) {
    Find(client, sock, true);
}

QueueResult QueueMedia(RTSPClient* client, int sock, const iovec* iov, int packets, int channel,
                       bool randomAccess) {
    QueuePtr q = Find(client, sock, true);
    if (!q) return QueueResult::Dropped;
    const size_t limit = gLimitBytes.load(std::memory_order_relaxed);
    const int count = 2 * packets;
    QueueResult result;
    bool wake = false;
    {
        std::lock_guard<runtime::RankedMutex> hold(q->lock);
        if (q->ended || q->detached) return QueueResult::Gone;
        const size_t ch = size_t(channel) & 0xFF;
        if (q->waitForRandom[ch] && !randomAccess) return QueueResult::Dropped;
        q->waitForRandom[ch] = false;
        if (q->pending == 0) {
            const Direct direct = WriteOrKeep(*q, iov, count, 2, limit);
            if (direct == Direct::Broken) return QueueResult::Gone;
            if (direct == Direct::Cut) q->waitForRandom[ch] = true;
            result = direct == Direct::Sent ? QueueResult::Sent : QueueResult::Queued;
            // What the socket did not take now (in the queue, or a TLS
            // record in the connection) is the writer's to finish.
            wake = Waiting(*q);
        } else {
            const size_t total = TotalOf(iov, count);
            if (q->pending + total > limit) {
                q->waitForRandom[ch] = true;
                return QueueResult::Dropped;
            }
            q->units.push_back(CopyTail(iov, count, 0, total));
            q->pending += total;
            result = QueueResult::Queued;
        }
    }
    if (wake) WakeWriter();
    return result;
}

bool QueueControl(RTSPClient* client, const void* data, size_t size) {
    QueuePtr q = Find(client, -1, false);
    if (!q) return false;
    iovec iov = {const_cast<void*>(data), size};
    bool wake = false;
    {
        std::lock_guard<runtime::RankedMutex> hold(q->lock);
        if (q->ended || q->detached) return true;  // nobody left to read it
        const size_t room = gLimitBytes.load(std::memory_order_relaxed) + kControlSlack;
        if (q->pending == 0) {
            WriteOrKeep(*q, &iov, 1, 1, room);
            wake = Waiting(*q);
        } else if (q->pending + size <= room) {
            q->units.push_back(CopyTail(&iov, 1, 0, size));
            q->pending += size;
        } else {
            RtpRtspDebugPrint(3, "Viewer queue full, control message dropped\n");
        }
    }
    if (wake) WakeWriter();
    return true;
}

Writer* DetachQueue(RTSPClient* client) {
    QueuePtr q;
    Registry& r = Reg();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    auto it = r.queues.find(client);
    if (it == r.queues.end()) return nullptr;
    q = it->second;
    r.queues.erase(it);
    {
        // Taken inside the registry lock: once this returns, the writer
        // holds no reference that could still write to the socket.
        std::lock_guard<runtime::RankedMutex> qhold(q->lock);
        // A last response (TEARDOWN's) may still wait: whatever the socket
        // takes now goes, the rest is lost with the connection.
        if (!q->ended) Flush(*q, runtime::MonotonicMs());
        q->detached = true;
        q->units.clear();
        q->pending = 0;
    }
    if (!r.queues.empty() || r.writer == nullptr) return nullptr;
    // The last queue went: the writer ends, and the caller joins it.
    Writer* w = r.writer;
    r.writer = nullptr;
    w->stop = true;
    WakeFd(w->wakeFd);
    return w;
}

void JoinWriter(Writer* writer) {
    if (writer == nullptr) return;
    pthread_join(writer->thread, nullptr);
    close(writer->wakeFd);
    delete writer;
    // The queues held their frames in many heap blocks; with every viewer
    // gone, the pages go back to the system instead of staying with the
    // allocator.
    runtime::ReturnFreeMemory();
}

void SetQueueLimits(int32_t bytes, int32_t stallMs) {
    gLimitBytes.store(bytes > 0 ? size_t(bytes) : size_t(kDefaultQueueBytes),
                      std::memory_order_relaxed);
    gStallMs.store(stallMs > 0 ? stallMs : kDefaultStallMs, std::memory_order_relaxed);
}

}  // namespace io
