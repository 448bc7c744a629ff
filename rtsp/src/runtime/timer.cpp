// Periodic timer. Each timer has one worker thread that sleeps until the
// next expiry and runs the callback there, in ordinary thread context: the
// RTCP sender report it drives takes locks and allocates, which a signal
// handler could not do safely.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "rtspserver.h"
#include "runtime/lock.h"
#include "runtime/timer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

class TimerWorker {
public:
    explicit TimerWorker(RtpRtspTimer* timer) : timer_(timer) { Arm(timer->period); }

    void Start() {
        thread_ = std::thread([this] { Run(); });
    }

    // First expiry and interval both `ms` from now; 0 disarms.
    void Arm(uint32_t ms) {
        std::lock_guard<runtime::RankedMutex> hold(mutex_);
        interval_ = Millis(ms);
        deadline_ = Clock::now() + interval_;
        wake_.notify_all();
    }

    // Stops the worker. From another thread it waits for the worker and frees
    // it; from inside the callback the worker frees itself once it returns.
    void Stop() {
        bool self = std::this_thread::get_id() == thread_.get_id();
        {
            std::lock_guard<runtime::RankedMutex> hold(mutex_);
            stopped_ = true;
            selfOwned_ = self;
            wake_.notify_all();
        }
        if (self) {
            thread_.detach();
            return;
        }
        thread_.join();
        delete this;
    }

private:
    void Run() {
        std::unique_lock<runtime::RankedMutex> hold(mutex_);
        while (!stopped_) {
            if (interval_ == Millis::zero()) {
                wake_.wait(hold);
                continue;
            }
            Clock::time_point due = deadline_;
            if (wake_.wait_until(hold, due, [&] { return stopped_ || deadline_ != due; })) continue;
            // Next expiry at the current interval; an overrun is not made up.
            Clock::time_point now = Clock::now();
            while (deadline_ <= now) deadline_ += interval_;
            hold.unlock();
            LinTimerCallback(timer_);
            hold.lock();
        }
        bool selfOwned = selfOwned_;
        hold.unlock();
        if (selfOwned) delete this;
    }

    RtpRtspTimer* timer_;
    runtime::RankedMutex mutex_{runtime::LockRank::kTimer};
    std::condition_variable_any wake_;
    Clock::time_point deadline_;
    Millis interval_{0};
    bool stopped_ = false;
    bool selfOwned_ = false;
    std::thread thread_;
};

TimerWorker* WorkerOf(const RtpRtspTimer* timer) {
    return static_cast<TimerWorker*>(static_cast<void*>(timer->timerId));
}

}  // namespace

extern "C" {

RTSP_API RtpRtspTimer* RtpRtspInitTimer(uint32_t period, uint8_t random,
                                        RtpRtspTimerCallback callback, void* callbackArg) {
    auto* timer = static_cast<RtpRtspTimer*>(calloc(1, sizeof(RtpRtspTimer)));
    if (timer == nullptr) {
        RtpRtspErrorPrint("Can not allocate memory for timer object\n");
        return nullptr;
    }
    timer->random = random;
    timer->period = period;
    timer->callback = callback;
    timer->callbackArg = callbackArg;
    RtpRtspDebugPrint(2, "timerObj->period = %u\n", period);

    auto* worker = new (std::nothrow) TimerWorker(timer);
    if (worker == nullptr) {
        RtpRtspErrorPrint("Error in timer creation\n");
        free(timer);
        return nullptr;
    }
    timer->timerId = static_cast<timer_t>(static_cast<void*>(worker));
    try {
        worker->Start();
    } catch (const std::exception&) {
        RtpRtspErrorPrint("Error in timer creation\n");
        delete worker;
        free(timer);
        return nullptr;
    }
    return timer;
}

RTSP_API void LinTimerCallback(void* timerObject) {
    auto* timer = static_cast<RtpRtspTimer*>(timerObject);
    if (timer == nullptr || timer->callback == nullptr) return;
    // Read everything first: the callback may stop the timer and free it.
    TimerWorker* worker = WorkerOf(timer);
    uint8_t random = timer->random;
    uint32_t period = timer->period;
    if (timer->callback(timer->callbackArg) != 0) return;
    uint32_t next = runtime::TimerRearmInterval(random, period, static_cast<uint32_t>(rand()));
    worker->Arm(next);
}

RTSP_API int RtpRtspStopTimer(RtpRtspTimer* timer) {
    if (timer == nullptr) {
        RtpRtspErrorPrint("Invalid timer handle passed \n");
        return -1;
    }
    WorkerOf(timer)->Stop();
    free(timer);
    return 0;
}

}  // extern "C"
