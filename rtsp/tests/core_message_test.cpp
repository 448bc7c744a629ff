// RTSP messages: reading, parsing, validation, dispatch of the methods the
// server refuses by itself, response building and sending, URL elements.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rtspserver.h"

namespace {

// A chunk as the reader hands it over: `len` bytes, NUL after them.
struct Chunk {
    // Owns the bytes that buffer.data points into. A copied Chunk would still point into the
    // storage of the first, so build each one in place.
    std::string storage;
    RTSPBuffer buffer;
    explicit Chunk(const std::string& text, int32_t len = -1) : storage(text) {
        // Grown to the reader's full size with NULs. Text longer than RTSP_READ_SIZE + 1 would be
        // cut here, so the tests must stay within the read size.
        storage.resize(RTSP_READ_SIZE + 1, '\0');
        // A given `len` hides the tail of the text without removing it: with 12, the parser may
        // look only at "OPTIONS rtsp", though the rest still follows in memory.
        buffer.len = len >= 0 ? len : static_cast<int32_t>(text.size());
        buffer.data = storage.data();
    }
};

// Frees the parsed request on every way out of a test, failed assertions included. It also holds
// the null of a refused request. It must not be copied, as both copies would free the same record.
struct RequestPtr {
    RequestMsg* msg;
    explicit RequestPtr(RequestMsg* m) : msg(m) {}
    ~RequestPtr() { FreeRequestMsg(msg); }
    RequestMsg* operator->() const { return msg; }
};

// The defaults suit a refused request, so such rows stop at `parses`; the fields after it are read
// only when parsing succeeds.
struct ParseCase {
    const char* name;
    std::string text;
    int32_t len;  // -1: whole text
    bool parses;
    int32_t method = METHOD_INVALID;
    int32_t cseq = 0;
    std::vector<std::pair<std::string, std::string>> headers = {};
};

TEST(Parse, RequestLineAndHeaders) {
    const std::string options = "OPTIONS rtsp://h/s RTSP/1.0\r\n";
    // The parser steps over exactly one character after the colon. "CSeq: 1" loses the blank,
    // "CSeq:12" loses the 1 and gives sequence 2, and "CSeq:5" is left with no value, which drops
    // it and the Session line after it. In the row cut by length, the 8 extra bytes are "CSeq: 12"
    // with no line end, so the header is dropped and cseq stays 0 instead of becoming 12.
    const ParseCase cases[] = {
        {"options", options + "CSeq: 1\r\n\r\n", -1, true, METHOD_OPTIONS, 1, {{"CSeq", "1"}}},
        {"several headers in order",
         "SETUP rtsp://h/s/trackID=0 RTSP/1.0\r\nCSeq: 3\r\nTransport: RTP/AVP;unicast;"
         "client_port=5000-5001\r\nUser-Agent: x\r\n\r\n",
         -1,
         true,
         METHOD_SETUP,
         3,
         {{"CSeq", "3"},
          {"Transport", "RTP/AVP;unicast;client_port=5000-5001"},
          {"User-Agent", "x"}}},
        {"no space after colon loses a character",
         options + "CSeq:12\r\n\r\n",
         -1,
         true,
         METHOD_OPTIONS,
         2,
         {{"CSeq", "2"}}},
        {"no space and one digit drops the header",
         options + "CSeq:5\r\nSession: 1\r\n\r\n",
         -1,
         true,
         METHOD_OPTIONS,
         0,
         {}},
        {"line without colon ends the headers",
         options + "Bogus\r\nCSeq: 4\r\n\r\n",
         -1,
         true,
         METHOD_OPTIONS,
         0,
         {}},
        {"empty name ends the headers",
         options + ": x\r\nCSeq: 4\r\n\r\n",
         -1,
         true,
         METHOD_OPTIONS,
         0,
         {}},
        {"LF inside a value drops it",
         options + "CSeq: 4\r\nA: b\nc\r\n\r\n",
         -1,
         true,
         METHOD_OPTIONS,
         4,
         {{"CSeq", "4"}}},
        {"the body after the blank line is not read",
         options + "CSeq: 5\r\n\r\nCSeq: 6\r\n",
         -1,
         true,
         METHOD_OPTIONS,
         5,
         {{"CSeq", "5"}}},
        {"only the first of two requests",
         options + "CSeq: 7\r\n\r\n" + options + "CSeq: 8\r\n\r\n",
         -1,
         true,
         METHOD_OPTIONS,
         7,
         {{"CSeq", "7"}}},
        {"value cut by the received length is dropped",
         options + "CSeq: 12345\r\n\r\n",
         static_cast<int32_t>(options.size()) + 8,
         true,
         METHOD_OPTIONS,
         0,
         {}},
        {"no headers at all", options, -1, true, METHOD_OPTIONS, 0, {}},
        {"teardown",
         "TEARDOWN rtsp://h/s RTSP/1.0\r\nCSeq: 9\r\n\r\n",
         -1,
         true,
         METHOD_TEARDOWN,
         9,
         {{"CSeq", "9"}}},
        {"tunnel GET",
         "GET /live HTTP/1.0\r\nx-sessioncookie: abc\r\n\r\n",
         -1,
         true,
         METHOD_GET,
         0,
         {{"x-sessioncookie", "abc"}}},
        {"unknown method", "FETCH rtsp://h/s RTSP/1.0\r\nCSeq: 1\r\n\r\n", -1, false},
        {"method is case-sensitive", "options rtsp://h/s RTSP/1.0\r\n\r\n", -1, false},
        {"CR before the first space", "OPTIONS\r\n\r\n", -1, false},
        {"empty method", " rtsp://h/s RTSP/1.0\r\n\r\n", -1, false},
        {"CR inside the URI", "OPTIONS rtsp://h/s\r\n\r\n", -1, false},
        {"empty URI", "OPTIONS  RTSP/1.0\r\n\r\n", -1, false},
        {"LF before CR in the version", "OPTIONS rtsp://h/s RTSP/1.0\n\r\n", -1, false},
        {"empty version", "OPTIONS rtsp://h/s \r\n\r\n", -1, false},
        {"version runs out", "OPTIONS rtsp://h/s RTSP/1.0", -1, false},
        {"request line cut by the received length", options + "CSeq: 1\r\n\r\n", 12, false},
        {"empty chunk", "", -1, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Chunk chunk(c.text, c.len);
        RequestPtr request(RTSPServerParseMessage(&chunk.buffer));
        if (!c.parses) {
            EXPECT_EQ(request.msg, nullptr);
            continue;
        }
        ASSERT_NE(request.msg, nullptr);
        EXPECT_EQ(request->method, c.method);
        EXPECT_EQ(request->cseq, c.cseq);
        // Fatal, because the loop below indexes the record by the expected count and would read
        // unfilled entries if fewer had been parsed.
        ASSERT_EQ(request->headerCount, static_cast<int32_t>(c.headers.size()));
        for (size_t i = 0; i < c.headers.size(); ++i) {
            EXPECT_STREQ(request->headers[i].name, c.headers[i].first.c_str());
            EXPECT_STREQ(request->headers[i].value, c.headers[i].second.c_str());
        }
    }
}

TEST(Parse, UriAndVersionAreCopied) {
    Chunk chunk("DESCRIBE rtsp://10.0.0.1:554/live RTSP/1.0\r\nAccept: application/sdp\r\n\r\n");
    RequestPtr request(RTSPServerParseMessage(&chunk.buffer));
    ASSERT_NE(request.msg, nullptr);
    EXPECT_STREQ(request->uri, "rtsp://10.0.0.1:554/live");
    EXPECT_STREQ(request->version, "RTSP/1.0");
    EXPECT_STREQ(GetRequestMsgHeader(request.msg, "Accept"), "application/sdp");
    EXPECT_EQ(GetRequestMsgHeader(request.msg, "accept"), nullptr);  // case-sensitive
    // A null request is answered like a missing header, with null.
    EXPECT_EQ(GetRequestMsgHeader(nullptr, "Accept"), nullptr);
}

// The record holds 32 headers; later ones are skipped and the request
// still parses.
TEST(Parse, HeadersBeyondThirtyTwoAreIgnored) {
    // Forty headers, H0 to H39, so that eight are left over once the record is full.
    std::string text = "PLAY rtsp://h/s RTSP/1.0\r\n";
    for (int i = 0; i < 40; ++i)
        text += "H" + std::to_string(i) + ": v" + std::to_string(i) + "\r\n";
    text += "\r\n";
    // Guards the test itself: a longer text would be cut by Chunk, and the header count would then
    // say nothing about the limit.
    ASSERT_LE(text.size(), static_cast<size_t>(RTSP_READ_SIZE));
    Chunk chunk(text);
    RequestPtr request(RTSPServerParseMessage(&chunk.buffer));
    ASSERT_NE(request.msg, nullptr);
    EXPECT_EQ(request->method, METHOD_PLAY);
    // The last one kept is index 31, checked below by name and value, so the limit neither loses
    // the 32nd header nor overwrites it with a later one.
    ASSERT_EQ(request->headerCount, RTSP_MAX_HEADERS);
    EXPECT_STREQ(request->headers[0].name, "H0");
    EXPECT_STREQ(request->headers[31].name, "H31");
    EXPECT_STREQ(request->headers[31].value, "v31");
}

// Whatever the chunk holds, nothing past `len` is looked at: the bytes
// after it are poison that would show up in a copied value.
TEST(Parse, NeverReadsPastTheReceivedLength) {
    const std::string full = "PLAY rtsp://h/s RTSP/1.0\r\nCSeq: 5\r\nRange: npt=0-\r\n\r\n";
    // Every cut is tried, from nothing received to the whole request, so the end falls once inside
    // each token and between each CR and LF.
    for (size_t len = 0; len <= full.size(); ++len) {
        SCOPED_TRACE(len);
        std::vector<char> data(full.begin(), full.begin() + static_cast<long>(len));
        // Unlike Chunk, no NUL follows the received bytes, so a scan that trusted a terminator
        // would run into the Z's. The request itself contains no Z, so one in a result can only
        // come from beyond `len`.
        data.resize(RTSP_READ_SIZE + 1, 'Z');
        RTSPBuffer buffer{static_cast<int32_t>(len), data.data()};
        RequestPtr request(RTSPServerParseMessage(&buffer));
        // A cut inside the request line may refuse the request; only what was accepted can be
        // searched for poison.
        if (request.msg == nullptr) continue;
        EXPECT_EQ(strchr(request->uri, 'Z'), nullptr);
        EXPECT_EQ(strchr(request->version, 'Z'), nullptr);
        for (int32_t i = 0; i < request->headerCount; ++i) {
            EXPECT_EQ(strchr(request->headers[i].name, 'Z'), nullptr);
            EXPECT_EQ(strchr(request->headers[i].value, 'Z'), nullptr);
        }
    }
}

TEST(Parse, MethodNames) {
    const std::pair<const char*, int32_t> cases[] = {
        {"GET", METHOD_GET},
        {"POST", METHOD_POST},
        {"OPTIONS", METHOD_OPTIONS},
        {"DESCRIBE", METHOD_DESCRIBE},
        {"SETUP", METHOD_SETUP},
        {"PLAY", METHOD_PLAY},
        {"TEARDOWN", METHOD_TEARDOWN},
        {"PAUSE", METHOD_PAUSE},
        {"ANNOUNCE", METHOD_ANNOUNCE},
        {"GET_PARAMETER", METHOD_GET_PARAMETER},
        {"SET_PARAMETER", METHOD_SET_PARAMETER},
        {"REDIRECT", METHOD_REDIRECT},
        {"RECORD", METHOD_RECORD},
        {"Play", METHOD_INVALID},
        {"PLAYX", METHOD_INVALID},
        {"", METHOD_INVALID},
    };
    // The whole word has to match in the exact case: neither "Play" nor "PLAYX" is taken for PLAY.
    for (const auto& [text, method] : cases) EXPECT_EQ(ConvertMethodString(text), method) << text;
}

// --- validation and dispatch -------------------------------------------

struct ClientFixture {
    // Starts zeroed, and the tests rely on that: no request, response or session, a sequence of 0
    // and no request time.
    RTSPClient client{};
    ClientFixture() {
        // A zeroed descriptor would be 0, which is a valid one, so both sockets are marked as
        // closed by hand.
        client.sock = -1;
        client.httpPostSock = -1;
    }
    // Frees the messages only. A test that puts a real socket into the record has to close it, as
    // SentResponse does.
    ~ClientFixture() {
        FreeRequestMsg(client.request);
        FreeResponseMsg(client.response);
    }
    // Replaces the client's request and frees the earlier one. The chunk is gone when this
    // returns, so the request must hold its own copies of the text.
    void SetRequest(const std::string& text) {
        FreeRequestMsg(client.request);
        Chunk chunk(text);
        client.request = RTSPServerParseMessage(&chunk.buffer);
        // A fatal check in a helper leaves only the helper; the calling test goes on with a null
        // request.
        ASSERT_NE(client.request, nullptr) << text;
    }
};

// Builds a request without a body. A `cseq` of 0 leaves the CSeq header out altogether, which is
// how the tables below ask for a missing one.
std::string Request(const char* method, const char* version, int cseq) {
    std::string text = std::string(method) + " rtsp://h/s " + version + "\r\n";
    if (cseq != 0) text += "CSeq: " + std::to_string(cseq) + "\r\n";
    return text + "\r\n";
}

// The rows fix the order of the checks. A wrong version gives 505 and a wrong sequence 400, both
// leaving lastCSeq alone; only then is the method refused with 501, by which time the number has
// been stored. So GET_PARAMETER with 9 after 4 gives 400, but with 5 it gives 501 and moves
// lastCSeq to 5.
TEST(Validation, VersionMethodAndSequence) {
    struct Case {
        const char* method;
        const char* version;
        int32_t lastCSeq;
        int cseq;
        int32_t result;
        int32_t lastCSeqAfter;
    };
    // Once lastCSeq is not 0, the request must carry exactly lastCSeq + 1: after 7 only 8 passes.
    // At 0 any number is taken. The row with 2147483647 sits at the top of int32_t, where the next
    // number cannot be represented, so the request is refused and the stored value stays.
    const Case cases[] = {
        {"OPTIONS", "RTSP/1.0", 0, 7, 0, 7},  // first request sets the sequence
        {"DESCRIBE", "RTSP/1.0", 7, 8, 0, 8},
        {"DESCRIBE", "RTSP/1.0", 7, 9, 400, 7},  // gap
        {"DESCRIBE", "RTSP/1.0", 7, 7, 400, 7},  // repeat
        {"DESCRIBE", "RTSP/1.0", 7, 0, 400, 7},  // CSeq missing once numbering began
        {"OPTIONS", "RTSP/1.0", 0, 0, 0, 0},     // no CSeq: the next is not checked
        {"PLAY", "RTSP/1.0", 2147483647, 0, 400, 2147483647},
        {"GET", "HTTP/1.0", 0, 0, 0, 0},
        {"GET", "HTTP/1.1", 0, 0, 505, 0},
        {"GET", "RTSP/1.0", 0, 0, 505, 0},
        {"DESCRIBE", "RTSP/1.1", 0, 1, 505, 0},
        {"PAUSE", "RTSP/1.0", 0, 1, 0, 1},
        {"POST", "RTSP/1.0", 0, 1, 0, 1},
        // a refused method still counts for the sequence
        {"ANNOUNCE", "RTSP/1.0", 0, 1, 501, 1},
        {"GET_PARAMETER", "RTSP/1.0", 4, 5, 501, 5},
        {"SET_PARAMETER", "RTSP/1.0", 0, 1, 501, 1},
        {"REDIRECT", "RTSP/1.0", 0, 1, 501, 1},
        {"RECORD", "RTSP/1.0", 0, 1, 501, 1},
        {"GET_PARAMETER", "RTSP/1.0", 4, 9, 400, 4},  // out of sequence
        {"RECORD", "RTSP/2.0", 0, 1, 505, 0},         // the version is checked first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.version << " last " << c.lastCSeq
                                        << " cseq " << c.cseq);
        ClientFixture f;
        f.SetRequest(Request(c.method, c.version, c.cseq));
        f.client.lastCSeq = c.lastCSeq;
        // Only the result matters here; the printed text is checked in the next test. The capture
        // must be ended in each round, since only one can be active at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(CommonMsgValidation(&f.client), c.result);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.client.lastCSeq, c.lastCSeqAfter);
    }
}

TEST(Validation, MessagesNameTheProblem) {
    struct Case {
        std::string request;
        int32_t lastCSeq;
        const char* printed;
    };
    // The method appears as its number, so the RECORD row depends on METHOD_RECORD being 12. In
    // the PLAY row the expected value is lastCSeq + 1, so 3 gives 4.
    const Case cases[] = {
        {Request("GET", "HTTP/1.1", 0), 0,
         "!!!ERROR!!! : Invalid HTTP Version Found in Request Message\n"},
        {Request("SETUP", "RTSP/1.1", 1), 0,
         "!!!ERROR!!! : Invalid RTSP Version Found in Request Message\n"},
        {Request("RECORD", "RTSP/1.0", 1), 0,
         "!!!ERROR!!! : RTSP request method (12) not supported \n"},
        {Request("PLAY", "RTSP/1.0", 5), 3,
         "!!!INFO!!! : Sequence Number (5) not as per expected value (4)\n"},
    };
    for (const Case& c : cases) {
        ClientFixture f;
        f.SetRequest(c.request);
        f.client.lastCSeq = c.lastCSeq;
        testing::internal::CaptureStdout();
        CommonMsgValidation(&f.client);
        // Compares the entire output, so an additional line printed by validation fails the test
        // too.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

// The methods the server refuses itself, without a handler.
TEST(Dispatch, RefusedMethodsAndValidationFailures) {
    // `validationFails` separates two kinds of refusal. POST passes the common validation and is
    // turned down only at dispatch, with 400; the other rows never get that far.
    struct Case {
        std::string request;
        int32_t result;
        bool validationFails;
    };
    const Case cases[] = {
        {Request("ANNOUNCE", "RTSP/1.0", 1), 501, true},
        {Request("SET_PARAMETER", "RTSP/1.0", 1), 501, true},
        {Request("POST", "RTSP/1.0", 1), 400, false},
        {Request("PLAY", "RTSP/1.1", 1), 505, true},
        {Request("GET", "HTTP/1.1", 1), 505, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        ClientFixture f;
        f.SetRequest(c.request);
        testing::internal::CaptureStdout();
        EXPECT_EQ(RTSPServerProcessMessage(&f.client), c.result);
        std::string printed = testing::internal::GetCapturedStdout();
        bool validationFailed = c.validationFails;
        // Searched for rather than compared, because validation prints its own message as well.
        EXPECT_EQ(printed.find("Error occured in Common Validation of received RTSP request\n") !=
                      std::string::npos,
                  validationFailed);
        // The request time is taken only once validation passed.
        EXPECT_EQ(f.client.lastRequestTime != 0, !validationFailed);
    }
}

// --- responses ------------------------------------------------------------

TEST(Response, StatusCodesFromTheTable) {
    ClientFixture f;
    // The response is not returned but stored in the client record, which owns it from then on.
    ASSERT_EQ(RTSPGenerateMethodResponse(&f.client, 454), 0);
    EXPECT_EQ(f.client.response->statusCode, 454);
    EXPECT_STREQ(f.client.response->reasonPhrase, "Session Not Found");

    testing::internal::CaptureStdout();
    EXPECT_EQ(RTSPGenerateMethodResponse(&f.client, 999), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "!!!ERROR!!! : Invalid status code \n");
    // The failed call also removes the 454 response made above, so a stale answer cannot be sent
    // in its place.
    EXPECT_EQ(f.client.response, nullptr);
}

TEST(Response, AtMostThirtyTwoHeaders) {
    ClientFixture f;
    ASSERT_EQ(RTSPGenerateMethodResponse(&f.client, 200), 0);
    // Fills the response to its limit, so that the next header is the first one too many.
    for (int i = 0; i < RTSP_MAX_HEADERS; ++i) {
        ASSERT_EQ(AddResponseHeader(f.client.response, ("H" + std::to_string(i)).c_str(), "v"), 0);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(AddResponseHeader(f.client.response, "H32", "v"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "!!!ERROR!!! : Invalid header count of response message\n");
    // The refused header must leave the count alone, as whoever walks the headers relies on it
    // staying within the array.
    EXPECT_EQ(f.client.response->headerCount, RTSP_MAX_HEADERS);
}

TEST(Response, CopyHeaderFromTheRequest) {
    ClientFixture f;
    f.SetRequest("OPTIONS rtsp://h/s RTSP/1.0\r\nCSeq: 42\r\nSession: 77\r\n\r\n");
    ASSERT_EQ(RTSPGenerateMethodResponse(&f.client, 200), 0);
    EXPECT_EQ(CopyResponseHeader(f.client.response, f.client.request, "Session"), 0);
    // Range is not in the request, so there is nothing to copy, and the response must stay as it
    // was.
    EXPECT_EQ(CopyResponseHeader(f.client.response, f.client.request, "Range"), -1);
    // One header in all: the failed copy added none, and the request's CSeq is not carried over by
    // itself.
    ASSERT_EQ(f.client.response->headerCount, 1);
    EXPECT_STREQ(f.client.response->headers[0].name, "Session");
    EXPECT_STREQ(f.client.response->headers[0].value, "77");
}

// A connected pair: the client record sends on one end, the test reads
// the other.
struct SentResponse : ClientFixture {
    int peer = -1;
    RTSPSession session{};
    SentResponse() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
            client.sock = pair[0];
            peer = pair[1];
        }
        // The session is a bare record not made by RTSPSessionCreate, so its lock has to be set up
        // here and destroyed again below.
        MutexInit(&session.clientListLock);
    }
    ~SentResponse() {
        close(client.sock);
        close(peer);
        MutexDestroy(&session.clientListLock);
        // Freed with free, so a test must give `sdp` heap memory, as strdup does; when it was left
        // null this does nothing.
        free(session.sdp);
    }
    // Returns all that was sent. Call it last, because nothing more can be sent on the client's
    // socket afterwards.
    std::string Received() {
        // Ends the stream from the sending side. Without it the read loop would wait for more
        // bytes once the buffered ones were used up, and the test would hang.
        shutdown(client.sock, SHUT_WR);
        std::string all;
        char buf[512];
        ssize_t n;
        while ((n = read(peer, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
        return all;
    }
};

TEST(Response, WireFormat) {
    SentResponse s;
    s.SetRequest("OPTIONS rtsp://h/s RTSP/1.0\r\nCSeq: 3\r\n\r\n");
    ASSERT_EQ(RTSPGenerateMethodResponse(&s.client, 200), 0);
    ASSERT_EQ(CopyResponseHeader(s.client.response, s.client.request, "CSeq"), 0);
    ASSERT_EQ(AddResponseHeader(s.client.response, "Server", "Vexlaro"), 0);
    ASSERT_EQ(RTSPServerSendResponse(&s.client), 0);
    // Headers go out in the order they were added, and a blank line closes them even when no body
    // follows.
    EXPECT_EQ(s.Received(), "RTSP/1.0 200 OK\r\nCSeq: 3\r\nServer: Vexlaro\r\n\r\n");
}

TEST(Response, DescribeBodyFollowsUnlessSessionNotFound) {
    struct Case {
        int32_t status;
        bool withSession;
        const char* sdp;
        int32_t result;
        std::string expected;
    };
    // The status decides less than one might expect: 455 still carries the description, while 454
    // needs no session and succeeds. A session without a description sends no body and succeeds
    // too. With 200 and no session the status line and headers have already gone out when the call
    // returns -1, so a failure does not mean that the peer received nothing.
    const Case cases[] = {
        {200, true, "v=0\r\n", 0, "RTSP/1.0 200 OK\r\n\r\nv=0\r\n"},
        {455, true, "v=0\r\n", 0, "RTSP/1.0 455 Method Not Valid in this State\r\n\r\nv=0\r\n"},
        {454, false, nullptr, 0, "RTSP/1.0 454 Session Not Found\r\n\r\n"},
        {200, true, nullptr, 0, "RTSP/1.0 200 OK\r\n\r\n"},
        {200, false, nullptr, -1, "RTSP/1.0 200 OK\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SentResponse s;
        // The method matters for the body: the OPTIONS response in WireFormat succeeds without a
        // session, whereas a DESCRIBE with status 200 does not.
        s.SetRequest("DESCRIBE rtsp://h/s RTSP/1.0\r\n\r\n");
        if (c.sdp != nullptr) s.session.sdp = strdup(c.sdp);
        s.client.session = c.withSession ? &s.session : nullptr;
        ASSERT_EQ(RTSPGenerateMethodResponse(&s.client, c.status), 0);
        EXPECT_EQ(RTSPServerSendResponse(&s.client), c.result);
        EXPECT_EQ(s.Received(), c.expected);
    }
}

TEST(Response, SendRefusals) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RTSPServerSendResponse(nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "!!!ERROR!!! : Invalid Input Argument\n");
    ClientFixture closed;  // sock -1
    // The response itself is valid, so the refusal comes from the socket of -1.
    ASSERT_EQ(RTSPGenerateMethodResponse(&closed.client, 200), 0);
    EXPECT_EQ(RTSPServerSendResponse(&closed.client), -1);
}

// --- reading --------------------------------------------------------------

TEST(Read, OneChunkOfAtMost1024Bytes) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Longer than one read: 1500 bytes arrive as 1024 and then the remaining 476.
    std::string big(1500, 'a');
    ASSERT_EQ(write(pair[1], big.data(), big.size()), 1500);
    RTSPBuffer* first = RTSPServerReadMessage(pair[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->len, 1024);
    // Even a full chunk is followed by a NUL, so the buffer needs room for 1025 bytes.
    EXPECT_EQ(first->data[1024], '\0');
    RTSPBuffer* second = RTSPServerReadMessage(pair[0]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->len, 476);
    // strlen agrees with `len` only if the NUL stands directly after the last byte received.
    EXPECT_EQ(strlen(second->data), 476u);
    for (RTSPBuffer* b : {first, second}) {
        // The caller owns both the bytes and the record, each its own allocation; the bytes go
        // first, as their pointer is in the record.
        free(b->data);
        free(b);
    }
    // Everything written has been read by now, so after this close the next read meets the end of
    // the stream instead of waiting.
    close(pair[1]);
    // Keeps whatever the two failing reads may print out of the test log; the text is not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RTSPServerReadMessage(pair[0]), nullptr);  // peer closed
    EXPECT_EQ(RTSPServerReadMessage(-1), nullptr);
    testing::internal::GetCapturedStderr();
    close(pair[0]);
}

// --- URL path elements ------------------------------------------------------

TEST(Uri, PathElements) {
    struct Case {
        const char* text;
        // Which separator the element follows, counted from 1; 0 gives no element, not the text
        // before the first one.
        int32_t n;
        const char* pattern;
        const char* expected;  // null: no element
    };
    const Case cases[] = {
        {"rtsp://host:554/live/trackID=1", 3, "/", "live"},
        {"rtsp://host:554/live/trackID=1", 4, "/", "trackID=1"},
        {"rtsp://host/name/clip/x", 4, "/", "clip"},
        {"rtsp://host/name", 3, "/", "name"},
        {"rtsp://host/name", 4, "/", nullptr},
        {"rtsp://host/name/", 4, "/", ""},
        {"rtsp://host/name", 1, "/", ""},
        {"/live/x", 1, "/", "live"},
        {"a::b::c", 2, "::", "c"},
        {"rtsp://host/name", 0, "/", nullptr},
        {"rtsp://host/name", 3, "", nullptr},
        {"", 1, "/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.n);
        char* element = ParseURI(c.text, c.n, c.pattern);
        if (c.expected == nullptr) {
            EXPECT_EQ(element, nullptr);
        } else {
            // Empty and missing are different answers, so null is ruled out before the text is
            // compared.
            ASSERT_NE(element, nullptr);
            EXPECT_STREQ(element, c.expected);
        }
        // The element is a heap copy that belongs to the caller; for the rows without one,
        // free(nullptr) does nothing.
        free(element);
    }
    EXPECT_EQ(ParseURI(nullptr, 1, "/"), nullptr);
}

}  // namespace
