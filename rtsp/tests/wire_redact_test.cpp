// What the printers are given of a request: credentials replaced, the
// rest as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "wire/redact.h"

namespace {

// A piece of request text and what may be printed of it. Both are std::string so that a row can
// hold a NUL.
struct Case {
    const char* name;
    std::string in;
    std::string out;
};

// The last '@' before the path ends the user information, so "a:p@ss@h" keeps only h, while an '@'
// after the first '/' belongs to the path. Line ends and the blanks that begin folded lines stay
// as they were. The NUL row passes its lengths, 20 and 29 bytes, because the text would otherwise
// stop at the NUL.
const Case kCases[] = {
    {"no credentials", "OPTIONS rtsp://h/live RTSP/1.0\r\nCSeq: 1\r\n\r\n",
     "OPTIONS rtsp://h/live RTSP/1.0\r\nCSeq: 1\r\n\r\n"},
    {"Digest header",
     "DESCRIBE rtsp://h/live RTSP/1.0\r\nCSeq: 2\r\nAuthorization: Digest username=\"a\", "
     "response=\"0123\"\r\nAccept: application/sdp\r\n\r\n",
     "DESCRIBE rtsp://h/live RTSP/1.0\r\nCSeq: 2\r\nAuthorization: [redacted]\r\nAccept: "
     "application/sdp\r\n\r\n"},
    {"any case, no space, LF only", "authorization:Basic YTpi\nPROXY-AUTHORIZATION : Basic YTpi\n",
     "authorization: [redacted]\nPROXY-AUTHORIZATION : [redacted]\n"},
    {"folded continuation lines",
     "Authorization: Digest username=\"a\",\r\n response=\"0123\",\r\n\tnc=00000001\r\nCSeq: 3\r\n",
     "Authorization: [redacted]\r\n [redacted]\r\n\t[redacted]\r\nCSeq: 3\r\n"},
    {"a folded line after another header is left", "CSeq: 3\r\n continued\r\n",
     "CSeq: 3\r\n continued\r\n"},
    {"user information in URLs",
     "DESCRIBE rtsp://alice:wonderland@h:554/live RTSP/1.0\r\nX: http://b@c/ rtsp://d/e@f\r\n",
     "DESCRIBE rtsp://[redacted]@h:554/live RTSP/1.0\r\nX: http://[redacted]@c/ rtsp://d/e@f\r\n"},
    {"an '@' in the password", "GET rtsp://a:p@ss@h/live", "GET rtsp://[redacted]@h/live"},
    {"a header named like it", "X-Authorization-Hint: none\r\n", "X-Authorization-Hint: none\r\n"},
    {"a NUL ends a line", std::string("Authorization: a\0b\r\n", 20),
     std::string("Authorization: [redacted]\0b\r\n", 29)},
};

class WireRedact : public testing::TestWithParam<Case> {};

TEST_P(WireRedact, Case) {
    EXPECT_EQ(wire::RedactCredentials(GetParam().in), GetParam().out);
}

// GoogleTest allows only letters, digits and underscores in these names, so other characters
// become '_'. Row names must still differ after that.
INSTANTIATE_TEST_SUITE_P(Table, WireRedact, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        // The cast matters where char is signed: isalnum is undefined for negative values other
        // than EOF.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// The whole name has to match, in any case; a longer name that begins the same does not.
TEST(WireRedactHeaders, CredentialHeaderNames) {
    EXPECT_TRUE(wire::IsCredentialHeader("Authorization"));
    EXPECT_TRUE(wire::IsCredentialHeader("AUTHORIZATION"));
    EXPECT_TRUE(wire::IsCredentialHeader("proxy-authorization"));
    EXPECT_FALSE(wire::IsCredentialHeader("WWW-Authenticate"));
    EXPECT_FALSE(wire::IsCredentialHeader("Authorization2"));
}

}  // namespace
