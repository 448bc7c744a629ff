// Starting the threads the library owns.
#pragma once

#include <pthread.h>

namespace runtime {

// Starts a connection's thread (joinable) with the documented stack size
// (RTSP_CONNECTION_THREAD_STACK_BYTES; more in sanitizer builds, whose
// instrumentation needs it). 0 or -1, as ThreadCreate.
int StartConnectionThread(pthread_t* thread, void* (*start)(void*), void* arg);

}  // namespace runtime
