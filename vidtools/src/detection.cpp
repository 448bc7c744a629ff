// Card state, the detection threads that watch the inputs, and their start
// and stop.
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "card_state.h"
#include "detection.h"
#include "driver.h"

namespace vidtools {

// One entry per card, shared by the control calls, the detection threads and the status read. An
// entry's control mutex serialises start and stop; its lock guards opening the ports and the wait
// on wake. Where both are needed, control is taken first.
VidToolsState hvtools[VIDTOOLS_MAX_CARDS];

// Returns how many ports are still closed, so a result of VIDTOOLS_PORTS_PER_CARD means that
// nothing is open. Ports already open are skipped. The caller holds state.lock, or two callers
// could open the same port and lose one descriptor.
int openMissingPorts(VidToolsState& state) {
    int closed = 0;
    for (int p = 0; p < VIDTOOLS_PORTS_PER_CARD; ++p) {
        if (state.portFd[p].load() >= 0) continue;
        char path[32];
        int fd = openNode(VIDTOOLS_PORT_NODE(state.card, p), path, sizeof path);
        if (fd < 0) {
            std::printf("VidTools_StartVidDetect Warning: %s cannot be opened\n", path);
            ++closed;
            continue;
        }
        state.portFd[p].store(fd);
    }
    return closed;
}

namespace {

// Sleeps one period, or less when the card is asked to stop.
void sleepPeriod(VidToolsState& state) {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    // The deadline is absolute and fixed before the loop, so a spurious wake-up does not lengthen
    // the sleep.
    until.tv_sec += state.period;
    pthread_mutex_lock(&state.lock);
    // A stop changes runState under the same lock, so it cannot slip in between this test and the
    // wait.
    while (state.runState.load() == kRunning) {
        if (pthread_cond_clockwait(&state.wake, &state.lock, CLOCK_MONOTONIC, &until) == ETIMEDOUT)
            break;
    }
    pthread_mutex_unlock(&state.lock);
}

void* DetectThreadProc(void* arg) {
    VidToolsState& state = *static_cast<VidToolsState*>(arg);
    // A stop that came before the thread got going wins: it must not be
    // overwritten by "running", or the thread would never end.
    int32_t expected = kStarting;
    if (!state.runState.compare_exchange_strong(expected, kRunning)) {
        state.runState.store(kStarting);
        return nullptr;
    }

    // Kept per thread, so after each start the first successful read of an input differs from last
    // and is reported, for example as unknown to present.
    int32_t last[VIDTOOLS_INPUTS_PER_CARD];
    for (int32_t& s : last) s = VIDTOOLS_SIGNAL_UNKNOWN;

    for (;;) {
        for (int p = 0; p < VIDTOOLS_PORTS_PER_CARD; ++p) {
            // Read afresh in each cycle, so a port opened by a later status read joins in.
            int fd = state.portFd[p].load();
            if (fd < 0) continue;
            for (uint32_t j = 0; j < 2; ++j) {
                InputSignal signal = readInputSignal(fd, j);
                if (signal == InputSignal::failed) {
                    std::printf("VidTools DetectThread: ioctl failed for fd %d\n", fd);
                    // last stays as it was, so a failed read is not taken for an unplug.
                    continue;
                }
                int32_t now = signal == InputSignal::present ? VIDTOOLS_SIGNAL_PRESENT
                                                             : VIDTOOLS_SIGNAL_ABSENT;
                int input = 2 * p + static_cast<int>(j);
                // Loaded once, so the null test and the call use the same pointer even if another
                // is registered meanwhile. The callback must not start or stop its own card: a
                // stop holds control while it joins this thread.
                VidDetectCallback callback = state.callback.load();
                if (now != last[input] && callback)  // null: the caller wants no reports
                    callback(state.card, input, last[input], now);
                last[input] = now;
            }
        }
        std::fflush(stdout);
        sleepPeriod(state);
        if (state.runState.load() != kRunning) break;
    }
    state.runState.store(kStarting);
    return nullptr;
}

}  // namespace

void stopAllAndCloseNodes() {
    for (int card = 0; card < VIDTOOLS_MAX_CARDS; ++card) {
        // The stop joins the thread first, so it cannot be reading a descriptor that is closed
        // below. The exchange leaves -1, so a repeated call closes nothing twice.
        VidTools_StopVidDetect(card);
        VidToolsState& state = hvtools[card];
        pthread_mutex_lock(&state.lock);
        for (auto& fd : state.portFd) {
            int old = fd.exchange(-1);
            if (old >= 0) closeNode(old);
        }
        pthread_mutex_unlock(&state.lock);
    }
}

}  // namespace vidtools

