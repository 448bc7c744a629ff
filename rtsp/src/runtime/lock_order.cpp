#include <cstdio>
#include <cstdlib>

#include "runtime/lock.h"

namespace runtime {

const char* LockName(LockRank rank) {
    switch (rank) {
        case LockRank::kTlsServers:
            return "TLS servers lock";
        case LockRank::kTunnelIntake:
            return "tunnel intake lock";
        case LockRank::kTunnelPending:
            return "tunnel pending connections lock";
        case LockRank::kSessionList:
            return "sessionListLock";
        case LockRank::kStreamList:
            return "streamLock";
        case LockRank::kClientList:
            return "clientListLock";
        case LockRank::kConnections:
            return "connection table lock";
        case LockRank::kRecordExtras:
            return "record side table lock";
        case LockRank::kTunnelWait:
            return "tunnel GET wait lock";
        case LockRank::kRtcpTeardown:
            return "gblRtpRtspListLock";
        case LockRank::kRtcpRegistry:
            return "RTCP registry lock";
        case LockRank::kRtcpQueue:
            return "RTCP session lock";
        case LockRank::kQueueRegistry:
            return "outgoing queue registry lock";
        case LockRank::kTlsStreams:
            return "TLS sockets lock";
        case LockRank::kViewerQueue:
            return "viewer queue lock";
        case LockRank::kTlsStream:
            return "TLS connection lock";
        case LockRank::kTlsContext:
            return "TLS context lock";
        case LockRank::kLimitsSetter:
            return "connection limits setter lock";
        case LockRank::kLimits:
            return "connection limits lock";
        case LockRank::kMemoryTrim:
            return "memory trim lock";
        case LockRank::kTimer:
            return "timer lock";
        case LockRank::kAccessSettings:
            return "access settings lock";
        case LockRank::kAccessLockout:
            return "lockout lock";
        case LockRank::kLinger:
            return "delayed close lock";
    }
    return "unknown lock";
}

namespace lockorder {
namespace {

// The locks this thread holds, in the order taken. Deeper nesting than
// this is a fault of its own.
constexpr int kMaxHeld = 16;
struct Held {
    LockRank ranks[kMaxHeld];
    int count = 0;
};
thread_local Held tHeld;

[[noreturn]] void Broken(const char* what, LockRank taking, LockRank holding) {
    std::fprintf(stderr,
                 "rtspserver: lock order broken: %s %s (rank %d) while holding %s (rank %d)\n",
                 what, LockName(taking), int(taking), LockName(holding), int(holding));
    std::abort();
}

}  // namespace

void Taking(LockRank rank) {
    Held& h = tHeld;
    for (int i = 0; i < h.count; ++i) {
        if (int(h.ranks[i]) >= int(rank)) Broken("taking", rank, h.ranks[i]);
    }
    if (h.count == kMaxHeld) Broken("taking one lock too many:", rank, h.ranks[h.count - 1]);
    h.ranks[h.count++] = rank;
}

void Released(LockRank rank) {
    Held& h = tHeld;
    // Locks may be released in any order: the latest of this rank goes.
    for (int i = h.count - 1; i >= 0; --i) {
        if (h.ranks[i] == rank) {
            for (int j = i; j + 1 < h.count; ++j) h.ranks[j] = h.ranks[j + 1];
            --h.count;
            return;
        }
    }
}

}  // namespace lockorder
}  // namespace runtime
