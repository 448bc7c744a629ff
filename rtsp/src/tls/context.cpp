#include "tls/context.h"

#include <openssl/err.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tls {
namespace {

// A key file is never opened with a pass phrase: without this OpenSSL
// would ask for one on the controlling terminal and wait.
int NoPassphrase(char*, int, int, void*) {
    return 0;
}

// OpenSSL's reason for the failure just seen; the thread's error queue is
// left empty.
std::string Reason() {
    char text[256] = "unknown reason";
    const unsigned long code = ERR_peek_last_error();
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

constexpr char kTls13Suites[] =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

SSL_CTX* Fail(SSL_CTX* ctx, std::string* why, const std::string& what) {
    *why = what + ": " + Reason();
    SSL_CTX_free(ctx);
    return nullptr;
}

SSL_CTX* Build(const char* certificateFile, const char* keyFile, const Settings& settings,
               std::string* why) {
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr) return Fail(nullptr, why, "cannot create a TLS context");
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
        return Fail(ctx, why, "cannot require TLS 1.2");
    }
    // No renegotiation (a client could make the server work on demand and
    // it would need reads in the middle of writes); no session resumption
    // either: nothing is kept per client between connections. A peer that
    // closes without close_notify has left like one that sent it: RTSP
    // frames its own messages, so a cut-off one is never taken.
    uint64_t options = SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                       SSL_OP_NO_COMPRESSION | SSL_OP_NO_TICKET | SSL_OP_IGNORE_UNEXPECTED_EOF;
    if (settings.kernelTls) options |= SSL_OP_ENABLE_KTLS;
    SSL_CTX_set_options(ctx, options);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(ctx, 0);
    // A record is first given from the writing thread's buffer and, when
    // the socket did not take it, retried from the connection's own: the
    // same bytes at another address. Partial writes let one call end after
    // each record. An idle connection gives OpenSSL's own buffers back.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                              SSL_MODE_RELEASE_BUFFERS);
    // TLS 1.3: AES-128-GCM first (10 AES rounds a block to AES-256's 14,
    // and the server chooses); AES-256-GCM and ChaCha20 stay for clients
    // that offer only those. TLS 1.2 keeps OpenSSL's default list.
    if (SSL_CTX_set_ciphersuites(ctx, kTls13Suites) != 1) {
        return Fail(ctx, why, "cannot set the TLS 1.3 cipher suites");
    }
    SSL_CTX_set_default_passwd_cb(ctx, NoPassphrase);
    for (const char* file : {certificateFile, keyFile}) {
        // OpenSSL says only "system lib" for a file it cannot open.
        if (access(file, R_OK) != 0) {
            *why = std::string("cannot read ") + file + ": " + std::strerror(errno);
            SSL_CTX_free(ctx);
            return nullptr;
        }
    }
    if (SSL_CTX_use_certificate_chain_file(ctx, certificateFile) != 1) {
        return Fail(ctx, why, std::string("no certificate in ") + certificateFile);
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile, SSL_FILETYPE_PEM) != 1) {
        return Fail(ctx, why, std::string("cannot use the private key in ") + keyFile);
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        return Fail(ctx, why,
                    std::string("the key in ") + keyFile + " is not the certificate's in " +
                        certificateFile);
    }
    return ctx;
}

}  // namespace

std::unique_ptr<Context> Context::Load(const char* certificateFile, const char* keyFile,
                                       const Settings& settings, std::string* why) {
    SSL_CTX* ctx = Build(certificateFile, keyFile, settings, why);
    if (ctx == nullptr) return nullptr;
    return std::unique_ptr<Context>(new Context(ctx, settings));
}

Context::~Context() {
    SSL_CTX_free(ctx_);
}

bool Context::Reload(const char* certificateFile, const char* keyFile, std::string* why) {
    SSL_CTX* fresh = Build(certificateFile, keyFile, settings_, why);
    if (fresh == nullptr) return false;
    SSL_CTX* old;
    {
        std::lock_guard<runtime::RankedMutex> hold(lock_);
        old = ctx_;
        ctx_ = fresh;
    }
    // Connections made with it hold references of their own.
    SSL_CTX_free(old);
    return true;
}

SSL* Context::NewConnection() {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    SSL* ssl = SSL_new(ctx_);
    if (ssl == nullptr) ERR_clear_error();
    return ssl;
}

}  // namespace tls
