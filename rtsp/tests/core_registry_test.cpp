// Session and stream management, handle lookups and the RTP port counter,
// on a server record listed by hand (no sockets or accept thread).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core_registry_fixture.h"
#include "rtspserver.h"
#include "runtime/net.h"

namespace {

using coretest::ListedServer;

// A session handle is the address of its record, so this cast reaches the fields without any
// lookup. It checks nothing: use it on a handle that is neither -1 nor already destroyed.
RTSPSession* AsSession(intptr_t handle) {
    return reinterpret_cast<RTSPSession*>(handle);
}

// Ends the capture that CaptureStdout began and returns its text. The two calls must alternate,
// because googletest allows one stdout capture at a time; tests that don't care about the text
// still call this to close the capture.
std::string Captured() {
    return testing::internal::GetCapturedStdout();
}

// --- sessions ---------------------------------------------------------------

struct CreateCase {
    const char* name;
    std::string sessionName;
    const char* multicastIp;
    int32_t singleMode, udpMtu, tcpMtu, rtcpEnable, srInterval, fileEndTime;
    // When false, the call gets a null error code pointer, which is itself a reason for refusal.
    bool withErrorCode;
    int32_t code;  // 0: created
    const char* printed;
};

// The rows sit on both sides of each limit: a name of 127 characters passes and 128 fails, a
// multicast address of 15 characters passes and 16 fails. The report interval counts only with
// RTCP on, so 0 is refused when rtcpEnable is 1 and accepted when it is 0.
TEST(SessionCreate, ArgumentChecks) {
    const std::string n127(127, 'n');
    const std::string n128(128, 'n');
    const char* badArgument = "!!!ERROR!!! : Invalid input argument passed\n";
    const CreateCase cases[] = {
        {"plain", "live", nullptr, 0, 0, 0, 0, 0, 0, true, 0, ""},
        {"name of 127", n127, nullptr, 0, 0, 0, 0, 0, 0, true, 0, ""},
        {"name of 128", n128, nullptr, 0, 0, 0, 0, 0, 0, true, -99, badArgument},
        {"no error code", "live", nullptr, 0, 0, 0, 0, 0, 0, false, -99, badArgument},
        {"negative singleMode", "live", nullptr, -1, 0, 0, 0, 0, 0, true, -99, badArgument},
        {"negative udpMtu", "live", nullptr, 0, -1, 0, 0, 0, 0, true, -99, badArgument},
        {"negative tcpMtu", "live", nullptr, 0, 0, -1, 0, 0, 0, true, -99, badArgument},
        {"negative fileEndTime", "live", nullptr, 0, 0, 0, 0, 0, -1, true, -99, badArgument},
        {"multicast of 15", "live", "239.100.100.100", 0, 0, 0, 0, 0, 0, true, 0, ""},
        {"multicast of 16", "live", "239.100.100.1000", 0, 0, 0, 0, 0, 0, true, -99,
         "!!!ERROR!!! : Invalid Multicast Ip Address Passed \n"},
        {"rtcp without interval", "live", nullptr, 0, 0, 0, 1, 0, 0, true, -99,
         "!!!ERROR!!! : Invalid RTCP parameters passed\n"},
        {"rtcp negative interval", "live", nullptr, 0, 0, 0, 1, -5, 0, true, -99,
         "!!!ERROR!!! : Invalid RTCP parameters passed\n"},
        {"rtcp off without interval", "live", nullptr, 0, 0, 0, 0, 0, 0, true, 0, ""},
        {"rtcp on with interval", "live", nullptr, 0, 0, 0, 1, 5000, 0, true, 0, ""},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each row keeps the repeated name "live" from being refused as a
        // duplicate, and lets the checks below expect a list holding this row's session or
        // nothing. Its destructor destroys the session at the end of the pass.
        ListedServer server;
        // A start value that is neither 0 nor -99 shows whether the call wrote the code. In the
        // row without an error code this variable is never passed, so it must still be 12345
        // afterwards.
        int32_t code = 12345;
        testing::internal::CaptureStdout();
        intptr_t handle =
            RTSPSessionCreate(server.handle(), c.sessionName.c_str(), c.multicastIp, c.singleMode,
                              c.udpMtu, c.tcpMtu, c.rtcpEnable, c.srInterval,
                              c.withErrorCode ? &code : nullptr, nullptr, nullptr, c.fileEndTime);
        EXPECT_EQ(Captured(), c.printed);
        if (c.code == 0) {
            ASSERT_NE(handle, -1);
            EXPECT_EQ(server.get()->sessionList, AsSession(handle));
            // The handle prints as the session name.
            EXPECT_STREQ(reinterpret_cast<const char*>(handle), c.sessionName.c_str());
        } else {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(code, c.withErrorCode ? c.code : 12345);
            EXPECT_EQ(server.get()->sessionList, nullptr);
        }
    }
}

TEST(SessionCreate, UnknownServerIsRefused) {
    // A readable, zeroed record that is not linked into the global server list. The refusal
    // therefore has to come from the handle being unknown, not from a bad address.
    RTSPServer unlisted{};
    int32_t code = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RTSPSessionCreate(reinterpret_cast<intptr_t>(&unlisted), "live", nullptr, 0, 0, 0, 0,
                                0, &code, nullptr, nullptr, 0),
              -1);
    EXPECT_EQ(Captured(), "!!!ERROR!!! : Invalid RTSP server handle passed\n");
    EXPECT_EQ(code, -99);
    EXPECT_EQ(RTSPSessionCreate(0, "live", nullptr, 0, 0, 0, 0, 0, &code, nullptr, nullptr, 0), -1);
}

