#include "tls/stream.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "runtime/clock.h"

namespace tls {
namespace {

// How a call into OpenSSL ended, for the caller's next step.
enum class Outcome { Ok, WantRead, WantWrite, Closed, Failed };

// SSL_get_error also looks at the calling thread's error queue, so this has to follow the OpenSSL
// call directly on the same thread, and callers empty the queue before that call: a stale entry
// would turn a plain want-read into Failed.
Outcome Classify(SSL* ssl, int result) {
    switch (SSL_get_error(ssl, result)) {
        case SSL_ERROR_NONE:
            return Outcome::Ok;
        case SSL_ERROR_WANT_READ:
            return Outcome::WantRead;
        case SSL_ERROR_WANT_WRITE:
            return Outcome::WantWrite;
        case SSL_ERROR_ZERO_RETURN:
            return Outcome::Closed;
        default:
            return Outcome::Failed;
    }
}

// Waits for `events` on `sock` until `due` (-1: no bound): false when the
// time ran out or poll failed. `events` 0 waits in short steps for
// another thread to move the connection on.
bool WaitFor(int sock, short events, int64_t due, bool* timedOut) {
    constexpr int kRetryMs = 20;
    *timedOut = false;
    for (;;) {
        int waitMs = -1;
        if (due != -1) {
            const int64_t left = due - runtime::MonotonicMs();
            if (left <= 0) {
                *timedOut = true;
                return false;
            }
            waitMs = int(left);
        }
        // With `events` 0 poll reports only errors and hang-ups, so the step is capped: 500 ms
        // left waits 20, 5 ms left waits 5. The wait then ends with true whether or not anything
        // changed.
        if (events == 0 && (waitMs < 0 || waitMs > kRetryMs)) waitMs = kRetryMs;
        pollfd p{sock, events, 0};
        const int ready = poll(&p, 1, waitMs);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 || events == 0) return true;
    }
}

// Copies the bytes of `iov` from (`index`, `offset`) on into `out`, at
// most `room` of them, and moves the position past them.
size_t Gather(const iovec* iov, int count, int& index, size_t& offset, uint8_t* out, size_t room) {
    // With pieces of 10000 and 10000 bytes and room for 16384, the first call copies 10000 and
    // 6384 and leaves index 1, offset 6384; the second copies the last 3616; a third returns 0,
    // which ends Write's loop.
    size_t filled = 0;
    while (index < count && filled < room) {
        const size_t left = iov[index].iov_len - offset;
        const size_t n = left < room - filled ? left : room - filled;
        std::memcpy(out + filled, static_cast<const uint8_t*>(iov[index].iov_base) + offset, n);
        filled += n;
        offset += n;
        if (offset == iov[index].iov_len) {
            ++index;
            offset = 0;
        }
    }
    return filled;
}

// The calling thread's record buffer: every stream that thread writes
// gathers its records there, so a frame given to many viewers in turn
// goes through one buffer that stays in the cache rather than through one
// per viewer. Allocated on the thread's first write, freed as it ends.
uint8_t* ThreadRecord() {
    thread_local std::unique_ptr<uint8_t[]> record;
    if (!record) record.reset(new uint8_t[kRecordBytes]);
    return record.get();
}

}  // namespace

Stream::Stream(SSL* ssl, int sock, bool clearUdpAllowed)
    : ssl_(ssl), sock_(sock), clearUdpAllowed_(clearUdpAllowed) {
    // The socket BIO does not close the descriptor: the library does.
    if (SSL_set_fd(ssl_, sock_) != 1) failed_ = true;
    SSL_set_accept_state(ssl_);
}

Stream::~Stream() {
    SSL_free(ssl_);
}

HandshakeResult Stream::Handshake(int64_t due) {
    const int flags = fcntl(sock_, F_GETFL);
    if (flags < 0 || fcntl(sock_, F_SETFL, flags | O_NONBLOCK) != 0) return HandshakeResult::Failed;
    for (;;) {
        Outcome outcome;
        {
            std::lock_guard<runtime::RankedMutex> hold(lock_);
            if (failed_ || closed_) return HandshakeResult::Failed;
            ERR_clear_error();
            const int r = SSL_do_handshake(ssl_);
            outcome = r == 1 ? Outcome::Ok : Classify(ssl_, r);
            if (outcome == Outcome::Ok) {
                established_ = true;
                kernelSend_ = BIO_get_ktls_send(SSL_get_wbio(ssl_)) != 0;
                writeEvents_ = POLLOUT;
                return HandshakeResult::Done;
            }
            if (outcome == Outcome::Failed || outcome == Outcome::Closed) {
                failed_ = true;
                ERR_clear_error();
                return HandshakeResult::Failed;
            }
        }
        bool timedOut = false;
        if (!WaitFor(sock_, outcome == Outcome::WantRead ? POLLIN : POLLOUT, due, &timedOut)) {
            return timedOut ? HandshakeResult::TimedOut : HandshakeResult::Failed;
        }
    }
}

