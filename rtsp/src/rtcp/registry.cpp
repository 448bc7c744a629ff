/*
 * Keeps two lists of session handles, each entry with its count of running uses, under one lock. A
 * new use can begin only on a handle in the first list. Remove moves the entry, count included, to
 * the second list, where Release still finds it and WaitUnused waits for it to reach zero. Remove
 * must therefore come before WaitUnused, and the session may be freed only after both.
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

runtime::RankedMutex gLock{runtime::LockRank::kRtcpRegistry};
std::condition_variable_any gUsesChanged;
std::vector<Entry> gEntries;
// Uses of sessions already unregistered but still running.
std::vector<Entry> gLeaving;

// The result points into the vector's storage, so it is good only while gLock is held and the list
// is unchanged.
Entry* Find(std::vector<Entry>& list, RTCPSession* session) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Entry& e) { return e.session == session; });
    return it == list.end() ? nullptr : &*it;
}

}  // namespace

void Add(RTCPSession* session) {
    std::lock_guard<runtime::RankedMutex> hold(gLock);
    gEntries.push_back({session, 0});
}

bool Contains(RTCPSession* session) {
    std::lock_guard<runtime::RankedMutex> hold(gLock);
    return session != nullptr && Find(gEntries, session) != nullptr;
}

bool Acquire(RTCPSession* session) {
    std::lock_guard<runtime::RankedMutex> hold(gLock);
    Entry* e = session != nullptr ? Find(gEntries, session) : nullptr;
    if (e == nullptr) {
        return false;
    }
    ++e->uses;
    return true;
}

void Release(RTCPSession* session) {
    std::lock_guard<runtime::RankedMutex> hold(gLock);
    Entry* e = Find(gEntries, session);
    if (e == nullptr) {
        e = Find(gLeaving, session);
    }
    if (e != nullptr) {
        --e->uses;
        gUsesChanged.notify_all();
    }
}

bool Remove(RTCPSession* session) {
    std::lock_guard<runtime::RankedMutex> hold(gLock);
    auto it = std::find_if(gEntries.begin(), gEntries.end(),
                           [&](const Entry& e) { return e.session == session; });
    if (it == gEntries.end()) {
        return false;
    }
    gLeaving.push_back(*it);
    gEntries.erase(it);
    return true;
}

void WaitUnused(RTCPSession* session) {
    std::unique_lock<runtime::RankedMutex> hold(gLock);
    if (Find(gLeaving, session) == nullptr) {
        return;
    }
    // The entry is looked up again at each wake-up, because other stops may grow or shrink
    // gLeaving while the wait lets go of the lock.
    gUsesChanged.wait(hold, [&] { return Find(gLeaving, session)->uses == 0; });
    gLeaving.erase(std::find_if(gLeaving.begin(), gLeaving.end(),
                                [&](const Entry& e) { return e.session == session; }));
}

bool RemoveAndWait(RTCPSession* session) {
    if (!Remove(session)) {
        return false;
    }
    WaitUnused(session);
    return true;
}

// `fn` must not reach Add or Remove: they change the vector this loop is walking.
void ForEach(const std::function<void(RTCPSession*)>& fn) {
    std::lock_guard<runtime::RankedMutex> hold(gLock);
    for (const Entry& e : gEntries) {
        fn(e.session);
    }
}

}  // namespace rtcp