// This callback and Admit exist for their addresses, which the next test compares with the stored
// ones. No client connects there, so neither is run.
void* NoEvent(RTSPClient*, RTSPSession*, int, void*) {
    return nullptr;
}
int Admit(int, RTSPSession*) {
    return 1;
}

// Session a passes zeros, which for the two MTUs select the defaults 1450 and 8192. Session b
// gives every setting a value of its own, so a field that was dropped or swapped with another
// shows up as a mismatch.
TEST(SessionCreate, StoresSettingsAndDefaults) {
    ListedServer server;
    int32_t code = 0;
    intptr_t dflt =
        RTSPSessionCreate(server.handle(), "a", nullptr, 0, 0, 0, 0, 0, &code, nullptr, nullptr, 0);
    intptr_t given = RTSPSessionCreate(server.handle(), "b", "239.1.2.3", 1, 1200, 4000, 1, 250,
                                       &code, Admit, NoEvent, 3600);
    ASSERT_NE(dflt, -1);
    ASSERT_NE(given, -1);
    RTSPSession* a = AsSession(dflt);
    RTSPSession* b = AsSession(given);
    EXPECT_EQ(a->udpMtu, 1450);
    EXPECT_EQ(a->tcpMtu, 8192);
    EXPECT_EQ(a->isMulticast, 0);
    EXPECT_EQ(b->udpMtu, 1200);
    EXPECT_EQ(b->tcpMtu, 4000);
    EXPECT_EQ(b->isMulticast, 1);
    EXPECT_STREQ(b->multicastIp, "239.1.2.3");
    EXPECT_EQ(b->singleMode, 1);
    EXPECT_EQ(b->rtcpEnable, 1);
    EXPECT_EQ(b->srInterval, 250);
    EXPECT_EQ(b->fileEndTime, 3600);
    EXPECT_EQ(b->clientConnectionCallback, &Admit);
    EXPECT_EQ(b->eventCallback, &NoEvent);
    EXPECT_EQ(b->server, server.get());
    // Appended at the tail, linked both ways.
    EXPECT_EQ(server.get()->sessionList, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->prev, a);
}

TEST(SessionCreate, DuplicateNameIsRefusedAndTheFirstStays) {
    ListedServer server;
    intptr_t first = server.Session("live");
    ASSERT_NE(first, -1);
    int32_t code = 0;
    testing::internal::CaptureStdout();
    // The other arguments are valid and differ from the first session's, so the name alone causes
    // the refusal, and the first session can't be mistaken for an updated one.
    EXPECT_EQ(RTSPSessionCreate(server.handle(), "live", "239.0.0.1", 0, 0, 0, 0, 0, &code, nullptr,
                                nullptr, 0),
              -1);
    EXPECT_EQ(Captured(),
              "!!!ERROR!!! : Invalid Session Name Passed. \nSession with this session name already "
              "exists\n");
    EXPECT_EQ(code, -99);
    EXPECT_EQ(FindRTSPSession(server.get(), "live"), AsSession(first));
    EXPECT_EQ(AsSession(first)->next, nullptr);
    EXPECT_NE(server.Session("Live"), -1);  // names are case-sensitive
}