using namespace vidtools;

int32_t DefaultVidDetectCallback(int32_t card, int32_t port, int32_t oldState, int32_t newState) {
    if (newState == VIDTOOLS_SIGNAL_PRESENT && oldState != VIDTOOLS_SIGNAL_PRESENT)
        std::printf("Video Detect: Card %d Port %d : PLUGGED IN\n", card, port);
    else if (newState == VIDTOOLS_SIGNAL_ABSENT && oldState != VIDTOOLS_SIGNAL_ABSENT)
        std::printf("Video Detect: Card %d Port %d : UNPLUGGED\n", card, port);
    return 0;
}

// Marks ports closed with -1, because 0 would pass for an open descriptor. It closes nothing, so
// it must run before any port is opened or thread started.
int32_t VidTools_Init(void) {
    for (int card = 0; card < VIDTOOLS_MAX_CARDS; ++card) {
        VidToolsState& state = hvtools[card];
        state.card = card;
        for (auto& fd : state.portFd) fd.store(-1);
        state.callback.store(DefaultVidDetectCallback);
    }
    return 0;
}

int32_t VidTools_RegisterVidDetectCallback(int32_t card, VidDetectCallback callback) {
    if (!validCard(card)) {
        std::printf("VidTools_RegisterVidDetectCallback Error: Card number %d not supported\n",
                    card);
        return 1;
    }
    hvtools[card].callback.store(callback);
    return 0;
}

int32_t VidTools_StartVidDetect(int32_t card, int32_t freq) {
    if (!validCard(card)) {
        std::printf("VidTools_StartVidDetect Error: Card number %d not supported\n", card);
        return 1;
    }
    VidToolsState& state = hvtools[card];
    pthread_mutex_lock(&state.control);
    pthread_mutex_lock(&state.lock);
    int32_t result = 0;
    // A second start still returns 0 and leaves the running thread's period unchanged.
    if (state.threadActive) {
        std::printf("VidTools_StartVidDetect Warning: Video detect already running for card %d\n",
                    card);
    } else if (openMissingPorts(state) == VIDTOOLS_PORTS_PER_CARD) {
        std::printf(
            "VidTools_StartVidDetect Error: None of the video ports can be opened for card %d\n",
            card);
        result = 1;
    } else {
        if (freq < 1) {
            // A zero period would poll the driver without pause, a negative
            // one would never wake up again.
            std::printf("VidTools_StartVidDetect Warning: Invalid period %d, set period to 1\n",
                        freq);
            freq = 1;
        }
        // Must precede pthread_create: the new thread goes on only if it finds kStarting, and it
        // reads period without the lock.
        state.runState.store(kStarting);
        state.period = freq;
        int error = pthread_create(&state.thread, nullptr, DetectThreadProc, &state);
        if (error != 0) {
            std::printf(
                "VidTools_StartVidDetect Error: Cannot create the detection thread for card %d\n",
                card);
            result = 1;
        } else {
            state.threadActive = true;
        }
    }
    pthread_mutex_unlock(&state.lock);
    pthread_mutex_unlock(&state.control);
    return result;
}

int32_t VidTools_StopVidDetect(int32_t card) {
    if (!validCard(card)) {
        std::printf("VidTools_StopVidDetect Error: Card number %d not supported\n", card);
        return 1;
    }
    VidToolsState& state = hvtools[card];
    pthread_mutex_lock(&state.control);
    if (state.threadActive) {
        pthread_mutex_lock(&state.lock);
        state.runState.store(kStopping);
        pthread_cond_broadcast(&state.wake);
        // Released before the join, because the thread needs lock to leave its wait. control stays
        // held, so a start cannot overlap the ending thread.
        pthread_mutex_unlock(&state.lock);
        pthread_join(state.thread, nullptr);
        state.threadActive = false;
    }
    pthread_mutex_unlock(&state.control);
    return 0;
}
