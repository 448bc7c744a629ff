/*
 * Bounds how long a peer may take over a request. RequestDeadline turns the state left after each
 * read into an absolute monotonic time, or -1 for none, the form in which ReadBefore takes its
 * limit. Since the limit is a point in time, repeated waits do not stretch it.
 */
#include "connection/deadline.h"

#include "rtspserver.h"
#include "runtime/clock.h"
#include "runtime/limits.h"
#include "tls/streams.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

namespace connection {
namespace {

int64_t DueFromNow() {
    return runtime::MonotonicMs() + runtime::CurrentLimits().requestTimeoutMs;
}

}  // namespace

RequestDeadline::RequestDeadline(bool firstRequestDue) : awaitingFirst_(firstRequestDue) {
    if (firstRequestDue) {
        due_ = DueFromNow();
    }
}

void RequestDeadline::Update(size_t buffered, bool sawRequest) {
    if (sawRequest) {
        awaitingFirst_ = false;
    }
    // The constructor's deadline stays in force until a first request is complete, even while the
    // buffer is empty.
    if (awaitingFirst_) {
        return;
    }
    if (buffered == 0) {
        due_ = -1;
    } else if (due_ == -1) {
        // The incomplete unit's first byte came with the read just made.
        due_ = DueFromNow();
    }
}

ssize_t ReadBefore(int sock, char* buf, size_t len, int64_t due) {
    if (std::shared_ptr<tls::Stream> stream = tls::Find(sock)) {
        const ssize_t n = stream->Receive(buf, len, due);
        return n == tls::Stream::kTimedOut ? kReadTimedOut : n;
    }
    for (;;) {
        int waitMs = -1;
        if (due != -1) {
            // Worked out anew on each pass, so a signal that interrupts poll after 400 of 1000 ms
            // leaves 600 to wait, not 1000.
            const int64_t left = due - runtime::MonotonicMs();
            if (left <= 0) {
                return kReadTimedOut;
            }
            waitMs = int(left);
        }
        pollfd p{sock, POLLIN, 0};
        const int ready = poll(&p, 1, waitMs);
        if (ready < 0 && errno != EINTR) {
            return -1;
        }
        if (ready <= 0) {
            continue;  // interrupted, or the time ran out: checked above
        }
        const ssize_t n = recv(sock, buf, len, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n;
    }
}

void NoteRequestTimeout(const char* peerIp) {
    runtime::CountRequestTimeout();
    RtpRtspDebugPrint(3, "No complete request in time from %s, closing the connection\n", peerIp);
}

}  // namespace connection
