// The exported users-file calls: a line made for a password, read back
// from a file, gives the hashes a Digest check needs; bad files and bad
// arguments are refused with a line number and a fixed text.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "rtspserver.h"

namespace {

// Hashes through OpenSSL directly, so the expected values do not depend on the library under test.
// Each byte becomes two lower-case digits, giving 32 characters for MD5 and 64 for SHA-256. The
// size 3 given to snprintf covers two digits and the NUL, which the next round overwrites.
std::string Hash(const EVP_MD* md, const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), out, &n, md, nullptr);
    char hex[2 * EVP_MAX_MD_SIZE + 1] = {};
    for (unsigned int i = 0; i < n; ++i) std::snprintf(hex + 2 * i, 3, "%02x", out[i]);
    return hex;
}

// Gives each test its own file under /tmp. Only the path is kept: the descriptor is closed at
// once, Write reopens the file by name, and TearDown removes it.
class UsersFile : public testing::Test {
protected:
    void SetUp() override {
        // Must be a writable array, because mkstemp replaces the X's in place.
        char name[] = "/tmp/rtsp-users-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
    }
    void TearDown() override { unlink(path_.c_str()); }
    // Mode "w" truncates, so a second call replaces the content instead of adding to it. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    void Write(const std::string& text) {
        FILE* f = std::fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    std::string path_;
};

TEST_F(UsersFile, MadeLineReadsBackAsTheHashes) {
    char line[256];
    ASSERT_EQ(RTSPAuthMakeUsersLine("alice", "cams", "wonder land", line, sizeof line), 0);
    const std::string md5 = Hash(EVP_md5(), "alice:cams:wonder land");
    const std::string sha = Hash(EVP_sha256(), "alice:cams:wonder land");
    EXPECT_EQ(std::string(line), "alice:cams:" + md5 + ":" + sha);

    // Bob's line stops after the MD5 hash, which makes the SHA-256 field optional and sets up the
    // "none" case for him below.
    Write("# users\n\n" + std::string(line) + "\nbob:cams:" + Hash(EVP_md5(), "bob:cams:x") + "\n");
    int32_t errorLine = -1;
    const char* errorText = nullptr;
    RTSPAuthUsers* users = RTSPAuthUsersLoad(path_.c_str(), &errorLine, &errorText);
    ASSERT_NE(users, nullptr) << errorText;

    // A result of 0 means the hash was written and 1 means there is none. For the latter ha1 is
    // empty, so a refused lookup may leave no text in the buffer.
    struct Case {
        const char* user;
        const char* realm;
        const char* algorithm;
        int result;
        std::string ha1;
    };
    const Case cases[] = {
        {"alice", "cams", "MD5", 0, md5},
        {"alice", "cams", "SHA-256", 0, sha},
        {"bob", "cams", "MD5", 0, Hash(EVP_md5(), "bob:cams:x")},
        {"bob", "cams", "SHA-256", 1, ""},  // no SHA-256 hash on his line
        {"alice", "other", "MD5", 1, ""},
        {"carol", "cams", "MD5", 1, ""},
        {"alice", "cams", "MD5-sess", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.realm + " " + c.algorithm);
        // Room for the longest hash, 64 SHA-256 digits, plus the NUL. It is cleared for each case
        // so that no earlier hash can satisfy the comparison.
        char ha1[65] = {};
        EXPECT_EQ(RTSPAuthUsersCredentials(users, c.user, c.realm, c.algorithm, ha1, sizeof ha1),
                  c.result);
        EXPECT_EQ(std::string(ha1), c.ha1);
    }
    // Too little room for the hash is "none", never a cut hash.
    char small[32];
    // An MD5 hash has exactly 32 digits, so this buffer is short by just the terminator.
    EXPECT_EQ(RTSPAuthUsersCredentials(users, "alice", "cams", "MD5", small, sizeof small), 1);
    RTSPAuthUsersFree(users);
    RTSPAuthUsersFree(nullptr);
}

TEST_F(UsersFile, BadFilesAreRefusedByLine) {
    const std::string md5 = Hash(EVP_md5(), "a:r:p");
    struct Case {
        const char* name;
        std::string text;
        int32_t line;
        const char* why;
    };
    const Case cases[] = {
        {"short hash", "a:r:" + md5 + "\nb:r:abc\n", 2, "bad hash"},
        {"missing realm", "# x\na::" + md5 + "\n", 2, nullptr},
        {"duplicate", "a:r:" + md5 + "\na:r:" + md5 + "\n", 2, nullptr},
        {"no hash", "a:r\n", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.text);
        int32_t line = -1;
        const char* why = nullptr;
        EXPECT_EQ(RTSPAuthUsersLoad(path_.c_str(), &line, &why), nullptr);
        EXPECT_EQ(line, c.line);
        ASSERT_NE(why, nullptr);
        if (c.why != nullptr) {
            EXPECT_STREQ(why, c.why);
        }
        // The text names the fault, never the line.
        EXPECT_EQ(std::string(why).find(md5), std::string::npos);
    }
    int32_t line = -1;
    const char* why = nullptr;
    EXPECT_EQ(RTSPAuthUsersLoad("/nonexistent/users", &line, &why), nullptr);
    EXPECT_EQ(line, 0);
    // Both output pointers may be null, even when the call fails.
    EXPECT_EQ(RTSPAuthUsersLoad(nullptr, nullptr, nullptr), nullptr);
}

TEST(UsersLine, BadArgumentsAreRefused) {
    char line[256];
    struct Case {
        const char* name;
        const char* user;
        const char* realm;
        const char* password;
        size_t size;
    };
    // In the last case the full line needs 102 bytes: "a:r:" is 4, the MD5 hash 32, a colon 1, the
    // SHA-256 hash 64 and the NUL 1. With 40 the MD5 part would fit, yet nothing partial may be
    // returned.
    const Case cases[] = {
        {"empty user", "", "r", "p", sizeof line},
        {"':' in the user", "a:b", "r", "p", sizeof line},
        {"control character in the user", "a\tb", "r", "p", sizeof line},
        {"':' in the realm", "a", "r:s", "p", sizeof line},
        {"empty realm", "a", "", "p", sizeof line},
        {"null password", "a", "r", nullptr, sizeof line},
        {"too little room", "a", "r", "p", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 'x' so that the check for an empty string proves the refusing call cleared
        // the buffer itself.
        std::memset(line, 'x', sizeof line);
        EXPECT_EQ(RTSPAuthMakeUsersLine(c.user, c.realm, c.password, line, c.size),
                  RTSP_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(line[0], '\0');
    }
    EXPECT_EQ(RTSPAuthMakeUsersLine("a", "r", "p", nullptr, 10), RTSP_ERR_INVALID_ARGUMENT);
}

}  // namespace
