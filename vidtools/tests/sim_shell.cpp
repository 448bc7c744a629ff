/*
 * Starts child processes against a simulated board and gathers what they print. SimCards owns a
 * temporary directory holding the state file and request log; its environment() hands both paths
 * to a child, so it must outlive the shells that use it. runShell runs one command line to its end
 * and reads the output afterwards from files. InteractiveShell keeps a child running: send()
 * writes to it, while waitFor(), waitForText() and finish() pull output through readMore(), which
 * feeds one raw buffer and one list of lines.
 */
#include "sim_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace simshell {

namespace {

// A file that cannot be opened reads as an empty string, so a log that does not exist yet gives no
// lines.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the exit code, or 128 plus the signal number for a killed child: SIGKILL (9) gives 137.
// An interrupted wait is retried; other wait errors give -1.
int waitChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Spawns argv with extra environment entries; stdin/stdout/stderr from the
// given descriptors (-1: inherited).
pid_t spawn(const Lines& argv, const Lines& extraEnv, int in, int out, int err) {
    Lines env;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        // The compared prefix includes the '=', so "BOARDSIM_LOG=" replaces that variable but not
        // one called BOARDSIM_LOGS. Dropping the inherited entry keeps the child from seeing two
        // values for one name.
        for (const std::string& x : extraEnv)
            replaced |= std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0;
        if (!replaced) env.emplace_back(*e);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());

    // These arrays only point into argv and env, so neither may change until posix_spawn has
    // returned.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno. There is no PATH search, so argv[0]
    // has to be a path.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

}  // namespace

