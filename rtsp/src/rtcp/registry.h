// Live RTCP sessions. A handle is valid while it is registered here; a
// caller that uses one holds a use (RtcpUse) so that RTCPStop, which
// unregisters the handle first, frees it only after the last use ended.
// The registry lock is a leaf: nothing else is locked while it is held,
// except each session's own queue lock while the report blocks are
// collected (FindReportBlockInRTSPServer).
#pragma once

#include "rtspserver.h"

#include <functional>

namespace rtcp {

void Add(RTCPSession* session);
bool Contains(RTCPSession* session);
bool Acquire(RTCPSession* session);
void Release(RTCPSession* session);
// Unregisters, so that no new use begins; false when unknown.
bool Remove(RTCPSession* session);
// Waits until the uses begun before Remove have ended.
void WaitUnused(RTCPSession* session);
// Both; false when unknown.
bool RemoveAndWait(RTCPSession* session);
// Calls `fn` for each registered session, in the order they started,
// with the registry lock held.
void ForEach(const std::function<void(RTCPSession*)>& fn);

class RtcpUse {
public:
    explicit RtcpUse(RTCPSession* session) : session_(Acquire(session) ? session : nullptr) {}
    ~RtcpUse() {
        if (session_ != nullptr) {
            Release(session_);
        }
    }
    RtcpUse(const RtcpUse&) = delete;
    RtcpUse& operator=(const RtcpUse&) = delete;
    explicit operator bool() const { return session_ != nullptr; }

private:
    RTCPSession* session_;
};

}  // namespace rtcp
