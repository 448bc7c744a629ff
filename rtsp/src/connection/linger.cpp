/*
 * Sends an answer and closes its socket after a delay, without holding up the calling thread.
 * AnswerAndCloseLater puts the socket in a list guarded by one lock; a single detached thread,
 * started on first use, sleeps until the earliest due time, takes out what is due and closes it
 * with the lock released. When the list is full or the thread cannot start, the caller answers and
 * closes at once.
 */
#include "connection/linger.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/clock.h"
#include "runtime/lock.h"
#include "runtime/net.h"
#include "tls/streams.h"

namespace connection {

namespace {

struct Waiting {
    int sock;
    std::string answer;
    int64_t due;  // runtime::MonotonicMs
};

struct Closer {
    runtime::RankedMutex lock{runtime::LockRank::kLinger};
    std::condition_variable_any changed;
    std::vector<Waiting> waiting;
    bool started = false;
};

// Never destroyed: the closer thread runs until the process ends.
Closer& TheCloser() {
    static auto* closer = new Closer;
    return *closer;
}

void AnswerAndClose(const Waiting& w) {
    // A peer that reads nothing must not hold the closer up: neither write
    // waits for the socket.
    if (const std::shared_ptr<tls::Stream> stream = tls::Find(w.sock)) {
        iovec piece{const_cast<char*>(w.answer.data()), w.answer.size()};
        (void)stream->Write(&piece, 1);
    } else {
        const ssize_t sent =
            send(w.sock, w.answer.data(), w.answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)sent;
    }
    shutdown(w.sock, SHUT_RDWR);
    runtime::CloseSocket(w.sock);
}

void Run() {
    Closer& c = TheCloser();
    std::vector<Waiting> due;
    for (;;) {
        {
            std::unique_lock<runtime::RankedMutex> hold(c.lock);
            while (c.waiting.empty()) c.changed.wait(hold);
            int64_t first = c.waiting.front().due;
            // Delays may differ between calls, so the list is in no order and the earliest entry
            // is searched for.
            for (const Waiting& w : c.waiting) first = w.due < first ? w.due : first;
            const int64_t now = runtime::MonotonicMs();
            if (first > now) {
                // A new entry ends this wait early and the times are compared afresh: with 500 ms
                // left, one due in 200 shortens it.
                c.changed.wait_for(hold, std::chrono::milliseconds(first - now));
                continue;
            }
            for (size_t i = 0; i < c.waiting.size();) {
                if (c.waiting[i].due <= now) {
                    due.push_back(std::move(c.waiting[i]));
                    // The last entry fills the gap, so `i` stays put to test it next.
                    c.waiting[i] = std::move(c.waiting.back());
                    c.waiting.pop_back();
                } else {
                    ++i;
                }
            }
        }
        for (const Waiting& w : due) AnswerAndClose(w);
        due.clear();
    }
}

}  // namespace

void AnswerAndCloseLater(int sock, std::string answer, int delayMs) {
    Closer& c = TheCloser();
    Waiting w{sock, std::move(answer), runtime::MonotonicMs() + delayMs};
    {
        std::lock_guard<runtime::RankedMutex> hold(c.lock);
        if (c.waiting.size() < kMaxLingering) {
            if (!c.started) {
                try {
                    std::thread(Run).detach();
                    // Set only once the thread exists, so after a failure the next call tries
                    // again.
                    c.started = true;
                } catch (const std::system_error&) {
                }
            }
            if (c.started) {
                // `w` is moved from only here; otherwise it still holds the answer for the direct
                // close below.
                c.waiting.push_back(std::move(w));
                c.changed.notify_one();
                return;
            }
        }
    }
    AnswerAndClose(w);
}

size_t LingeringCount() {
    Closer& c = TheCloser();
    std::lock_guard<runtime::RankedMutex> hold(c.lock);
    return c.waiting.size();
}

}  // namespace connection
