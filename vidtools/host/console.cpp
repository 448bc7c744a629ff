#include "console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <editline/readline.h>

namespace vidshell {

namespace {

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Where the line editor hands over a finished line (it calls back with no
// context of its own); only the main thread reads lines.
struct EditedLine {
    bool done = false;
    bool endOfInput = false;
    std::string text;
};
EditedLine* gEdited = nullptr;

// The terminal's settings before the editor changed them, put back when a
// signal ends the shell while the editor's mode is on.
termios gSavedTerminal;

void restoreTerminalAndDie(int sig) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void onEditedLine(char* text) {
    if (!gEdited) return;
    gEdited->done = true;
    if (!text) {
        gEdited->endOfInput = true;
        return;
    }
    gEdited->text = text;
    if (*text) add_history(text);
    std::free(text);
}

}  // namespace

struct Console::Relay {
    int terminal = -1;  // the real standard output
    int pipeRead = -1;
    bool terminalIsTty = false;
    bool inputIsTty = false;
    // At a terminal the line editor reads the input. While it shows the
    // prompt, the relay holds finished lines back and wakes the reading
    // thread, which writes them above the line being edited.
    bool editing = false;
    bool editorMode = false;  // the terminal is in the editor's mode between lines
    int wakeRead = -1;
    int wakeWrite = -1;
    FILE* editorOut = nullptr;
    std::thread thread;

    std::mutex lock;
    std::condition_variable idle;
    bool busy = false;           // the relay holds bytes it has not written yet
    bool promptVisible = false;  // a prompt waits for input on the current line
    std::string prompt;
    std::string partial;  // a line whose end has not arrived
    std::string held;     // complete lines held back while the editor shows the prompt

    // Writes the complete lines of data (under lock).
    void emit(const char* data, size_t size) {
        partial.append(data, size);
        size_t end = partial.rfind('\n');
        if (end == std::string::npos) return;
        if (promptVisible && editing) {
            held.append(partial, 0, end + 1);
            partial.erase(0, end + 1);
            char wake = 1;
            (void)!::write(wakeWrite, &wake, 1);
            return;
        }
        if (promptVisible) takePromptOff();
        writeAll(terminal, partial.data(), end + 1);
        partial.erase(0, end + 1);
        if (promptVisible) writeAll(terminal, prompt.data(), prompt.size());
    }

    void takePromptOff() {
        // A terminal gets the prompt line cleared; anything else ends it.
        if (terminalIsTty)
            writeAll(terminal, "\r\033[K", 4);
        else
            writeAll(terminal, "\n", 1);
    }

    void flushPartial() {
        writeAll(terminal, partial.data(), partial.size());
        partial.clear();
    }

    void run() {
        char buffer[4096];
        for (;;) {
            pollfd p{pipeRead, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) break;
            {
                std::lock_guard<std::mutex> guard(lock);
                busy = true;
            }
            ssize_t n = ::read(pipeRead, buffer, sizeof buffer);
            std::lock_guard<std::mutex> guard(lock);
            if (n > 0) emit(buffer, static_cast<size_t>(n));
            busy = false;
            idle.notify_all();
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
        }
        std::lock_guard<std::mutex> guard(lock);
        flushPartial();
    }

    // Under lock: true once the pipe is empty and nothing is being written.
    bool drained() {
        int pending = 0;
        ::ioctl(pipeRead, FIONREAD, &pending);
        return pending == 0 && !busy;
    }
};

Console::Console(bool prompting) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!prompting) return;
    int fds[2];
    if (::pipe(fds) != 0) return;  // without a relay the shell still works, lines may mix
    relay_ = new Relay;
    relay_->terminal = ::dup(STDOUT_FILENO);
    relay_->terminalIsTty = ::isatty(relay_->terminal);
    relay_->inputIsTty = ::isatty(STDIN_FILENO);
    int wake[2];
    if (relay_->inputIsTty && relay_->terminalIsTty && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        relay_->wakeRead = wake[0];
        relay_->wakeWrite = wake[1];
        // The editor writes to the terminal itself, not into the relay.
        relay_->editorOut = ::fdopen(::dup(relay_->terminal), "w");
    }
    relay_->pipeRead = fds[0];
    std::fflush(stdout);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    relay_->thread = std::thread([r = relay_] { r->run(); });
}

Console::~Console() {
    stop();
}

void Console::sync() {
    std::fflush(stdout);
    if (!relay_) return;
    std::unique_lock<std::mutex> guard(relay_->lock);
    while (!relay_->drained()) relay_->idle.wait_for(guard, std::chrono::milliseconds(50));
    relay_->flushPartial();
}

