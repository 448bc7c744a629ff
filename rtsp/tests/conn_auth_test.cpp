// Access control on the request path, driven over 127.0.0.1 by a raw
// client that makes its own Digest and Basic answers (OpenSSL's hashes,
// not the library's): the challenges as sent, logins in every form the
// players use, the refusals and what they cost (the wait, the lockout at
// accept), rights per session, OPTIONS, the HTTP tunnel, the settings
// call, and that a viewer without the password never gets a packet.
//
// The library's clock and the wait before a refusal are set by the tests
// (guard/clock.h), so that nonces age and lockouts end without waiting
// minutes; the tests of the wait itself use the real one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "conn_test_util.h"
#include "guard/clock.h"
#include "runtime/print_tap.h"

using namespace conntest;

namespace {

constexpr char kRealm[] = "rtspserver";

std::string Hash(const std::string& algorithm, const std::string& text) {
    const EVP_MD* md = algorithm == "SHA-256" ? EVP_sha256() : EVP_md5();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), out, &n, md, nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < n; ++i) {
        hex += kHex[out[i] >> 4];
        hex += kHex[out[i] & 15];
    }
    return hex;
}

// The accounts: alice has both hashes, bob an MD5 one only.
struct Account {
    const char* user;
    const char* password;
    bool sha256;
};
const Account kAccounts[] = {{"alice", "wonderland", true}, {"bob", "builder", false}};

std::atomic<int> gCredentialCalls{0};
// While set, the credentials callback waits (the settings-change test).
std::atomic<bool> gHoldCredentials{false};
std::atomic<bool> gInCredentials{false};

int Credentials(void*, const char* user, const char* realm, const char* algorithm, char* ha1,
                size_t size) {
    ++gCredentialCalls;
    gInCredentials = true;
    for (int i = 0; i < 500 && gHoldCredentials; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    gInCredentials = false;
    for (const Account& a : kAccounts) {
        if (std::strcmp(user, a.user) != 0) continue;
        if (std::strcmp(algorithm, "SHA-256") == 0 && !a.sha256) return 1;
        const std::string h = Hash(algorithm, std::string(user) + ":" + realm + ":" + a.password);
        std::snprintf(ha1, size, "%s", h.c_str());
        return 0;
    }
    return 1;
}

// bob may not see "cam2"; every call is noted.
std::vector<std::string>* gAuthoriseCalls = nullptr;
int Authorise(void*, const char* user, const char* session, const char* method, const char* peer) {
    if (gAuthoriseCalls != nullptr) {
        gAuthoriseCalls->push_back(std::string(user) + " " + session + " " + method + " " + peer);
    }
    return std::strcmp(user, "bob") == 0 && std::strcmp(session, "cam2") == 0 ? 1 : 0;
}

std::atomic<uint64_t> gNow{100000};
uint64_t TestClock() {
    return gNow.load();
}

// One Digest challenge as a player reads it.
struct Challenge {
    std::string algorithm, realm, nonce;
    bool qop = false;
    bool stale = false;
};

std::string Param(const std::string& value, const std::string& name) {
    const std::regex re(name + "=(\"([^\"]*)\"|([^,\\s]*))");
    std::smatch m;
    if (!std::regex_search(value, m, re)) return {};
    return m[2].matched ? m[2].str() : m[3].str();
}

std::vector<std::string> Challenges(const Response& r) {
    std::vector<std::string> out;
    for (const auto& h : r.headers) {
        if (h.first == "WWW-Authenticate") out.push_back(h.second);
    }
    return out;
}

// The Digest challenge of `algorithm` in a 401.
Challenge DigestChallenge(const Response& r, const std::string& algorithm) {
    Challenge c;
    for (const std::string& v : Challenges(r)) {
        if (v.rfind("Digest ", 0) != 0 || Param(v, "algorithm") != algorithm) continue;
        c.algorithm = algorithm;
        c.realm = Param(v, "realm");
        c.nonce = Param(v, "nonce");
        c.qop = Param(v, "qop") == "auth";
        c.stale = Param(v, "stale") == "TRUE";
    }
    return c;
}

// How a player answers: who, which algorithm, with or without qop (ffmpeg
// sends qop=auth and counts; GStreamer the RFC 2069 form).
struct Answer {
    std::string user = "alice";
    std::string password = "wonderland";
    std::string realm = kRealm;
    std::string algorithm = "MD5";
    bool qop = true;
    std::string cnonce = "0a4f113b";

    std::string Header(const std::string& method, const std::string& uri, const std::string& nonce,
                       unsigned nc) const {
        const std::string ha1 = Hash(algorithm, user + ":" + realm + ":" + password);
        const std::string ha2 = Hash(algorithm, method + ":" + uri);
        char ncText[9];
        std::snprintf(ncText, sizeof ncText, "%08x", nc);
        std::string response;
        std::string h = "Authorization: Digest username=\"" + user + "\", realm=\"" + realm +
                        "\", nonce=\"" + nonce + "\", uri=\"" + uri + "\", ";
        if (qop) {
            response =
                Hash(algorithm, ha1 + ":" + nonce + ":" + ncText + ":" + cnonce + ":auth:" + ha2);
            h += "response=\"" + response + "\", algorithm=\"" + algorithm +
                 "\", qop=\"auth\", cnonce=\"" + cnonce + "\", nc=" + ncText;
        } else {
            response = Hash(algorithm, ha1 + ":" + nonce + ":" + ha2);
            h += "response=\"" + response + "\", algorithm=" + algorithm;
        }
        return h + "\r\n";
    }
};

std::string Basic(const std::string& user, const std::string& password) {
    return "Authorization: Basic " + Base64(user + ":" + password) + "\r\n";
}

// A raw viewer that logs in as a player does: a request without
// credentials, then, on a 401, the same request answering the challenge;
// every later request carries an answer to the same nonce.
class Viewer {
public:
    Viewer(uint16_t port, Answer answer, const char* from = nullptr)
        : client(port, 0, from), answer_(std::move(answer)) {}

    Response Send(const std::string& method, const std::string& uri,
                  const std::string& headers = "") {
        if (!nonce_.empty()) return client.Request(method, uri, headers + Auth(method, uri));
        Response r = client.Request(method, uri, headers);
        if (r.status != 401) return r;
        const Challenge c = DigestChallenge(r, answer_.algorithm);
        if (c.nonce.empty()) return r;
        nonce_ = c.nonce;
        return client.Request(method, uri, headers + Auth(method, uri));
    }
    std::string Auth(const std::string& method, const std::string& uri) {
        return answer_.Header(method, uri, nonce_, ++nc_);
    }
    const std::string& nonce() const { return nonce_; }

    RawClient client;

private:
    Answer answer_;
    std::string nonce_;
    unsigned nc_ = 0;
};

// A UDP port pair that records whether anything arrived.
class UdpWatch {
public:
    UdpWatch() {
        port = FreeUdpPair();
        for (int i = 0; i < 2; ++i) {
            socks_[i] = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port + i));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(socks_[i], reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    ~UdpWatch() {
        for (int s : socks_) close(s);
    }
    // Datagrams that arrived within `ms`.
    int Received(int ms) {
        int count = 0;
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  due - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return count;
            pollfd p[2] = {{socks_[0], POLLIN, 0}, {socks_[1], POLLIN, 0}};
            if (poll(p, 2, int(left)) <= 0) continue;
            for (auto& q : p) {
                char buf[2048];
                if ((q.revents & POLLIN) && recv(q.fd, buf, sizeof buf, MSG_DONTWAIT) > 0) ++count;
            }
        }
    }
    std::string Transport() const {
        return "Transport: RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" +
               std::to_string(port + 1) + "\r\n";
    }
    uint16_t port = 0;

private:
    int socks_[2] = {-1, -1};
};

// Everything a TCP connection delivers within `ms` (until it closes).
std::string Drain(int sock, int ms) {
    std::string all;
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              due - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return all;
        pollfd p{sock, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) continue;
        char buf[4096];
        const ssize_t n = recv(sock, buf, sizeof buf, 0);
        if (n <= 0) return all;
        all.append(buf, size_t(n));
    }
}

