// The verifier end to end (Authorization text in, outcome out), the
// challenge list, and the C configuration's adapters.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "auth/base64.h"
#include "auth/challenge.h"
#include "auth/config.h"
#include "auth/params.h"
#include "auth/verify.h"
#include "auth_test_util.h"

namespace {

using auth::Algorithm;
using auth::Outcome;

constexpr char kRealm[] = "rtspserver";
// The times in these tests are offsets from this one. With the policy's default lifetime a nonce
// issued here is good at +1 and expired at +60.
constexpr uint64_t kIssued = 5000;
constexpr char kUrl[] = "rtsp://127.0.0.1:8554/live";

// What a client sends; the response is computed here from the parts.
struct Answer {
    std::string user = "alice";
    std::string realm = kRealm;
    std::string password = "wonderland";
    std::string nonce;  // filled by the fixture
    std::string uri = kUrl;
    std::string method = "DESCRIBE";
    std::string algorithm = "MD5";  // empty: field left out
    bool qop = true;
    // Eight hex digits, hashed as the text stands here and sent without quotes. The "BadCount"
    // case shows that a shorter form such as "1" is malformed.
    std::string nc = "00000001";
    std::string cnonce = "0a4f113b";
    bool upperCaseResponse = false;
    bool dropResponse = false;

    // Builds the header from the current field values, so a field changed before the call is
    // signed correctly. To get a bad signature, a test alters the Request or edits the returned
    // text instead.
    std::string Header() const {
        // Anything but SHA-256 is hashed as MD5, including an empty field and "MD5-sess", which
        // the verifier is expected to refuse whatever the response is.
        const Algorithm alg =
            auth::EqualsIgnoreCase(algorithm, "SHA-256") ? Algorithm::Sha256 : Algorithm::Md5;
        auth::HexHash ha1, ha2, response;
        auth::Hasher(alg).Add(user + ":" + realm + ":" + password).Finish(ha1);
        auth::Hasher(alg).Add(method + ":" + uri).Finish(ha2);
        auth::Hasher h(alg);
        h.Add(ha1.View()).Add(":" + nonce + ":");
        // With qop the response is H(HA1:nonce:nc:cnonce:auth:HA2); without it the middle part
        // drops out and H(HA1:nonce:HA2) remains.
        if (qop) h.Add(nc + ":" + cnonce + ":auth:");
        h.Add(ha2.View()).Finish(response);
        std::string r(response.View());
        // Only the sent text changes, after hashing. HA1 and HA2 stay in lower case, as the
        // formula requires.
        if (upperCaseResponse) {
            for (char& c : r) c = char(toupper(c));
        }
        // Values go between the quotes without escaping. A test that wants a backslash pair or a
        // quote in a value must write it in its escaped form.
        std::string v = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" +
                        nonce + "\", uri=\"" + uri + "\"";
        if (!dropResponse) v += ", response=\"" + r + "\"";
        if (!algorithm.empty()) v += ", algorithm=" + algorithm;
        if (qop) v += ", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\"";
        return v;
    }
};

// What the server sees, kept apart from what the client signed so that the two can disagree. The
// defaults match those of Answer, so an untouched pair is accepted.
struct Request {
    std::string method = "DESCRIBE";
    std::string uri = kUrl;
    std::string baseUrl;
    auth::PeerAddress peer = authtest::kPeer;
    bool tls = false;
    uint64_t now = kIssued + 1;
};

// A verifier with one key, one nonce and two accounts. Each test gets a new fixture, but within a
// test the replay counts carry over from one Check to the next.
class AuthVerify : public testing::Test {
protected:
    // std::ref makes the key and the nonce draw from one running counter. A copied CountingRandom
    // would start over at the copied value and repeat the key's bytes in the nonce.
    AuthVerify() : key_(*auth::NonceKey::Create(std::ref(random_))) {
        policy_.realm = kRealm;
        // Bound to both the issue time and kPeer: asking later or from kOtherPeer is how the tests
        // make it expired or foreign.
        nonce_ = key_.Issue(kIssued, authtest::kPeer, std::ref(random_));
        store_[{"alice", Algorithm::Md5}] =
            authtest::Ha1(Algorithm::Md5, "alice", kRealm, "wonderland");
        store_[{"alice", Algorithm::Sha256}] =
            authtest::Ha1(Algorithm::Sha256, "alice", kRealm, "wonderland");
        // Bob has no SHA-256 entry on purpose; the cases "NoSha256HashStored" and "OnlyMd5Stored"
        // depend on it.
        store_[{"bob", Algorithm::Md5}] = authtest::Ha1(Algorithm::Md5, "bob", kRealm, "builder");
        // Captures `this` and reads store_ at each call, so an account that a test adds later is
        // found. Another realm, an unknown user and a missing algorithm all give the same false.
        lookup_ = [this](std::string_view user, std::string_view realm, Algorithm alg,
                         auth::HexHash& ha1) {
            if (realm != kRealm) return false;
            auto it = store_.find({std::string(user), alg});
            return it != store_.end() && ha1.Assign(it->second);
        };
    }

