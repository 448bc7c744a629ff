#include "connection/tracking.h"

#include "runtime/limits.h"
#include "runtime/lock.h"

#include <sys/socket.h>

#include <algorithm>
#include <list>
#include <map>
#include <vector>

namespace connection {
namespace {

struct Connection {
    RTSPClient* client;
    RTSPServer* server;
    pthread_t thread;
    bool joined;   // joined a session: its destroy owns the thread
    bool claimed;  // a server shutdown will wait for the thread
    bool ending;   // socket and record are going away
};

struct Table {
    runtime::RankedMutex lock{runtime::LockRank::kConnections};
    std::list<Connection> connections;
    std::map<const RTSPServer*, int32_t> tunnels;  // admitted tunnels of each server
};

// Never destroyed: a connection thread that detached itself may still be
// ending while the process exits and static objects are destroyed.
Table& TheTable() {
    static auto* table = new Table;
    return *table;
}

std::list<Connection>::iterator Find(RTSPClient* client) {
    return std::find_if(TheTable().connections.begin(), TheTable().connections.end(),
                        [&](const Connection& c) { return c.client == client; });
}

// Caller holds the table's lock.
bool PlaceLeft(const RTSPServer* server) {
    Table& t = TheTable();
    const auto tunnels = t.tunnels.find(server);
    const int64_t count = std::count_if(t.connections.begin(), t.connections.end(),
                                        [&](const Connection& c) { return c.server == server; }) +
                          (tunnels == t.tunnels.end() ? 0 : tunnels->second);
    return count < runtime::CurrentLimits().maxConnections;
}

}  // namespace

bool AdmitConnection(RTSPServer* server, RTSPClient* client) {
    std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
    if (!PlaceLeft(server)) {
        return false;
    }
    TheTable().connections.push_back({client, server, pthread_t{}, false, false, false});
    return true;
}

bool AdmitTunnel(RTSPServer* server) {
    std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
    if (!PlaceLeft(server)) {
        return false;
    }
    ++TheTable().tunnels[server];
    return true;
}

void TunnelEnded(RTSPServer* server) {
    std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
    const auto it = TheTable().tunnels.find(server);
    if (it != TheTable().tunnels.end() && --it->second == 0) {
        TheTable().tunnels.erase(it);
    }
}

RTSPServer* ServerOfConnection(const RTSPClient* client) {
    std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
    for (const Connection& c : TheTable().connections) {
        if (c.client == client && !c.joined && !c.ending) {
            return c.server;
        }
    }
    return nullptr;
}

void ForgetConnection(RTSPClient* client) {
    std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
    auto it = Find(client);
    if (it != TheTable().connections.end()) {
        TheTable().connections.erase(it);
    }
}

void SetConnectionThread(RTSPClient* client, pthread_t thread) {
    std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
    auto it = Find(client);
    if (it != TheTable().connections.end()) {
        it->thread = thread;
    }
}

bool MarkJoined(RTSPClient* client) {
    std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
    auto it = Find(client);
    if (it == TheTable().connections.end() || it->claimed) {
        return false;
    }
    it->joined = true;
    return true;
}

void MarkEnding(RTSPClient* client) {
    std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
    auto it = Find(client);
    if (it != TheTable().connections.end()) {
        it->ending = true;
    }
}

bool ConnectionEnding(RTSPClient* client, bool joinPending) {
    std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
    auto it = Find(client);
    bool claimed = false;
    if (it != TheTable().connections.end()) {
        claimed = it->claimed;
        // A claimed entry is removed by the shutdown that waits for it; the
        // record's address may come back with the next connection, so it
        // no longer names it.
        if (claimed) {
            it->client = nullptr;
            it->ending = true;
        } else {
            TheTable().connections.erase(it);
        }
    }
    if (!claimed && !joinPending) {
        pthread_detach(pthread_self());
    }
    return TheTable().connections.empty();
}

void CloseUnjoinedConnections(RTSPServer* server) {
    std::vector<pthread_t> threads;
    {
        std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
        for (Connection& c : TheTable().connections) {
            if (c.server == server && !c.joined && !c.claimed) {
                c.claimed = true;
                if (!c.ending) {
                    shutdown(c.client->sock, SHUT_RDWR);
                }
                threads.push_back(c.thread);
            }
        }
    }
    for (pthread_t t : threads) {
        WaitForThreadCompletion(t);
    }
    std::lock_guard<runtime::RankedMutex> hold(TheTable().lock);
    TheTable().connections.remove_if(
        [&](const Connection& c) { return c.server == server && c.claimed; });
}

}  // namespace connection

extern "C" {

// A client that has not joined a session yet is known through its server.
// The handle may be stale, so it is looked up by address in the table of
// admitted connections and never dereferenced.
RTSP_API int32_t ValidateServersideClientHandle(intptr_t handle) {
    if (handle == 0 || handle == -1) return -1;
    for (RTSPServer* server = gblRtspServer; server != nullptr; server = server->next) {
        for (RTSPSession* session = server->sessionList; session != nullptr;
             session = session->next) {
            for (RTSPClient* client = session->clientList; client != nullptr;
                 client = client->next) {
                if (reinterpret_cast<intptr_t>(client) == handle) return 0;
            }
        }
    }
    RTSPServer* server =
        connection::ServerOfConnection(reinterpret_cast<const RTSPClient*>(handle));
    if (server == nullptr) return -1;
    return ValidateServerHandle(reinterpret_cast<intptr_t>(server));
}

}  // extern "C"
