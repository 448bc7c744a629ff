/*
 * Maps socket descriptors to their TLS streams, and sends or reads through the stream where there
 * is one and through plain send and recv where there is none. Attach adds an entry and installs
 * Forget as the runtime's close hook, which takes the entry out again and closes the stream. Find
 * hands out shared ownership, so a stream stays alive for a thread still using it. The handshake
 * and kernel TLS counters stand apart from this registry.
 */
#include "tls/streams.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "runtime/clock.h"
#include "runtime/limits.h"
#include "runtime/net.h"

namespace tls {
namespace {

struct Registry {
    runtime::RankedMutex lock{runtime::LockRank::kTlsStreams};
    std::unordered_map<int, std::shared_ptr<Stream>> streams;
};

// Never destroyed: connection threads may outlive static destruction.
Registry& Reg() {
    static Registry* registry = new Registry;
    return *registry;
}

// How many streams are attached: with none (no TLS listener in use), a
// lookup costs one load and no lock.
std::atomic<size_t> gAttached{0};

// How long a response write waits for a TLS socket that takes nothing:
// the stall time of the viewers' queues (its default when unset).
constexpr int32_t kDefaultWriteWaitMs = 10000;

struct Counters {
    std::atomic<uint64_t> handshakes{0};
    std::atomic<uint64_t> failures{0};
    std::atomic<uint64_t> timeouts{0};
    std::atomic<uint64_t> kernelSend{0};
    std::atomic<uint64_t> kernelReceive{0};
};
Counters gCounters;

}  // namespace

void Attach(int sock, std::shared_ptr<Stream> stream) {
    runtime::SetSocketCloseHook(&Forget);
    Registry& r = Reg();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    auto [it, added] = r.streams.insert_or_assign(sock, std::move(stream));
    (void)it;
    // Replacing an entry leaves the count alone: gAttached has to match the size of the map,
    // because at 0 Find and Forget do not look into it.
    if (added) gAttached.fetch_add(1, std::memory_order_relaxed);
}

std::shared_ptr<Stream> Find(int sock) {
    if (gAttached.load(std::memory_order_relaxed) == 0 || sock < 0) return nullptr;
    Registry& r = Reg();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    const auto it = r.streams.find(sock);
    return it == r.streams.end() ? nullptr : it->second;
}

void Forget(int sock) {
    if (gAttached.load(std::memory_order_relaxed) == 0 || sock < 0) return;
    std::shared_ptr<Stream> stream;
    {
        Registry& r = Reg();
        std::lock_guard<runtime::RankedMutex> hold(r.lock);
        const auto it = r.streams.find(sock);
        if (it == r.streams.end()) return;
        // Moved out so that Close, which takes the stream's own lock and may write to the socket,
        // runs after the registry lock is released; if this was the last owner, the stream is
        // destroyed out there too.
        stream = std::move(it->second);
        r.streams.erase(it);
        gAttached.fetch_sub(1, std::memory_order_relaxed);
    }
    stream->Close();
}

bool SendAll(int sock, const void* data, size_t size) {
    if (std::shared_ptr<Stream> stream = Find(sock)) {
        const int32_t stallMs = runtime::CurrentLimits().stallTimeoutMs;
        // One deadline for the whole message, not restarted by progress. A stall time of 0 or less
        // counts as unset and gives 10000 ms.
        const int64_t due = runtime::MonotonicMs() + (stallMs > 0 ? stallMs : kDefaultWriteWaitMs);
        return stream->WriteAll(data, size, due);
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = send(sock, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes += sent;
        size -= size_t(sent);
    }
    return true;
}

ssize_t ReceiveNow(int sock, void* buf, size_t len, int flags) {
    // `flags` is for plain sockets only: the TLS read consumes what it returns, so a flag such as
    // MSG_PEEK has no effect here.
    if (std::shared_ptr<Stream> stream = Find(sock)) return stream->ReceiveNow(buf, len);
    return recv(sock, buf, len, flags | MSG_DONTWAIT);
}

Counts CurrentCounts() {
    Counts c;
    // The counters are read one after another, so while handshakes finish the values may come from
    // slightly different moments.
    c.handshakes = gCounters.handshakes.load(std::memory_order_relaxed);
    c.handshakeFailures = gCounters.failures.load(std::memory_order_relaxed);
    c.handshakeTimeouts = gCounters.timeouts.load(std::memory_order_relaxed);
    c.kernelSend = gCounters.kernelSend.load(std::memory_order_relaxed);
    c.kernelReceive = gCounters.kernelReceive.load(std::memory_order_relaxed);
    return c;
}

void CountHandshake(HandshakeResult result) {
    switch (result) {
        case HandshakeResult::Done:
            gCounters.handshakes.fetch_add(1, std::memory_order_relaxed);
            break;
        case HandshakeResult::Failed:
            gCounters.failures.fetch_add(1, std::memory_order_relaxed);
            break;
        case HandshakeResult::TimedOut:
            gCounters.timeouts.fetch_add(1, std::memory_order_relaxed);
            break;
    }
}

// Meant for one call per connection: each call counts again, and a connection with both directions
// in the kernel raises both counters.
void CountKernelTls(Stream& stream) {
    if (stream.KernelSend()) gCounters.kernelSend.fetch_add(1, std::memory_order_relaxed);
    if (stream.KernelReceive()) gCounters.kernelReceive.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace tls