// The name check and the append happen under one hold of the lock, so of
// several threads creating the same name exactly one succeeds.
TEST(SessionCreate, ConcurrentCreatesOfOneNameYieldOneSession) {
    ListedServer server;
    constexpr int kThreads = 6;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them. The results are read only after all the joins.
    std::vector<intptr_t> handles(kThreads, -1);
    std::vector<std::thread> threads;
    // The capture redirects stdout for the whole process, so it has to begin before the threads
    // start and end after they are joined. The refused creates print their error in the meantime,
    // and that text is dropped.
    testing::internal::CaptureStdout();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&server, &handles, t] { handles[t] = server.Session("same"); });
    }
    for (std::thread& t : threads) t.join();
    Captured();
    // One handle other than -1 shows that one caller was told of success; the list check below
    // shows that no second record was linked behind a refused call.
    EXPECT_EQ(std::count_if(handles.begin(), handles.end(), [](intptr_t h) { return h != -1; }), 1);
    ASSERT_NE(server.get()->sessionList, nullptr);
    EXPECT_EQ(server.get()->sessionList->next, nullptr);
}

// --- streams ----------------------------------------------------------------

struct StreamCase {
    const char* name;
    bool multicast;
    int32_t codec, type, clockRate, channels, formatSize;
    // Chooses the pointer independently of formatSize, so a row can make the two disagree: size 8
    // with false is a size without data, size 0 with true is data without a size.
    bool withFormat;
    uint16_t multicastPort;
    // 0 for an added stream. An unsupported G726 rate gives -1, while the other refusals in the
    // table give -99. A refused row fills in printed and leaves encodingName null; an accepted row
    // does the opposite.
    int32_t result;
    const char* encodingName;  // on success
    int32_t payloadType;
    const char* printed;
};

