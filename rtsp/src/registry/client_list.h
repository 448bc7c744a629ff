// A session's intrusive list of clients. Callers hold the session's
// clientListLock.
#pragma once

#include "rtspserver.h"

namespace registry {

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
    *link = client;
    ++session->clientCount;
}

// Takes `client` off the session's list (with no session, only off its
// neighbours). The caller adjusts the counts.
inline void UnlinkClient(RTSPSession* session, RTSPClient* client) {
    if (client->prev != nullptr) {
        client->prev->next = client->next;
    } else if (session != nullptr && session->clientList == client) {
        session->clientList = client->next;
    }
    if (client->next != nullptr) {
        client->next->prev = client->prev;
    }
    client->next = client->prev = nullptr;
}

}  // namespace registry
