#include "tls_test_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tlstest {
namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The get1 call hands over a reference, hence the free. A subject without a common name leaves the
// zeroed buffer as "", and a name over 255 bytes is cut.
std::string PeerCommonName(SSL* ssl) {
    X509* peer = SSL_get1_peer_certificate(ssl);
    if (peer == nullptr) return "";
    char text[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, text, sizeof text);
    X509_free(peer);
    return text;
}

Client::Client(uint16_t port, int timeoutMs, int maxVersion, int receiveBuffer) {
    sock_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect because the TCP window scale is agreed during connection setup.
    if (receiveBuffer > 0) {
        setsockopt(sock_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    // Blocking calls give up after the timeout.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(sock_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    if (maxVersion != 0) {
        // Zero lowers the minimum to the oldest version the library supports, so a configured
        // minimum above maxVersion cannot leave an empty range.
        SSL_CTX_set_min_proto_version(ctx_, 0);
        SSL_CTX_set_max_proto_version(ctx_, maxVersion);
        // A test of an old version must not fail on the client's own
        // security level first.
        SSL_CTX_set_security_level(ctx_, 0);
    }
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, sock_);
    if (SSL_connect(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    // Set only after a completed handshake, which is what ok() relies on.
    ssl_ = ssl;
}

Client::~Client() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    if (sock_ >= 0) close(sock_);
}

bool Client::Send(const std::string& bytes) {
    size_t done = 0;
    while (ssl_ != nullptr && done < bytes.size()) {
        size_t n = 0;
        if (SSL_write_ex(ssl_, bytes.data() + done, bytes.size() - done, &n) != 1) {
            ERR_clear_error();
            return false;
        }
        done += n;
    }
    return ssl_ != nullptr;
}

conntest::Response Client::Request(const std::string& method, const std::string& uri,
                                   const std::string& headers) {
    // The last CRLF ends the head, so each line in `headers` must bring its own. The first request
    // carries CSeq 1.
    Send(method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq) + "\r\n" + headers +
         "\r\n");
    return Read();
}

bool Client::Fill(int timeoutMs) {
    if (ssl_ == nullptr) return false;
    // Bytes already decrypted inside the library do not make the socket readable, so polling first
    // could time out with data at hand.
    if (SSL_pending(ssl_) == 0) {
        pollfd p{sock_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return false;
    }
    char chunk[16384];
    size_t n = 0;
    if (SSL_read_ex(ssl_, chunk, sizeof chunk, &n) != 1) {
        ERR_clear_error();
        return false;
    }
    buffer_.append(chunk, n);
    return true;
}

void Client::TakeFrames() {
    while (buffer_.size() >= 4 && buffer_[0] == '$') {
        // The length is big-endian: bytes 0x04 0xB0 give 1200, so 1204 bytes leave the buffer. An
        // incomplete frame stays whole until more arrives.
        const size_t length = size_t(uint8_t(buffer_[2])) << 8 | uint8_t(buffer_[3]);
        if (buffer_.size() < 4 + length) return;
        frames_.push_back({uint8_t(buffer_[1]), buffer_.substr(4, length)});
        buffer_.erase(0, 4 + length);
    }
}

conntest::Response Client::Read(int timeoutMs) {
    conntest::Response r;
    size_t end;
    for (;;) {
        TakeFrames();
        // A '$' still at the head is an unfinished frame, whose payload might itself contain a
        // blank line, so no search is made yet.
        if (!buffer_.empty() && buffer_[0] != '$' &&
            (end = buffer_.find("\r\n\r\n")) != std::string::npos) {
            break;
        }
        // The timeout applies to each wait, not to the whole response.
        if (!Fill(timeoutMs)) return r;
    }
    r.raw = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    conntest::ParseHead(r, true);
    const size_t length = size_t(std::atoi(r.Header("Content-Length").c_str()));
    while (buffer_.size() < length) {
        if (!Fill(timeoutMs)) break;
    }
    r.body = buffer_.substr(0, length);
    // Erases what was really taken, which is less than Content-Length if the wait failed; bytes
    // beyond the body stay for the next call.
    buffer_.erase(0, r.body.size());
    return r;
}

// One deadline covers all the waits. Everything collected is returned, possibly more than `count`.
// A response at the head of buffer_ holds back the frames behind it until Read takes it.
std::vector<Frame> Client::ReadFrames(size_t count, int timeoutMs) {
    const int64_t due = NowMs() + timeoutMs;
    for (;;) {
        TakeFrames();
        const int64_t left = due - NowMs();
        if (frames_.size() >= count || left <= 0 || !Fill(int(left))) break;
    }
    std::vector<Frame> out;
    out.swap(frames_);
    return out;
}

bool Client::SeesClose(int timeoutMs) {
    if (ssl_ == nullptr) return true;
    const int64_t due = NowMs() + timeoutMs;
    for (;;) {
        const int64_t left = due - NowMs();
        if (left <= 0) return false;
        pollfd p{sock_, POLLIN, 0};
        if (SSL_pending(ssl_) == 0 && poll(&p, 1, int(left)) != 1) return false;
        char chunk[16384];
        size_t n = 0;
        if (SSL_read_ex(ssl_, chunk, sizeof chunk, &n) != 1) {
            // Asked before the error queue is cleared, because SSL_get_error also looks at that
            // queue.
            const int error = SSL_get_error(ssl_, 0);
            ERR_clear_error();
            // A read timeout of the socket is not an end.
            if (error == SSL_ERROR_WANT_READ) continue;
            return true;
        }
        buffer_.clear();  // what came before the end is not looked at
    }
}

}  // namespace tlstest
