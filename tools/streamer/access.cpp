/*
 * Handles the passwords that viewers of an RTSP server log in with, in two separate uses.
 * RunPasswd is a command of its own: it reads a password from the terminal or standard input and
 * prints a line for the users file. For the server, ParseAuthSchemes turns the option text into a
 * bit mask, and ProtectServer loads the users file and hands the users and the mask to the server.
 * The loaded users stay in one global until ReleaseUsers frees them, so that call belongs after
 * the server's last credential lookup.
 */
#include "access.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace streamer {

namespace {

// Owned here, but the server also gets this pointer as the user data of its credentials callback.
// There is one slot, so release the users before protecting a server again.
RTSPAuthUsers* gUsers = nullptr;

void Wipe(std::string& s) {
    // Writing through volatile keeps the compiler from dropping stores to memory that is not read
    // again. The size is needed for the loop, so clear() comes last.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// One line from `in`, without its line break; false at the end.
bool ReadLine(FILE* in, std::string& line) {
    line.clear();
    // An int, so that EOF stays distinct from a byte of value 0xFF.
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line += char(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A last line without a line break still counts. An empty line followed by a break gives true
    // with no text, which RunPasswd then refuses as an empty password.
    return c != EOF || !line.empty();
}

// Asks on the terminal with echo off.
bool AskHidden(const char* prompt, std::string& answer) {
    // Opens the terminal itself, because standard output is meant to be redirected into the users
    // file and the prompt must not end up there.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (tty == nullptr) return false;
    const int fd = fileno(tty);
    termios saved{};
    const bool hidden = tcgetattr(fd, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards input typed before the prompt, so stray keys do not become part
        // of the password.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt, tty);
    // Makes the prompt appear before the wait, and C requires a flush when a stream opened for
    // update goes from writing to reading.
    std::fflush(tty);
    const bool ok = ReadLine(tty, answer);
    // Runs whether or not a line was read, so the terminal does not stay without echo.
    if (hidden) tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    return ok;
}

void PasswdUsage() {
    std::fprintf(stderr,
                 "usage: rtsp-file-streamer passwd [--realm REALM] USER >> users\n"
                 "  reads the password from the terminal (without echo), or one line from\n"
                 "  standard input, and prints the users-file line for USER\n");
}

}  // namespace

// Returns the exit status: 0 when the line or the help was printed, 1 when the work failed, 2 for
// wrong arguments. Scanning starts at 2, after the program name and the command word.
int RunPasswd(int argc, char** argv) {
    std::string realm = "rtspserver";
    std::string user;
    for (int i = 2; i < argc; ++i) {
        // A final "--realm" without a value fails this test and, as it starts with '-', ends in
        // the usage message. So does a second user name.
        if (std::strcmp(argv[i], "--realm") == 0 && i + 1 < argc) {
            realm = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PasswdUsage();
            return 0;
        } else if (user.empty() && argv[i][0] != '-') {
            user = argv[i];
        } else {
            PasswdUsage();
            return 2;
        }
    }
    if (user.empty()) {
        PasswdUsage();
        return 2;
    }
    std::string password;
    if (isatty(STDIN_FILENO)) {
        std::string again;
        const bool asked = AskHidden("Password: ", password) && AskHidden("Again: ", again);
        const bool same = asked && password == again;
        // The comparison has to come first; the second copy is then wiped whether or not the two
        // agree.
        Wipe(again);
        if (!same) {
            Wipe(password);
            std::fprintf(stderr, "rtsp-file-streamer: %s\n",
                         asked ? "the passwords differ" : "no terminal to ask on");
            return 1;
        }
    } else if (!ReadLine(stdin, password)) {
        std::fprintf(stderr, "rtsp-file-streamer: no password on standard input\n");
        return 1;
    }
    if (password.empty()) {
        std::fprintf(stderr, "rtsp-file-streamer: empty password\n");
        return 1;
    }
    std::string line(user.size() + realm.size() + 128, '\0');
    const int32_t made = RTSPAuthMakeUsersLine(user.c_str(), realm.c_str(), password.c_str(),
                                               line.data(), line.size());
    // Wiped before the result is looked at, so the error return below is covered too.
    Wipe(password);
    if (made != 0) {
        std::fprintf(stderr, "rtsp-file-streamer: %s\n",
                     made == RTSP_ERR_INVALID_ARGUMENT
                         ? "the user name may not be empty nor hold ':', nor the realm ':'"
                         : "hashing failed");
        return 1;
    }
    // Printed through c_str(), which stops at the first zero byte: the buffer is larger than the
    // text and zero-filled, so its full size must not be written.
    std::printf("%s\n", line.c_str());
    Wipe(line);
    return 0;
}

// For "digest-md5,basic" the first comma is at 10, which gives "digest-md5"; start moves to 11,
// and "basic" runs to the end. The result is both bits combined. On failure, schemes may hold the
// bits read so far, so use it after true alone.
bool ParseAuthSchemes(const std::string& list, unsigned& schemes) {
    static const struct {
        const char* name;
        unsigned bit;
    } kSchemes[] = {{"digest-sha256", RTSP_AUTH_DIGEST_SHA256},
                    {"digest-md5", RTSP_AUTH_DIGEST_MD5},
                    {"basic", RTSP_AUTH_BASIC}};
    schemes = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        unsigned bit = 0;
        for (const auto& s : kSchemes) {
            if (name == s.name) bit = s.bit;
        }
        // Names must match exactly, so an empty list, a trailing comma or a space after a comma is
        // refused. Success therefore means that at least one bit is set.
        if (bit == 0) {
            std::fprintf(stderr,
                         "rtsp-file-streamer: --auth-schemes: unknown scheme \"%s\" (known: "
                         "digest-sha256, digest-md5, basic)\n",
                         name.c_str());
            return false;
        }
        schemes |= bit;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool ProtectServer(intptr_t server, const std::string& usersPath, const std::string& realm,
                   unsigned schemes) {
    int32_t line = 0;
    const char* why = nullptr;
    gUsers = RTSPAuthUsersLoad(usersPath.c_str(), &line, &why);
    if (gUsers == nullptr) {
        // A line number above 0 points to a bad line, with the reason in `why`. If it is still 0,
        // the message speaks of the file as a whole and leaves `why` out.
        if (line > 0) {
            std::fprintf(stderr, "rtsp-file-streamer: %s line %d: %s\n", usersPath.c_str(),
                         int(line), why);
        } else {
            std::fprintf(stderr, "rtsp-file-streamer: cannot read %s\n", usersPath.c_str());
        }
        return false;
    }
    RTSPAuthConfig config{};
    config.realm = realm.c_str();
    config.credentials = RTSPAuthUsersCredentials;
    config.credentialsUserData = gUsers;
    config.schemes = schemes;
    if (RTSPServerSetAuth(server, &config) != 0) {
        std::fprintf(stderr, "rtsp-file-streamer: access control refused (realm \"%s\")\n",
                     realm.c_str());
        RTSPAuthUsersFree(gUsers);
        // Reset so that a later ReleaseUsers does not free the same users twice.
        gUsers = nullptr;
        return false;
    }
    // The library offers Basic only over TLS: alone, it leaves the plain
    // ports a 401 without any challenge a viewer could answer.
    if (schemes == RTSP_AUTH_BASIC) {
        std::fprintf(stderr,
                     "rtsp-file-streamer: only Basic is offered, and only over TLS: viewers "
                     "of the plain RTSP and HTTP ports cannot log in\n");
    }
    // The Basic-only case is a warning, not a failure: the server is still protected.
    return true;
}

void ReleaseUsers() {
    RTSPAuthUsersFree(gUsers);
    gUsers = nullptr;
}

}  // namespace streamer
