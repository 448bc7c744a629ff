// The TLS layer on its own: contexts from PEM files and their reload, a
// connection's handshake under a deadline, and its writes, which must put
// a frame's pieces into as few records as possible and, when the socket
// is full, neither lose nor repeat a byte. The peer is a client that
// speaks TLS through memory buffers, so that the records the server
// writes can be counted on the wire.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rtspserver.h"
#include "runtime/clock.h"
#include "runtime/net.h"
#include "tls/context.h"
#include "tls/stream.h"
#include "tls/streams.h"
#include "tls_test_util.h"

namespace {

using tlstest::Certificate;

// A connected TCP pair on 127.0.0.1: [0] the server's end, [1] the peer's.
struct SocketPair {
    int fd[2] = {-1, -1};
    explicit SocketPair(int serverSendBuffer = 0) {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        fd[1] = socket(AF_INET, SOCK_STREAM, 0);
        connect(fd[1], reinterpret_cast<sockaddr*>(&a), sizeof a);
        fd[0] = accept(listener, nullptr, nullptr);
        close(listener);
        if (serverSendBuffer > 0) {
            setsockopt(fd[0], SOL_SOCKET, SO_SNDBUF, &serverSendBuffer, sizeof serverSendBuffer);
            setsockopt(fd[1], SOL_SOCKET, SO_RCVBUF, &serverSendBuffer, sizeof serverSendBuffer);
        }
    }
    ~SocketPair() {
        for (int f : fd) {
            if (f >= 0) close(f);
        }
    }
};

// TLS client through memory BIOs over the peer's end: every record the
// server sends passes the record reader below on its way in.
class Peer {
public:
    // `maxFragment`: a TLSEXT_max_fragment_length_* code the client asks
    // the server to cut its records to (0: full records). `suites`: the
    // TLS 1.3 cipher suites it offers, in its order (null: OpenSSL's).
    Peer(int fd, int maxVersion, uint8_t maxFragment = 0, const char* suites = nullptr) : fd_(fd) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_security_level(ctx_, 0);
        if (maxFragment != 0) SSL_CTX_set_tlsext_max_fragment_length(ctx_, maxFragment);
        if (suites != nullptr) SSL_CTX_set_ciphersuites(ctx_, suites);
        if (maxVersion != 0) {
            SSL_CTX_set_min_proto_version(ctx_, 0);
            SSL_CTX_set_max_proto_version(ctx_, maxVersion);
        }
        ssl_ = SSL_new(ctx_);
        in_ = BIO_new(BIO_s_mem());
        out_ = BIO_new(BIO_s_mem());
        SSL_set_bio(ssl_, in_, out_);
        SSL_set_connect_state(ssl_);
    }
    ~Peer() {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
    }

    bool Handshake(int timeoutMs) {
        const auto due = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < due) {
            ERR_clear_error();
            const int r = SSL_do_handshake(ssl_);
            Flush();
            if (r == 1) return true;
            if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ || Pump(50) < 0) return false;
        }
        return false;
    }

    // Plain bytes until `size` of them came, the time ran out or the
    // connection ended; at most `chunk` per read, with `pauseMs` between
    // reads (a slow reader).
    std::string Read(size_t size, int timeoutMs, size_t chunk = 1 << 20, int pauseMs = 0) {
        std::string plain;
        const auto due = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (plain.size() < size && Clock::now() < due) {
            char buf[16384];
            size_t n = 0;
            const size_t want = std::min({sizeof buf, chunk, size - plain.size()});
            ERR_clear_error();
            if (SSL_read_ex(ssl_, buf, want, &n) == 1) {
                plain.append(buf, n);
                if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                continue;
            }
            if (SSL_get_error(ssl_, 0) != SSL_ERROR_WANT_READ || Pump(50) < 0) break;
        }
        return plain;
    }

    bool Write(const std::string& plain) {
        size_t n = 0;
        const bool ok = SSL_write_ex(ssl_, plain.data(), plain.size(), &n) == 1;
        Flush();
        return ok;
    }

    void Shutdown() {
        SSL_shutdown(ssl_);
        Flush();
    }

    // Application-data records seen since the last call, and their sizes
    // on the wire (TLS 1.3 hides every record as application data; no
    // other kind follows the handshake here).
    std::vector<size_t> TakeRecords() {
        std::vector<size_t> r;
        r.swap(records_);
        return r;
    }
    SSL* ssl() { return ssl_; }

