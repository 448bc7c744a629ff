/*
 * Counts the running uses of each registered session, so that its handle can be freed once nobody
 * works with it. Acquire looks only among the live entries, so Remove, by moving an entry to the
 * leaving list, stops new uses while Release still finds the old ones. WaitUnused then sleeps
 * until that count is zero and drops the entry. One lock guards both lists.
 */
#include "rtcp/registry.h"

#include "runtime/lock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace rtcp {
namespace {

struct Entry {
    RTCPSession* session;
    int uses;
};

struct Registry {
    runtime::RankedMutex lock{runtime::LockRank::kRtcpRegistry};
    // The _any form is needed because the lock is not a std::mutex.
    std::condition_variable_any usesChanged;
    std::vector<Entry> entries;
    // Uses of sessions already unregistered but still running.
    std::vector<Entry> leaving;
};

// Never destroyed: a connection thread that detached itself may still be
// stopping its RTCP sessions while the process exits.
Registry& TheRegistry() {
    static auto* registry = new Registry;
    return *registry;
}

// The pointer is good only while the lock is held and the list does not change.
Entry* Find(std::vector<Entry>& list, RTCPSession* session) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Entry& e) { return e.session == session; });
    return it == list.end() ? nullptr : &*it;
}

}  // namespace

void Add(RTCPSession* session) {
    Registry& r = TheRegistry();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    r.entries.push_back({session, 0});
}

bool Contains(RTCPSession* session) {
    Registry& r = TheRegistry();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    return session != nullptr && Find(r.entries, session) != nullptr;
}

bool Acquire(RTCPSession* session) {
    Registry& r = TheRegistry();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    Entry* e = session != nullptr ? Find(r.entries, session) : nullptr;
    if (e == nullptr) {
        return false;
    }
    ++e->uses;
    return true;
}

void Release(RTCPSession* session) {
    Registry& r = TheRegistry();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    Entry* e = Find(r.entries, session);
    if (e == nullptr) {
        e = Find(r.leaving, session);
    }
    if (e != nullptr) {
        --e->uses;
        // Waiters for different sessions share this condition, so all are woken and each checks
        // its own count.
        r.usesChanged.notify_all();
    }
}

bool Remove(RTCPSession* session) {
    Registry& r = TheRegistry();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    auto it = std::find_if(r.entries.begin(), r.entries.end(),
                           [&](const Entry& e) { return e.session == session; });
    if (it == r.entries.end()) {
        return false;
    }
    // The count moves along: with 2 uses running, two calls of Release bring the leaving entry to
    // 0.
    r.leaving.push_back(*it);
    r.entries.erase(it);
    return true;
}

void WaitUnused(RTCPSession* session) {
    Registry& r = TheRegistry();
    std::unique_lock<runtime::RankedMutex> hold(r.lock);
    if (Find(r.leaving, session) == nullptr) {
        return;
    }
    // The lock is free during the wait and the list may change, so each check looks the entry up
    // anew. The caller must not hold a use itself, or the count stays above 0.
    r.usesChanged.wait(hold, [&] { return Find(r.leaving, session)->uses == 0; });
    r.leaving.erase(std::find_if(r.leaving.begin(), r.leaving.end(),
                                 [&](const Entry& e) { return e.session == session; }));
}

bool RemoveAndWait(RTCPSession* session) {
    if (!Remove(session)) {
        return false;
    }
    WaitUnused(session);
    return true;
}

void ForEach(const std::function<void(RTCPSession*)>& fn) {
    Registry& r = TheRegistry();
    std::lock_guard<runtime::RankedMutex> hold(r.lock);
    for (const Entry& e : r.entries) {
        fn(e.session);
    }
}

}  // namespace rtcp