// Some results depend on more than the codec. For codec 203 the clock rate picks the name, so
// 16000 gives "G726-16" and 8000 is refused. For codec 204 the channel count picks the payload
// type: 2 gives 10, 1 gives 11, and 3 is still accepted but gives 0.
TEST(AddStream, CodecTableAndArgumentChecks) {
    const char* codecNo = "!!!ERROR!!! : Codec Type Not Supported\n";
    const char* videoArgs = "!!!ERROR!!! : Invalid Clock Rate or Format Data Pointer or Size.\n";
    const char* audioArgs = "!!!ERROR!!! : Invalid Clock Rate or Number of channels\n";
    const StreamCase cases[] = {
        {"h264", false, 100, 1, 90000, 0, 8, true, 0, 0, "H264", 96, nullptr},
        {"h264 without format data", false, 100, 1, 90000, 0, 0, false, 0, 0, "H264", 96, nullptr},
        {"mp4v", false, 101, 1, 90000, 0, 8, true, 0, 0, "MP4V-ES", 96, nullptr},
        {"h265", false, 103, 1, 90000, 0, 8, true, 0, 0, "H265", 96, nullptr},
        {"h265 without format data", false, 103, 1, 90000, 0, 0, false, 0, 0, "H265", 96, nullptr},
        {"jpeg", false, 102, 1, 90000, 0, 0, false, 0, 0, "JPEG", 26, nullptr},
        {"pcma", false, 200, 0, 8000, 1, 0, false, 0, 0, "PCMA", 8, nullptr},
        {"pcmu", false, 201, 0, 8000, 1, 0, false, 0, 0, "PCMU", 0, nullptr},
        {"aac", false, 202, 0, 44100, 2, 7, true, 0, 0, "mpeg4-generic", 96, nullptr},
        {"g726-16", false, 203, 0, 16000, 1, 0, false, 0, 0, "G726-16", 100, nullptr},
        {"g726-24", false, 203, 0, 24000, 1, 0, false, 0, 0, "G726-24", 100, nullptr},
        {"g726-32", false, 203, 0, 32000, 1, 0, false, 0, 0, "G726-32", 100, nullptr},
        {"g726-40", false, 203, 0, 40000, 1, 0, false, 0, 0, "G726-40", 100, nullptr},
        {"g726 at 8000", false, 203, 0, 8000, 1, 0, false, 0, -1, nullptr, 0,
         "!!!ERROR!!! : RTSP BitRate not Supported \n"},
        {"l16 mono", false, 204, 0, 44100, 1, 0, false, 0, 0, "L16", 11, nullptr},
        {"l16 stereo", false, 204, 0, 44100, 2, 0, false, 0, 0, "L16", 10, nullptr},
        {"l16 three channels", false, 204, 0, 44100, 3, 0, false, 0, 0, "L16", 0, nullptr},
        {"mp2t", false, 300, 2, 90000, 0, 0, false, 0, 0, "MP2T", 33, nullptr},
        {"video with a channel", false, 100, 1, 90000, 1, 0, false, 0, -99, nullptr, 0,
         "!!!ERROR!!! : Number of channel is required only in case of Audio.\n"},
        {"video clock 0", false, 100, 1, 0, 0, 0, false, 0, -99, nullptr, 0, videoArgs},
        {"video data without size", false, 100, 1, 90000, 0, 0, true, 0, -99, nullptr, 0,
         videoArgs},
        {"video size without data", false, 100, 1, 90000, 0, 8, false, 0, -99, nullptr, 0,
         videoArgs},
        {"audio without channels", false, 200, 0, 8000, 0, 0, false, 0, -99, nullptr, 0, audioArgs},
        {"audio clock 0", false, 200, 0, 0, 1, 0, false, 0, -99, nullptr, 0, audioArgs},
        {"audio size without data", false, 202, 0, 44100, 2, 7, false, 0, -99, nullptr, 0,
         "!!!ERROR!!! : Invalid Format Data Pointer or Size.\n"},
        {"mp2t clock 0", false, 300, 2, 0, 0, 0, false, 0, -99, nullptr, 0,
         "!!!ERROR!!! : Invalid Clock Rate\n"},
        {"video codec as audio", false, 100, 0, 90000, 1, 0, false, 0, -99, nullptr, 0, codecNo},
        {"audio codec as video", false, 200, 1, 8000, 0, 0, false, 0, -99, nullptr, 0, codecNo},
        {"ts codec as audio", false, 300, 0, 90000, 1, 0, false, 0, -99, nullptr, 0, codecNo},
        {"video codec as ts", false, 100, 2, 90000, 0, 0, false, 0, -99, nullptr, 0, codecNo},
        {"unknown video codec", false, 104, 1, 90000, 0, 0, false, 0, -99, nullptr, 0, codecNo},
        {"h265 as audio", false, 103, 0, 90000, 1, 0, false, 0, -99, nullptr, 0, codecNo},
        {"h265 with a channel", false, 103, 1, 90000, 1, 0, false, 0, -99, nullptr, 0,
         "!!!ERROR!!! : Number of channel is required only in case of Audio.\n"},
        {"unknown type", false, 100, 3, 90000, 0, 0, false, 0, -99, nullptr, 0,
         "!!!ERROR!!! : Invalid CodecType.\n"},
        {"multicast with port", true, 100, 1, 90000, 0, 0, false, 5000, 0, "H264", 96, nullptr},
        {"multicast without port", true, 201, 0, 8000, 1, 0, false, 0, -99, nullptr, 0,
         "!!!ERROR!!! : Invalid multicast port passed\n"},
        {"unicast ignores the port", false, 201, 0, 8000, 1, 0, false, 5000, 0, "PCMU", 0, nullptr},
    };
    // The content is only copied and compared, never checked for meaning. The array has to hold at
    // least the largest formatSize in the table, which is 8; the aac row uses the first 7 bytes.
    const uint8_t format[8] = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e};
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        ListedServer server;
        // The address decides whether the port argument counts: with one, port 0 is refused;
        // without one, the port is ignored.
        intptr_t session = server.Session("s", c.multicast ? "239.1.1.1" : nullptr);
        ASSERT_NE(session, -1);
        testing::internal::CaptureStdout();
        int32_t result =
            RTSPAddStreamToSession(session, c.codec, c.type, c.clockRate, c.channels, c.formatSize,
                                   c.withFormat ? format : nullptr, c.multicastPort);
        std::string printed = Captured();
        EXPECT_EQ(result, c.result);
        RTSPStream* stream = AsSession(session)->streamList;
        // A refusal must leave the session as it was, with no half-added stream and no raised
        // count. The remaining checks read the stream, so a refused row stops here.
        if (c.result != 0) {
            EXPECT_EQ(printed, c.printed);
            EXPECT_EQ(stream, nullptr);
            EXPECT_EQ(AsSession(session)->streamCount, 0);
            continue;
        }
        EXPECT_EQ(printed,
                  "!!!INFO!!! : '" + std::string(c.encodingName) + "' Stream Added Successfully\n");
        ASSERT_NE(stream, nullptr);
        EXPECT_STREQ(stream->encodingName, c.encodingName);
        EXPECT_EQ(stream->payloadType, c.payloadType);
        EXPECT_EQ(stream->streamCodec, c.codec);
        EXPECT_EQ(stream->codecType, c.type);
        EXPECT_EQ(stream->clockRate, c.clockRate);
        EXPECT_EQ(stream->numberOfChannels, c.channels);
        // A unicast stream stores 0 even when a port was passed, as in the row that passes 5000.
        EXPECT_EQ(stream->multicastPort, c.multicast ? c.multicastPort : 0);
        EXPECT_EQ(stream->formatDataSize, c.withFormat ? c.formatSize : 0);
        if (c.withFormat) {
            ASSERT_NE(stream->formatData, nullptr);
            EXPECT_NE(stream->formatData, format);  // an owned copy
            EXPECT_EQ(memcmp(stream->formatData, format, static_cast<size_t>(c.formatSize)), 0);
        } else {
            EXPECT_EQ(stream->formatData, nullptr);
        }
        EXPECT_EQ(AsSession(session)->streamCount, 1);
    }
}