private:
    using Clock = std::chrono::steady_clock;

    void Flush() {
        char buf[16384];
        int n;
        while ((n = BIO_read(out_, buf, sizeof buf)) > 0) {
            if (send(fd_, buf, size_t(n), MSG_NOSIGNAL) != n) return;
        }
    }

    // Bytes from the socket into the client, through the record reader:
    // 1 when some came, 0 when none in time, -1 when the connection ended.
    int Pump(int waitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, waitMs) != 1) return 0;
        char buf[65536];
        const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EAGAIN) return 0;
        if (n <= 0) return -1;
        raw_.append(buf, size_t(n));
        // RFC 8446 section 5.1: type (1), legacy version (2), length (2).
        while (raw_.size() >= 5) {
            const size_t length = size_t(uint8_t(raw_[3])) << 8 | uint8_t(raw_[4]);
            if (raw_.size() < 5 + length) break;
            if (uint8_t(raw_[0]) == 23) records_.push_back(length);
            raw_.erase(0, 5 + length);
        }
        BIO_write(in_, buf, int(n));
        return 1;
    }

    int fd_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
    std::string raw_;
    std::vector<size_t> records_;
};

int64_t InMs(int ms) {
    return runtime::MonotonicMs() + ms;
}

std::unique_ptr<tls::Context> LoadContext(const Certificate& c) {
    std::string why;
    auto context = tls::Context::Load(c.cert().c_str(), c.key().c_str(), tls::Settings{}, &why);
    EXPECT_NE(context, nullptr) << why;
    return context;
}

// A server stream on pair.fd[0] and its peer on fd[1], handshaken.
struct Connection {
    Connection(tls::Context& context, SocketPair& pair, int maxVersion, uint8_t maxFragment = 0,
               const char* suites = nullptr)
        : stream(context.NewConnection(), pair.fd[0], false),
          peer(pair.fd[1], maxVersion, maxFragment, suites) {
        bool peerDone = false;
        std::thread client([&] { peerDone = peer.Handshake(5000); });
        result = stream.Handshake(InMs(5000));
        client.join();
        established = result == tls::HandshakeResult::Done && peerDone;
        peer.TakeRecords();
    }
    tls::Stream stream;
    Peer peer;
    tls::HandshakeResult result;
    bool established = false;
};

// A byte pattern no shift of which equals another part of it for a
// long way, so that a lost or repeated piece shows.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return s;
}

class TlsVersions : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Versions, TlsVersions, ::testing::Values(TLS1_2_VERSION, TLS1_3_VERSION),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == TLS1_2_VERSION ? "Tls12" : "Tls13";
                         });

// A frame of 40 interleaved packets (prefix and header in one piece, the
// payload in another) goes out as full 16 KiB records, not one each.
TEST_P(TlsVersions, FrameGoesOutInFewRecords) {
    Certificate cert("frames");
    auto context = LoadContext(cert);
    SocketPair pair;
    Connection c(*context, pair, GetParam());
    ASSERT_TRUE(c.established);
    EXPECT_EQ(SSL_version(c.peer.ssl()), GetParam());

    const std::string head(16, 'h');
    const std::string payload = Pattern(1184);
    std::vector<iovec> iov;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        iov.push_back({const_cast<char*>(head.data()), head.size()});
        iov.push_back({const_cast<char*>(payload.data()), payload.size()});
        expected += head + payload;
    }
    const tls::Written w = c.stream.Write(iov.data(), int(iov.size()));
    EXPECT_FALSE(w.broken);
    EXPECT_TRUE(w.moved);
    EXPECT_EQ(w.taken, expected.size());
    EXPECT_EQ(c.stream.Backlog(), 0u);

    EXPECT_EQ(c.peer.Read(expected.size(), 5000), expected);
    const std::vector<size_t> records = c.peer.TakeRecords();
    // 48000 bytes: two full records and the rest.
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 0; i + 1 < records.size(); ++i) EXPECT_GT(records[i], tls::kRecordBytes);
}

