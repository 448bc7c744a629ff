// TLS for the tests: self-signed certificates (tls_certificate.h), and an
// RTSP client over TLS that reads responses and interleaved frames.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conn_test_util.h"
#include "tls_certificate.h"

namespace tlstest {

// The common name of a connection's peer certificate ("" when none).
std::string PeerCommonName(SSL* ssl);

// One interleaved frame: '$', channel, length, payload.
struct Frame {
    int channel = -1;
    std::string payload;
};

// A TLS client of 127.0.0.1:port. Connects and does the handshake in the
// constructor (within `timeoutMs`); every later read waits at most the
// timeout it is given.
class Client {
public:
    // `maxVersion`: 0 for any, else e.g. TLS1_2_VERSION. `receiveBuffer`:
    // SO_RCVBUF before connecting (0: the default).
    explicit Client(uint16_t port, int timeoutMs = 5000, int maxVersion = 0, int receiveBuffer = 0);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool ok() const { return ssl_ != nullptr; }
    SSL* ssl() const { return ssl_; }
    std::string PeerName() const { return ssl_ != nullptr ? PeerCommonName(ssl_) : ""; }

    bool Send(const std::string& bytes);
    conntest::Response Request(const std::string& method, const std::string& uri,
                               const std::string& headers = "");
    // The next response; interleaved frames before it are kept for
    // ReadFrames. Status 0 when none came.
    conntest::Response Read(int timeoutMs = 5000);
    // Interleaved frames, at least `count` of them unless the time runs out
    // or the connection ends first.
    std::vector<Frame> ReadFrames(size_t count, int timeoutMs = 5000);
    // True when the server ended the connection within the timeout.
    bool SeesClose(int timeoutMs = 5000);
    int cseq = 0;

private:
    // Decrypted bytes into buffer_; false on timeout or end.
    bool Fill(int timeoutMs);
    // Moves complete frames at the head of buffer_ into frames_.
    void TakeFrames();

    int sock_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string buffer_;
    std::vector<Frame> frames_;
};

}  // namespace tlstest
