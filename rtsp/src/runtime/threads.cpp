// Mutex and thread wrappers: a POSIX status becomes 0 or -1.
#include "runtime/threads.h"

#include <limits.h>

#include <cstdio>

#include "rtspserver.h"

namespace runtime {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces a sanitizer with these macros, Clang through __has_feature. That test is nested
// below because a compiler without __has_feature could not parse it inside a combined condition.
constexpr size_t kStackScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr size_t kStackScale = 4;
#else
constexpr size_t kStackScale = 1;
#endif
#else
constexpr size_t kStackScale = 1;
#endif

}  // namespace

int StartConnectionThread(pthread_t* thread, void* (*start)(void*), void* arg) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return -1;
    size_t stack = size_t(RTSP_CONNECTION_THREAD_STACK_BYTES) * kStackScale;
    // pthread_attr_setstacksize refuses anything below PTHREAD_STACK_MIN, so a smaller configured
    // size is raised here rather than failing every start.
    if (stack < size_t(PTHREAD_STACK_MIN)) stack = size_t(PTHREAD_STACK_MIN);
    int status = pthread_attr_setstacksize(&attr, stack);
    // Creation is tried only once the size was accepted. Both outcomes reach the destroy below,
    // which does not affect a thread already created from the attributes.
    if (status == 0) status = pthread_create(thread, &attr, start, arg);
    pthread_attr_destroy(&attr);
    return status == 0 ? 0 : -1;
}

}  // namespace runtime

extern "C" {

// Adaptive (spinning briefly before sleeping), not recursive: a thread that
// locks it twice blocks itself.
RTSP_API int MutexInit(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP) != 0) {
        printf("%s:", "MutexInit");
        perror("Err in pthread_mutexattr_settype: ");
    }
    // A refused mutex type is only reported above; the mutex is then still created, with the
    // default type. Only a failure here makes the function return -1.
    int status = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (status != 0) {
        printf("%s:", "MutexInit");
        perror("Err in pthread_mutex_init: ");
        return -1;
    }
    return 0;
}

RTSP_API int MutexLock(pthread_mutex_t* mutex) {
    return pthread_mutex_lock(mutex) == 0 ? 0 : -1;
}

RTSP_API int MutexUnlock(pthread_mutex_t* mutex) {
    return pthread_mutex_unlock(mutex) == 0 ? 0 : -1;
}

RTSP_API int MutexDestroy(pthread_mutex_t* mutex) {
    return pthread_mutex_destroy(mutex) == 0 ? 0 : -1;
}

// Default attributes give a joinable thread with the system's default stack size, so its resources
// stay held until it is joined or detached.
RTSP_API int ThreadCreate(pthread_t* threadOut, RtpRtspThreadFunc start, void* arg) {
    return pthread_create(threadOut, nullptr, start, arg) == 0 ? 0 : -1;
}

// Blocks until the thread ends and drops its return value. A handle may be joined only once.
RTSP_API int WaitForThreadCompletion(pthread_t thread) {
    return pthread_join(thread, nullptr) == 0 ? 0 : -1;
}

// Ends the calling thread, whichever handle is passed, and does not return.
RTSP_API void ThreadExit(pthread_t /*thread*/) {
    pthread_exit(nullptr);
}

}  // extern "C"
