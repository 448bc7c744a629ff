// A session's intrusive list of clients. Callers hold the session's
// clientListLock.
#pragma once

#include "rtspserver.h"

namespace registry {

// The send path checks the list head and the UDP/TCP viewer counts without
// the lock (a frame for a session nobody watches costs no lock), so every
// write of them, though made under the lock, is a single atomic store.
inline void StoreHead(RTSPSession* session, RTSPClient* head) {
    __atomic_store_n(&session->clientList, head, __ATOMIC_RELAXED);
}
inline void AddToViewerCount(int32_t& count, int32_t delta) {
    __atomic_fetch_add(&count, delta, __ATOMIC_RELAXED);
}

// Appends `client` at the end of the session's list and counts it; a
// client already listed is left where it is and not counted twice.
inline void AppendClientToSession(RTSPSession* session, RTSPClient* client) {
    RTSPClient** link = &session->clientList;
    RTSPClient* last = nullptr;
    while (*link != nullptr) {
        if (*link == client) {
            return;
        }
        last = *link;
        link = &(*link)->next;
    }
    client->prev = last;
    client->next = nullptr;
    if (last == nullptr) {
        StoreHead(session, client);
    } else {
        last->next = client;
    }
    ++session->clientCount;
}

// Whether `client` is on the session's list (the caller holds its lock).
inline bool IsListed(const RTSPSession* session, const RTSPClient* client) {
    return client->prev != nullptr || session->clientList == client;
}

// Takes `client` off the session's list (with no session, only off its
// neighbours). The caller adjusts the counts.
inline void UnlinkClient(RTSPSession* session, RTSPClient* client) {
    if (client->prev != nullptr) {
        client->prev->next = client->next;
    } else if (session != nullptr && session->clientList == client) {
        StoreHead(session, client->next);
    }
    if (client->next != nullptr) {
        client->next->prev = client->prev;
    }
    client->next = client->prev = nullptr;
}

}  // namespace registry