TEST(AddStream, TrackOrderIsTheOrderOfAddition) {
    ListedServer server;
    intptr_t session = server.Session("s");
    testing::internal::CaptureStdout();
    ASSERT_EQ(RTSPAddStreamToSession(session, 100, 1, 90000, 0, 0, nullptr, 0), 0);
    ASSERT_EQ(RTSPAddStreamToSession(session, 202, 0, 48000, 2, 0, nullptr, 0), 0);
    ASSERT_EQ(RTSPAddStreamToSession(session, 201, 0, 8000, 1, 0, nullptr, 0), 0);
    Captured();
    std::vector<std::string> names;
    RTSPStream* last = nullptr;
    // Walks forward while comparing each prev with the node just left, so both directions of the
    // list are checked in one pass. The first stream must have a null prev.
    for (RTSPStream* s = AsSession(session)->streamList; s != nullptr; s = s->next) {
        EXPECT_EQ(s->prev, last);
        names.emplace_back(s->encodingName);
        last = s;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"H264", "mpeg4-generic", "PCMU"}));
    EXPECT_EQ(AsSession(session)->streamCount, 3);
}

TEST(AddStream, UnknownSessionsAreRefused) {
    ListedServer server;
    RTSPSession unlisted{};
    struct Case {
        intptr_t handle;
        const char* printed;
    };
    // Both handles give -99, but the text tells them apart: 0 is reported as an invalid session, a
    // record that no server lists as an invalid handle.
    const Case cases[] = {
        {0, "!!!ERROR!!! : Invalid RTSP session passed \n"},
        {reinterpret_cast<intptr_t>(&unlisted),
         "!!!ERROR!!! : Invalid RTSP session Handle passed \n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(RTSPAddStreamToSession(c.handle, 100, 1, 90000, 0, 0, nullptr, 0), -99);
        EXPECT_EQ(Captured(), c.printed);
    }
}

// --- destroying sessions --------------------------------------------------------

TEST(SessionDestroy, UnknownAndRepeatedHandles) {
    ListedServer server;
    intptr_t session = server.Session("s");
    testing::internal::CaptureStdout();
    ASSERT_EQ(RTSPAddStreamToSession(session, 100, 1, 90000, 0, 0, nullptr, 0), 0);
    // Gives the session a heap-allocated description besides its stream, so the destroy below runs
    // on a session that has both attached rather than on an empty one.
    AsSession(session)->sdp = strdup("v=0\r\n");
    Captured();
    EXPECT_EQ(RTSPSessionDestroy(session), 0);
    EXPECT_EQ(server.get()->sessionList, nullptr);
    struct Case {
        intptr_t handle;
        const char* printed;
    };
    const Case cases[] = {
        {0, "!!!ERROR!!! : Invalid RTSP session passed \n"},
        {session, "!!!ERROR!!! : Invalid RTSP session Handle passed \n"},  // already gone
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(RTSPSessionDestroy(c.handle), -99);
        EXPECT_EQ(Captured(), c.printed);
    }
}

TEST(SessionDestroy, UnlinksFromAnyPosition) {
    // The three passes remove the head, the middle and the tail. With victim 1, for example, a and
    // c must remain, and c's prev must now point to a.
    for (int victim = 0; victim < 3; ++victim) {
        SCOPED_TRACE(victim);
        ListedServer server;
        // Elements of a braced list are evaluated from left to right, so the sessions are created,
        // and appended, in the order a, b, c. The expected list below relies on that.
        intptr_t handles[3] = {server.Session("a"), server.Session("b"), server.Session("c")};
        ASSERT_EQ(RTSPSessionDestroy(handles[victim]), 0);
        std::vector<intptr_t> left;
        RTSPSession* last = nullptr;
        for (RTSPSession* s = server.get()->sessionList; s != nullptr; s = s->next) {
            EXPECT_EQ(s->prev, last);
            left.push_back(reinterpret_cast<intptr_t>(s));
            last = s;
        }
        std::vector<intptr_t> expected;
        for (int i = 0; i < 3; ++i) {
            if (i != victim) expected.push_back(handles[i]);
        }
        EXPECT_EQ(left, expected);
    }
}

// Plays the part of a connection thread: it owns its socket, waits in
// recv, and when the socket fails it takes its client off the list and
// frees it (or, to show the guard, ends without doing so).
struct FakeConnection {
    int peer = -1;
    bool removeItself = true;
    // Written by the connection thread without a lock. The test may read it only after
    // RTSPSessionDestroy has returned, since that call waits for the thread.
    bool sawShutdown = false;

    static void* Run(void* arg) {
        auto* client = static_cast<RTSPClient*>(arg);
        auto* self = reinterpret_cast<FakeConnection*>(client->pendingBody);
        char byte;
        // No test sends anything to this socket, so the thread blocks here until the destroy shuts
        // the socket down. recv then returns 0, or -1 on an error, and both count as having been
        // woken.
        ssize_t got = recv(client->sock, &byte, 1, 0);
        self->sawShutdown = got <= 0;
        // Leaves the client in the list with its socket open and its memory allocated. Cleaning up
        // all three then falls to the test.
        if (!self->removeItself) return nullptr;
        RTSPSession* session = client->session;
        // Other threads may be walking this list, so the links and the count change together under
        // its lock. The session pointer was read into a local first because the client is freed
        // before this function returns.
        MutexLock(&session->clientListLock);
        if (client->prev != nullptr)
            client->prev->next = client->next;
        else
            session->clientList = client->next;
        if (client->next != nullptr) client->next->prev = client->prev;
        session->clientCount -= 1;
        // Closing while the lock is held, after the unlink, means that whoever holds the lock
        // finds only clients whose descriptor is still open. Otherwise a reused descriptor number
        // could be shut down by mistake.
        close(client->sock);
        MutexUnlock(&session->clientListLock);
        // The record can no longer be reached through the list, and the mutex just released
        // belongs to the session, so nothing here needs the client any more.
        free(client);
        return nullptr;
    }
};

// Builds a client on one end of a socket pair, appends it to the session and starts its thread.
// Returns null if the pair or the thread can't be created. The caller keeps the other end in
// fake->peer and closes it; fake must outlive the thread.
RTSPClient* JoinFakeClient(RTSPSession* session, FakeConnection* fake) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return nullptr;
    // Allocated with calloc because Run releases it with free, and because the zeroed memory
    // leaves next null, which makes the record a valid list tail.
    auto* client = static_cast<RTSPClient*>(calloc(1, sizeof(RTSPClient)));
    strcpy(client->ipAddress, "127.0.0.1");
    client->sock = pair[0];
    client->httpPostSock = -1;
    client->session = session;
    client->server = session->server;
    client->pendingBody = reinterpret_cast<char*>(fake);  // test bookkeeping only
    fake->peer = pair[1];
    MutexLock(&session->clientListLock);
    // The link points at the pointer to fill in: the list head when the list is empty, otherwise
    // the last client's next. One assignment then serves both cases. With two clients listed, it
    // ends on the second one's next, and last is that second client.
    RTSPClient** link = &session->clientList;
    RTSPClient* last = nullptr;
    while (*link != nullptr) {
        last = *link;
        link = &(*link)->next;
    }
    client->prev = last;
    *link = client;
    session->clientCount += 1;
    MutexUnlock(&session->clientListLock);
    // The thread starts last, because Run at once reads the socket and the bookkeeping pointer and
    // may soon unlink the client. Everything it uses has to be in place by now.
    if (ThreadCreate(&client->thread, FakeConnection::Run, client) != 0) return nullptr;
    return client;
}

