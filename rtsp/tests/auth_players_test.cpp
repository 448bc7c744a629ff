// Answers captured from real players, checked by the verifier in the
// order they came on one connection. Captured with a stand-in server on
// 127.0.0.1 that sent this fixture's challenges (nonce issued at 5000 to
// 127.0.0.1 under the counting key, realm "rtspserver"), user alice,
// password "wonderland": ffprobe 5.1 (-rtsp_transport tcp, then http)
// and GStreamer 1.22 rtspsrc (protocols=tcp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth/digest.h"
#include "auth/nonce.h"
#include "auth/verify.h"
#include "auth_test_util.h"

namespace {

using auth::Algorithm;
using auth::Outcome;

constexpr char kNonce[] = "AAAAAAAAE4ggISIjJCUmJ9GRcfYgKWcTQ2KISQQbMeycVFa-fBnJQO5ukYnuWbFc";

struct Captured {
    const char* method;
    const char* uri;
    std::string authorization;
};

std::string Digest(const char* uri, const char* rest) {
    return std::string("Digest username=\"alice\", realm=\"rtspserver\", nonce=\"") + kNonce +
           "\", uri=\"" + uri + "\", " + rest;
}

// ffmpeg quotes algorithm and qop and counts up one nonce.
const std::vector<Captured> kFfmpegTcp = {
    {"DESCRIBE", "rtsp://127.0.0.1:18554/live",
     Digest("rtsp://127.0.0.1:18554/live",
            R"(response="a0965133f2b17a263d547a2f2d627cdb", algorithm="MD5", qop="auth", )"
            R"(cnonce="2e0801d94dc1745f", nc=00000001)")},
    {"SETUP", "rtsp://127.0.0.1:18554/live/trackID=0",
     Digest("rtsp://127.0.0.1:18554/live/trackID=0",
            R"(response="0a7a8964d87ed38d3f1e320a550bd7e1", algorithm="MD5", qop="auth", )"
            R"(cnonce="3bc5809947f57f45", nc=00000002)")},
    {"PLAY", "rtsp://127.0.0.1:18554/live/",
     Digest("rtsp://127.0.0.1:18554/live/",
            R"(response="bf671bd203ebac24dbaf53e42c19ecd7", algorithm="MD5", qop="auth", )"
            R"(cnonce="87a3f0a726102cef", nc=00000003)")},
};

// GStreamer ignores qop="auth" and sends the RFC 2069 form.
const std::vector<Captured> kGstreamerTcp = {
    {"DESCRIBE", "rtsp://127.0.0.1:18555/live",
     Digest("rtsp://127.0.0.1:18555/live", R"(response="e3a8f9af139e9e82dad69358dde9acbe")")},
    {"SETUP", "rtsp://127.0.0.1:18555/live/trackID=0",
     Digest("rtsp://127.0.0.1:18555/live/trackID=0",
            R"(response="516cc83e67bb4c01e96ed17fa25c9a65")")},
    {"PLAY", "rtsp://127.0.0.1:18555/live/",
     Digest("rtsp://127.0.0.1:18555/live/", R"(response="c44ef8049a27134fcd693e9caadcb6b2")")},
};

// ffmpeg's HTTP tunnel signs the path of its GET and POST.
const std::vector<Captured> kFfmpegHttpTunnel = {
    {"GET", "/live",
     Digest("/live", R"(response="31822d397ea2d020df64bb265152ae5c", algorithm="MD5", )"
                     R"(qop="auth", cnonce="5aac303bb16be679", nc=00000001)")},
    {"POST", "/live",
     Digest("/live", R"(response="bd1c7767055cef8fffd19dfc99532efc", algorithm="MD5", )"
                     R"(qop="auth", cnonce="6bd7b2dbc5d7e8ad", nc=00000002)")},
};

class AuthPlayers : public testing::Test {
protected:
    AuthPlayers() : key_(*auth::NonceKey::Create(std::ref(random_))) {
        policy_.realm = "rtspserver";
        // The nonce the stand-in server sent is the fixture's first one.
        EXPECT_EQ(key_.Issue(5000, authtest::kPeer, std::ref(random_)), kNonce);
    }

    Outcome Check(const Captured& c, const char* base, uint64_t now, const char* method = nullptr) {
        auth::RequestFacts req;
        req.authorization = c.authorization;
        req.method = method ? method : c.method;
        req.uri = c.uri;
        req.baseUrl = base;
        req.peer = authtest::kPeer;
        req.now = now;
        const auth::CredentialLookup lookup = [](std::string_view user, std::string_view realm,
                                                 Algorithm alg, auth::HexHash& ha1) {
            return user == "alice" && auth::PasswordHa1(alg, user, realm, "wonderland", ha1);
        };
        return auth::Authenticate(policy_, key_, lookup, req, counts_).outcome;
    }

    void PlayInOrder(const std::vector<Captured>& answers, const char* base) {
        uint64_t now = 5001;
        for (const Captured& c : answers) {
            EXPECT_EQ(Check(c, base, now), Outcome::Ok) << c.method;
            now += 20;  // past the first minute by the last request
        }
    }

    authtest::CountingRandom random_;
    auth::NonceKey key_;
    auth::Policy policy_;
    auth::NonceCounts counts_;
};

TEST_F(AuthPlayers, FfmpegTcp) {
    PlayInOrder(kFfmpegTcp, "rtsp://127.0.0.1:18554/live/");
    EXPECT_EQ(Check(kFfmpegTcp[1], "rtsp://127.0.0.1:18554/live/", 5100), Outcome::Replayed);
}

TEST_F(AuthPlayers, GstreamerTcp) {
    PlayInOrder(kGstreamerTcp, "rtsp://127.0.0.1:18555/live/");
}

TEST_F(AuthPlayers, FfmpegHttpTunnel) {
    PlayInOrder(kFfmpegHttpTunnel, "");
}

TEST_F(AuthPlayers, AnswersAreBoundToMethodAndUri) {
    for (const auto* answers : {&kFfmpegTcp, &kGstreamerTcp}) {
        const Captured& setup = (*answers)[1];
        EXPECT_EQ(Check(setup, "", 5001, "TEARDOWN"), Outcome::WrongCredential);
        // Another request URI than the one signed.
        Captured moved = setup;
        moved.uri = "rtsp://127.0.0.1:18554/live/trackID=1";
        EXPECT_EQ(Check(moved, "", 5001), Outcome::UriMismatch);
    }
}

}  // namespace