ssize_t Stream::ReadOnce(void* buf, size_t len, short& wait) {
    if (failed_ || closed_) return -1;
    ERR_clear_error();
    size_t n = 0;
    const int r = SSL_read_ex(ssl_, buf, len, &n);
    if (r == 1) return ssize_t(n);
    switch (Classify(ssl_, r)) {
        case Outcome::WantRead:
            wait = POLLIN;
            return kWouldWait;
        case Outcome::WantWrite:
            wait = POLLOUT;
            return kWouldWait;
        // The context sets SSL_OP_IGNORE_UNEXPECTED_EOF, so a peer that just ends the connection
        // arrives here too, not as a failure.
        case Outcome::Closed:
            return 0;
        default:
            failed_ = true;
            ERR_clear_error();
            return -1;
    }
}

ssize_t Stream::ReceiveNow(void* buf, size_t len) {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    const bool usable = !failed_ && !closed_;
    short wait = 0;
    const ssize_t n = ReadOnce(buf, len, wait);
    if (n == kWouldWait) {
        errno = EAGAIN;
        return -1;
    }
    if (n < 0 && usable) errno = ECONNRESET;
    return n;
}

ssize_t Stream::Receive(void* buf, size_t len, int64_t due) {
    for (;;) {
        short wait = 0;
        {
            std::lock_guard<runtime::RankedMutex> hold(lock_);
            // Reads before it polls: OpenSSL may already hold decrypted bytes of an earlier
            // record, which poll on the socket cannot see.
            const ssize_t n = ReadOnce(buf, len, wait);
            if (n != kWouldWait) return n;
        }
        bool timedOut = false;
        if (!WaitFor(sock_, wait, due, &timedOut)) return timedOut ? kTimedOut : -1;
    }
}

uint8_t* Stream::HeldBuffer() {
    if (!held_) held_.reset(new uint8_t[kRecordBytes]);
    return held_.get();
}

bool Stream::Send(const uint8_t* data, size_t size, Written& w) {
    size_t done = 0;
    while (done < size) {
        ERR_clear_error();
        size_t n = 0;
        const int r = SSL_write_ex(ssl_, data + done, size - done, &n);
        if (r == 1) {
            w.moved = true;
            done += n;
            // No write is pending after a success, so the rest may move;
            // what the stream holds always starts at the front of held_.
            if (data == held_.get() && done < size) {
                std::memmove(held_.get(), data + done, size - done);
                size -= done;
                done = 0;
            }
            continue;
        }
        const Outcome outcome = Classify(ssl_, r);
        if (outcome != Outcome::WantWrite && outcome != Outcome::WantRead) {
            failed_ = true;
            ERR_clear_error();
            w.broken = true;
            // Counted as waiting, never written.
            heldBytes_ = size - done;
            return false;
        }
        writeEvents_ = outcome == Outcome::WantWrite ? short(POLLOUT) : short(0);
        // OpenSSL has the record it started and must be given the same
        // bytes again; the thread's buffer serves other streams next, so
        // they wait in the stream's own (SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER
        // lets the retry come from there).
        if (data != held_.get()) std::memcpy(HeldBuffer(), data + done, size - done);
        heldBytes_ = size - done;
        return false;
    }
    heldBytes_ = 0;
    writeEvents_ = POLLOUT;
    return true;
}

Written Stream::Write(const iovec* iov, int count) {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    Written w;
    if (failed_ || closed_ || !established_) {
        w.broken = true;
        return w;
    }
    if (!Send(held_.get(), heldBytes_, w) || count == 0) return w;
    // With kernel TLS OpenSSL keeps no copy of a record the socket refused
    // and retries it from the address it was first given, so such a stream
    // gathers into its own buffer, which nobody else writes.
    uint8_t* gather = kernelSend_ ? HeldBuffer() : ThreadRecord();
    int index = 0;
    size_t offset = 0;
    for (;;) {
        const size_t filled = Gather(iov, count, index, offset, gather, kRecordBytes);
        if (filled == 0) break;
        w.taken += filled;
        if (!Send(gather, filled, w)) break;
    }
    return w;
}

bool Stream::WriteAll(const void* data, size_t size, int64_t due) {
    size_t done = 0;
    for (;;) {
        iovec rest{const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) + done, size - done};
        const Written w = Write(&rest, done < size ? 1 : 0);
        if (w.broken) return false;
        done += w.taken;
        short events;
        {
            std::lock_guard<runtime::RankedMutex> hold(lock_);
            if (done == size && heldBytes_ == 0) return true;
            events = writeEvents_;
        }
        bool timedOut = false;
        if (!WaitFor(sock_, events, due, &timedOut)) return false;
    }
}

size_t Stream::Backlog() {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    return heldBytes_;
}

short Stream::WriteEvents() {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    return writeEvents_;
}

void Stream::Close() {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    // A close_notify behind a half-written record would be refused by
    // OpenSSL (the record must finish first); the peer then sees the
    // connection end without one.
    if (!failed_ && !closed_ && established_ && heldBytes_ == 0) {
        ERR_clear_error();
        SSL_shutdown(ssl_);
        ERR_clear_error();
    }
    closed_ = true;
}

bool Stream::KernelSend() {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    // Asks the BIO, not the context's option: OpenSSL may have gone without kernel TLS although it
    // was enabled.
    return BIO_get_ktls_send(SSL_get_wbio(ssl_)) != 0;
}

bool Stream::KernelReceive() {
    std::lock_guard<runtime::RankedMutex> hold(lock_);
    return BIO_get_ktls_recv(SSL_get_rbio(ssl_)) != 0;
}

}  // namespace tls