TEST(SessionDestroy, WakesEachConnectionThreadAndWaitsForIt) {
    ListedServer server;
    intptr_t session = server.Session("s");
    FakeConnection fakes[3];
    for (FakeConnection& fake : fakes)
        ASSERT_NE(JoinFakeClient(AsSession(session), &fake), nullptr);
    // Must not return before all three threads have ended. The checks below rely on this when they
    // read the flags without a lock and let the fakes go out of scope.
    EXPECT_EQ(RTSPSessionDestroy(session), 0);
    EXPECT_EQ(server.get()->sessionList, nullptr);
    for (FakeConnection& fake : fakes) {
        EXPECT_TRUE(fake.sawShutdown);
        char byte;
        EXPECT_EQ(recv(fake.peer, &byte, 1, 0), 0);  // the peer sees the connection end
        close(fake.peer);
    }
}

// A thread that ends without removing its client must not make the
// destroy (or a server shutdown) retry the same client for ever.
TEST(SessionDestroy, GivesUpWhenAThreadLeavesItsClientListed) {
    ListedServer server;
    intptr_t session = server.Session("s");
    FakeConnection fake;
    // Set before the thread exists, so the thread can't read the old value.
    fake.removeItself = false;
    RTSPClient* client = JoinFakeClient(AsSession(session), &fake);
    ASSERT_NE(client, nullptr);
    testing::internal::CaptureStdout();
    // -1 sets this failure apart from the -99 given for an unknown handle: the session was found
    // but could not be emptied.
    EXPECT_EQ(RTSPSessionDestroy(session), -1);
    EXPECT_EQ(Captured(), "!!!ERROR!!! : Connection thread ended without removing its client\n");
    EXPECT_EQ(ValidateSessionHandle(session), 0);  // still listed, nothing freed

    // Does by hand what the thread left undone. The client must be off the list before it is
    // freed, or the second destroy would meet freed memory. With the list empty, that destroy
    // succeeds.
    AsSession(session)->clientList = nullptr;
    close(client->sock);
    close(fake.peer);
    free(client);
    EXPECT_EQ(RTSPSessionDestroy(session), 0);
}

