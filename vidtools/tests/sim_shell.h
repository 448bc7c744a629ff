// Runs vidshell with the plug-in on the simulated cards (libboardsim
// preloaded), each test with its own state file and request log.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace simshell {

using Lines = std::vector<std::string>;

Lines splitLines(const std::string& text);

// A fresh simulated board in a temporary directory: no capture board, the
// plug-in cards listed present.
class SimCards {
public:
    explicit SimCards(const std::string& presentCards = "0 1 2 3");
    ~SimCards();

    // One state-file line through the control tool, e.g. "signal 0 3 0".
    void set(const std::string& line) const;
    // Runs the control tool with these arguments ("unplug 0 3").
    void tool(const std::string& args) const;

    Lines log() const;  // the request log so far
    void clearLog() const;

    // Environment for a child that talks to these cards.
    std::vector<std::string> environment() const;

private:
    std::string dir_, state_, log_;
};

struct Run {
    std::string out, err;
    int status = -1;
};

// Runs vidshell -p <plug-in> args... to its end.
Run runShell(const SimCards& cards, const Lines& args);

// vidshell prompting for commands on a pipe, or on a pseudo-terminal as a
// user at a terminal sees it.
class InteractiveShell {
public:
    enum class Input { pipe, terminal };
    explicit InteractiveShell(const SimCards& cards, Input input = Input::pipe);
    ~InteractiveShell();

    void send(const std::string& line);
    // Reads output until a line satisfies match (kept with all lines read so
    // far in output()); false when none came within the time limit.
    bool waitFor(const std::function<bool(const std::string&)>& match,
                 std::chrono::seconds limit = std::chrono::seconds(20));
    // Reads output until text appears after what earlier calls found (also
    // inside an unfinished line such as a prompt).
    bool waitForText(const std::string& text,
                     std::chrono::seconds limit = std::chrono::seconds(20));
    // Closes its input and collects the rest; returns the exit status.
    int finish();

    const Lines& output() const { return lines_; }
    const std::string& raw() const { return raw_; }  // every byte read

private:
    bool readMore(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool terminal_ = false;
    std::string pending_, raw_;
    Lines lines_;
    size_t scanned_ = 0;
    size_t rawScanned_ = 0;
};

}  // namespace simshell