bool Console::readLine(const char* prompt, std::string& line) {
    sync();
    if (relay_ && relay_->editorOut) return editLine(prompt, line);
    if (relay_) {
        std::lock_guard<std::mutex> guard(relay_->lock);
        relay_->prompt = prompt;
        relay_->promptVisible = true;
        writeAll(relay_->terminal, prompt, std::strlen(prompt));
    } else {
        std::fputs(prompt, stdout);
        std::fflush(stdout);
    }

    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }

    if (relay_) {
        std::lock_guard<std::mutex> guard(relay_->lock);
        relay_->promptVisible = false;
        // Typed input is echoed by a terminal; from a pipe it is not, so the
        // prompt's line is ended here.
        if (!relay_->inputIsTty) writeAll(relay_->terminal, "\n", 1);
    }
    return any;
}

bool Console::editLine(const char* prompt, std::string& line) {
    Relay& r = *relay_;
    static bool set = false;
    if (!set) {
        set = true;
        rl_readline_name = "vidshell";
        rl_instream = stdin;
        rl_outstream = r.editorOut;
        rl_catch_signals = 0;  // Ctrl-C ends the shell, as without the editor
        rl_inhibit_completion = 1;
        using_history();
        if (::tcgetattr(STDIN_FILENO, &gSavedTerminal) == 0) {
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
                struct sigaction old {};
                if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
                    ::signal(sig, restoreTerminalAndDie);
            }
        }
    }
    EditedLine edited;
    gEdited = &edited;
    bool typed = false;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.prompt = prompt;
        r.promptVisible = true;
        r.editing = true;
    }
    rl_callback_handler_install(prompt, onEditedLine);
    std::fflush(r.editorOut);
    while (!edited.done) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {r.wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            edited.endOfInput = edited.done = true;
            break;
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(r.wakeRead, drain, sizeof drain) > 0) {
            }
            std::string lines;
            {
                std::lock_guard<std::mutex> guard(r.lock);
                lines.swap(r.held);
            }
            // The prompt line is cleared, the lines written, and the prompt
            // with the text typed so far put back with the cursor where it
            // was, so the editor's idea of the line still holds.
            std::string redraw = "\r\033[K" + lines + prompt;
            // The editor's buffer variables describe this line only once a
            // key of it has been read; before that they still hold the last one.
            if (typed && rl_line_buffer && rl_end > 0) {
                int end = rl_end;
                while (end > 0 &&
                       (rl_line_buffer[end - 1] == '\n' || rl_line_buffer[end - 1] == '\r'))
                    --end;
                redraw.append(rl_line_buffer, static_cast<size_t>(end));
                for (int i = rl_point; i < end; ++i) redraw.push_back('\b');
            }
            writeAll(r.terminal, redraw.data(), redraw.size());
        }
        if (fds[0].revents & POLLIN) {
            typed = true;
            rl_callback_read_char();
        }
        if (!edited.done && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // The terminal went away: nothing more can be typed.
            edited.endOfInput = edited.done = true;
        }
        std::fflush(r.editorOut);
    }
    // The editor's mode stays on while the line runs: keys typed ahead
    // (Ctrl-D above all) then reach the editor as typed, not as the
    // terminal's line discipline turned them; it ends at end of input.
    if (edited.endOfInput) {
        rl_callback_handler_remove();
    } else {
        rl_prep_terminal(1);
        r.editorMode = true;
    }
    std::fflush(r.editorOut);
    gEdited = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.promptVisible = false;
        r.editing = false;
        writeAll(r.terminal, r.held.data(), r.held.size());
        r.held.clear();
    }
    line = edited.text;
    if (edited.endOfInput) writeAll(r.terminal, "\n", 1);
    return !edited.endOfInput;
}

void Console::stop() {
    if (!relay_) return;
    std::fflush(stdout);
    // Closing the pipe's last write end lets the relay drain and end.
    ::dup2(relay_->terminal, STDOUT_FILENO);
    relay_->thread.join();
    ::close(relay_->pipeRead);
    if (relay_->editorMode) rl_deprep_terminal();
    if (relay_->editorOut) {
        std::fclose(relay_->editorOut);
        ::close(relay_->wakeRead);
        ::close(relay_->wakeWrite);
    }
    ::close(relay_->terminal);
    delete relay_;
    relay_ = nullptr;
}

}  // namespace vidshell