bool ClosedWithin(RawClient& c, int ms) {
    return c.SeesClose(ms);
}

class ConnAuth : public ::testing::Test {
protected:
    void SetUp() override {
        gNow = 100000;
        guard::SetClockForTests(TestClock);
        guard::SetFailureDelayForTests(0, 0);
        gAuthoriseCalls = &authoriseCalls;
        gHoldCredentials = false;
        server = StartServer(port, nullptr, &httpPort);
        ASSERT_NE(server, -1);
        for (const char* name : {"live", "cam2"}) {
            int32_t code = 0;
            intptr_t s = RTSPSessionCreate(server, name, nullptr, 0, 0, 0, 0, 0, &code, nullptr,
                                           RecordingEventCallback, 0);
            ASSERT_NE(s, -1) << code;
            ASSERT_EQ(RTSPAddStreamToSession(s, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                             int32_t(kH264Config.size()), kH264Config.data(), 0),
                      0);
            sessions.push_back(s);
        }
        gRecorder = &recorder;
        config.realm = kRealm;
        config.credentials = Credentials;
        config.authorise = Authorise;
        ASSERT_EQ(RTSPServerSetAuth(server, &config), 0);
    }
    void TearDown() override {
        EXPECT_EQ(RTSPServerShutdown(server), 0);
        gRecorder = nullptr;
        gAuthoriseCalls = nullptr;
        guard::SetClockForTests(nullptr);
        guard::SetFailureDelayForTests(-1, -1);
    }
    void Reconfigure(const std::function<void(RTSPAuthConfig&)>& change) {
        change(config);
        ASSERT_EQ(RTSPServerSetAuth(server, &config), 0);
    }

    std::string Url(const std::string& name = "live") const {
        return "rtsp://127.0.0.1:" + std::to_string(port) + "/" + name;
    }
    static RTSPAuthStats Stats() {
        RTSPAuthStats s{};
        RTSPGetAuthStats(&s);
        return s;
    }
    // OPTIONS, DESCRIBE, SETUP (UDP to `watch`, or interleaved) and PLAY,
    // as players send them.
    void Play(Viewer& v, UdpWatch* watch, const std::string& name = "live") {
        ASSERT_EQ(v.client.Request("OPTIONS", Url(name)).status, 200);
        ASSERT_EQ(v.Send("DESCRIBE", Url(name)).status, 200);
        const std::string transport =
            watch ? watch->Transport() : "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
        const Response setup = v.Send("SETUP", Url(name) + "/trackID=0", transport);
        ASSERT_EQ(setup.status, 200);
        const std::string session = setup.Header("Session").substr(0, 16);
        ASSERT_EQ(v.Send("PLAY", Url(name), "Session: " + session + "\r\n").status, 200);
    }

    intptr_t server = -1;
    uint16_t port = 0;
    uint16_t httpPort = 0;
    std::vector<intptr_t> sessions;
    RTSPAuthConfig config{};
    Recorder recorder;
    std::vector<std::string> authoriseCalls;
};