    Answer NewAnswer() const {
        Answer a;
        a.nonce = nonce_;
        return a;
    }

    // Policy, lookup and counts are passed anew at each call, so a test may change them between
    // two requests. An accepted count is remembered in counts_, which is why a second request on
    // the same nonce needs a higher `nc`.
    auth::Verdict Check(const std::string& header, const Request& r) {
        auth::RequestFacts facts;
        facts.authorization = header;
        facts.method = r.method;
        facts.uri = r.uri;
        facts.baseUrl = r.baseUrl;
        facts.peer = r.peer;
        facts.tls = r.tls;
        facts.now = r.now;
        return auth::Authenticate(policy_, key_, lookup_, facts, counts_);
    }
    Outcome Result(const std::string& header, const Request& r = {}) {
        return Check(header, r).outcome;
    }

    // Must stay above key_: members are initialised in the order of declaration, and the
    // initialiser of key_ already draws from this one.
    authtest::CountingRandom random_;
    auth::NonceKey key_;
    auth::Policy policy_;
    std::string nonce_;
    // Maps user and algorithm to the HA1 in hex. The realm is not in the key because lookup_
    // compares it first.
    std::map<std::pair<std::string, Algorithm>, std::string> store_;
    auth::CredentialLookup lookup_;
    auth::NonceCounts counts_;
};

// `change` receives a valid answer and its matching request and spoils one or both before the
// header is built.
struct OutcomeCase {
    const char* name;
    std::function<void(Answer&, Request&)> change;
    Outcome expected;
};

// Each case departs from an accepted request only as far as its name says. In
// "SignedAnotherMethod" only the request changes, so the hash covers DESCRIBE while PLAY is asked
// for. In "UriOfAnotherStream" the hash is right for the URI the client named, and the request is
// still refused because that URI is not the one requested.
const OutcomeCase kOutcomeCases[] = {
    {"Md5WithQop", [](Answer&, Request&) {}, Outcome::Ok},
    {"Sha256WithQop", [](Answer& a, Request&) { a.algorithm = "SHA-256"; }, Outcome::Ok},
    {"AlgorithmAnyCase", [](Answer& a, Request&) { a.algorithm = "sha-256"; }, Outcome::Ok},
    {"AlgorithmAbsentMeansMd5", [](Answer& a, Request&) { a.algorithm = ""; }, Outcome::Ok},
    // GStreamer ignores qop and answers H(HA1:nonce:HA2).
    {"Rfc2069Form",
     [](Answer& a, Request&) {
         a.qop = false;
         a.algorithm = "";
     },
     Outcome::Ok},
    {"UpperCaseHexResponse", [](Answer& a, Request&) { a.upperCaseResponse = true; }, Outcome::Ok},
    {"SetupOfTrackSignedWithBase",
     [](Answer& a, Request& r) {
         a.method = r.method = "SETUP";
         // The client signs the stream's URL, a.uri, while it asks for one track below it. That is
         // accepted because the signed URL equals the base URL, which differs only by its final
         // slash.
         r.uri = std::string(kUrl) + "/trackID=0";
         r.baseUrl = std::string(kUrl) + "/";
     },
     Outcome::Ok},

    {"WrongPassword", [](Answer& a, Request&) { a.password = "Wonderland"; },
     Outcome::WrongCredential},
    {"WrongPasswordSha256",
     [](Answer& a, Request&) {
         a.algorithm = "SHA-256";
         a.password = "x";
     },
     Outcome::WrongCredential},
    {"SignedAnotherMethod", [](Answer& a, Request& r) { r.method = "PLAY"; },
     Outcome::WrongCredential},
    {"UnknownUser", [](Answer& a, Request&) { a.user = "mallory"; }, Outcome::UnknownUser},
    {"NoSha256HashStored",
     [](Answer& a, Request&) {
         // The password is right, but the lookup finds no hash for bob under SHA-256. The outcome
         // is UnknownUser, not WrongCredential, as there is nothing to compare with.
         a.user = "bob";
         a.password = "builder";
         a.algorithm = "SHA-256";
     },
     Outcome::UnknownUser},
    {"WrongRealm", [](Answer& a, Request&) { a.realm = "other"; }, Outcome::WrongRealm},
    {"NonceFromAnotherAddress", [](Answer&, Request& r) { r.peer = authtest::kOtherPeer; },
     Outcome::BadNonce},
    {"NonceNotOurs", [](Answer& a, Request&) { a.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093"; },
     Outcome::BadNonce},
    {"UriOfAnotherStream", [](Answer& a, Request&) { a.uri = "rtsp://127.0.0.1:8554/other"; },
     Outcome::UriMismatch},
    {"Md5Sess", [](Answer& a, Request&) { a.algorithm = "MD5-sess"; }, Outcome::Unsupported},
    {"MissingResponse", [](Answer& a, Request&) { a.dropResponse = true; }, Outcome::Malformed},
    {"BadCount", [](Answer& a, Request&) { a.nc = "1"; }, Outcome::Malformed},
    {"ControlCharacterInUser", [](Answer& a, Request&) { a.user = "al\\\x01ice"; },
     Outcome::Malformed},

    {"ExpiredNonceRightAnswer", [](Answer&, Request& r) { r.now = kIssued + 60; }, Outcome::Stale},
    {"ExpiredNonceSha256",
     [](Answer& a, Request& r) {
         a.algorithm = "SHA-256";
         r.now = kIssued + 3600;
     },
     Outcome::Stale},
    // Stale is only said to a client whose answer was right.
    {"ExpiredNonceWrongPassword",
     [](Answer& a, Request& r) {
         a.password = "guess";
         // Expired by exactly the time that gives Stale in "ExpiredNonceRightAnswer"; only the
         // password differs, so the credential decides before the age does.
         r.now = kIssued + 60;
     },
     Outcome::WrongCredential},
    {"ExpiredNonceUnknownUser",
     [](Answer& a, Request& r) {
         a.user = "mallory";
         r.now = kIssued + 60;
     },
     Outcome::UnknownUser},
};

// Takes WithParamInterface and not TestWithParam, because AuthVerify already derives from
// testing::Test and a second Test base would be ambiguous.
class AuthVerifyOutcome : public AuthVerify, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(AuthVerifyOutcome, Case) {
    const OutcomeCase& c = GetParam();
    Answer a = NewAnswer();
    Request r;
    // Has to run before Header(), which hashes the fields as they are at that moment.
    c.change(a, r);
    const auth::Verdict v = Check(a.Header(), r);
    EXPECT_EQ(v.outcome, c.expected) << auth::OutcomeText(v.outcome);
    // The user is named only once authenticated.
    EXPECT_EQ(v.user, c.expected == Outcome::Ok ? a.user : "");
}

INSTANTIATE_TEST_SUITE_P(Table, AuthVerifyOutcome, testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each hashed field of the header is bound: changing one after the hash
// was made fails, and only as a wrong credential.
TEST_F(AuthVerify, EveryHashedFieldIsBound) {
    // Signed once; each edit below works on its own copy, so exactly one field disagrees with the
    // hash. Bob is used as the other user because he has an MD5 hash stored: an unknown name would
    // end as UnknownUser and prove nothing about the hash.
    const std::string good = NewAnswer().Header();
    const std::pair<const char*, const char*> edits[] = {
        {"cnonce=\"0a4f113b\"", "cnonce=\"0a4f113c\""},
        {"nc=00000001", "nc=00000002"},
        {"username=\"alice\"", "username=\"bob\""},
    };
    for (const auto& [from, to] : edits) {
        std::string header = good;
        // `from` must match the text Header() writes, quotes included. If it were not found,
        // replace would throw out_of_range, so a change of format there shows up here.
        header.replace(header.find(from), std::strlen(from), to);
        EXPECT_EQ(Result(header), Outcome::WrongCredential) << to;
    }
}

TEST_F(AuthVerify, MissingOrUnknownScheme) {
    EXPECT_EQ(Result(""), Outcome::Missing);
    EXPECT_EQ(Result("  "), Outcome::Missing);
    // An unknown scheme is Unsupported, while a known scheme with text that does not parse, such
    // as an unclosed quote, is Malformed.
    EXPECT_EQ(Result("Bearer abc"), Outcome::Unsupported);
    EXPECT_EQ(Result("Digest username=\"alice"), Outcome::Malformed);
    EXPECT_EQ(Result("Digest abc"), Outcome::Malformed);
    // Asking without credentials and answering an expired nonce correctly are normal steps of
    // Digest, so neither counts as a failure. An unknown user and a replay do.
    EXPECT_FALSE(auth::IsFailure(Outcome::Missing));
    EXPECT_FALSE(auth::IsFailure(Outcome::Stale));
    EXPECT_TRUE(auth::IsFailure(Outcome::UnknownUser));
    EXPECT_TRUE(auth::IsFailure(Outcome::Replayed));
}

TEST_F(AuthVerify, ReplayedCountRefused) {
    Answer a = NewAnswer();
    EXPECT_EQ(Result(a.Header()), Outcome::Ok);
    EXPECT_EQ(Result(a.Header()), Outcome::Replayed);
    // Header() signs the new count, so the hash is right every time and only the count decides.
    // After 1 and 2 a return to 1 is refused, while the jump to 0000000A, which is 10, is
    // accepted: counts may skip but not repeat.
    a.nc = "00000002";
    EXPECT_EQ(Result(a.Header()), Outcome::Ok);
    a.nc = "00000001";
    EXPECT_EQ(Result(a.Header()), Outcome::Replayed);
    a.nc = "0000000A";
    EXPECT_EQ(Result(a.Header()), Outcome::Ok);
    // The same answer on another connection (its own counts) is new there.
    auth::NonceCounts otherConnection;
    // Gives the fixture empty counts, as a new connection would have. Count 1 then passes again
    // with the same nonce.
    std::swap(counts_, otherConnection);
    a.nc = "00000001";
    EXPECT_EQ(Result(a.Header()), Outcome::Ok);
}

TEST_F(AuthVerify, Rfc2069FormRepeatsItsAnswer) {
    // Without qop there is no count: the same answer is valid while the
    // nonce is, and keeps it alive while it is used.
    Answer a = NewAnswer();
    a.qop = false;
    Request r;
    // Tries +0, +50, +100 and +150. The last two are more than 60 after the issue but only 50
    // after the previous use, so they pass only because each use extends the nonce's life.
    for (uint64_t t = kIssued; t <= kIssued + 150; t += 50) {
        r.now = t;
        EXPECT_EQ(Result(a.Header(), r), Outcome::Ok) << t;
    }
    // Now +210, a full 60 after the last use at +150, so the nonce has run out although the answer
    // is still right.
    r.now += 60;
    EXPECT_EQ(Result(a.Header(), r), Outcome::Stale);
}

TEST_F(AuthVerify, StaleThenFreshChallengeSucceeds) {
    Answer a = NewAnswer();
    Request r;
    r.now = kIssued + 61;
    ASSERT_EQ(Result(a.Header(), r), Outcome::Stale);
    // Without TLS the default policy leaves Basic out, so two challenges remain, SHA-256 first and
    // MD5 last.
    const auto challenges = auth::BuildChallenges(
        policy_, key_.Issue(r.now, r.peer, std::ref(random_)), {.tls = false, .stale = true});
    ASSERT_EQ(challenges.size(), 2u);
    // A WWW-Authenticate value has the Authorization syntax: take the
    // nonce from the last (MD5) challenge as players do.
    auth::Credentials challenge;
    ASSERT_EQ(auth::ParseCredentials(challenges.back(), challenge), auth::ParseError::None);
    ASSERT_NE(challenge.Find("stale"), nullptr);
    EXPECT_EQ(*challenge.Find("stale"), "TRUE");
    // Only the nonce changes. The count may stay at 00000001 because counting starts anew with
    // each nonce.
    a.nonce = *challenge.Find("nonce");
    EXPECT_EQ(Result(a.Header(), r), Outcome::Ok);
}

TEST_F(AuthVerify, SchemesLeftOutByPolicyAreRefused) {
    Answer a = NewAnswer();
    // Restricts the policy after the nonce was issued. The answer is correct MD5, so the refusal
    // comes from the scheme alone.
    policy_.schemes = auth::kDigestSha256;
    EXPECT_EQ(Result(a.Header()), Outcome::Unsupported);
    a.algorithm = "SHA-256";
    EXPECT_EQ(Result(a.Header()), Outcome::Ok);
    policy_.schemes = auth::kDigestMd5;
    // Count 1 was used up by the accepted SHA-256 answer. Moving to 2 makes sure the next refusal
    // is due to the scheme and not to a replay.
    a.nc = "00000002";
    EXPECT_EQ(Result(a.Header()), Outcome::Unsupported);
}

TEST(AuthChallenge, HeaderValues) {
    auth::Policy policy;
    // Holds quotes and a backslash, the two characters that need a backslash before them inside a
    // quoted string. The expected values below show each one escaped.
    policy.realm = "Cam \"north\" \\ gate";
    const std::string nonce = "AAAAAAAAA-ggISIjJCUmJ_cVT7o0GbFqd5GtGY5aroT5F02d84dMpTlU9NQJ5yX6";
    const std::string sha = "Digest realm=\"Cam \\\"north\\\" \\\\ gate\", nonce=\"" + nonce +
                            "\", algorithm=SHA-256, qop=\"auth\"";
    const std::string md5 = "Digest realm=\"Cam \\\"north\\\" \\\\ gate\", nonce=\"" + nonce +
                            "\", algorithm=MD5, qop=\"auth\"";
    const std::string basic = "Basic realm=\"Cam \\\"north\\\" \\\\ gate\"";
    using V = std::vector<std::string>;

    // The order is part of the contract: SHA-256, then Basic where allowed, then MD5 at the end,
    // where StaleThenFreshChallengeSucceeds picks it up.
    EXPECT_EQ(auth::BuildChallenges(policy, nonce, {.tls = false}), (V{sha, md5}));
    EXPECT_EQ(auth::BuildChallenges(policy, nonce, {.tls = true}), (V{sha, basic, md5}));
    EXPECT_EQ(auth::BuildChallenges(policy, nonce, {.tls = false, .stale = true}),
              (V{sha + ", stale=TRUE", md5 + ", stale=TRUE"}));
    // Basic is offered over TLS by default, but on a plain connection only with this switch, which
    // then gives the same list as TLS.
    policy.basicOnPlainTcp = true;
    EXPECT_EQ(auth::BuildChallenges(policy, nonce, {.tls = false}), (V{sha, basic, md5}));
    policy.schemes = auth::kDigestMd5;
    EXPECT_EQ(auth::BuildChallenges(policy, nonce, {.tls = true}), (V{md5}));
    policy.schemes = auth::kBasic;
    // An empty nonce is fine here because only Digest challenges carry one. With Digest enabled
    // the same nonce yields no challenges at all, as the next test shows.
    EXPECT_EQ(auth::BuildChallenges(policy, "", {.tls = true}), (V{basic}));

    // The realm round-trips through the parser.
    auth::Credentials parsed;
    policy.schemes = auth::kAllSchemes;
    // Takes the last entry, which is the MD5 challenge, and checks that parsing undoes the
    // escaping exactly.
    ASSERT_EQ(auth::ParseCredentials(auth::BuildChallenges(policy, nonce, {}).back(), parsed),
              auth::ParseError::None);
    EXPECT_EQ(*parsed.Find("realm"), policy.realm);
}

TEST(AuthChallenge, RefusesWhatWouldBreakTheHeader) {
    auth::Policy policy;
    // A line break would start a new header line, and a colon would clash with the separators in
    // "user:realm:password". A refusal returns an empty list, so not even the valid schemes are
    // offered.
    for (const char* realm : {"", "a\r\nX-Injected 1", "tab\there", "has:colon"}) {
        policy.realm = realm;
        EXPECT_TRUE(auth::BuildChallenges(policy, "abc", {.tls = true}).empty()) << realm;
    }
    policy.realm = "ok";
    // Unlike the realm, the nonce is not escaped but refused when it holds a quote, a backslash or
    // a space.
    for (const char* nonce : {"", "a\"b", "a b", "a\\b"}) {
        EXPECT_TRUE(auth::BuildChallenges(policy, nonce, {}).empty()) << nonce;
    }
}

// Takes a string_view so that a NUL inside the text is kept. The "NulInUser" case passes the
// length 17 for that reason: 2 + 1 + 3 for the name, 1 for the colon and 10 for the password.
std::string BasicHeader(std::string_view userPass) {
    return "Basic " + auth::EncodeBase64(std::span<const uint8_t>(
                          reinterpret_cast<const uint8_t*>(userPass.data()), userPass.size()));
}

// `plainAllowed` is copied to the policy's basicOnPlainTcp and `tls` to the request, so the two
// together decide whether Basic is taken at all.
struct BasicCase {
    const char* name;
    std::string header;
    bool tls;
    bool plainAllowed;
    Outcome expected;
};

// "OnlyMd5Stored" passes because a Basic password can be hashed with whichever algorithm the
// account has. "PlainTcpRefused" carries a right password and is still Unsupported. "NotBase64" is
// the token of "SchemeLowerCase" without its closing "==", so missing padding is refused.
const BasicCase kBasicCases[] = {
    {"OverTls", BasicHeader("alice:wonderland"), true, false, Outcome::Ok},
    {"SchemeLowerCase", "basic YWxpY2U6d29uZGVybGFuZA==", true, false, Outcome::Ok},
    {"OnlyMd5Stored", BasicHeader("bob:builder"), true, false, Outcome::Ok},
    {"PlainTcpRefused", BasicHeader("alice:wonderland"), false, false, Outcome::Unsupported},
    {"PlainTcpWhenAllowed", BasicHeader("alice:wonderland"), false, true, Outcome::Ok},
    {"WrongPassword", BasicHeader("alice:Wonderland"), true, false, Outcome::WrongCredential},
    {"PasswordOfAnotherUser", BasicHeader("bob:wonderland"), true, false, Outcome::WrongCredential},
    {"EmptyPassword", BasicHeader("alice:"), true, false, Outcome::WrongCredential},
    {"UnknownUser", BasicHeader("mallory:wonderland"), true, false, Outcome::UnknownUser},
    {"NoColon", BasicHeader("alicewonderland"), true, false, Outcome::Malformed},
    {"EmptyUser", BasicHeader(":wonderland"), true, false, Outcome::Malformed},
    {"NulInUser", BasicHeader(std::string_view("al\0ice:wonderland", 17)), true, false,
     Outcome::Malformed},
    {"NotBase64", "Basic YWxpY2U6d29uZGVybGFuZA", true, false, Outcome::Malformed},
    {"NoToken", "Basic", true, false, Outcome::Malformed},
    {"ParamsInsteadOfToken", "Basic user=alice", true, false, Outcome::Malformed},
};

class AuthBasic : public AuthVerify, public testing::WithParamInterface<BasicCase> {};

TEST_P(AuthBasic, Case) {
    const BasicCase& c = GetParam();
    policy_.basicOnPlainTcp = c.plainAllowed;
    Request r;
    r.tls = c.tls;
    const auth::Verdict v = Check(c.header, r);
    EXPECT_EQ(v.outcome, c.expected) << auth::OutcomeText(v.outcome);
    // Holds for every case, so the verdict names the scheme even when the request is refused or
    // its token is malformed.
    EXPECT_EQ(v.scheme, auth::Scheme::Basic);
}

INSTANTIATE_TEST_SUITE_P(Table, AuthBasic, testing::ValuesIn(kBasicCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthVerify, BasicPasswordMayHoldColons) {
    // Only a SHA-256 hash is stored for carol, the reverse of bob in "OnlyMd5Stored". The text
    // "carol:a:b:c" must be split at its first colon; a split at the last would look for the user
    // "carol:a:b".
    store_[{"carol", Algorithm::Sha256}] =
        authtest::Ha1(Algorithm::Sha256, "carol", kRealm, "a:b:c");
    Request r;
    r.tls = true;
    const auth::Verdict v = Check(BasicHeader("carol:a:b:c"), r);
    EXPECT_EQ(v.outcome, Outcome::Ok);
    EXPECT_EQ(v.user, "carol");
}

// The C form of the settings: a plain function and its user data.
int CredentialsFromC(void* userData, const char* user, const char* realm, const char* algorithm,
                     char* ha1Hex, size_t ha1HexSize) {
    // Logs each call before answering, so that the test can check what the adapter passes on,
    // refused users included.
    auto* calls = static_cast<std::vector<std::string>*>(userData);
    calls->push_back(std::string(user) + "|" + realm + "|" + algorithm);
    if (std::strcmp(user, "alice") != 0) return 1;
    const std::string ha1 =
        authtest::Ha1(std::strcmp(algorithm, "MD5") == 0 ? Algorithm::Md5 : Algorithm::Sha256, user,
                      realm, "wonderland");
    // The size must cover the NUL as well: 33 bytes for MD5 and 65 for SHA-256. If it does not,
    // the answer is "none", the same as for an unknown user.
    if (ha1.size() + 1 > ha1HexSize) return 1;
    std::memcpy(ha1Hex, ha1.c_str(), ha1.size() + 1);
    return 0;
}

TEST_F(AuthVerify, CConfigurationDrivesTheVerifier) {
    std::vector<std::string> calls;
    RTSPAuthConfig c{};
    // The checks run in a fixed order, realm before credentials before schemes. Each step repairs
    // only the fault just reported, so the next one comes to light.
    EXPECT_EQ(auth::CheckConfig(c), auth::ConfigError::NoRealm);
    c.realm = "bad\nrealm";
    EXPECT_EQ(auth::CheckConfig(c), auth::ConfigError::BadRealm);
    c.realm = kRealm;
    EXPECT_EQ(auth::CheckConfig(c), auth::ConfigError::NoCredentials);
    c.credentials = CredentialsFromC;
    c.credentialsUserData = &calls;
    // A bit that stands for no known scheme leaves nothing to offer and is an error, whereas 0
    // below means the default, all schemes.
    c.schemes = 1u << 10;
    EXPECT_EQ(auth::CheckConfig(c), auth::ConfigError::NoScheme);
    c.schemes = 0;
    ASSERT_EQ(auth::CheckConfig(c), auth::ConfigError::None);

    policy_ = auth::PolicyFrom(c);
    EXPECT_EQ(policy_.schemes, uint32_t(auth::kAllSchemes));
    EXPECT_FALSE(policy_.BasicAllowed(false));
    // Replaces the fixture's lookup, so from here on the hashes come from the C callback and
    // store_ is no longer asked.
    lookup_ = auth::LookupFrom(c);
    Answer a = NewAnswer();
    a.algorithm = "SHA-256";
    EXPECT_EQ(Result(a.Header()), Outcome::Ok);
    a.user = "mallory";
    EXPECT_EQ(Result(a.Header()), Outcome::UnknownUser);
    // One call per request, with the algorithm named as in the header. A second lookup, for
    // instance a retry with MD5 for the unknown user, would break this.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"alice|rtspserver|SHA-256", "mallory|rtspserver|SHA-256"}));

    const auth::LockoutLimits defaults = auth::LockoutFrom(c);
    // The fields of `c` are still zero here, and zero selects the defaults instead of switching
    // the limits to nothing.
    EXPECT_EQ(defaults.maxFailures, 10u);
    EXPECT_EQ(defaults.window, 60u);
    c.lockoutFailures = 3;
    c.lockoutSeconds = 300;
    // LockoutFrom reads the configuration at each call, so the new values apply at once: 3
    // failures, and a lock time of 300 taken from lockoutSeconds.
    EXPECT_EQ(auth::LockoutFrom(c).maxFailures, 3u);
    EXPECT_EQ(auth::LockoutFrom(c).lockTime, 300u);
}

}  // namespace
