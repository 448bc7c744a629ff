/*
 * Runs a callback on the simulator's state and keeps the result, either in a file or in one heap
 * object. For a file, withStateFile opens, locks, reads, parses, changes and writes through one
 * descriptor, so the lock covers the whole round and two processes cannot overwrite each other's
 * change. withState picks the place at each call from the environment; in memory a mutex does the
 * lock's work. The callback runs with the lock held, so it must not call withState again, which
 * would ask for the same lock.
 */
#include "store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace boardsim {
namespace {

std::mutex gMemoryLock;
State* gMemoryState = nullptr;  // created on first use, lives as long as the process

bool readAll(int fd, std::string& text) {
    text.clear();
    char buf[8192];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buf, static_cast<size_t>(n));
        offset += n;
    }
}

// Overwrites from offset 0 and cuts the file last: 40 new bytes over 100 old ones would otherwise
// leave 60 stale bytes at the end.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

int lockFile(int fd) {
    int rc;
    do rc = flock(fd, LOCK_EX);
    while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

State initialState() {
    State state;
    if (const char* name = std::getenv("BOARDSIM_BOARD")) parseBoard(name, state.board);
    return state;
}

bool withStateFile(const std::string& path, const std::function<bool(State&)>& change,
                   std::string& error) {
    // Opened without O_TRUNC, which would empty the file before the lock is held, while another
    // process may be reading it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open state file " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = false;
    std::string text;
    State state = initialState();
    if (lockFile(fd) < 0) {
        error = "cannot lock state file " + path + ": " + std::strerror(errno);
    } else if (!readAll(fd, text)) {
        error = "cannot read state file " + path + ": " + std::strerror(errno);
    } else if (!parseState(text, state, error)) {
        error = path + ": " + error;
    } else if (change(state) && !writeAll(fd, serializeState(state))) {
        error = "cannot write state file " + path + ": " + std::strerror(errno);
    } else {
        // Also reached when change returns false: nothing is written, yet the request counts as
        // done.
        ok = true;
    }
    ::close(fd);  // also drops the lock
    return ok;
}

bool replaceStateFile(const std::string& path, const State& state, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open state file " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = lockFile(fd) == 0 && writeAll(fd, serializeState(state));
    if (!ok) error = "cannot write state file " + path + ": " + std::strerror(errno);
    ::close(fd);
    return ok;
}

bool withState(const std::function<bool(State&)>& change, std::string& error) {
    const char* path = std::getenv("BOARDSIM_STATE");
    if (path && *path) return withStateFile(path, change, error);
    std::lock_guard<std::mutex> hold(gMemoryLock);
    if (!gMemoryState) gMemoryState = new State(initialState());
    // The change works on the stored object itself, so its result, which only decides about
    // writing a file, is not needed here.
    change(*gMemoryState);
    return true;
}

}  // namespace boardsim
