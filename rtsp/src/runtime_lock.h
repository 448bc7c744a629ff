// Scoped hold of a library mutex through the exported wrappers, so every
// early return releases it. The caller checks locked() after construction.
#pragma once

#include "rtspserver.h"

namespace rtspcore {

class MutexHold {
public:
    explicit MutexHold(pthread_mutex_t* mutex) : mutex_(mutex), locked_(MutexLock(mutex) == 0) {}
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

private:
    pthread_mutex_t* mutex_;
    bool locked_;
};

}  // namespace rtspcore
