// Time limits on receiving requests: a new connection's first request must
// be complete within the request timeout of the accept, and any request
// or '$' frame within the timeout of its first byte. The time between
// complete units is not limited (keep-alive finds peers that vanished).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace connection {

class RequestDeadline {
public:
    // `firstRequestDue`: the clock runs from now until a first complete
    // request has been taken out.
    explicit RequestDeadline(bool firstRequestDue);

    // After received bytes went into the framer and its complete units
    // were handled: `buffered` bytes of an incomplete unit are left, and
    // `sawRequest` tells whether a complete request has been seen yet.
    void Update(size_t buffered, bool sawRequest);

    // Monotonic milliseconds by which more must arrive; -1 for no limit.
    int64_t due() const { return due_; }

private:
    bool awaitingFirst_;
    int64_t due_ = -1;
};

// recv on `sock` once it has bytes, waiting at most until `due` (-1: no
// bound); on a TLS connection, its decrypted bytes. The byte count, 0 when the peer closed, -1 on
// an error (such as a keep-alive timeout), -2 when `due` passed first.
constexpr ssize_t kReadTimedOut = -2;
ssize_t ReadBefore(int sock, char* buf, size_t len, int64_t due);

// Counts and reports a connection closed for a request that did not
// arrive in time.
void NoteRequestTimeout(const char* peerIp);

}  // namespace connection
