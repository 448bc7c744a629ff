// The users file: loading, its refusals by line number, and the line
// generator.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "auth/users.h"
#include "auth_test_util.h"

namespace {

using auth::Algorithm;
using auth::UsersError;

// MD5("Mufasa:testrealm@host.com:Circle Of Life"), as RFC 2617's example
// implies, and SHA-256 of the same.
constexpr char kMufasaMd5[] = "939e7578ed9e3c518a452acee763bce9";
// Computed with the library's own hash function, while the MD5 value above is a literal. The MD5
// checks therefore pin the exact algorithm, and the SHA-256 ones pin that file, table and hash
// function agree.
const std::string kMufasaSha =
    authtest::Ha1(Algorithm::Sha256, "Mufasa", "testrealm@host.com", "Circle Of Life");

TEST(AuthUsers, LoadsAccountsCommentsAndBlankLines) {
    // Six lines, three of them accounts. Between them they cover a CRLF ending, spaces around an
    // account, an indented comment, a realm with a space inside and a last line without a newline.
    const std::string text =
        "# accounts\n"
        "\n"
        "Mufasa:testrealm@host.com:" +
        std::string(kMufasaMd5) + ":" + kMufasaSha +
        "\r\n"
        "  bob:testrealm@host.com:0123456789ABCDEF0123456789abcdef  \n"
        "   # indented comment\n"
        "carol:other realm:" +
        std::string(32, 'c');  // no final newline
    auth::UserTable table;
    const auto r = table.Load(text);
    ASSERT_EQ(r.error, UsersError::None);
    EXPECT_EQ(table.size(), 3u);

    auth::HexHash h;
    // The same `h` is used for all lookups, so each result is asserted before its text is read;
    // otherwise a failed lookup could be judged by the hash of the one before.
    ASSERT_TRUE(table.Lookup("Mufasa", "testrealm@host.com", Algorithm::Md5, h));
    EXPECT_EQ(h.View(), kMufasaMd5);
    ASSERT_TRUE(table.Lookup("Mufasa", "testrealm@host.com", Algorithm::Sha256, h));
    EXPECT_EQ(h.View(), kMufasaSha);
    ASSERT_TRUE(table.Lookup("bob", "testrealm@host.com", Algorithm::Md5, h));
    EXPECT_EQ(h.View(), "0123456789abcdef0123456789abcdef");  // stored in lower case
    // A missing SHA-256 hash is reported as not found; the lookup does not fall back to the MD5
    // hash of the same account.
    EXPECT_FALSE(table.Lookup("bob", "testrealm@host.com", Algorithm::Sha256, h));
    EXPECT_TRUE(table.Lookup("carol", "other realm", Algorithm::Md5, h));
    // User names are compared with case, and the realm is part of the key: the right user in
    // another realm is not found either.
    EXPECT_FALSE(table.Lookup("mufasa", "testrealm@host.com", Algorithm::Md5, h));
    EXPECT_FALSE(table.Lookup("Mufasa", "other", Algorithm::Md5, h));
}

// `badLine` has no newline of its own, since the test puts it between good lines. `name` becomes
// part of the test's name.
struct BadFileCase {
    const char* name;
    std::string badLine;
    UsersError error;
};

// Fields are split at colons, which explains some less obvious errors. In "ColonInRealm" the realm
// ends at "a", so "b" is read as the MD5 hash and is a BadHash. In "NoRealm" the hash lands in the
// realm's place and the hash field is missing. "Duplicate" repeats only user and realm, with a
// different hash, so a second password for one account is refused too. In "TooLong" the realm
// alone already reaches the limit.
const BadFileCase kBadFiles[] = {
    {"NoColon", "justaname", UsersError::MissingField},
    {"NoHash", "user:realm", UsersError::MissingField},
    {"ColonInRealm", "user:a:b:" + std::string(32, 'a'), UsersError::BadHash},
    {"FifthField", "user:realm:" + std::string(32, 'a') + ":" + std::string(64, 'a') + ":x",
     UsersError::BadHash},
    {"NoRealm", "user:" + std::string(32, 'a'), UsersError::MissingField},
    {"EmptyRealm", "user::" + std::string(32, 'a'), UsersError::MissingField},
    {"EmptyUser", ":realm:" + std::string(32, 'a'), UsersError::EmptyUser},
    {"HashTooShort", "user:realm:" + std::string(31, 'a'), UsersError::BadHash},
    {"HashNotHex", "user:realm:" + std::string(31, 'a') + "g", UsersError::BadHash},
    {"OnlySha256", "user:realm:" + std::string(64, 'a'), UsersError::BadHash},
    {"Sha256NotHex", "user:realm:" + std::string(32, 'a') + ":" + std::string(63, 'a') + "x",
     UsersError::BadHash},
    {"HashesSwapped", "user:realm:" + std::string(64, 'a') + ":" + std::string(32, 'a'),
     UsersError::BadHash},
    {"ControlInUser", "us\x01er:realm:" + std::string(32, 'a'), UsersError::ControlCharacter},
    {"TabInRealm", "user:re\talm:" + std::string(32, 'a'), UsersError::ControlCharacter},
    {"Duplicate", "alice:realm:" + std::string(32, 'b'), UsersError::Duplicate},
    {"TooLong", "user:" + std::string(auth::kMaxUsersLineLength, 'r') + ":" + std::string(32, 'a'),
     UsersError::TooLong},
};

class AuthUsersBad : public testing::TestWithParam<BadFileCase> {};

// A bad line is reported by its number only, and the whole file is
// refused: a table half loaded would let in a different set of users.
TEST_P(AuthUsersBad, RefusedWithItsLineNumber) {
    const BadFileCase& c = GetParam();
    const std::string text = "# header\nalice:realm:" + std::string(32, 'a') + "\n\n" + c.badLine +
                             "\nzed:realm:" + std::string(32, 'a') + "\n";
    auth::UserTable table;
    // Fills the table first, so that the checks below also prove that a failed load drops the
    // accounts of an earlier successful one.
    ASSERT_EQ(table.Load("old:realm:" + std::string(32, 'a')).error, UsersError::None);
    const auth::UsersLoadResult r = table.Load(text);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.line, 4u);
    EXPECT_EQ(table.size(), 0u);
    auth::HexHash h;
    EXPECT_FALSE(table.Lookup("alice", "realm", Algorithm::Md5, h));
    EXPECT_FALSE(table.Lookup("old", "realm", Algorithm::Md5, h));
}

