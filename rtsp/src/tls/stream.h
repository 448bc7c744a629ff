// One TLS connection of the server: the handshake, reads with a deadline,
// and writes that never wait, over a non-blocking socket.
//
// A connection is read by its own thread and written by the thread that
// answers a request or by the outgoing queue's writer; OpenSSL's state is
// not safe for two threads at once, so every call into it holds the
// stream's lock, which is never held while the socket is waited on.
//
// Writes go out as whole records of up to 16 KiB gathered from the
// caller's pieces (a frame's packets make one record, not one each) in a
// buffer of the writing thread's that all its streams share. A record the
// socket did not take is copied into the stream's own buffer (allocated
// then), which OpenSSL must be given again unchanged, and goes first at
// the next write; the bytes in it count as taken (Backlog tells how many
// wait).
#pragma once

#include <openssl/ssl.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/lock.h"

namespace tls {

// The most one record carries (RFC 8446 section 5.1, RFC 5246 section 6.2.1).
constexpr size_t kRecordBytes = 16384;

// What a write did.
struct Written {
    size_t taken = 0;     // bytes of the caller's the connection now holds or has sent
    bool moved = false;   // a record went to the socket
    bool broken = false;  // the connection can carry nothing more
};

enum class HandshakeResult { Done, TimedOut, Failed };

class Stream {
public:
    // Takes `ssl` (a server-side state from a Context) for `sock`.
    // `clearUdpAllowed`: the listener lets this connection's viewers take
    // their media over plain UDP.
    Stream(SSL* ssl, int sock, bool clearUdpAllowed);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int sock() const { return sock_; }
    bool clearUdpAllowed() const { return clearUdpAllowed_; }

    // The server's side of the handshake, finished by `due` (monotonic
    // milliseconds) or given up. Makes the socket non-blocking.
    HandshakeResult Handshake(int64_t due);

    // Plain bytes once there are some, waiting at most until `due` (-1: no
    // bound): the count, 0 when the peer closed, -1 on an error, kTimedOut.
    static constexpr ssize_t kTimedOut = -2;
    ssize_t Receive(void* buf, size_t len, int64_t due);
    // What is there now, without waiting: the count, 0 when the peer
    // closed, -1 with errno EAGAIN when nothing is, -1 on an error.
    ssize_t ReceiveNow(void* buf, size_t len);

    // Writes what the socket takes now, without waiting (see above).
    Written Write(const iovec* iov, int count);
    // Writes all of it, waiting for the socket until `due` at most; false
    // when the connection broke or the time ran out.
    bool WriteAll(const void* data, size_t size, int64_t due);

    // Bytes taken but not yet written to the socket.
    size_t Backlog();
    // The poll events to wait for before writing again: POLLOUT, or 0 when
    // the connection waits for a read (its own thread does those) and the
    // writer just tries again later.
    short WriteEvents();

    // The library is done with the connection: a close_notify when nothing
    // waits to be written and the socket takes it, then no more I/O.
    void Close();

    // Whether the kernel took over encryption (sending) or decryption
    // (receiving) after the handshake.
    bool KernelSend();
    bool KernelReceive();

private:
    // One read (caller holds lock_): the count, 0 when the peer closed, -1
    // on an error (the connection is then failed), or kWouldWait with the
    // poll events to wait for in `wait`.
    static constexpr ssize_t kWouldWait = -3;
    ssize_t ReadOnce(void* buf, size_t len, short& wait);
    // Writes `size` bytes from `data` (caller holds lock_): true once all
    // went; otherwise what is left of them is held, in held_.
    bool Send(const uint8_t* data, size_t size, Written& w);
    // The stream's own record buffer, allocated when first needed.
    uint8_t* HeldBuffer();

    runtime::RankedMutex lock_{runtime::LockRank::kTlsStream};
    SSL* ssl_;
    int sock_;
    bool clearUdpAllowed_;
    bool failed_ = false;  // OpenSSL reported a fatal error: no more calls but free
    bool closed_ = false;
    bool established_ = false;
    bool kernelSend_ = false;  // the kernel encrypts: records are gathered into held_
    short writeEvents_ = 0;
    std::unique_ptr<uint8_t[]> held_;  // one record's plain bytes, allocated when first needed
    size_t heldBytes_ = 0;             // bytes of held_ that OpenSSL has not finished
};

}  // namespace tls