// A socket that takes little at a time: the writer presents the bytes
// after what each write took, as the viewer queue does, and the reader
// gets every byte once and in order.
TEST_P(TlsVersions, FullSocketLosesAndRepeatsNothing) {
    Certificate cert("full");
    auto context = LoadContext(cert);
    SocketPair pair(16384);
    Connection c(*context, pair, GetParam());
    ASSERT_TRUE(c.established);

    const std::string data = Pattern(1 << 20);
    std::string got;
    std::thread reader([&] { got = c.peer.Read(data.size(), 60000, 4096, 1); });
    size_t offset = 0;
    size_t frame = 0;
    bool sawBacklog = false;
    const int64_t due = InMs(60000);
    while ((offset < data.size() || c.stream.Backlog() > 0) && runtime::MonotonicMs() < due) {
        // Frames of varying size in three pieces each.
        const size_t size = std::min(data.size() - offset, size_t(700 + (frame++ * 7919) % 30000));
        const size_t a = size / 3, b = size / 2;
        iovec iov[3] = {{const_cast<char*>(data.data() + offset), a},
                        {const_cast<char*>(data.data() + offset + a), b - a},
                        {const_cast<char*>(data.data() + offset + b), size - b}};
        const tls::Written w = c.stream.Write(iov, size > 0 ? 3 : 0);
        ASSERT_FALSE(w.broken);
        ASSERT_LE(w.taken, size);
        offset += w.taken;
        if (c.stream.Backlog() > 0) {
            sawBacklog = true;
            pollfd p{pair.fd[0], c.stream.WriteEvents(), 0};
            poll(&p, 1, 100);
        }
    }
    reader.join();
    EXPECT_TRUE(sawBacklog) << "the socket never filled: the test proves nothing";
    EXPECT_EQ(offset, data.size());
    ASSERT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the stream lost, repeated or reordered bytes";
}

// A record the socket refused, then frames for other connections written
// from the same thread (which gathers them where the refused record was
// gathered), then the refused connection written on: its peer decrypts
// exactly the bytes it was given, in order, and so do the others. The peer
// asks for 512-byte records, so that the connection holds bytes past the
// record OpenSSL started, which OpenSSL takes from the retry's buffer.
TEST_P(TlsVersions, RefusedRecordOutlivesTheThreadsBuffer) {
    constexpr size_t kFragment = 512;
    Certificate cert("refused");
    auto context = LoadContext(cert);
    SocketPair slowPair(16384);
    Connection slow(*context, slowPair, GetParam(), TLSEXT_max_fragment_length_512);
    ASSERT_TRUE(slow.established);
    SocketPair otherPairs[2];
    std::unique_ptr<Connection> others[2];
    for (int i = 0; i < 2; ++i) {
        others[i] = std::make_unique<Connection>(*context, otherPairs[i], GetParam());
        ASSERT_TRUE(others[i]->established);
    }

    const std::string data = Pattern(1 << 20);
    std::string got;
    size_t offset = 0;
    // Whole-buffer frames until a refused record has bytes of its frame
    // behind it; when the refusal fell on a frame's last record, the peer
    // reads some and the next refusal falls elsewhere.
    bool heldPastRecord = false;
    for (int attempt = 0; attempt < 50 && !heldPastRecord && offset < data.size(); ++attempt) {
        do {
            iovec iov{const_cast<char*>(data.data() + offset),
                      std::min(tls::kRecordBytes, data.size() - offset)};
            const tls::Written w = slow.stream.Write(&iov, 1);
            ASSERT_FALSE(w.broken);
            offset += w.taken;
        } while (slow.stream.Backlog() == 0 && offset < data.size());
        heldPastRecord = slow.stream.Backlog() > kFragment;
        if (!heldPastRecord) got += slow.peer.Read(4096, 1000);
    }
    ASSERT_TRUE(heldPastRecord) << "no refused record had bytes behind it: the test proves nothing";

    // Other bytes through the same thread's buffer.
    std::string other = Pattern(3 * tls::kRecordBytes + 1000);
    for (char& c : other) c = char(~c);
    for (auto& o : others) {
        iovec iov[2] = {{other.data(), 5000}, {other.data() + 5000, other.size() - 5000}};
        const tls::Written w = o->stream.Write(iov, 2);
        EXPECT_FALSE(w.broken);
        EXPECT_EQ(w.taken, other.size());
        EXPECT_EQ(o->stream.Backlog(), 0u);
        EXPECT_TRUE(o->peer.Read(other.size(), 5000) == other);
    }

    std::string rest;
    std::thread reader([&] { rest = slow.peer.Read(data.size() - got.size(), 60000); });
    const int64_t due = InMs(60000);
    while ((offset < data.size() || slow.stream.Backlog() > 0) && runtime::MonotonicMs() < due) {
        iovec iov{const_cast<char*>(data.data() + offset), data.size() - offset};
        const tls::Written w = slow.stream.Write(&iov, offset < data.size() ? 1 : 0);
        ASSERT_FALSE(w.broken);
        offset += w.taken;
        if (slow.stream.Backlog() > 0) {
            pollfd p{slowPair.fd[0], slow.stream.WriteEvents(), 0};
            poll(&p, 1, 100);
        }
    }
    reader.join();
    got += rest;
    EXPECT_EQ(offset, data.size());
    ASSERT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data) << "the refused connection lost, repeated or changed bytes";
    // The records were cut as asked (tag and nonce aside), or a held
    // record had nothing behind it.
    const std::vector<size_t> records = slow.peer.TakeRecords();
    EXPECT_GE(records.size(), data.size() / kFragment);
    for (size_t r : records) ASSERT_LE(r, kFragment + 64);
}

