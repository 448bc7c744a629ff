// The lock order check: a thread that takes a lock whose rank is not above
// every lock it holds stops the process, naming both locks.
#define RTSP_LOCK_ORDER_CHECK 1
#include "runtime/lock.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

#include "conn_test_util.h"

namespace {

using runtime::LockRank;
using runtime::MutexHold;
using runtime::RankedMutex;

struct Locks {
    pthread_mutex_t sessions = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_t clients = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_t otherClients = PTHREAD_MUTEX_INITIALIZER;
    RankedMutex queue{LockRank::kViewerQueue};
};

struct WrongOrder {
    const char* name;
    void (*run)(Locks&);
    const char* message;
};

const WrongOrder kWrongOrders[] = {
    {"SessionsUnderClients",
     [](Locks& l) {
         MutexHold clients(&l.clients, LockRank::kClientList);
         MutexHold sessions(&l.sessions, LockRank::kSessionList);
     },
     "taking sessionListLock \\(rank 10\\) while holding clientListLock \\(rank 30\\)"},
    {"TwoOfTheSameRank",
     [](Locks& l) {
         MutexHold clients(&l.clients, LockRank::kClientList);
         MutexHold others(&l.otherClients, LockRank::kClientList);
     },
     "taking clientListLock \\(rank 30\\) while holding clientListLock \\(rank 30\\)"},
    {"RecordLockUnderAQueueLock",
     [](Locks& l) {
         std::lock_guard<RankedMutex> queue(l.queue);
         MutexHold clients(&l.clients, LockRank::kClientList);
     },
     "taking clientListLock \\(rank 30\\) while holding viewer queue lock \\(rank 100\\)"},
    {"RelockAfterTakingAHigherOne",
     [](Locks& l) {
         MutexHold clients(&l.clients, LockRank::kClientList);
         clients.release();
         std::lock_guard<RankedMutex> queue(l.queue);
         clients.relock();
     },
     "taking clientListLock \\(rank 30\\) while holding viewer queue lock \\(rank 100\\)"},
};

class WrongLockOrder : public testing::TestWithParam<WrongOrder> {};

TEST_P(WrongLockOrder, Aborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Locks locks;
    EXPECT_DEATH(GetParam().run(locks), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongLockOrder, testing::ValuesIn(kWrongOrders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LockOrder, RanksTakenInOrderAndReleasedInAnyOrder) {
    Locks locks;
    {
        MutexHold sessions(&locks.sessions, LockRank::kSessionList);
        MutexHold clients(&locks.clients, LockRank::kClientList);
        std::lock_guard<RankedMutex> queue(locks.queue);
        // The outer lock goes first; the inner ones stay held.
        sessions.release();
    }
    // Nothing is held any more: any lock may be taken again, the lowest too.
    MutexHold sessions(&locks.sessions, LockRank::kSessionList);
    MutexHold clients(&locks.clients, LockRank::kClientList);
    SUCCEED();
}

TEST(LockOrder, EachThreadHasItsOwnLocks) {
    Locks locks;
    MutexHold clients(&locks.clients, LockRank::kClientList);
    // Another thread holding nothing takes a lower rank freely.
    std::thread other([&] { MutexHold sessions(&locks.sessions, LockRank::kSessionList); });
    other.join();
    SUCCEED();
}

#if RTSP_LIBRARY_CHECKS_LOCK_ORDER
// In the library itself: the leaving client's connection callback runs
// under the session's client list lock, so an application that adds a
// stream from it (which takes the server's session list lock) inverts the
// order. The checking build stops there instead of risking a deadlock.
int AddStreamWhileLeaving(int open, RTSPSession* session) {
    if (open == 0) {
        RTSPAddStreamToSession(reinterpret_cast<intptr_t>(session), CODEC_PCMU, CODEC_TYPE_AUDIO,
                               8000, 1, 0, nullptr, 0);
    }
    return 1;
}

TEST(LockOrderInTheLibrary, CallbackThatTakesASessionListLockAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            uint16_t port = 0;
            intptr_t server = conntest::StartServer(port);
            int32_t err = 0;
            intptr_t session = RTSPSessionCreate(server, "live", nullptr, 0, 0, 0, 0, 0, &err,
                                                 AddStreamWhileLeaving, nullptr, 0);
            RTSPAddStreamToSession(session, CODEC_JPEG, CODEC_TYPE_VIDEO, 90000, 0, 0, nullptr, 0);
            {
                conntest::RawClient client(port);
                client.Request("OPTIONS", "rtsp://127.0.0.1/live");
            }
            // The connection thread aborts the process as the client leaves.
            for (int i = 0; i < 500; ++i) MSecDelay(10);
        },
        "taking sessionListLock \\(rank 10\\) while holding clientListLock \\(rank 30\\)");
}
#endif

}  // namespace