// --- lookups -------------------------------------------------------------------

TEST(Lookups, HandlesAreKnownOnlyThroughTheLists) {
    ListedServer server;
    intptr_t session = server.Session("live");
    RTSPServer unlistedServer{};
    RTSPSession unlistedSession{};

    EXPECT_EQ(ValidateServerHandle(server.handle()), 0);
    EXPECT_EQ(ValidateServerHandle(reinterpret_cast<intptr_t>(&unlistedServer)), -1);
    EXPECT_EQ(ValidateServerHandle(0), -1);
    EXPECT_EQ(ValidateSessionHandle(session), 0);
    EXPECT_EQ(ValidateSessionHandle(reinterpret_cast<intptr_t>(&unlistedSession)), -1);
    // A listed record of the wrong kind: being a known server does not make the address a known
    // session.
    EXPECT_EQ(ValidateSessionHandle(server.handle()), -1);

    // A client is known as a session member, or as a connection its server
    // admitted and that has not joined yet. A record that merely names a
    // listed server was never admitted, and the handle is not read through.
    RTSPClient member{}, notAdmitted{}, stray{};
    // The member is linked by hand and lives on the stack. It has to be taken off the list again
    // before the test ends, because the server's destructor destroys the session and would treat
    // it as a live connection.
    member.session = AsSession(session);
    AsSession(session)->clientList = &member;
    notAdmitted.server = server.get();
    stray.server = &unlistedServer;
    EXPECT_EQ(ValidateServersideClientHandle(reinterpret_cast<intptr_t>(&member)), 0);
    EXPECT_EQ(ValidateServersideClientHandle(reinterpret_cast<intptr_t>(&notAdmitted)), -1);
    EXPECT_EQ(ValidateServersideClientHandle(reinterpret_cast<intptr_t>(&stray)), -1);
    EXPECT_EQ(ValidateServersideClientHandle(0), -1);
    AsSession(session)->clientList = nullptr;

    EXPECT_EQ(FindRTSPSession(server.get(), "live"), AsSession(session));
    // Names must match in full: neither a shorter prefix nor a trailing slash finds "live". A null
    // name finds nothing instead of failing.
    EXPECT_EQ(FindRTSPSession(server.get(), "liv"), nullptr);
    EXPECT_EQ(FindRTSPSession(server.get(), "live/"), nullptr);
    EXPECT_EQ(FindRTSPSession(server.get(), nullptr), nullptr);
}

