// A TLS listener's server side: its certificate and private key, read from
// PEM files, and the settings every connection it accepts starts with.
// The certificate can be replaced while connections run: a new connection
// takes the one in force when it is accepted, one already running keeps
// the one it started with.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "runtime/lock.h"

namespace tls {

struct Settings {
    // Let the kernel encrypt and decrypt once the handshake is done, where
    // it can (SSL_OP_ENABLE_KTLS); OpenSSL falls back without it.
    bool kernelTls = true;
};

class Context {
public:
    // A context with the certificate chain and the key of these files, or
    // null with the reason in `why` (file names and OpenSSL's text; never
    // any key material).
    static std::unique_ptr<Context> Load(const char* certificateFile, const char* keyFile,
                                         const Settings& settings, std::string* why);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Reads a new certificate and key; on any failure the one in force
    // stays and `why` says what went wrong.
    bool Reload(const char* certificateFile, const char* keyFile, std::string* why);

    // A server-side connection state with the certificate now in force;
    // null when OpenSSL cannot make one.
    SSL* NewConnection();

private:
    Context(SSL_CTX* ctx, const Settings& settings) : ctx_(ctx), settings_(settings) {}

    runtime::RankedMutex lock_{runtime::LockRank::kTlsContext};
    SSL_CTX* ctx_;  // under lock_; each SSL holds its own reference
    Settings settings_;
};

}  // namespace tls
