// A server with sessions on 127.0.0.1, recording the callbacks.
#pragma once

#include "conn_test_util.h"

#include <gtest/gtest.h>

namespace conntest {

// Starts a server before each test and shuts it down afterwards. The global gRecorder points at
// the test's own recorder from before the start until after the shutdown, so callbacks find it for
// as long as the server runs. Tests add sessions by name, connect to the matching Url and wait on
// the recorder. A session handle is also the session's address, which lets WithFirstClient look at
// server state directly.
class ConnFixture : public ::testing::Test {
protected:
    void SetUp() override {
        gRecorder = &recorder;
        gAdmit = true;
        gSeekAllowed = true;
        server = StartServer(port, serverCallback);
        ASSERT_NE(server, -1);
    }
    void TearDown() override {
        EXPECT_EQ(RTSPServerShutdown(server), 0);
        gRecorder = nullptr;
    }

    struct SessionOptions {
        int streams = 1;
        int32_t fileEndTime = 0;
        bool events = true;
        bool admission = false;
        int32_t rtcp = 0;
        int32_t srInterval = 0;
        const char* multicast = nullptr;
        int32_t codec = CODEC_H264;  // CODEC_H265 streams get no format data
    };

    RTSPSession* AddSession(const char* name, SessionOptions o) {
        int32_t code = 0;
        intptr_t h = RTSPSessionCreate(server, name, o.multicast, 0, 0, 0, o.rtcp, o.srInterval,
                                       &code, o.admission ? RecordingConnectionCallback : nullptr,
                                       o.events ? RecordingEventCallback : nullptr, o.fileEndTime);
        // Not an ASSERT, because those return without a value and do not compile in a function
        // that returns a pointer.
        EXPECT_NE(h, -1) << code;
        for (int i = 0; i < o.streams; ++i) {
            const bool h264 = o.codec == CODEC_H264;
            // Multicast ports go up in twos, 5004 then 5006, which leaves the odd port after each
            // free for RTCP.
            EXPECT_EQ(RTSPAddStreamToSession(h, o.codec, CODEC_TYPE_VIDEO, 90000, 0,
                                             h264 ? int32_t(kH264Config.size()) : 0,
                                             h264 ? kH264Config.data() : nullptr,
                                             o.multicast ? uint16_t(5004 + 2 * i) : 0),
                      0);
        }
        return reinterpret_cast<RTSPSession*>(h);
    }

    std::string Url(const std::string& name) const {
        return "rtsp://127.0.0.1:" + std::to_string(port) + "/" + name;
    }

    // The first client of a session, read under the session's lock.
    template <typename Fn>
    void WithFirstClient(RTSPSession* session, Fn fn) {
        MutexLock(&session->clientListLock);
        // fn runs with the lock held, so it should only copy values or check them briefly.
        fn(session->clientList);
        MutexUnlock(&session->clientListLock);
    }

    RTSPEventCallback serverCallback = nullptr;
    Recorder recorder;
    intptr_t server = -1;
    uint16_t port = 0;
};

}  // namespace conntest
