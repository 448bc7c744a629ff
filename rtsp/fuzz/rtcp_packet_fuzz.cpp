// Queues arbitrary received RTCP packets on an interleaved RTCP session and
// reads everything back, as the application would. Each packet is copied
// into a buffer of exactly its size, so AddressSanitizer reports any read
// beyond what arrived.
#include "rtspserver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Records {
    RTSPServer server{};
    RTSPSession session{};
    RTSPClient client{};
    RTSPClientStream stream{};
    RTCPSession* rtcp = nullptr;
};

Records* gRecords = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (freopen("/dev/null", "w", stdout) == nullptr) {
        return 0;
    }
    gRecords = new Records;
    Records& r = *gRecords;
    strcpy(r.server.ipAddress, "127.0.0.1");
    r.session.server = &r.server;
    MutexInit(&r.session.clientListLock);
    r.client.session = &r.session;
    r.client.server = &r.server;
    r.client.interleaved = 1;
    r.client.sock = -1;
    r.client.streams = &r.stream;
    r.stream.client = &r.client;
    r.rtcp = RTCPStart(&r.client, &r.stream);
    if (r.rtcp == nullptr) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Up to four packets per input, split at the first bytes' lengths.
    size_t at = 0;
    for (int i = 0; i < 4 && at < size; ++i) {
        const size_t len = std::min(size - at, size_t(data[at]) + 1);
        std::vector<uint8_t> exact(data + at + 1, data + std::min(size, at + 1 + len));
        AddNewPacket(gRecords->rtcp, exact.data(), int32_t(exact.size()));
        at += 1 + len;
    }
    std::vector<uint8_t> out(2048);
    for (;;) {
        int32_t room = int32_t(out.size());
        uint8_t type = 0;
        if (RTCPPacketRecv(gRecords->rtcp, out.data(), &room, &type) != 0) {
            break;
        }
        RTCPReportBlock block;
        for (int n = 0; n < 40 && RTCPGetNextReportBlock(gRecords->rtcp, &block) == 0; ++n) {
        }
    }
    return 0;
}