// The first answer to a request without credentials, byte for byte but
// for the nonce: two Digest challenges with one nonce, SHA-256 first and
// MD5 last, and Basic between them only where it may be used.
TEST_F(ConnAuth, ChallengesAsSent) {
    struct Case {
        const char* name;
        unsigned schemes;
        int basicOnPlainTcp;
        std::vector<std::string> expected;  // NONCE stands for the nonce
    };
    const std::string sha =
        "Digest realm=\"rtspserver\", nonce=\"NONCE\", algorithm=SHA-256, qop=\"auth\"";
    const std::string md5 =
        "Digest realm=\"rtspserver\", nonce=\"NONCE\", algorithm=MD5, qop=\"auth\"";
    const std::string basic = "Basic realm=\"rtspserver\"";
    const Case cases[] = {
        {"default: no Basic on plain TCP", 0, 0, {sha, md5}},
        {"Basic allowed on plain TCP", 0, 1, {sha, basic, md5}},
        {"MD5 only", RTSP_AUTH_DIGEST_MD5, 0, {md5}},
        {"SHA-256 only", RTSP_AUTH_DIGEST_SHA256, 0, {sha}},
    };
    const RTSPAuthStats before = Stats();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reconfigure([&](RTSPAuthConfig& k) {
            k.schemes = c.schemes;
            k.allowBasicOnPlainTcp = c.basicOnPlainTcp;
        });
        RawClient client(port);
        const Response r = client.Request("DESCRIBE", Url());
        ASSERT_EQ(r.status, 401);
        const std::string nonce = Param(Challenges(r).front(), "nonce");
        EXPECT_TRUE(std::regex_match(nonce, std::regex("[A-Za-z0-9_-]{64}"))) << nonce;
        std::string expected = "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\nServer: Vexlaro\r\n";
        for (std::string v : c.expected) {
            if (const size_t at = v.find("NONCE"); at != std::string::npos) v.replace(at, 5, nonce);
            expected += "WWW-Authenticate: " + v + "\r\n";
        }
        EXPECT_EQ(r.raw, expected + "\r\n");
        // The challenge leaves the connection open for the answer.
        EXPECT_EQ(client.Request("OPTIONS", Url()).status, 200);
    }
    // Nothing was a failure, nobody joined.
    EXPECT_EQ(Stats().failedLogins, before.failedLogins);
    EXPECT_TRUE(recorder.Events().empty());
}

// Every answer form real players send logs in, and the viewer then plays.
TEST_F(ConnAuth, LoginsInEveryForm) {
    struct Case {
        const char* name;
        Answer answer;
    };
    Answer gst;  // GStreamer: MD5 without qop
    gst.qop = false;
    Answer sha;
    sha.algorithm = "SHA-256";
    Answer sha2069 = sha;
    sha2069.qop = false;
    Answer bob;
    bob.user = "bob";
    bob.password = "builder";
    const Case cases[] = {
        {"MD5, qop=auth (ffmpeg)", Answer{}},
        {"MD5, RFC 2069 form (GStreamer)", gst},
        {"SHA-256, qop=auth", sha},
        {"SHA-256, RFC 2069 form", sha2069},
        {"a user with an MD5 hash only", bob},
    };
    const RTSPAuthStats before = Stats();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Viewer v(port, c.answer);
        Play(v, nullptr);
        EXPECT_FALSE(ClosedWithin(v.client, 50));
    }
    EXPECT_EQ(Stats().failedLogins, before.failedLogins);
}

// A server that offers Basic alone has no scheme for a plain connection:
// such a request is forbidden (a 401 must carry a challenge), and Basic
// sent there all the same is a refused credential.
TEST_F(ConnAuth, NoSchemeForThisConnection) {
    Reconfigure([](RTSPAuthConfig& k) { k.schemes = RTSP_AUTH_BASIC; });
    const RTSPAuthStats before = Stats();
    RawClient client(port);
    const Response asked = client.Request("DESCRIBE", Url());
    EXPECT_EQ(asked.status, 403);
    EXPECT_TRUE(Challenges(asked).empty()) << asked.raw;
    EXPECT_EQ(client.Request("OPTIONS", Url()).status, 200) << "left open, as after a challenge";
    const Response sent = client.Request("DESCRIBE", Url(), Basic("alice", "wonderland"));
    EXPECT_EQ(sent.status, 403);
    EXPECT_TRUE(Challenges(sent).empty()) << sent.raw;
    EXPECT_TRUE(ClosedWithin(client, 2000));
    EXPECT_EQ(Stats().failedLogins, before.failedLogins + 1);
    EXPECT_TRUE(recorder.Events().empty());
}

