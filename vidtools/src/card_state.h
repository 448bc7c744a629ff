// Per-card state shared by the requests and the detection threads.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "vidtools-ioctl.h"
#include "vidtools.h"

namespace vidtools {

// runState values.
enum : int32_t { kStarting = 0, kRunning = 1, kStopping = 2 };

struct VidToolsState {
    int32_t card = 0;
    // Read by the detection thread every cycle while the Lua thread may open
    // a port it could not open before.
    std::atomic<int32_t> portFd[VIDTOOLS_PORTS_PER_CARD] = {-1, -1, -1, -1};
    int32_t period = 0;  // seconds between detection cycles
    std::atomic<int32_t> runState{kStarting};
    pthread_t thread{};
    std::atomic<VidDetectCallback> callback{DefaultVidDetectCallback};

    // control serialises starting and stopping (held across the join);
    // threadActive and thread belong to it. lock guards opening the port
    // nodes and the detection thread's sleep, which wake cuts short when the
    // thread is asked to stop.
    pthread_mutex_t control = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
    bool threadActive = false;  // a thread was created and not yet joined
};

// The four cards' state. Usable before VidTools_Init: it starts out with no
// port open and the default callback.
extern VidToolsState hvtools[VIDTOOLS_MAX_CARDS];

inline bool validCard(int32_t card) {
    return card >= 0 && card < VIDTOOLS_MAX_CARDS;
}

// Opens every port node of the card that is not open yet (caller holds
// state.lock); prints a warning per node that cannot be opened. Returns the
// number of ports that stay closed.
int openMissingPorts(VidToolsState& state);

}  // namespace vidtools
