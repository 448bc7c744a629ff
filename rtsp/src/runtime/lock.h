// Every mutex of the library, in the one order in which they may be taken:
// a thread that holds a lock takes only locks of a higher rank. The
// records' own pthread mutexes are held through MutexHold, the library's
// other locks are RankedMutex; both name their rank where they are taken.
//
// Builds with RTSP_LOCK_ORDER_CHECK (debug and sanitizer builds) check the
// rank at every acquisition and abort, naming both locks, when a thread
// takes a lock of a rank not above every lock it holds.
#pragma once

#include <mutex>

#include "rtspserver.h"

namespace runtime {

enum class LockRank : int {
    kTlsServers = 4,        // api/tls: the servers' TLS listeners and certificates
    kTunnelIntake = 6,      // http/intake: one tunnel first request at a time
    kTunnelPending = 8,     // http/intake: tunnel connections not yet handled
    kSessionList = 10,      // RTSPServer.sessionListLock: a server's sessions, stream appends
    kStreamList = 20,       // RTSPSession.streamLock: a session's streams
    kClientList = 30,       // RTSPSession.clientListLock: clients, their streams, RTCP sends
    kConnections = 40,      // connection/tracking: admitted connections and their threads
    kRecordExtras = 45,     // registry/side_table: values kept beside the records
    kTunnelWait = 50,       // http/get_wait: wake-ups of tunnel GETs waiting for a POST
    kRtcpTeardown = 60,     // gblRtpRtspListLock: one RTCPStop at a time
    kRtcpRegistry = 70,     // rtcp/registry: live RTCP sessions and their uses
    kRtcpQueue = 80,        // RTCPSession.lock: received packets, the report timer
    kQueueRegistry = 90,    // io/out_queue: the viewers' outgoing queues, the writer
    kTlsStreams = 95,       // tls/streams: which sockets carry TLS
    kViewerQueue = 100,     // io/out_queue: one viewer's queue
    kTlsStream = 104,       // tls/stream: one connection's TLS state (never waits on it)
    kTlsContext = 106,      // tls/context: a listener's certificate and settings
    kLimitsSetter = 110,    // api/limits: one RTSPSetConnectionLimits at a time
    kLimits = 120,          // runtime/limits: the connection limits
    kMemoryTrim = 130,      // runtime/memory: one malloc_trim at a time
    kTimer = 140,           // runtime/timer: one timer's deadline and state
    kAccessSettings = 150,  // guard/settings: each server's access settings
    kAccessLockout = 160,   // guard/settings: one server's lockout of failing addresses
    kLinger = 170,          // connection/linger: refused connections waiting to be closed
};

// The name of a rank, as the table above gives it.
const char* LockName(LockRank rank);

// The order check (see above); these do nothing unless it is compiled in.
namespace lockorder {
void Taking(LockRank rank);
void Released(LockRank rank);
}  // namespace lockorder

#if defined(RTSP_LOCK_ORDER_CHECK) && RTSP_LOCK_ORDER_CHECK
inline void NoteTaking(LockRank rank) {
    lockorder::Taking(rank);
}
inline void NoteReleased(LockRank rank) {
    lockorder::Released(rank);
}
#else
inline void NoteTaking(LockRank) {}
inline void NoteReleased(LockRank) {}
#endif

// A std::mutex with its rank; usable with std::lock_guard, std::unique_lock
// and std::condition_variable_any.
class RankedMutex {
public:
    explicit constexpr RankedMutex(LockRank rank) : rank_(rank) {}
    RankedMutex(const RankedMutex&) = delete;
    RankedMutex& operator=(const RankedMutex&) = delete;

    void lock() {
        NoteTaking(rank_);
        mutex_.lock();
    }
    void unlock() {
        mutex_.unlock();
        NoteReleased(rank_);
    }

private:
    LockRank rank_;
    std::mutex mutex_;
};

// Scoped hold of a record's pthread mutex through the exported wrappers, so
// every early return releases it. The caller checks locked() where a
// failed lock matters.
class MutexHold {
public:
    // A null mutex holds nothing (a client without a session has no list
    // lock to take).
    MutexHold(pthread_mutex_t* mutex, LockRank rank) : mutex_(mutex), rank_(rank) { relock(); }
    ~MutexHold() { release(); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

    bool locked() const { return locked_; }
    // Releases early; false when the unlock failed.
    bool release() {
        if (!locked_) return true;
        locked_ = false;
        const bool unlocked = MutexUnlock(mutex_) == 0;
        NoteReleased(rank_);
        return unlocked;
    }
    // Takes the mutex again after release(), for code that must run a
    // step without it; false when the lock failed.
    bool relock() {
        if (locked_ || mutex_ == nullptr) return locked_;
        NoteTaking(rank_);
        locked_ = MutexLock(mutex_) == 0;
        if (!locked_) NoteReleased(rank_);
        return locked_;
    }

private:
    pthread_mutex_t* mutex_;
    LockRank rank_;
    bool locked_ = false;
};

}  // namespace runtime
