// Exec of the media player runs the stand-in; /proc/asound/cards through a
// child program that reads it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "preload_fixture.h"

extern char** environ;

namespace boardsim::testing {
namespace {

// The exec calls take pointers to non-const char, hence the casts; the array must end with a null
// pointer.
char* const kPlayerArgv[] = {
    const_cast<char*>("/usr/bin/mplayer"),
    const_cast<char*>("-wid"),
    const_cast<char*>("77"),
    const_cast<char*>("-tv"),
    const_cast<char*>("driver=v4l2:device=/dev/video3:norm=PAL:width=352:height=288:"),
    const_cast<char*>("tv:///1"),
    nullptr};
// The log line expected for kPlayerArgv: the word player, then the arguments joined by blanks.
// Both must be changed together. No argument holds a blank, so none is quoted.
const char kPlayerLine[] =
    "player /usr/bin/mplayer -wid 77 -tv "
    "driver=v4l2:device=/dev/video3:norm=PAL:width=352:height=288: tv:///1";

// Starts the player the way one of the exec calls does; the child's pid.
pid_t startPlayer(const std::function<int()>& exec) {
    const pid_t pid = fork();
    if (pid == 0) {
        exec();
        // Reached only when exec fails. _exit keeps the forked copy of the test program from
        // flushing inherited buffers or running exit handlers; 127 is the shell's code for a
        // command that could not be run.
        _exit(127);
    }
    return pid;
}

// Gives the exit code, or 128 plus the signal number. A player that ends itself cleanly on SIGTERM
// gives 0, while one killed by the signal gives 128 + 15 = 143, so the two can be told apart.
int stopAndReap(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// posix_spawn and posix_spawnp share one signature, so either fits the parameter. They return an
// error number instead of setting errno, and a failure becomes -1 as with fork.
pid_t spawnPlayer(decltype(&posix_spawn) spawn) {
    pid_t pid = -1;
    return spawn(&pid, kPlayerArgv[0], nullptr, nullptr, kPlayerArgv, environ) == 0 ? pid : -1;
}

TEST_F(PreloadTest, ExecOfThePlayerRunsTheStandIn) {
    ASSERT_FALSE(playerPath().empty());
    const char* path = kPlayerArgv[0];
    struct Case {
        const char* name;
        std::function<pid_t()> start;
    } cases[] = {
        {"execv", [&] { return startPlayer([&] { return execv(path, kPlayerArgv); }); }},
        {"execve", [&] { return startPlayer([&] { return execve(path, kPlayerArgv, environ); }); }},
        {"execvp", [&] { return startPlayer([&] { return execvp(path, kPlayerArgv); }); }},
        {"execvpe",
         [&] { return startPlayer([&] { return execvpe(path, kPlayerArgv, environ); }); }},
        {"posix_spawn", [] { return spawnPlayer(&posix_spawn); }},
        {"posix_spawnp", [] { return spawnPlayer(&posix_spawnp); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without an empty log, waitForLog would find the lines of the previous round at once.
        clearLog();
        const pid_t pid = c.start();
        ASSERT_GT(pid, 0);
        // Waiting for the player's own line also makes sure that the child is past its exec before
        // stopAndReap sends SIGTERM.
        EXPECT_EQ(waitForLog("player "), kPlayerLine);
        EXPECT_EQ(waitForLog("exec "), "exec /usr/bin/mplayer -> " + playerPath());
        EXPECT_EQ(stopAndReap(pid), 0);
    }
}

TEST_F(PreloadTest, PlayerChoiceAndOtherProgramsAreNotRedirected) {
    // Set in this process, so the forked child inherits it. SetUp of the next test removes it
    // again.
    setenv("BOARDSIM_PLAYER", "/bin/true", 1);
    pid_t pid = startPlayer([] { return execv(kPlayerArgv[0], kPlayerArgv); });
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Exactly one line: the redirection is logged, and /bin/true writes no player line of its own.
    EXPECT_EQ(logLines(), std::vector<std::string>{"exec /usr/bin/mplayer -> /bin/true"});

    clearLog();
    char* const trueArgv[] = {const_cast<char*>("/bin/true"), nullptr};
    pid = startPlayer([&] { return execv("/bin/true", trueArgv); });
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(logLines().empty());
}

// Reads up to the end of the stream, which a pipe reports only after all its write ends are
// closed.
std::string readAllFrom(int fd) {
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

TEST_F(PreloadTest, SoundCardListThroughCatAndStdio) {
    writeState({"board torvic", "asound_card 2"});
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        execlp("cat", "cat", "/proc/asound/cards", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's copy of the write end must go first, or readAllFrom would never see the end and
    // would hang.
    close(out[1]);
    const std::string text = readAllFrom(out[0]);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const size_t k = text.find("vq3350");
    ASSERT_NE(k, std::string::npos) << text;
    // The card number stands three characters before the name, as in "2 [vq3350".
    EXPECT_EQ(text[k - 3], '2') << text;

    FILE* f = fopen("/proc/asound/cards", "r");
    ASSERT_NE(f, nullptr);
    char buf[4096] = {};
    // One byte is held back so that the zero-filled buffer stays a terminated string. The stdio
    // read must give just as many bytes as cat did.
    EXPECT_EQ(fread(buf, 1, sizeof buf - 1, f), text.size());
    fclose(f);
    EXPECT_EQ(std::string(buf), text);

    writeState({"board torvic", "asound_card missing"});
    // Cleared so that ENOENT can only come from the calls that follow.
    errno = 0;
    EXPECT_EQ(fopen("/proc/asound/cards", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace boardsim::testing