TEST_F(ConnAuth, BasicOnlyWhereAllowed) {
    {
        RawClient client(port);
        const Response r = client.Request("DESCRIBE", Url(), Basic("alice", "wonderland"));
        EXPECT_EQ(r.status, 401);
        EXPECT_TRUE(ClosedWithin(client, 2000)) << "Basic on plain TCP is a refused scheme";
    }
    Reconfigure([](RTSPAuthConfig& k) { k.allowBasicOnPlainTcp = 1; });
    RawClient client(port);
    const Response r = client.Request("DESCRIBE", Url(), Basic("alice", "wonderland"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(client.Request("DESCRIBE", Url(), Basic("alice", "guess")).status, 401);
    EXPECT_TRUE(ClosedWithin(client, 2000));
}

// Each wrong credential: one 401 (400 when malformed), the connection
// closed, a counted failure, and a log line that names the peer and the
// user given but never the answer.
TEST_F(ConnAuth, WrongCredentialsCloseTheConnection) {
    struct Case {
        const char* name;
        std::function<std::string(Viewer&, const std::string& nonce)> header;
        int status;
    };
    const auto answer = [](std::function<void(Answer&)> change) {
        return [change](Viewer&, const std::string& nonce) {
            Answer a;
            change(a);
            return a.Header("DESCRIBE", "rtsp://x/live", nonce, 1);
        };
    };
    const Case cases[] = {
        {"wrong password", answer([](Answer& a) { a.password = "guess"; }), 401},
        {"unknown user", answer([](Answer& a) { a.user = "mallory"; }), 401},
        {"another realm", answer([](Answer& a) { a.realm = "other"; }), 401},
        {"SHA-256 for a user with MD5 only", answer([](Answer& a) {
             a.user = "bob";
             a.password = "builder";
             a.algorithm = "SHA-256";
         }),
         401},
        {"a nonce not ours",
         [](Viewer&, const std::string&) {
             return Answer{}.Header("DESCRIBE", "rtsp://x/live",
                                    "dcd98b7102dd2f0e8b11d0f600bfb0c093", 1);
         },
         401},
        {"a signed uri of another session",
         [](Viewer&, const std::string& nonce) {
             return Answer{}.Header("DESCRIBE", "rtsp://x/cam2", nonce, 1);
         },
         401},
        {"malformed",
         [](Viewer&, const std::string&) {
             return std::string("Authorization: Digest username=\"alice\r\n");
         },
         400},
        {"two different Authorization headers",
         [](Viewer&, const std::string& nonce) {
             Answer wrong;
             wrong.password = "guess";
             return Answer{}.Header("DESCRIBE", "rtsp://x/live", nonce, 1) +
                    wrong.Header("DESCRIBE", "rtsp://x/live", nonce, 1);
         },
         400},
        {"a wrong answer sent twice, as GStreamer retries (one failure, not malformed)",
         [](Viewer&, const std::string& nonce) {
             Answer wrong;
             wrong.password = "guess";
             const std::string h = wrong.Header("DESCRIBE", "rtsp://x/live", nonce, 1);
             return h + h;
         },
         401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RTSPAuthStats before = Stats();
        Viewer v(port, Answer{});
        const Response challenge = v.client.Request("DESCRIBE", "rtsp://x/live");
        ASSERT_EQ(challenge.status, 401);
        const std::string nonce = DigestChallenge(challenge, "MD5").nonce;
        const Response r = v.client.Request("DESCRIBE", "rtsp://x/live", c.header(v, nonce));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(Challenges(r).size(), c.status == 401 ? 2u : 0u);
        EXPECT_TRUE(ClosedWithin(v.client, 2000));
        EXPECT_EQ(Stats().failedLogins, before.failedLogins + 1);
    }
    EXPECT_TRUE(recorder.Events().empty()) << "a refused viewer joined a session";
}

// The same Authorization header twice is one answer: it logs in.
TEST_F(ConnAuth, SameAnswerTwiceIsOneAnswer) {
    RawClient client(port);
    const std::string nonce = DigestChallenge(client.Request("DESCRIBE", Url()), "MD5").nonce;
    const std::string h = Answer{}.Header("DESCRIBE", Url(), nonce, 1);
    EXPECT_EQ(client.Request("DESCRIBE", Url(), h + h).status, 200);
}

// A replayed nonce count on the connection that used it is refused; the
// same answer on a new connection of the same address is a new one there
// (the counts are per connection), but not from another address.
TEST_F(ConnAuth, ReplayedCountAndNonceOfAnotherAddress) {
    Viewer v(port, Answer{});
    ASSERT_EQ(v.Send("DESCRIBE", Url()).status, 200);
    const std::string once = Answer{}.Header("SETUP", Url() + "/trackID=0", v.nonce(), 1);
    const Response replay = v.client.Request("SETUP", Url() + "/trackID=0",
                                             "Transport: RTP/AVP/TCP;interleaved=0-1\r\n" + once);
    EXPECT_EQ(replay.status, 401);
    EXPECT_TRUE(ClosedWithin(v.client, 2000));

    // The whole Authorization header of alice's DESCRIBE, sent from
    // 127.0.0.2: the nonce is bound to 127.0.0.1.
    const std::string captured = Answer{}.Header("DESCRIBE", Url(), v.nonce(), 5);
    RawClient other(port, 0, "127.0.0.2");
    ASSERT_TRUE(other.connected());
    EXPECT_EQ(other.Request("DESCRIBE", Url(), captured).status, 401);
    EXPECT_TRUE(ClosedWithin(other, 2000));
}

// A right answer to a nonce nobody used within a minute: 401 with
// stale=TRUE on both challenges, the connection stays open and no failure
// is counted; the new nonce logs in. A nonce in use never goes stale.
TEST_F(ConnAuth, StaleNonceAndNoChallengeMidStream) {
    const RTSPAuthStats before = Stats();
    RawClient client(port);
    const Response first = client.Request("DESCRIBE", Url());
    const std::string nonce = DigestChallenge(first, "MD5").nonce;
    gNow += 60;
    const Response stale =
        client.Request("DESCRIBE", Url(), Answer{}.Header("DESCRIBE", Url(), nonce, 1));
    ASSERT_EQ(stale.status, 401);
    for (const std::string& v : Challenges(stale)) {
        EXPECT_NE(v.find(", stale=TRUE"), std::string::npos) << v;
    }
    const std::string fresh = DigestChallenge(stale, "MD5").nonce;
    EXPECT_NE(fresh, nonce);
    EXPECT_EQ(Stats().failedLogins, before.failedLogins);
    // A wrong password to an old nonce is a wrong password, not stale.
    {
        RawClient guesser(port);
        Answer wrong;
        wrong.password = "guess";
        EXPECT_EQ(
            guesser.Request("DESCRIBE", Url(), wrong.Header("DESCRIBE", Url(), nonce, 1)).status,
            401);
        EXPECT_TRUE(ClosedWithin(guesser, 2000));
        EXPECT_EQ(Stats().failedLogins, before.failedLogins + 1);
    }

    ASSERT_EQ(
        client.Request("DESCRIBE", Url(), Answer{}.Header("DESCRIBE", Url(), fresh, 1)).status,
        200);
    // Watching for an hour: every request still answers the same nonce.
    unsigned nc = 2;
    const std::string transport = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
    const Response setup =
        client.Request("SETUP", Url() + "/trackID=0",
                       transport + Answer{}.Header("SETUP", Url() + "/trackID=0", fresh, nc++));
    ASSERT_EQ(setup.status, 200);
    const std::string session = "Session: " + setup.Header("Session").substr(0, 16) + "\r\n";
    ASSERT_EQ(
        client.Request("PLAY", Url(), session + Answer{}.Header("PLAY", Url(), fresh, nc++)).status,
        200);
    gNow += 3600;
    const Response pause =
        client.Request("PAUSE", Url(), session + Answer{}.Header("PAUSE", Url(), fresh, nc++));
    EXPECT_EQ(pause.status, 200);
    EXPECT_TRUE(Challenges(pause).empty());
    Answer gst;
    gst.qop = false;
    EXPECT_EQ(
        client.Request("TEARDOWN", Url(), session + gst.Header("TEARDOWN", Url(), fresh, 0)).status,
        200);
}

// Rights per session: a refused request gets 403 (404 when hidden), the
// connection stays open, and the user may still open what is allowed.
TEST_F(ConnAuth, RightsPerSession) {
    Answer bob;
    bob.user = "bob";
    bob.password = "builder";
    for (int hide : {0, 1}) {
        SCOPED_TRACE(hide ? "hidden" : "forbidden");
        Reconfigure([&](RTSPAuthConfig& k) { k.hideForbidden = hide; });
        const RTSPAuthStats before = Stats();
        authoriseCalls.clear();
        Viewer v(port, bob);
        const Response denied = v.Send("DESCRIBE", Url("cam2"));
        EXPECT_EQ(denied.status, hide ? 404 : 403);
        EXPECT_TRUE(Challenges(denied).empty());
        // The same for a session that does not exist, when hidden: the
        // callback decides, and here allows it, so the name is unknown.
        EXPECT_EQ(v.Send("DESCRIBE", Url("nothing")).status, 454);
        EXPECT_EQ(v.Send("DESCRIBE", Url("live")).status, 200);
        EXPECT_EQ(Stats().deniedRequests, before.deniedRequests + 1);
        EXPECT_EQ(Stats().failedLogins, before.failedLogins);
        ASSERT_GE(authoriseCalls.size(), 3u);
        EXPECT_EQ(authoriseCalls[0], "bob cam2 DESCRIBE 127.0.0.1");
        EXPECT_EQ(authoriseCalls[2], "bob live DESCRIBE 127.0.0.1");
    }
    // alice may see cam2.
    Viewer alice(port, Answer{});
    EXPECT_EQ(alice.Send("DESCRIBE", Url("cam2")).status, 200);
}

// OPTIONS is open by default and tells nothing: it is answered without
// joining, whatever the URL names. Protected, it needs a login.
TEST_F(ConnAuth, OptionsOpenOrProtected) {
    {
        RawClient client(port);
        EXPECT_EQ(client.Request("OPTIONS", Url("live")).status, 200);
        EXPECT_EQ(client.Request("OPTIONS", Url("nothing")).status, 200);
        EXPECT_EQ(client.Request("OPTIONS", "*").status, 200);
        EXPECT_EQ(client.Request("DESCRIBE", Url("nothing")).status, 401);
    }
    EXPECT_FALSE(recorder.WaitFor("event 1", 200)) << "an anonymous OPTIONS joined";
    Reconfigure([](RTSPAuthConfig& k) { k.protectOptions = 1; });
    Viewer v(port, Answer{});
    EXPECT_EQ(v.client.Request("OPTIONS", Url()).status, 401);
    EXPECT_EQ(v.Send("OPTIONS", Url()).status, 200);
    EXPECT_TRUE(recorder.WaitFor("event 1")) << "a logged-in OPTIONS joins as before";
}

// Turned off again, the server answers everyone as it did before.
TEST_F(ConnAuth, SettingsCallChecksAndTurnsOff) {
    struct Case {
        const char* name;
        std::function<void(RTSPAuthConfig&)> change;
    };
    const Case invalid[] = {
        {"no realm", [](RTSPAuthConfig& k) { k.realm = nullptr; }},
        {"empty realm", [](RTSPAuthConfig& k) { k.realm = ""; }},
        {"':' in the realm", [](RTSPAuthConfig& k) { k.realm = "a:b"; }},
        {"control character in the realm", [](RTSPAuthConfig& k) { k.realm = "a\nb"; }},
        {"no credentials", [](RTSPAuthConfig& k) { k.credentials = nullptr; }},
        {"no known scheme", [](RTSPAuthConfig& k) { k.schemes = 8; }},
    };
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.name);
        RTSPAuthConfig k = config;
        c.change(k);
        EXPECT_EQ(RTSPServerSetAuth(server, &k), RTSP_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(RTSPServerSetAuth(server + 8, &config), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTSPServerSetAuth(0, &config), RTSP_ERR_INVALID_ARGUMENT);
    // The settings in force stayed.
    {
        RawClient client(port);
        EXPECT_EQ(client.Request("DESCRIBE", Url()).status, 401);
    }
    ASSERT_EQ(RTSPServerSetAuth(server, nullptr), 0);
    RawClient client(port);
    const Response r = client.Request("DESCRIBE", Url());
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(Challenges(r).empty());
}

// A change of settings returns only once no call of the old callbacks
// runs, so the application may free what they use.
TEST_F(ConnAuth, SettingsChangeWaitsForRunningCallbacks) {
    gHoldCredentials = true;
    RawClient client(port);
    const Response challenge = client.Request("DESCRIBE", Url());
    const std::string nonce = DigestChallenge(challenge, "MD5").nonce;
    client.Send("DESCRIBE " + Url() + " RTSP/1.0\r\nCSeq: 2\r\n" +
                Answer{}.Header("DESCRIBE", Url(), nonce, 1) + "\r\n");
    for (int i = 0; i < 500 && !gInCredentials; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(gInCredentials);
    std::atomic<bool> returned{false};
    std::thread off([&] {
        EXPECT_EQ(RTSPServerSetAuth(server, nullptr), 0);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned) << "returned while a credentials call was running";
    gHoldCredentials = false;
    off.join();
    EXPECT_FALSE(gInCredentials);
    EXPECT_EQ(client.Read().status, 200);
}

// More than lockoutFailures wrong credentials within the window lock the
// address out: its connections are closed as they are accepted, on the
// RTSP and the tunnel port, until lockoutSeconds have passed. Other
// addresses go on.
TEST_F(ConnAuth, LockoutAtAccept) {
    Reconfigure([](RTSPAuthConfig& k) {
        k.lockoutFailures = 10;
        k.lockoutWindowSec = 60;
        k.lockoutSeconds = 30;
    });
    const RTSPAuthStats before = Stats();
    Answer wrong;
    wrong.password = "guess";
    auto fail = [&] {
        Viewer v(port, wrong);
        EXPECT_EQ(v.Send("DESCRIBE", Url()).status, 401);
        EXPECT_TRUE(ClosedWithin(v.client, 2000));
    };
    for (int i = 0; i < 10; ++i) {
        fail();
        gNow += 5;  // ten failures in 50 s
    }
    {
        // Ten are tolerated: the next connection is still served.
        RawClient client(port);
        EXPECT_EQ(client.Request("OPTIONS", Url()).status, 200);
    }
    fail();  // the eleventh within the window
    EXPECT_EQ(Stats().lockouts, before.lockouts + 1);
    for (uint16_t p : {port, httpPort}) {
        RawClient refused(p);
        ASSERT_TRUE(refused.connected());
        refused.Send("OPTIONS " + Url() + " RTSP/1.0\r\nCSeq: 1\r\n\r\n");
        EXPECT_EQ(refused.Read(2000).status, 0);
        EXPECT_TRUE(refused.SeesClose(100));
    }
    EXPECT_EQ(Stats().lockoutRefusals, before.lockoutRefusals + 2);
    {
        RawClient elsewhere(port, 0, "127.0.0.2");
        EXPECT_EQ(elsewhere.Request("OPTIONS", Url()).status, 200);
    }
    gNow += 31;
    RawClient back(port);
    EXPECT_EQ(back.Request("OPTIONS", Url()).status, 200);
    Viewer alice(port, Answer{});
    EXPECT_EQ(alice.Send("DESCRIBE", Url()).status, 200);
}

// The wait before a refusal (1 to 3 s) holds only the refused peer: a
// second viewer logs in and plays meanwhile, on the RTSP port and on the
// tunnel port (whose accept thread hands the refused GET to the delayed
// close).
TEST_F(ConnAuth, RefusalWaitHoldsNobodyElse) {
    guard::SetFailureDelayForTests(-1, -1);
    Answer wrong;
    wrong.password = "guess";
    struct Port {
        const char* name;
        bool tunnel;
    };
    for (const Port& p : {Port{"rtsp", false}, Port{"tunnel", true}}) {
        SCOPED_TRACE(p.name);
        if (p.tunnel) {
            RawClient anonymous(httpPort);
            anonymous.Send(HttpHead("GET", "/live", "wrong1"));
            const std::string nonce = DigestChallenge(anonymous.Read(), "MD5").nonce;
            ASSERT_FALSE(nonce.empty());
            // A player answers on a new connection.
            RawClient refused(httpPort);
            std::string head = HttpHead("GET", "/live", "wrong1");
            head.insert(head.size() - 2, wrong.Header("GET", "/live", nonce, 1));
            refused.Send(head);
            const auto sent = std::chrono::steady_clock::now();
            // Meanwhile another viewer is challenged and opens its tunnel.
            RawClient other(httpPort);
            other.Send(HttpHead("GET", "/live", "right1"));
            const std::string otherNonce = DigestChallenge(other.Read(), "MD5").nonce;
            RawClient get(httpPort);
            std::string okHead = HttpHead("GET", "/live", "right1");
            okHead.insert(okHead.size() - 2, Answer{}.Header("GET", "/live", otherNonce, 1));
            get.Send(okHead);
            EXPECT_EQ(get.Read().raw.substr(0, 15), "HTTP/1.0 200 OK");
            const auto served = std::chrono::steady_clock::now();
            const Response late = refused.Read(5000);
            const auto refusedAt = std::chrono::steady_clock::now();
            EXPECT_EQ(late.raw.substr(0, 25), "HTTP/1.0 401 Unauthorized");
            EXPECT_TRUE(refused.SeesClose(1000));
            EXPECT_LT(served, refusedAt) << "the tunnel's accept thread waited for the refusal";
            EXPECT_GE(refusedAt - sent, std::chrono::milliseconds(950));
            EXPECT_LE(refusedAt - sent, std::chrono::milliseconds(4000));
            continue;
        }
        RawClient refused(port);
        const Response challenge = refused.Request("DESCRIBE", Url());
        const std::string nonce = DigestChallenge(challenge, "MD5").nonce;
        refused.Send("DESCRIBE " + Url() + " RTSP/1.0\r\nCSeq: 2\r\n" +
                     wrong.Header("DESCRIBE", Url(), nonce, 1) + "\r\n");
        const auto sent = std::chrono::steady_clock::now();
        Viewer v(port, Answer{});
        Play(v, nullptr);
        const auto served = std::chrono::steady_clock::now();
        const Response late = refused.Read(5000);
        const auto refusedAt = std::chrono::steady_clock::now();
        EXPECT_EQ(late.status, 401);
        EXPECT_TRUE(refused.SeesClose(1000));
        EXPECT_LT(served, refusedAt) << "the second viewer waited for the refusal";
        EXPECT_GE(refusedAt - sent, std::chrono::milliseconds(950));
        EXPECT_LE(refusedAt - sent, std::chrono::milliseconds(4000));
    }
}

// The tunnel: the GET logs in (HTTP 401 otherwise), the requests inside
// are checked like any other, and a POST from another address is not
// paired with the GET.
TEST_F(ConnAuth, TunnelLogsInAndPairsByAddress) {
    RawClient anonymous(httpPort);
    anonymous.Send(HttpHead("GET", "/live", "c1"));
    const Response r = anonymous.Read();
    ASSERT_EQ(r.raw.substr(0, r.raw.find("\r\n")), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(Challenges(r).size(), 2u);
    EXPECT_TRUE(anonymous.SeesClose(1000));
    const std::string nonce = DigestChallenge(r, "MD5").nonce;

    RawClient get(httpPort);
    std::string head = HttpHead("GET", "/live", "c1");
    head.insert(head.size() - 2, Answer{}.Header("GET", "/live", nonce, 1));
    get.Send(head);
    ASSERT_EQ(get.Read().raw.substr(0, 15), "HTTP/1.0 200 OK");
    EXPECT_EQ(authoriseCalls.back(), "alice live GET 127.0.0.1");

    // A POST with the cookie from another address is closed unpaired.
    RawClient intruder(httpPort, 0, "127.0.0.2");
    intruder.Send(HttpHead("POST", "/live", "c1") +
                  Base64("DESCRIBE " + Url() + " RTSP/1.0\r\nCSeq: 1\r\n\r\n"));
    EXPECT_TRUE(intruder.SeesClose(2000));
    EXPECT_EQ(get.Read(300).status, 0) << "the intruder's request reached the GET's client";

    RawClient post(httpPort);
    post.Send(HttpHead("POST", "/live", "c1") +
              Base64("DESCRIBE " + Url() + " RTSP/1.0\r\nCSeq: 1\r\n\r\n"));
    const Response inner = get.Read();
    ASSERT_EQ(inner.status, 401);
    const std::string innerNonce = DigestChallenge(inner, "MD5").nonce;
    post.Send(Base64("DESCRIBE " + Url() + " RTSP/1.0\r\nCSeq: 2\r\n" +
                     Answer{}.Header("DESCRIBE", Url(), innerNonce, 1) + "\r\n"));
    EXPECT_EQ(get.Read().status, 200);
    Answer wrong;
    wrong.password = "guess";
    post.Send(
        Base64("OPTIONS " + Url() + " RTSP/1.0\r\nCSeq: 3\r\n\r\n" + "SETUP " + Url() +
               "/trackID=0 RTSP/1.0\r\nCSeq: 4\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n" +
               wrong.Header("SETUP", Url() + "/trackID=0", innerNonce, 2) + "\r\n"));
    EXPECT_EQ(get.Read().status, 200);
    EXPECT_EQ(get.Read().status, 401);
    EXPECT_TRUE(get.SeesClose(2000));
}

// Sends H.264 pictures into a session until stopped.
class Sender {
public:
    explicit Sender(intptr_t session)
        : thread_([this, session] {
              std::vector<uint8_t> idr = {0, 0, 0, 1, 0x65};
              idr.resize(400, 0x55);
              uint64_t ts = 0;
              while (!stop_) {
                  RTPSendH264Data(session, idr.data(), int32_t(idr.size()), nullptr, 0, 0, ts, 0, 0,
                                  nullptr, 0, 1);
                  ts += 3600;
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~Sender() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A viewer without the password gets no packet, whatever it tries, while
// a viewer with it gets media all along (so that the watch could see
// some).
TEST_F(ConnAuth, WrongPasswordNeverGetsRtp) {
    Sender sender(sessions[0]);
    UdpWatch legitPorts;
    Viewer legit(port, Answer{});
    Play(legit, &legitPorts);
    ASSERT_GT(legitPorts.Received(300), 0) << "nothing is sent: the test would prove nothing";

    UdpWatch attackerPorts;
    Answer wrong;
    wrong.password = "guess";
    const std::string setupUdp = attackerPorts.Transport();
    const std::string setupTcp = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
    std::string tcpBytes;
    struct Trick {
        const char* name;
        std::function<void()> run;
    };
    const Trick tricks[] = {
        {"SETUP and PLAY without credentials",
         [&] {
             RawClient c(port);
             EXPECT_EQ(c.Request("SETUP", Url() + "/trackID=0", setupUdp).status, 401);
             EXPECT_EQ(c.Request("SETUP", Url() + "/trackID=0", setupTcp).status, 401);
             EXPECT_EQ(c.Request("PLAY", Url(), "Session: 0123456789abcdef\r\n").status, 401);
             tcpBytes += Drain(c.fd(), 300);
         }},
        {"wrong password, then SETUP and PLAY without credentials on the same connection",
         [&] {
             Viewer v(port, wrong);
             EXPECT_EQ(v.Send("DESCRIBE", Url()).status, 401);
             v.client.Send("SETUP " + Url() + "/trackID=0 RTSP/1.0\r\nCSeq: 9\r\n" + setupTcp +
                           "\r\nPLAY " + Url() + " RTSP/1.0\r\nCSeq: 10\r\n\r\n");
             tcpBytes += Drain(v.client.fd(), 1000);
         }},
        {"the legit viewer's answer replayed from another address",
         [&] {
             RawClient c(port, 0, "127.0.0.3");
             const std::string h = Answer{}.Header("SETUP", Url() + "/trackID=0", legit.nonce(), 9);
             EXPECT_EQ(c.Request("SETUP", Url() + "/trackID=0", setupUdp + h).status, 401);
             tcpBytes += Drain(c.fd(), 300);
         }},
        {"a tunnel GET without credentials, a POST from another address",
         [&] {
             RawClient get(httpPort);
             get.Send(HttpHead("GET", "/live", "t1"));
             RawClient post(httpPort, 0, "127.0.0.3");
             post.Send(HttpHead("POST", "/live", "t1") +
                       Base64("PLAY " + Url() + " RTSP/1.0\r\nCSeq: 1\r\n\r\n"));
             tcpBytes += Drain(get.fd(), 500);
         }},
    };
    for (const Trick& t : tricks) {
        SCOPED_TRACE(t.name);
        t.run();
    }
    EXPECT_EQ(attackerPorts.Received(500), 0);
    EXPECT_EQ(tcpBytes.find('$'), std::string::npos) << "an interleaved frame reached an intruder";
    EXPECT_EQ(tcpBytes.find("RTSP/1.0 200"), std::string::npos);
    EXPECT_GT(legitPorts.Received(200), 0);
}

// Everything the library would print, at every debug level.
std::mutex gPrintedLock;
std::string gPrinted;
void Capture(const char* text) {
    std::lock_guard<std::mutex> hold(gPrintedLock);
    gPrinted += text;
    gPrinted += '\n';
}

std::string ResponseField(const std::string& header) {
    return Param(header, "response");
}

// No printer ever sees a credential: logins of every kind, refusals, the
// tunnel, and a request read by RTSPServerReadMessage (which prints what
// it read at level 5), all with the printers tapped at every level. The
// tap must see the redacted request and the refusal's log line, or it
// proves nothing.
TEST_F(ConnAuth, NothingSecretIsPrinted) {
    Reconfigure([](RTSPAuthConfig& k) { k.allowBasicOnPlainTcp = 1; });
    {
        std::lock_guard<std::mutex> hold(gPrintedLock);
        gPrinted.clear();
    }
    runtime::SetPrintTap(Capture);
    std::vector<std::string> secrets = {"wonderland", "guess", Base64("alice:wonderland"),
                                        Base64("alice:guess")};
    for (const Account& a : kAccounts) {
        for (const char* alg : {"MD5", "SHA-256"}) {
            secrets.push_back(Hash(alg, std::string(a.user) + ":" + kRealm + ":" + a.password));
        }
    }
    // Digest logins, MD5 and SHA-256, with and without qop.
    for (const char* alg : {"MD5", "SHA-256"}) {
        for (bool qop : {true, false}) {
            Answer a;
            a.algorithm = alg;
            a.qop = qop;
            RawClient client(port);
            const std::string nonce = DigestChallenge(client.Request("DESCRIBE", Url()), alg).nonce;
            const std::string header = a.Header("DESCRIBE", Url(), nonce, 1);
            secrets.push_back(ResponseField(header));
            EXPECT_EQ(client.Request("DESCRIBE", Url(), header).status, 200);
        }
    }
    {
        RawClient client(port);
        EXPECT_EQ(client.Request("DESCRIBE", Url(), Basic("alice", "wonderland")).status, 200);
        EXPECT_EQ(client.Request("OPTIONS", Url(), Basic("alice", "guess")).status, 200);
        EXPECT_EQ(
            client
                .Request("SETUP", Url() + "/trackID=0",
                         "Transport: RTP/AVP/TCP;interleaved=0-1\r\n" + Basic("alice", "guess"))
                .status,
            401);
    }
    {
        Answer wrong;
        wrong.password = "guess";
        RawClient client(port);
        const std::string nonce = DigestChallenge(client.Request("DESCRIBE", Url()), "MD5").nonce;
        const std::string header = wrong.Header("DESCRIBE", Url(), nonce, 1);
        secrets.push_back(ResponseField(header));
        EXPECT_EQ(client.Request("DESCRIBE", Url(), header).status, 401);
    }
    {
        // The tunnel: credentials on the GET and inside the POST.
        RawClient anonymous(httpPort);
        anonymous.Send(HttpHead("GET", "/live", "p1"));
        const std::string nonce = DigestChallenge(anonymous.Read(), "MD5").nonce;
        RawClient get(httpPort);
        std::string head = HttpHead("GET", "/live", "p1");
        const std::string header = Answer{}.Header("GET", "/live", nonce, 1);
        secrets.push_back(ResponseField(header));
        head.insert(head.size() - 2, header);
        get.Send(head);
        ASSERT_EQ(get.Read().raw.substr(0, 15), "HTTP/1.0 200 OK");
        RawClient post(httpPort);
        post.Send(HttpHead("POST", "/live", "p1") +
                  Base64("DESCRIBE " + Url() + " RTSP/1.0\r\nCSeq: 1\r\n" +
                         Basic("alice", "wonderland") + "\r\n"));
        EXPECT_EQ(get.Read().status, 200);
    }
    {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        const std::string request =
            "DESCRIBE rtsp://alice:wonderland@127.0.0.1/live RTSP/1.0\r\nCSeq: 1\r\n" +
            Basic("alice", "wonderland") + "authorization:  Basic " + Base64("alice:wonderland") +
            "\r\n\r\n";
        ASSERT_EQ(send(pair[1], request.data(), request.size(), 0), ssize_t(request.size()));
        RTSPBuffer* read = RTSPServerReadMessage(pair[0]);
        ASSERT_NE(read, nullptr);
        free(read->data);
        free(read);
        close(pair[0]);
        close(pair[1]);
    }
    // Leaves the server's threads time to print their last lines.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    runtime::SetPrintTap(nullptr);
    std::lock_guard<std::mutex> hold(gPrintedLock);
    for (const std::string& secret : secrets) {
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(gPrinted.find(secret), std::string::npos) << "printed: " << secret;
    }
    EXPECT_EQ(gPrinted.find("Digest username"), std::string::npos);
    EXPECT_NE(gPrinted.find("Data is\nDESCRIBE rtsp://[redacted]@127.0.0.1/live RTSP/1.0"),
              std::string::npos);
    EXPECT_NE(gPrinted.find("\r\nAuthorization: [redacted]\r\nauthorization: [redacted]\r\n"),
              std::string::npos);
    EXPECT_NE(gPrinted.find("Login refused from 127.0.0.1 as \"alice\": wrong credential"),
              std::string::npos);
}

}  // namespace