// Empty lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "", "b".
Lines splitLines(const std::string& text) {
    Lines lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

SimCards::SimCards(const std::string& presentCards) {
    char pattern[] = "/tmp/vidtools-sim-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    state_ = dir_ + "/state";
    log_ = dir_ + "/log";
    // tool() passes state_ to the control tool, so the paths must be set before this call.
    tool("init none");
    set("vidtools_cards " + presentCards);
}

// rmdir removes only an empty directory, so the files go first. Names that were never created just
// fail to unlink, which is ignored.
SimCards::~SimCards() {
    ::unlink(state_.c_str());
    ::unlink(log_.c_str());
    ::unlink((dir_ + "/script.lua").c_str());
    ::unlink((dir_ + "/out").c_str());
    ::unlink((dir_ + "/err").c_str());
    ::rmdir(dir_.c_str());
}

void SimCards::set(const std::string& line) const {
    tool("set " + line);
}

void SimCards::tool(const std::string& args) const {
    Lines argv{BOARDSIM_TOOL};
    std::istringstream words(args);
    // Arguments split at whitespace with no quoting, so a single argument cannot contain a space.
    for (std::string w; words >> w;) argv.push_back(w);
    pid_t pid = spawn(argv, {"BOARDSIM_STATE=" + state_}, -1, -1, -1);
    if (waitChild(pid) != 0) throw std::runtime_error("boardsim " + args + " failed");
}

Lines SimCards::log() const {
    return splitLines(readFile(log_));
}

void SimCards::clearLog() const {
    ::truncate(log_.c_str(), 0);
}

std::vector<std::string> SimCards::environment() const {
    // The simulator is not instrumented; an ASan host must not insist on
    // coming first in the library order.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0". Unset
    // or empty gives no leading colon.
    std::string asanOptions =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    return {"LD_PRELOAD=" BOARDSIM_PRELOAD, "BOARDSIM_STATE=" + state_, "BOARDSIM_LOG=" + log_,
            "ASAN_OPTIONS=" + asanOptions};
}

// Output goes to files rather than pipes, so the child cannot block on a full pipe while the
// parent waits for it to exit before reading.
Run runShell(const SimCards& cards, const Lines& args) {
    char pattern[] = "/tmp/vidtools-run-XXXXXX";
    int out = ::mkstemp(pattern);
    std::string outPath = pattern;
    // mkstemp overwrote the six X's with the first file's name; the second call needs them back.
    std::strcpy(pattern + std::strlen(pattern) - 6, "XXXXXX");
    int err = ::mkstemp(pattern);
    std::string errPath = pattern;

    Lines argv{VIDSHELL, "-p", VIDTOOLS_PLUGIN};
    argv.insert(argv.end(), args.begin(), args.end());
    int devNull = ::open("/dev/null", O_RDONLY);
    pid_t pid = spawn(argv, cards.environment(), devNull, out, err);
    ::close(devNull);
    Run run;
    run.status = waitChild(pid);
    ::close(out);
    ::close(err);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return run;
}

InteractiveShell::InteractiveShell(const SimCards& cards, Input input) {
    if (input == Input::terminal) {
        // Everything the child needs is built before the fork.
        Lines env = cards.environment();
        Lines argv{VIDSHELL, "-p", VIDTOOLS_PLUGIN};
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        for (char** e = environ; *e; ++e) {
            bool replaced = false;
            for (const std::string& x : env)
                replaced |= std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0;
            if (!replaced) envp.push_back(*e);
        }
        envp.push_back(nullptr);
        int master = -1;
        pid_ = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid_ < 0) throw std::runtime_error("forkpty failed");
        // Between fork and exec the child makes only async-signal-safe calls. _exit skips the exit
        // handlers and stream buffers copied from the parent.
        if (pid_ == 0) {
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        in_ = master;
        // A second descriptor lets finish() close in_ and still read the remaining output from
        // out_.
        out_ = ::dup(master);
        terminal_ = true;
        return;
    }

    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child held the write end
    // of its own input, closing in_ would never give it end of input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Errors share the pipe with the output, in the order the shell wrote them.
    pid_ =
        spawn({VIDSHELL, "-i", "-p", VIDTOOLS_PLUGIN}, cards.environment(), in[0], out[1], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
}

InteractiveShell::~InteractiveShell() {
    // finish() resets pid_ to -1, so a child already reaped is not signalled again.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitChild(pid_);
    }
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
}

void InteractiveShell::send(const std::string& line) {
    std::string data = line + "\n";
    if (::write(in_, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
        throw std::runtime_error("cannot write to the shell");
}

// Does at most one read. False means the deadline passed, the output ended or an error occurred;
// less than a millisecond left counts as passed.
bool InteractiveShell::readMore(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    raw_.append(buffer, static_cast<size_t>(n));
    size_t end;
    // Only complete lines move to lines_. With "ab" pending, reading "c\nde" adds "abc" and leaves
    // "de".
    while ((end = pending_.find('\n')) != std::string::npos) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return true;
}

bool InteractiveShell::waitFor(const std::function<bool(const std::string&)>& match,
                               std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (; scanned_ < lines_.size(); ++scanned_) {
            if (match(lines_[scanned_])) {
                // Step past the match so that the next call starts with the following line.
                ++scanned_;
                return true;
            }
        }
        if (!readMore(deadline)) return false;
    }
}

bool InteractiveShell::waitForText(const std::string& text, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Searching the whole buffer from rawScanned_ finds text split across two reads. This
        // position is separate from scanned_, so waitFor() and waitForText() do not consume each
        // other's output.
        size_t at = raw_.find(text, rawScanned_);
        if (at != std::string::npos) {
            rawScanned_ = at + text.size();
            return true;
        }
        if (!readMore(deadline)) return false;
    }
}

int InteractiveShell::finish() {
    // Closing in_ does not end the input here, because out_ still holds the terminal open.
    if (terminal_) send("\x04");  // end of input at the start of a line
    ::close(in_);
    in_ = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Drain before waiting, since a child blocked on a full pipe would never exit.
    while (readMore(deadline)) {
    }
    // An unterminated last line, such as a prompt, is stored too.
    if (!pending_.empty()) lines_.push_back(pending_);
    pending_.clear();
    int status = waitChild(pid_);
    pid_ = -1;
    return status;
}

}  // namespace simshell
