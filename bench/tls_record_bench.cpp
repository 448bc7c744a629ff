// Server CPU of TLS writes: N connections (1, 10, 100), each written one
// frame per iteration in turn, as the fan-out gives a frame to its TLS
// viewers. A frame is 30 interleaved packets of 1400 bytes, one piece each
// ('$', channel, length and the packet), so it makes three records. The
// peers are clients on the other ends of local stream socket pairs that
// did the handshake; one thread reads their bytes and throws them away
// undecrypted, so the counted thread's CPU time is the server's writes.
// BM_TlsFrameFanoutToNull leaves out the kernel's part: after the
// handshake each server end becomes /dev/null, so what is left is the
// gathering, OpenSSL's copy and the encryption. `per_packet` is the CPU
// time per packet (seconds, SI prefixes: 1.5u is 1.5 microseconds).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/clock.h"
#include "tls/context.h"
#include "tls/stream.h"
#include "tls_certificate.h"

namespace {

constexpr int kPackets = 30;
constexpr size_t kPacketBytes = 1400;
constexpr size_t kPrefixBytes = 4;
// A frame the socket does not take at once is finished by then, or the
// benchmark stops with an error.
constexpr int kFrameDueMs = 5000;

// One server stream and the blocking client on the other end.
struct Pair {
    int fd[2] = {-1, -1};
    std::unique_ptr<tls::Stream> stream;
    SSL* client = nullptr;
    ~Pair() {
        stream.reset();
        SSL_free(client);
        for (int f : fd) {
            if (f >= 0) close(f);
        }
    }
};

// The connections of one run, their handshakes done, and the reader that
// drains the clients' ends.
class Fleet {
public:
    // `toNull`: the server ends write to /dev/null once the handshake is done.
    Fleet(int count, tls::Context& server, SSL_CTX* clientContext, bool toNull) {
        constexpr int kSocketBuffer = 1 << 20;
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<Pair>();
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, p->fd) != 0) return;
            for (int f : p->fd) {
                setsockopt(f, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
                setsockopt(f, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
            }
            p->stream = std::make_unique<tls::Stream>(server.NewConnection(), p->fd[0], false);
            p->client = SSL_new(clientContext);
            SSL_set_fd(p->client, p->fd[1]);
            int connected = 0;
            std::thread peer([&] { connected = SSL_connect(p->client); });
            const tls::HandshakeResult r = p->stream->Handshake(runtime::MonotonicMs() + 5000);
            peer.join();
            if (r != tls::HandshakeResult::Done || connected != 1) return;
            if (toNull) {
                const int null = open("/dev/null", O_WRONLY);
                const bool moved = null >= 0 && dup2(null, p->fd[0]) == p->fd[0];
                if (null >= 0) close(null);
                if (!moved) return;
            }
            pairs_.push_back(std::move(p));
        }
        ok_ = true;
        reader_ = std::thread([this] { Drain(); });
    }
    ~Fleet() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }
    bool ok() const { return ok_; }
    std::vector<std::unique_ptr<Pair>>& pairs() { return pairs_; }

private:
    void Drain() {
        std::vector<pollfd> fds;
        for (auto& p : pairs_) fds.push_back({p->fd[1], POLLIN, 0});
        std::vector<char> sink(1 << 18);
        while (!stop_) {
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (pollfd& f : fds) {
                if ((f.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                ssize_t n;
                while ((n = recv(f.fd, sink.data(), sink.size(), MSG_DONTWAIT)) > 0) {
                }
                // An end whose server side went to /dev/null stays readable.
                if (n == 0 || (n < 0 && errno != EAGAIN)) f.fd = -1;
            }
        }
    }

    std::vector<std::unique_ptr<Pair>> pairs_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    bool ok_ = false;
};

// Gives `stream` the whole frame, waiting for its socket when it is full.
bool WriteFrame(tls::Stream& stream, std::vector<iovec> iov) {
    const int64_t due = runtime::MonotonicMs() + kFrameDueMs;
    size_t first = 0;
    for (;;) {
        const tls::Written w = stream.Write(iov.data() + first, int(iov.size() - first));
        if (w.broken) return false;
        size_t taken = w.taken;
        while (first < iov.size() && taken >= iov[first].iov_len) taken -= iov[first++].iov_len;
        if (first < iov.size()) {
            iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + taken;
            iov[first].iov_len -= taken;
        }
        if (first == iov.size() && stream.Backlog() == 0) return true;
        if (runtime::MonotonicMs() > due) return false;
        pollfd p{stream.sock(), stream.WriteEvents(), 0};
        poll(&p, 1, 10);
    }
}

void Fanout(benchmark::State& state, bool toNull) {
    const tlstest::Certificate cert("bench");
    std::string why;
    auto server =
        tls::Context::Load(cert.cert().c_str(), cert.key().c_str(), tls::Settings{}, &why);
    if (server == nullptr) {
        state.SkipWithError(("no server context: " + why).c_str());
        return;
    }
    SSL_CTX* clientContext = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(clientContext, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_max_proto_version(clientContext, int(state.range(1)));
    {
        Fleet fleet(int(state.range(0)), *server, clientContext, toNull);
        if (!fleet.ok()) {
            state.SkipWithError("a handshake failed");
        } else {
            std::vector<uint8_t> packets(kPackets * (kPrefixBytes + kPacketBytes));
            std::vector<iovec> frame;
            for (int i = 0; i < kPackets; ++i) {
                uint8_t* p = packets.data() + i * (kPrefixBytes + kPacketBytes);
                p[0] = '$';
                p[1] = 0;
                p[2] = uint8_t(kPacketBytes >> 8);
                p[3] = uint8_t(kPacketBytes);
                for (size_t b = kPrefixBytes; b < kPrefixBytes + kPacketBytes; ++b) {
                    p[b] = uint8_t(b * 31 + i);
                }
                frame.push_back({p, kPrefixBytes + kPacketBytes});
            }
            for (auto _ : state) {
                for (auto& pair : fleet.pairs()) {
                    if (!WriteFrame(*pair->stream, frame)) {
                        state.SkipWithError("a frame was not written in time");
                        break;
                    }
                }
            }
            const double packets_per_iteration = double(state.range(0)) * kPackets;
            state.SetItemsProcessed(int64_t(state.iterations() * packets_per_iteration));
            state.counters["per_packet"] = benchmark::Counter(
                packets_per_iteration,
                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        }
    }
    SSL_CTX_free(clientContext);
}
void BM_TlsFrameFanout(benchmark::State& state) {
    Fanout(state, false);
}
void BM_TlsFrameFanoutToNull(benchmark::State& state) {
    Fanout(state, true);
}
// version: 771 is TLS 1.2, 772 TLS 1.3 (the client offers OpenSSL's
// default suites, the server picks).
BENCHMARK(BM_TlsFrameFanout)
    ->ArgNames({"streams", "version"})
    ->ArgsProduct({{1, 10, 100}, {TLS1_2_VERSION, TLS1_3_VERSION}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TlsFrameFanoutToNull)
    ->ArgNames({"streams", "version"})
    ->ArgsProduct({{1, 10, 100}, {TLS1_2_VERSION, TLS1_3_VERSION}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