// What the peer sends arrives decrypted; its close_notify is the end.
TEST_P(TlsVersions, ReceivesUntilThePeerCloses) {
    Certificate cert("receive");
    auto context = LoadContext(cert);
    SocketPair pair;
    Connection c(*context, pair, GetParam());
    ASSERT_TRUE(c.established);
    ASSERT_TRUE(c.peer.Write("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n"));
    char buf[256];
    const ssize_t n = c.stream.Receive(buf, sizeof buf, InMs(5000));
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, size_t(n)), "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    // Nothing more yet: the deadline ends the wait.
    EXPECT_EQ(c.stream.Receive(buf, sizeof buf, InMs(100)), tls::Stream::kTimedOut);
    errno = 0;
    EXPECT_EQ(c.stream.ReceiveNow(buf, sizeof buf), -1);
    EXPECT_EQ(errno, EAGAIN);
    c.peer.Shutdown();
    EXPECT_EQ(c.stream.Receive(buf, sizeof buf, InMs(5000)), 0);
}

// Handshakes that cannot succeed end by their deadline or at once.
TEST(TlsHandshake, FailsOrTimesOut) {
    Certificate cert("refusals");
    auto context = LoadContext(cert);
    struct Case {
        const char* name;
        std::string peerSends;  // bytes the peer writes, then it waits
        int maxVersion;         // a TLS client of this version instead (0: none)
        tls::HandshakeResult expected;
    };
    const Case cases[] = {
        {"silent peer", "", 0, tls::HandshakeResult::TimedOut},
        {"plain RTSP", "OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 1\r\n\r\n", 0,
         tls::HandshakeResult::Failed},
        {"half a record header", std::string("\x16\x03\x01", 3), 0, tls::HandshakeResult::TimedOut},
        {"TLS 1.1 client", "", TLS1_1_VERSION, tls::HandshakeResult::Failed},
    };
    for (const Case& k : cases) {
        SocketPair pair;
        tls::Stream stream(context->NewConnection(), pair.fd[0], false);
        std::unique_ptr<Peer> peer;
        std::thread client;
        if (k.maxVersion != 0) {
            peer = std::make_unique<Peer>(pair.fd[1], k.maxVersion);
            client = std::thread([&] { peer->Handshake(2000); });
        } else if (!k.peerSends.empty()) {
            send(pair.fd[1], k.peerSends.data(), k.peerSends.size(), 0);
        }
        const int64_t start = runtime::MonotonicMs();
        EXPECT_EQ(stream.Handshake(start + 300), k.expected) << k.name;
        const int64_t took = runtime::MonotonicMs() - start;
        if (k.expected == tls::HandshakeResult::TimedOut) {
            EXPECT_GE(took, 290) << k.name;
        }
        EXPECT_LT(took, 2000) << k.name;
        if (client.joinable()) client.join();
        // A connection that never got through writes nothing.
        const char byte = 'x';
        iovec iov{const_cast<char*>(&byte), 1};
        EXPECT_TRUE(stream.Write(&iov, 1).broken) << k.name;
    }
}

// TLS 1.3 suites: the server's choice is AES-128-GCM whenever the client
// offers it, whatever its order (OpenSSL's own puts AES-256-GCM first),
// and a client that offers only one of the others still gets it.
TEST(TlsContext, Tls13SuiteIsTheServersChoice) {
    Certificate cert("suites");
    auto context = LoadContext(cert);
    struct Case {
        const char* offered;  // null: OpenSSL's default list
        const char* chosen;
    };
    const Case cases[] = {
        {nullptr, "TLS_AES_128_GCM_SHA256"},
        {"TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256",
         "TLS_AES_128_GCM_SHA256"},
        {"TLS_AES_256_GCM_SHA384", "TLS_AES_256_GCM_SHA384"},
        {"TLS_CHACHA20_POLY1305_SHA256", "TLS_CHACHA20_POLY1305_SHA256"},
    };
    for (const Case& k : cases) {
        const std::string name = k.offered != nullptr ? k.offered : "OpenSSL's default";
        SocketPair pair;
        Connection c(*context, pair, TLS1_3_VERSION, 0, k.offered);
        ASSERT_TRUE(c.established) << name;
        EXPECT_STREQ(SSL_CIPHER_get_name(SSL_get_current_cipher(c.peer.ssl())), k.chosen) << name;
    }
}

