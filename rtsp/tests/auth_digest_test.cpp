// Digest hashes against the RFC examples, and which signed uri stands for
// which request.
#include <gtest/gtest.h>

#include <string>

#include "auth/digest.h"
#include "auth/params.h"
#include "auth/uri_match.h"
#include "auth_test_util.h"

namespace {

using auth::Algorithm;

// Checks digest authentication in the steps a request goes through: header text is parsed into
// Credentials, those are read into a DigestAnswer, and the answer is hashed with HA1 and the
// method. The published vectors take all three steps, the RFC 2069 test fills the answer by hand,
// and the field tests stop after the second step. UriMatches is tested apart from them, on plain
// strings. Each table feeds a parameterised suite that uses the row's name as the test name, so
// names must be unique within a table and made of letters and digits.
struct VectorCase {
    const char* name;
    Algorithm alg;
    const char* realm;
    const char* password;
    const char* nonce;
    const char* cnonce;
    const char* expected;
};

// Both examples: user Mufasa, GET /dir/index.html, qop=auth, nc=00000001.
const VectorCase kVectors[] = {
    {"Rfc7616Md5", Algorithm::Md5, "http-auth@example.org", "Circle of Life",
     "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
     "8ca523f5e9506fed4657c9700eebdbec"},
    {"Rfc7616Sha256", Algorithm::Sha256, "http-auth@example.org", "Circle of Life",
     "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
     "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
    {"Rfc2617", Algorithm::Md5, "testrealm@host.com", "Circle Of Life",
     "dcd98b7102dd2f0e8b11d0f600bfb0c093", "0a4f113b", "6629fae49393a05397450978507c4ef1"},
};

// Carries no state of its own; it ties the TEST_P below to the rows that INSTANTIATE_TEST_SUITE_P
// hands it.
class AuthDigestVectors : public testing::TestWithParam<VectorCase> {};

// Goes through the parser too: the RFC's own Authorization text in, the
// RFC's response out.
TEST_P(AuthDigestVectors, Response) {
    const VectorCase& v = GetParam();
    // The expected hash goes into the header as the client's response, so the end of the test can
    // compare the parsed field with it as well as the computed one. nc and qop stand unquoted and
    // the other strings quoted, which exercises both value forms of the parser.
    const std::string header =
        std::string("Digest username=\"Mufasa\", realm=\"") + v.realm +
        "\", uri=\"/dir/index.html\", algorithm=" + auth::AlgorithmName(v.alg) + ", nonce=\"" +
        v.nonce + "\", nc=00000001, cnonce=\"" + v.cnonce + "\", qop=auth, response=\"" +
        v.expected + "\"";
    auth::Credentials creds;
    // ASSERT rather than EXPECT, since the next steps would read an answer that was not filled.
    ASSERT_EQ(auth::ParseCredentials(header, creds), auth::ParseError::None);
    auth::DigestAnswer a;
    ASSERT_EQ(auth::ReadDigestAnswer(creds, a), auth::DigestFieldError::None);
    EXPECT_EQ(a.algorithm, v.alg);
    // nc is hexadecimal text: the eight digits 00000001 become the number 1.
    EXPECT_EQ(a.nc, 1u);

    // HA1 is the hash of user, realm and password joined by colons. It is computed here from the
    // password, so ExpectedResponse itself needs no password.
    const std::string ha1 = authtest::Ha1(v.alg, "Mufasa", v.realm, v.password);
    auth::HexHash response;
    ASSERT_TRUE(auth::ExpectedResponse(a, ha1, "GET", response));
    // The first check proves the hashing against the published value, the second that the response
    // came through parsing unchanged.
    EXPECT_EQ(response.View(), v.expected);
    EXPECT_EQ(response.View(), a.response);
}

INSTANTIATE_TEST_SUITE_P(Rfc, AuthDigestVectors, testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

// The older form hashes HA1, nonce and HA2 alone. The closing EXPECT_NE uses the RFC 2617 result
// for the same user, realm, password, nonce and uri with nc, cnonce and qop mixed in, so an
// implementation that hashed those fields regardless would be noticed.
TEST(AuthDigest, Rfc2069FormLeavesOutCountAndClientNonce) {
    // H(HA1:nonce:HA2) by hand, against the same inputs with qop.
    const std::string ha1 =
        authtest::Ha1(Algorithm::Md5, "Mufasa", "testrealm@host.com", "Circle Of Life");
    auth::HexHash ha2, byHand, computed;
    auth::Hasher(Algorithm::Md5).Add("GET:/dir/index.html").Finish(ha2);
    // The nonce literal brings both separating colons, so the three Add calls hash one unbroken
    // text, HA1:nonce:HA2.
    auth::Hasher(Algorithm::Md5)
        .Add(ha1)
        .Add(":dcd98b7102dd2f0e8b11d0f600bfb0c093:")
        .Add(ha2.View())
        .Finish(byHand);
    // qop, nc and cnonce stay at their defaults, which is what makes ExpectedResponse choose the
    // short form.
    auth::DigestAnswer a;
    a.algorithm = Algorithm::Md5;
    a.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    a.uri = "/dir/index.html";
    ASSERT_TRUE(auth::ExpectedResponse(a, ha1, "GET", computed));
    EXPECT_EQ(computed.View(), byHand.View());
    EXPECT_NE(computed.View(), "6629fae49393a05397450978507c4ef1");
}

// One row for ReadDigestAnswer. The header must still parse with extra added, because the test
// asserts that first; rows with broken syntax belong in the parser's own table.
struct FieldCase {
    const char* name;
    const char* extra;  // appended to a complete answer without qop
    auth::DigestFieldError error;
};

// Without qop no count is needed; with qop=auth both nc and a non-empty cnonce are. A count that
// is too short ("1"), not hex ("0000000g") or zero is BadCount. Algorithm names and qop values are
// taken in either case. The AuthInt row carries a good nc and cnonce, so its qop value alone
// causes the refusal.
const FieldCase kFieldCases[] = {
    {"NoQop", "", auth::DigestFieldError::None},
    {"AlgorithmLowerCase", ", algorithm=sha-256", auth::DigestFieldError::None},
    {"QuotedQopUpperCase", ", qop=\"AUTH\", nc=0000000a, cnonce=\"c\"",
     auth::DigestFieldError::None},
    {"Md5Sess", ", algorithm=MD5-sess", auth::DigestFieldError::Unsupported},
    {"Sha256Sess", ", algorithm=SHA-256-sess", auth::DigestFieldError::Unsupported},
    {"Sha512", ", algorithm=SHA-512-256", auth::DigestFieldError::Unsupported},
    {"AuthInt", ", qop=auth-int, nc=00000001, cnonce=\"c\"", auth::DigestFieldError::Unsupported},
    {"QopWithoutCount", ", qop=auth, cnonce=\"c\"", auth::DigestFieldError::Missing},
    {"QopWithoutClientNonce", ", qop=auth, nc=00000001", auth::DigestFieldError::Missing},
    {"QopWithEmptyClientNonce", ", qop=auth, nc=00000001, cnonce=\"\"",
     auth::DigestFieldError::Missing},
    {"CountTooShort", ", qop=auth, nc=1, cnonce=\"c\"", auth::DigestFieldError::BadCount},
    {"CountNotHex", ", qop=auth, nc=0000000g, cnonce=\"c\"", auth::DigestFieldError::BadCount},
    {"CountZero", ", qop=auth, nc=00000000, cnonce=\"c\"", auth::DigestFieldError::BadCount},
};

class AuthDigestFields : public testing::TestWithParam<FieldCase> {};

TEST_P(AuthDigestFields, Read) {
    const FieldCase& c = GetParam();
    auth::Credentials creds;
    // The base text holds the five required fields, and extra begins with a comma to continue the
    // list. A response of "0" is enough because this step does not compare its length with the
    // algorithm: the NoQop row expects None.
    ASSERT_EQ(auth::ParseCredentials(std::string(R"(Digest username="u", realm="r", nonce="n", )"
                                                 R"(uri="/a", response="0")") +
                                         c.extra,
                                     creds),
              auth::ParseError::None);
    auth::DigestAnswer a;
    EXPECT_EQ(auth::ReadDigestAnswer(creds, a), c.error);
}

INSTANTIATE_TEST_SUITE_P(Table, AuthDigestFields, testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Leaves out one of the five required fields per pass. Parsing must still succeed, since a missing
// field is for ReadDigestAnswer to report and not a syntax error.
TEST(AuthDigestFields, EachRequiredFieldMissing) {
    const char* fields[] = {"username", "realm", "nonce", "uri", "response"};
    for (const char* missing : fields) {
        std::string header = "Digest ";
        for (const char* f : fields) {
            // Comparing pointers is enough because both loops walk the same array. The separator
            // left after the last field is harmless, as the parser skips empty list elements.
            if (f != missing) header += std::string(f) + "=\"x\", ";
        }
        auth::Credentials creds;
        ASSERT_EQ(auth::ParseCredentials(header, creds), auth::ParseError::None) << missing;
        auth::DigestAnswer a;
        EXPECT_EQ(auth::ReadDigestAnswer(creds, a), auth::DigestFieldError::Missing) << missing;
    }
}

// One question to UriMatches: may signedUri stand for requestUri, given the stream's baseUrl? Host
// and port are not compared, one trailing slash is ignored on either side, and the query must be
// equal. FfmpegSetupSignsBase and TrackWithoutBase differ in baseUrl alone: the signed base covers
// a track below it when that base is known. The reverse does not hold, and a track does not cover
// its sibling. "Below" needs a slash, so /live does not cover /livestream.
struct UriCase {
    const char* name;
    const char* signedUri;
    const char* requestUri;
    const char* baseUrl;
    bool matches;
};

// Base URL of the stream in these cases: rtsp://cam:554/live (DESCRIBE's
// Content-Base is the same with a trailing slash).
const UriCase kUriCases[] = {
    {"SameAbsoluteUrl", "rtsp://cam:554/live", "rtsp://cam:554/live", "", true},
    {"PathOnly", "/live", "rtsp://cam:554/live", "", true},
    {"PathOnlyBoth", "/live", "/live", "", true},
    {"RequestPathOnly", "rtsp://cam:554/live", "/live", "", true},
    {"SignedWithTrailingSlash", "rtsp://cam:554/live/", "rtsp://cam:554/live", "", true},
    {"RequestWithTrailingSlash", "rtsp://cam:554/live", "rtsp://cam:554/live/", "", true},
    {"OtherHostName", "rtsp://192.0.2.7/live", "rtsp://cam:554/live", "", true},
    {"WithoutPort", "rtsp://cam/live", "rtsp://cam:554/live", "", true},
    {"Ipv6Host", "rtsp://[::1]:8554/live", "rtsp://[::1]:8554/live/", "", true},
    {"QueryKept", "rtsp://cam/live?res=hd", "/live?res=hd", "", true},
    {"OptionsStar", "*", "*", "", true},
    {"ServerRoot", "rtsp://cam:554/", "rtsp://cam:554", "", true},
    // ffmpeg: SETUP of a track, signed with the DESCRIBE URL.
    {"FfmpegSetupSignsBase", "rtsp://cam:554/live", "rtsp://cam:554/live/trackID=1",
     "rtsp://cam:554/live", true},
    {"FfmpegSetupBaseWithSlash", "rtsp://cam:554/live", "rtsp://cam:554/live/trackID=1",
     "rtsp://cam:554/live/", true},
    {"FfmpegPlaySignsBase", "rtsp://cam:554/live", "rtsp://cam:554/live/", "rtsp://cam:554/live",
     true},
    // GStreamer: each request signs its own URL.
    {"GstreamerSetupSignsTrack", "rtsp://cam:554/live/trackID=1", "rtsp://cam:554/live/trackID=1",
     "rtsp://cam:554/live", true},
    {"GstreamerPlayAggregate", "rtsp://cam:554/live/", "rtsp://cam:554/live", "rtsp://cam:554/live",
     true},

    {"OtherStream", "rtsp://cam:554/other", "rtsp://cam:554/live", "", false},
    {"PrefixIsNotTheSame", "rtsp://cam:554/liv", "rtsp://cam:554/live", "", false},
    {"TwoTrailingSlashes", "rtsp://cam:554/live//", "rtsp://cam:554/live", "", false},
    {"TrackWithoutBase", "rtsp://cam:554/live", "rtsp://cam:554/live/trackID=1", "", false},
    {"BaseOfAnotherStream", "rtsp://cam:554/live", "rtsp://cam:554/other/trackID=1",
     "rtsp://cam:554/other", false},
    {"TrackDoesNotSignBase", "rtsp://cam:554/live/trackID=1", "rtsp://cam:554/live",
     "rtsp://cam:554/live", false},
    {"TrackDoesNotSignOtherTrack", "rtsp://cam:554/live/trackID=1", "rtsp://cam:554/live/trackID=2",
     "rtsp://cam:554/live", false},
    {"BaseNameWithoutSlash", "rtsp://cam:554/live", "rtsp://cam:554/livestream",
     "rtsp://cam:554/live", false},
    {"SignedStarForStream", "*", "rtsp://cam:554/live", "", false},
    {"StarSignedAsPath", "/", "*", "", false},
    {"QueryDiffers", "rtsp://cam/live?res=hd", "rtsp://cam/live?res=sd", "", false},
    {"RelativePath", "live", "rtsp://cam:554/live", "", false},
    {"EmptyUri", "", "rtsp://cam:554/live", "", false},
};

class AuthUri : public testing::TestWithParam<UriCase> {};

// The arguments are three strings in a row, so a swapped pair would still compile; the one-way
// rows, such as TrackDoesNotSignBase, are the ones that would catch it.
TEST_P(AuthUri, Matches) {
    const UriCase& c = GetParam();
    EXPECT_EQ(auth::UriMatches(c.signedUri, c.requestUri, c.baseUrl), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Table, AuthUri, testing::ValuesIn(kUriCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
