// Scoped hold of a library mutex through the exported wrappers, so every
// early return releases it: the one way the library takes its pthread
// mutexes. The caller checks locked() where a failed lock matters.
#pragma once

#include "rtspserver.h"

namespace runtime {

class MutexHold {
public:
    // A null mutex holds nothing (a client without a session has no list
    // lock to take).
    explicit MutexHold(pthread_mutex_t* mutex)
        : mutex_(mutex), locked_(mutex != nullptr && MutexLock(mutex) == 0) {}
    ~MutexHold() {
        if (locked_) MutexUnlock(mutex_);
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

    bool locked() const { return locked_; }
    // Releases early; false when the unlock failed.
    bool release() {
        if (!locked_) return true;
        locked_ = false;
        return MutexUnlock(mutex_) == 0;
    }
    // Takes the mutex again after release(), for code that must run a
    // step without it; false when the lock failed.
    bool relock() {
        if (locked_ || mutex_ == nullptr) return locked_;
        locked_ = MutexLock(mutex_) == 0;
        return locked_;
    }

private:
    pthread_mutex_t* mutex_;
    bool locked_;
};

}  // namespace runtime
