// Wall-clock and NTP time, and the millisecond sleep.
#include "runtime/clock.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "rtspserver.h"
#include "runtime/time_convert.h"

namespace runtime {

int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace runtime

extern "C" {

RTSP_API int GetPresentTimeInSec(uint32_t* secOut, uint32_t* usecOut) {
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) return -1;
    *secOut = static_cast<uint32_t>(now.tv_sec);
    *usecOut = static_cast<uint32_t>(now.tv_usec);
    return 0;
}

RTSP_API uint64_t GetTimeValue(void) {
    uint32_t sec = 0;
    uint32_t usec = 0;
    GetPresentTimeInSec(&sec, &usec);
    return runtime::MillisecondsSinceEpoch(sec, usec);
}

// An unreadable clock counts as Unix time 0.
RTSP_API uint64_t GetNtpTime(void) {
    uint32_t sec = 0;
    uint32_t usec = 0;
    if (GetPresentTimeInSec(&sec, &usec) != 0) {
        sec = 0;
        usec = 0;
    }
    return runtime::NtpTimestamp(sec, usec);
}

RTSP_API void MSecDelay(uint32_t ms) {
    usleep(static_cast<useconds_t>(ms) * 1000);
}

}  // extern "C"