// GoogleTest builds the test names from these, so each must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Table, AuthUsersBad, testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AuthUsers, GeneratedLineLoadsBack) {
    std::string line;
    ASSERT_EQ(auth::MakeUsersLine("Mufasa", "testrealm@host.com", "Circle Of Life", line),
              auth::LineError::None);
    EXPECT_EQ(line, "Mufasa:testrealm@host.com:" + std::string(kMufasaMd5) + ":" + kMufasaSha);
    auth::UserTable table;
    // The generator returns the line without a newline; whoever writes the file adds it.
    ASSERT_EQ(table.Load(line + "\n").error, UsersError::None);
    auth::HexHash h;
    ASSERT_TRUE(table.Lookup("Mufasa", "testrealm@host.com", Algorithm::Sha256, h));
    EXPECT_EQ(h.View(), kMufasaSha);
}

TEST(AuthUsers, GeneratorRefusesWhatTheFileCannotHold) {
    // Starts with text in it to show that a refusal empties the output, so a caller who ignores
    // the error cannot write an old line.
    std::string line = "left over";
    EXPECT_EQ(auth::MakeUsersLine("", "r", "p", line), auth::LineError::EmptyUser);
    EXPECT_EQ(line, "");
    EXPECT_EQ(auth::MakeUsersLine("a:b", "r", "p", line), auth::LineError::BadUser);
    // A newline in the name would split the entry into two lines of the file.
    EXPECT_EQ(auth::MakeUsersLine("a\nb", "r", "p", line), auth::LineError::BadUser);
    EXPECT_EQ(auth::MakeUsersLine("a", "", "p", line), auth::LineError::BadRealm);
    EXPECT_EQ(auth::MakeUsersLine("a", "r\r\n", "p", line), auth::LineError::BadRealm);
    // A URL is a tempting realm, but its colons would be taken for field separators.
    EXPECT_EQ(auth::MakeUsersLine("a", "rtsp://cam:554", "p", line), auth::LineError::BadRealm);
    // A password may hold anything: it is only hashed.
    EXPECT_EQ(auth::MakeUsersLine("a", "r", "p:\n\"", line), auth::LineError::None);
}

TEST(AuthUsers, ReadsAFile) {
    char path[] = "/tmp/auth_users_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The second line has no colon at all, so it fails as MissingField just as it would from a
    // string; this shows that the line number survives the trip through the file reader.
    const std::string text = "alice:realm:" + std::string(32, 'a') + "\nbad line\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    auth::UserTable table;
    const auto r = auth::ReadUsersFile(path, table);
    EXPECT_EQ(r.error, UsersError::MissingField);
    EXPECT_EQ(r.line, 2u);
    unlink(path);
    // The path is now gone, so the same call that reported a line before must report Unreadable,
    // as must a null path.
    EXPECT_EQ(auth::ReadUsersFile(path, table).error, UsersError::Unreadable);
    EXPECT_EQ(auth::ReadUsersFile(nullptr, table).error, UsersError::Unreadable);
}

}  // namespace