// The application sends into one session while it destroys others listed
// before it: finding the session by its handle must not walk through
// records that are being freed (ThreadSanitizer's build runs this too).
TEST(Lookups, SendingIntoOneSessionWhileOthersAreDestroyed) {
    ListedServer server;
    std::vector<intptr_t> before;
    // Sessions are appended at the tail, so creating these 40 first puts them all in front of the
    // target, where a walk to the target would have to pass them.
    for (int i = 0; i < 40; ++i) before.push_back(server.Session("before" + std::to_string(i)));
    const intptr_t target = server.Session("target");
    ASSERT_EQ(RTSPAddStreamToSession(target, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0, 0, nullptr, 0),
              0);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        static const uint8_t kSlice[] = {0x41, 0x9a, 0x00, 0x01};
        // Normally ends when done is set. The bound limits the loop to 200000 sends, 600000000 in
        // steps of 3000, in case the destroys take very long.
        for (uint64_t ts = 0; !done && ts < uint64_t(3000) * 200000; ts += 3000) {
            // No client ever joins the target, so RTP_ERR_NO_CLIENT is the right answer for each
            // send, before, during and after the destroys.
            EXPECT_EQ(RTPSendH264Data(target, kSlice, int32_t(sizeof kSlice), nullptr, 0, 0, ts, 0,
                                      0, nullptr, 0, 1),
                      RTP_ERR_NO_CLIENT);
        }
    });
    // EXPECT rather than ASSERT, because an early return would destroy a thread that is still
    // joinable, and that terminates the process.
    for (intptr_t h : before) EXPECT_EQ(RTSPSessionDestroy(h), 0);
    done = true;
    // The sender uses the target session and the local flag, so it has to finish before the
    // server's destructor destroys the session.
    sender.join();
}

// --- RTP ports ------------------------------------------------------------------

TEST(RtpPort, TakeAndAdvanceByTwo) {
    // The counter is global to the process, so it is saved here and put back at the end to keep
    // this test from affecting the ports that others get.
    uint16_t saved = gblRtpPort;
    gblRtpPort = 2000;
    EXPECT_EQ(runtime::TakeRtpPort(), 2000);
    EXPECT_EQ(runtime::TakeRtpPort(), 2002);
    EXPECT_EQ(runtime::TakeRtpPort(), 2004);
    EXPECT_EQ(gblRtpPort, 2006);
    gblRtpPort = 65534;
    EXPECT_EQ(runtime::TakeRtpPort(), 65534);
    EXPECT_EQ(runtime::TakeRtpPort(), 0);  // wraps modulo 65536
    gblRtpPort = saved;
}

TEST(RtpPort, ConcurrentTakersNeverShareAPort) {
    uint16_t saved = gblRtpPort;
    gblRtpPort = 2000;
    constexpr int kThreads = 4;
    // Four threads taking 2000 ports each use 8000 even numbers, from 2000 to 17998. That stays
    // well below 65536, so the counter can't wrap and a repeated port can only mean that two
    // takers got the same value.
    constexpr int kTakes = 2000;
    std::vector<std::vector<uint16_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < kTakes; ++i) taken[t].push_back(runtime::TakeRtpPort());
        });
    }
    for (std::thread& t : threads) t.join();
    std::set<uint16_t> all;
    for (const auto& list : taken) all.insert(list.begin(), list.end());
    // The set drops duplicates, so its size equals the number of takes only if every port was
    // handed out once.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kTakes));
    gblRtpPort = saved;
}

}  // namespace