// Files that cannot serve: refused with the file named, nothing of a
// key in the reason, and no question on the terminal for a key with a
// pass phrase.
TEST(TlsContext, RefusesFilesThatCannotServe) {
    Certificate a("a"), b("b");
    const std::string encryptedKey = a.dir() + "/encrypted.pem";
    {
        FILE* in = std::fopen(a.key().c_str(), "r");
        EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
        std::fclose(in);
        FILE* out = std::fopen(encryptedKey.c_str(), "w");
        unsigned char phrase[] = "secret phrase";
        PEM_write_PrivateKey(out, key, EVP_aes_256_cbc(), phrase, int(sizeof phrase - 1), nullptr,
                             nullptr);
        std::fclose(out);
        EVP_PKEY_free(key);
    }
    const std::string missing = a.dir() + "/missing.pem";
    struct Case {
        const char* name;
        std::string cert, key, named;
    };
    const Case cases[] = {
        {"no certificate file", missing, a.key(), missing},
        {"no key file", a.cert(), missing, missing},
        {"key file holds a certificate", a.cert(), a.cert(), a.cert()},
        {"certificate file holds a key", a.key(), a.key(), a.key()},
        {"another certificate's key", a.cert(), b.key(), b.key()},
        {"key with a pass phrase", a.cert(), encryptedKey, encryptedKey},
    };
    for (const Case& k : cases) {
        std::string why;
        EXPECT_EQ(tls::Context::Load(k.cert.c_str(), k.key.c_str(), tls::Settings{}, &why), nullptr)
            << k.name;
        EXPECT_NE(why.find(k.named), std::string::npos) << k.name << ": " << why;
        EXPECT_EQ(why.find("BEGIN"), std::string::npos) << k.name << ": " << why;
    }
    std::remove(encryptedKey.c_str());
}

// A reload serves the connections made after it; one that fails keeps
// the certificate in force.
TEST(TlsContext, ReloadServesLaterConnections) {
    Certificate first("first"), second("second");
    auto context = LoadContext(first);
    SSL* before = context->NewConnection();
    std::string why;
    ASSERT_TRUE(context->Reload(second.cert().c_str(), second.key().c_str(), &why)) << why;
    EXPECT_FALSE(context->Reload(first.cert().c_str(), second.key().c_str(), &why));
    SSL* after = context->NewConnection();
    struct {
        SSL* ssl;
        const char* name;
    } expected[] = {{before, "first"}, {after, "second"}};
    for (const auto& e : expected) {
        SocketPair pair;
        tls::Stream stream(e.ssl, pair.fd[0], false);
        Peer peer(pair.fd[1], 0);
        bool peerDone = false;
        std::thread client([&] { peerDone = peer.Handshake(5000); });
        EXPECT_EQ(stream.Handshake(InMs(5000)), tls::HandshakeResult::Done);
        client.join();
        ASSERT_TRUE(peerDone);
        EXPECT_EQ(tlstest::PeerCommonName(peer.ssl()), e.name);
    }
}

// The library's socket close lets go of the socket's TLS first, so a
// descriptor number used again is plain.
TEST(TlsStreams, ClosingTheSocketForgetsItsStream) {
    Certificate cert("close");
    auto context = LoadContext(cert);
    struct {
        const char* name;
        void (*close)(int);
    } closers[] = {{"CloseServerSock", CloseServerSock}, {"CloseSocket", runtime::CloseSocket}};
    for (const auto& closer : closers) {
        SocketPair pair;
        const int fd = pair.fd[0];
        tls::Attach(fd, std::make_shared<tls::Stream>(context->NewConnection(), fd, false));
        ASSERT_NE(tls::Find(fd), nullptr);
        closer.close(fd);
        pair.fd[0] = -1;
        EXPECT_EQ(tls::Find(fd), nullptr) << closer.name;
    }
}

}  // namespace
