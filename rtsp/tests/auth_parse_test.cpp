// The Authorization parser and the strict Base64 decoders.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "auth/base64.h"
#include "auth/params.h"

namespace {

using auth::ParseError;
using Params = std::vector<std::pair<std::string, std::string>>;

// Tests the path from an Authorization value to its parts, and the Base64 decoders beside it.
// ParseCredentials splits the text into a scheme followed by either a token68 or a list of
// parameters, and a row states all three along with the error. Most checks are table rows, while
// limits and round trips that need a loop or a computed string have tests of their own. The
// decoders are strict: text that is not the exact encoding of some bytes is refused rather than
// repaired.
struct ParseCase {
    const char* name;
    std::string input;
    ParseError error;
    std::string scheme;
    std::string token68;
    Params params;
};

// The scheme keeps its spelling while parameter names come out in lower case, so nc and NC are
// duplicates. A backslash in quotes stands for the next character: a\bc gives abc. Rows with an
// error expect empty results, so a failure after some good parameters leaves nothing half parsed.
// NulInQuotes passes its length, 14, because a plain C string would end at the NUL. The TooLong
// rows are built from the limits and follow them when they change.
const ParseCase kParseCases[] = {
    {"DigestQuotedAndTokens",
     R"(Digest username="Mufasa", realm="testrealm@host.com", qop=auth, nc=00000001)",
     ParseError::None,
     "Digest",
     "",
     {{"username", "Mufasa"},
      {"realm", "testrealm@host.com"},
      {"qop", "auth"},
      {"nc", "00000001"}}},
    {"EscapesInsideQuotes",
     R"(Digest username="Mu\"fa\\sa", realm="a\bc")",
     ParseError::None,
     "Digest",
     "",
     {{"username", "Mu\"fa\\sa"}, {"realm", "abc"}}},
    {"CommaAndEqualsInsideQuotes",
     R"(Digest uri="rtsp://h/a,b=c", nonce="x")",
     ParseError::None,
     "Digest",
     "",
     {{"uri", "rtsp://h/a,b=c"}, {"nonce", "x"}}},
    {"SchemeAndNamesAnyCase",
     R"(dIgEsT UserName="u", REALM="r")",
     ParseError::None,
     "dIgEsT",
     "",
     {{"username", "u"}, {"realm", "r"}}},
    {"WhiteSpaceAroundEqualsAndCommas",
     "Digest  a = \"1\" ,\tb=2 ,c =3  ",
     ParseError::None,
     "Digest",
     "",
     {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
    {"EmptyListElements",
     "Digest ,a=1,, b=2,",
     ParseError::None,
     "Digest",
     "",
     {{"a", "1"}, {"b", "2"}}},
    {"EmptyQuotedValue",
     R"(Digest opaque="", a=1)",
     ParseError::None,
     "Digest",
     "",
     {{"opaque", ""}, {"a", "1"}}},
    {"UnknownParamsKept",
     R"(Digest foo=bar, username="u")",
     ParseError::None,
     "Digest",
     "",
     {{"foo", "bar"}, {"username", "u"}}},
    // A careless client leaving a path unquoted still parses.
    {"BarePathValue",
     "Digest uri=rtsp://h:554/live, a=1",
     ParseError::None,
     "Digest",
     "",
     {{"uri", "rtsp://h:554/live"}, {"a", "1"}}},
    {"BasicToken68",
     "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==",
     ParseError::None,
     "Basic",
     "QWxhZGRpbjpvcGVuIHNlc2FtZQ==",
     {}},
    {"SchemeAlone", "  Negotiate ", ParseError::None, "Negotiate", "", {}},
    {"UnicodeInQuotes",
     "Digest username=\"J\xc3\xb6rg\"",
     ParseError::None,
     "Digest",
     "",
     {{"username", "J\xc3\xb6rg"}}},

    {"Empty", "", ParseError::Empty, "", "", {}},
    {"OnlySpaces", " \t ", ParseError::Empty, "", "", {}},
    {"SchemeNotAToken", "Dig@st a=1", ParseError::BadScheme, "", "", {}},
    {"CommaRightAfterScheme", "Digest,a=1", ParseError::BadScheme, "", "", {}},
    {"ParamWithoutValue", "Digest a=, b=1", ParseError::BadSyntax, "", "", {}},
    {"ParamWithoutEquals", "Digest a b=1", ParseError::BadSyntax, "", "", {}},
    {"JunkAfterQuotedValue", R"(Digest a="1"x, b=2)", ParseError::BadSyntax, "", "", {}},
    {"NoNameBeforeEquals", "Digest =1", ParseError::BadSyntax, "", "", {}},
    {"UnterminatedQuote", R"(Digest a="abc, b=1)", ParseError::UnterminatedQuote, "", "", {}},
    {"BackslashAtEnd", "Digest a=\"abc\\", ParseError::UnterminatedQuote, "", "", {}},
    {"NewlineInQuotes", "Digest a=\"x\r\ny\"", ParseError::ControlCharacter, "", "", {}},
    {"NulInQuotes", std::string("Digest a=\"x\0y\"", 14), ParseError::ControlCharacter, "", "", {}},
    {"EscapedControl", "Digest a=\"x\\\x01\"", ParseError::ControlCharacter, "", "", {}},
    {"DuplicateSameCase",
     R"(Digest response="a", response="b")",
     ParseError::DuplicateParam,
     "",
     "",
     {}},
    {"DuplicateOtherCase",
     R"(Digest nc=00000001, NC=00000002)",
     ParseError::DuplicateParam,
     "",
     "",
     {}},
    {"ValueTooLong",
     "Digest a=\"" + std::string(auth::kMaxParamValueLength + 1, 'x') + "\"",
     ParseError::TooLong,
     "",
     "",
     {}},
    {"BareValueTooLong",
     "Digest a=" + std::string(auth::kMaxParamValueLength + 1, 'x'),
     ParseError::TooLong,
     "",
     "",
     {}},
    {"WholeValueTooLong",
     "Digest a=" + std::string(auth::kMaxCredentialsLength, 'x'),
     ParseError::TooLong,
     "",
     "",
     {}},
};

// An empty fixture: the plain TEST cases further down share its suite name, which gtest allows
// because the INSTANTIATE prefix sets the table's tests apart.
class AuthParse : public testing::TestWithParam<ParseCase> {};

TEST_P(AuthParse, Case) {
    const ParseCase& c = GetParam();
    auth::Credentials creds;
    // The result fields are compared on failing rows as well, where they must be empty.
    ASSERT_EQ(auth::ParseCredentials(c.input, creds), c.error);
    EXPECT_EQ(creds.scheme, c.scheme);
    EXPECT_EQ(creds.token68, c.token68);
    // Compares whole vectors, so the order of the parameters counts as well as their number and
    // values.
    EXPECT_EQ(creds.params, c.params);
}

INSTANTIATE_TEST_SUITE_P(Table, AuthParse, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The other side of ValueTooLong: exactly the limit is accepted, one character more is not. The
// quotes do not count towards the length.
TEST(AuthParse, ValueAtTheLengthLimitIsTaken) {
    const std::string value(auth::kMaxParamValueLength, 'v');
    auth::Credentials creds;
    ASSERT_EQ(auth::ParseCredentials("Digest a=\"" + value + "\"", creds), ParseError::None);
    ASSERT_NE(creds.Find("a"), nullptr);
    EXPECT_EQ(*creds.Find("a"), value);
}

TEST(AuthParse, TooManyParams) {
    std::string header = "Digest ";
    // The <= makes one parameter more than the limit. Numbered names keep them distinct, so
    // DuplicateParam cannot be reported instead.
    for (size_t i = 0; i <= auth::kMaxParams; ++i) header += "p" + std::to_string(i) + "=1,";
    auth::Credentials creds;
    EXPECT_EQ(auth::ParseCredentials(header, creds), ParseError::TooLong);
    // The parameters before the excess one are well formed, yet none may remain.
    EXPECT_TRUE(creds.params.empty());
}

// One text for one decoder, chosen by urlSafe. bytes is compared when ok is true and is left empty
// in the refused rows.
struct Base64Case {
    const char* name;
    const char* text;
    bool urlSafe;
    bool ok;
    std::string bytes;
};

// The standard decoder demands padding and the URL-safe one refuses it. StrayLowBits: YWJ= carries
// 18 bits for two bytes, and the last two, from J (001001), are 01 where they must be 00; YWI=
// ends in 00 and gives "ab". UrlSafeLoneChar: the fifth character brings six bits, too few for a
// byte.
const Base64Case kBase64Cases[] = {
    {"Padded2", "QWxhZGRpbjpvcGVuIHNlc2FtZQ==", false, true, "Aladdin:open sesame"},
    {"Padded1", "YWI=", false, true, "ab"},
    {"Unpadded", "YWJj", false, true, "abc"},
    {"Empty", "", false, true, ""},
    {"PlusAndSlash", "+/+/", false, true, "\xfb\xff\xbf"},
    {"MissingPadding", "YWI", false, false, ""},
    {"PaddingInTheMiddle", "YQ==YQ==", false, false, ""},
    {"ThreePads", "Y===", false, false, ""},
    {"StrayLowBits", "YWJ=", false, false, ""},
    {"SpaceInside", "YW Jj", false, false, ""},
    {"UrlAlphabetInStandard", "-_-_", false, false, ""},
    {"UrlSafe", "-_-_", true, true, "\xfb\xff\xbf"},
    {"UrlSafeUnpadded", "YWI", true, true, "ab"},
    {"UrlSafeRefusesPadding", "YWI=", true, false, ""},
    {"UrlSafeRefusesPlus", "+/+/", true, false, ""},
    {"UrlSafeLoneChar", "YWJjZ", true, false, ""},
};

class AuthBase64 : public testing::TestWithParam<Base64Case> {};

TEST_P(AuthBase64, Decode) {
    const Base64Case& c = GetParam();
    const auto out = c.urlSafe ? auth::DecodeBase64Url(c.text) : auth::DecodeBase64(c.text);
    // Presence of a value is checked apart from its content, since the Empty row succeeds with
    // zero bytes and must not look like a refusal.
    ASSERT_EQ(out.has_value(), c.ok);
    if (c.ok) {
        EXPECT_EQ(std::string(out->begin(), out->end()), c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AuthBase64, testing::ValuesIn(kBase64Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lengths 0 to 7 meet each remainder of division by three at least twice, and so each padding
// form: none, two characters and one.
TEST(AuthBase64, RoundTripsEveryLengthRemainder) {
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 8; ++n) {
        const auto url = auth::DecodeBase64Url(auth::EncodeBase64Url(bytes));
        const auto std = auth::DecodeBase64(auth::EncodeBase64(bytes));
        ASSERT_TRUE(url && std) << n;
        EXPECT_EQ(*url, bytes);
        EXPECT_EQ(*std, bytes);
        // Grows after the checks, so in pass n the vector holds n bytes, starting with the empty
        // one.
        bytes.push_back(uint8_t(0xf0 + n));
    }
    EXPECT_EQ(auth::EncodeBase64(std::vector<uint8_t>{'a', 'b'}), "YWI=");
    // 0xfb 0xff is 111110 111111 1111 in bits; filled up with two zeros the last group is 60. The
    // values 62, 63 and 60 give "-_8", with no padding added.
    EXPECT_EQ(auth::EncodeBase64Url(std::vector<uint8_t>{0xfb, 0xff}), "-_8");
}

}  // namespace
