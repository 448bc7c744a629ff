// A server record placed in the server list by hand, so session and stream
// management can be tested without listening sockets or accept threads.
#pragma once

#include <cstring>
#include <string>

#include "rtspserver.h"

namespace coretest {

class ListedServer {
public:
    ListedServer() {
        strcpy(record_.ipAddress, "127.0.0.1");
        record_.rtspPort = 1;
        record_.rtspSock = -1;
        record_.httpSock = -1;
        MutexInit(&record_.sessionListLock);
        record_.next = gblRtspServer;
        if (gblRtspServer != nullptr) gblRtspServer->prev = &record_;
        gblRtspServer = &record_;
    }
    ~ListedServer() {
        while (record_.sessionList != nullptr) {
            if (RTSPSessionDestroy(reinterpret_cast<intptr_t>(record_.sessionList)) != 0) break;
        }
        if (record_.prev != nullptr)
            record_.prev->next = record_.next;
        else
            gblRtspServer = record_.next;
        if (record_.next != nullptr) record_.next->prev = record_.prev;
        MutexDestroy(&record_.sessionListLock);
    }
    ListedServer(const ListedServer&) = delete;
    ListedServer& operator=(const ListedServer&) = delete;

    RTSPServer* get() { return &record_; }
    intptr_t handle() { return reinterpret_cast<intptr_t>(&record_); }

    // A unicast session with RTCP off and default sizes; -1 on failure.
    intptr_t Session(const std::string& name, const char* multicastIp = nullptr) {
        int32_t code = 0;
        return RTSPSessionCreate(handle(), name.c_str(), multicastIp, 0, 0, 0, 0, 0, &code, nullptr,
                                 nullptr, 0);
    }

private:
    RTSPServer record_{};
};

}  // namespace coretest
