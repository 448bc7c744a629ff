/*
 * Gives each preload test its own temporary directory with a state file and a log, and hands both
 * paths to the simulator through environment variables. Tests write the state, start programs that
 * inherit this environment, and then read the log or the state to see what happened. The programs
 * run on their own time, so waitForLog polls, whereas runTool returns only after the tool has
 * ended.
 */
#include "preload_fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace boardsim::testing {

namespace {
std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
}  // namespace

std::string toolPath() {
    return envOrEmpty("BOARDSIM_TEST_TOOL");
}
std::string playerPath() {
    return envOrEmpty("BOARDSIM_TEST_PLAYER");
}
std::string libraryPath() {
    return envOrEmpty("BOARDSIM_TEST_LIBRARY");
}

// Clears the variables that an earlier test or the caller may have left, so every test starts from
// the same settings. Without DISPLAY, a started player is not pointed at an X server.
void PreloadTest::SetUp() {
    char pattern[] = "/tmp/boardsim-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    statePath_ = dir_ + "/state";
    logPath_ = dir_ + "/log";
    setenv("BOARDSIM_STATE", statePath_.c_str(), 1);
    setenv("BOARDSIM_LOG", logPath_.c_str(), 1);
    unsetenv("BOARDSIM_BOARD");
    unsetenv("BOARDSIM_PLAYER");
    unsetenv("DISPLAY");
}

void PreloadTest::TearDown() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// Replaces the whole file; the stream closes on return, so a program started next sees all the
// lines.
void PreloadTest::writeState(const std::vector<std::string>& lines) {
    std::ofstream out(statePath_, std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
}

std::string PreloadTest::readState() const {
    std::ifstream in(statePath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A log that does not exist yet reads as no lines, which lets waitForLog poll before the first
// entry.
std::vector<std::string> PreloadTest::logLines() const {
    std::ifstream in(logPath_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void PreloadTest::clearLog() {
    std::filesystem::remove(logPath_);
}

// Looks at least once, even with a limit of zero. The steady clock keeps changes of the system
// time out of the limit.
std::string PreloadTest::waitForLog(const std::string& prefix, double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        for (const std::string& line : logLines())
            if (line.compare(0, prefix.size(), prefix) == 0) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return "";
}

int PreloadTest::runTool(const std::vector<std::string>& args) const {
    std::vector<std::string> all{toolPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A tool ended by a signal gives -1, the same as one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace boardsim::testing
