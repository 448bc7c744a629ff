// Starting and shutting down servers on loopback ports the kernel picked.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rtspserver.h"

namespace {

// Starts servers through RTSPServerStart on loopback ports and checks four things: the returned
// handle or error code, the text printed to stdout, the record behind the handle, and the global
// list at gblRtspServer. That list is shared by the whole process and several tests expect it to
// be empty, so each test shuts down the servers it started. FreePort picks a port, RTSPServerStart
// listens on it, and Connects probes it from outside. Output checks pair CaptureStdout with
// Captured, which ends the capture and returns its text.
std::string Captured() {
    return testing::internal::GetCapturedStdout();
}

sockaddr_in Loopback(int port) {
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// A port that was free a moment ago.
int FreePort() {
    // Binding to port 0 lets the kernel choose, and getsockname reads the choice back into addr.
    // The socket is closed before the return so that the server can bind the port itself.
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    bind(sock, reinterpret_cast<sockaddr*>(&addr), len);
    getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    close(sock);
    return ntohs(addr.sin_port);
}

// The kernel completes a TCP handshake for a listening socket before anyone calls accept, so
// success shows that something listens on the port, not that a connection was served.
bool Connects(int port) {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(port);
    bool ok = connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(sock);
    return ok;
}

TEST(ServerStart, ArgumentChecks) {
    struct Case {
        const char* name;
        const char* ip;
        int32_t port, httpPort;
    };
    // Each row breaks one argument and keeps the others usable. An HTTP port of 0 is accepted by
    // the other tests, so only -1 is wrong there.
    const Case cases[] = {
        {"port 0", "127.0.0.1", 0, 0},
        {"negative port", "127.0.0.1", -1, 0},
        {"no address", nullptr, 8554, 0},
        {"address of 16 characters", "127.000.000.0001", 8554, 0},
        {"negative http port", "127.0.0.1", 8554, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t code = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(RTSPServerStart(c.ip, c.port, c.httpPort, nullptr, &code), -1);
        // The error pointer is optional: without it the start still returns -1 and prints the same
        // line, hence two lines in the captured text.
        EXPECT_EQ(RTSPServerStart(c.ip, c.port, c.httpPort, nullptr, nullptr), -1);
        EXPECT_EQ(Captured(),
                  "!!!ERROR!!! : Invalid input arguments passed\n"
                  "!!!ERROR!!! : Invalid input arguments passed\n");
        EXPECT_EQ(code, -99);
        EXPECT_EQ(gblRtspServer, nullptr);
    }
}

TEST(ServerStart, ListensUntilShutdown) {
    int port = FreePort();
    int32_t code = 0;
    intptr_t server = RTSPServerStart("127.0.0.1", port, 0, nullptr, &code);
    ASSERT_NE(server, -1) << code;
    // The handle is the address of the server record, so a cast gives access to its fields until
    // shutdown.
    auto* record = reinterpret_cast<RTSPServer*>(server);
    EXPECT_EQ(gblRtspServer, record);
    EXPECT_STREQ(record->ipAddress, "127.0.0.1");
    EXPECT_EQ(record->rtspPort, port);
    // HTTP port 0 means no HTTP listener, and the socket field then holds -1.
    EXPECT_EQ(record->httpSock, -1);
    EXPECT_TRUE(Connects(port));

    EXPECT_EQ(RTSPServerShutdown(server), 0);
    EXPECT_EQ(gblRtspServer, nullptr);
    EXPECT_FALSE(Connects(port));
    testing::internal::CaptureStdout();
    // The handle stops being valid with the first shutdown. Repeating it gets the same -99 and
    // message as passing 0.
    EXPECT_EQ(RTSPServerShutdown(server), -99);
    EXPECT_EQ(RTSPServerShutdown(0), -99);
    EXPECT_EQ(Captured(),
              "!!!ERROR!!! : Invalid RTSP server handle passed\n"
              "!!!ERROR!!! : Invalid RTSP server handle passed\n");
}

// The three callbacks do the same nothing but are separate functions, because the test tells the
// slots apart by address.
void* CallbackA(RTSPClient*, RTSPSession*, int, void*) {
    return nullptr;
}
void* CallbackB(RTSPClient*, RTSPSession*, int, void*) {
    return nullptr;
}
void* CallbackC(RTSPClient*, RTSPSession*, int, void*) {
    return nullptr;
}

// A second start on the same address and port returns the running server
// and only adds its callback to a free slot.
TEST(ServerStart, SameAddressAndPortSharesTheServer) {
    int port = FreePort();
    int32_t code = 0;
    intptr_t first = RTSPServerStart("127.0.0.1", port, 0, CallbackA, &code);
    ASSERT_NE(first, -1);
    auto* record = reinterpret_cast<RTSPServer*>(first);
    int listening = record->rtspSock;

    struct Step {
        RTSPEventCallback callback;
        RTSPEventCallback slot0, slot1;
    };
    // The steps build on each other. The first start put CallbackA in slot 0, CallbackB then fills
    // slot 1, and from there on the slots must stay as they are.
    const Step steps[] = {
        {CallbackB, CallbackA, CallbackB},
        {CallbackC, CallbackA, CallbackB},  // both slots taken
        {CallbackA, CallbackA, CallbackB},  // already stored
        {nullptr, CallbackA, CallbackB},
    };
    for (const Step& s : steps) {
        // 777 is a marker: a start that joins the running server leaves the caller's code alone,
        // so the value must survive.
        code = 777;
        // The HTTP port of 9999 differs from the first start's 0 and has no effect, as the
        // httpPort check below shows.
        EXPECT_EQ(RTSPServerStart("127.0.0.1", port, 9999, s.callback, &code), first);
        EXPECT_EQ(code, 777);  // untouched
        EXPECT_EQ(record->sessionRequestCallback[0], s.slot0);
        EXPECT_EQ(record->sessionRequestCallback[1], s.slot1);
        EXPECT_EQ(record->rtspSock, listening);
        EXPECT_EQ(record->httpPort, 0);
        EXPECT_EQ(record->next, nullptr);
    }
    // Five starts returned this handle, yet a single shutdown is enough; starts are not counted.
    EXPECT_EQ(RTSPServerShutdown(first), 0);
}

TEST(ServerStart, BusyPortIsABindFailure) {
    int busy = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&addr), len), 0);
    // This socket stays open and listening until the end of the test, so the server's own bind
    // meets a port in use.
    ASSERT_EQ(listen(busy, 1), 0);
    getsockname(busy, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);

    int32_t code = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RTSPServerStart("127.0.0.1", port, 0, nullptr, &code), -1);
    EXPECT_EQ(Captured(), "!!!ERROR!!! : Cannot bind RTSP Server Socket to port " +
                              std::to_string(port) + "\n");
    EXPECT_EQ(code, -96);
    EXPECT_EQ(gblRtspServer, nullptr);
    close(busy);
}

TEST(ServerShutdown, DestroysEverySessionAndKeepsOtherServers) {
    int32_t code = 0;
    intptr_t a = RTSPServerStart("127.0.0.1", FreePort(), 0, nullptr, &code);
    intptr_t b = RTSPServerStart("127.0.0.1", FreePort(), 0, nullptr, &code);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    // Session names belong to a server: "one" exists on both a and b, and shutting down a must
    // take only its own.
    intptr_t sessions[] = {
        RTSPSessionCreate(a, "one", nullptr, 0, 0, 0, 0, 0, &code, nullptr, nullptr, 0),
        RTSPSessionCreate(a, "two", nullptr, 0, 0, 0, 0, 0, &code, nullptr, nullptr, 0),
    };
    intptr_t kept = RTSPSessionCreate(b, "one", nullptr, 0, 0, 0, 0, 0, &code, nullptr, nullptr, 0);
    // The capture only keeps the output of adding streams out of the test log; its text is dropped
    // below.
    testing::internal::CaptureStdout();
    for (intptr_t s : sessions) {
        ASSERT_NE(s, -1);
        ASSERT_EQ(RTSPAddStreamToSession(s, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0, 0, nullptr, 0),
                  0);
    }
    Captured();

    EXPECT_EQ(RTSPServerShutdown(a), 0);
    for (intptr_t s : sessions) EXPECT_EQ(ValidateSessionHandle(s), -1);
    EXPECT_EQ(ValidateServerHandle(a), -1);
    EXPECT_EQ(ValidateSessionHandle(kept), 0);
    EXPECT_EQ(gblRtspServer, reinterpret_cast<RTSPServer*>(b));
    // With a gone, b is the only record left, so it must be the head with no link back to the
    // removed one.
    EXPECT_EQ(gblRtspServer->prev, nullptr);
    EXPECT_EQ(RTSPServerShutdown(b), 0);
    EXPECT_EQ(gblRtspServer, nullptr);
}

// A client without a connection thread (as a third-party client is) is
// destroyed by the session destroy itself, with the usual callbacks,
// instead of being waited for.
std::vector<int> gEvents;
// Both callbacks append to gEvents, so the final comparison also checks the order between them.
// RecordConnection writes -100 for a close and 100 for an open.
void* RecordEvent(RTSPClient*, RTSPSession*, int event, void*) {
    gEvents.push_back(event);
    return nullptr;
}
int RecordConnection(int open, RTSPSession*) {
    gEvents.push_back(open == 0 ? -100 : 100);
    return 1;
}

TEST(ServerShutdown, DestroysClientsWithoutAConnectionThread) {
    gEvents.clear();
    int32_t code = 0;
    intptr_t server = RTSPServerStart("127.0.0.1", FreePort(), 0, nullptr, &code);
    ASSERT_NE(server, -1);
    intptr_t session = RTSPSessionCreate(server, "s", nullptr, 0, 0, 0, 0, 0, &code,
                                         RecordConnection, RecordEvent, 0);
    ASSERT_NE(session, -1);
    auto* record = reinterpret_cast<RTSPSession*>(session);
    // The client is built by hand and no thread is started for it. The test does not free it,
    // since the shutdown destroys it along with the session.
    auto* client = static_cast<RTSPClient*>(calloc(1, sizeof(RTSPClient)));
    strcpy(client->ipAddress, "127.0.0.1");
    // calloc leaves 0 here, which is a valid descriptor, so both sockets need -1 to mean none.
    client->sock = -1;
    client->httpPostSock = -1;
    client->state = STATE_PLAYING;
    client->session = record;
    client->server = record->server;
    // The list and both counters are set together so that the session agrees with itself about
    // having one UDP client.
    record->clientList = client;
    record->clientCount = 1;
    record->udpClientCount = 1;

    EXPECT_EQ(RTSPServerShutdown(server), 0);
    EXPECT_EQ(gblRtspServer, nullptr);
    // Exactly one leaving event comes first, then one close.
    EXPECT_EQ(gEvents, (std::vector<int>{RTSP_EVENT_CLIENT_LEAVING, -100}));
}

}  // namespace
