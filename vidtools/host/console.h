// The shell's terminal. While the prompt is shown, other threads (a
// plug-in's detection thread) still print on standard output; the console
// takes standard output through a pipe and writes what arrives on whole
// lines, taking the prompt off its line first and putting it back after.
#pragma once

#include <string>

namespace vidshell {

class Console {
public:
    // With prompting, standard output is relayed; without, it is left alone.
    explicit Console(bool prompting);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Returns once everything printed on standard output so far is out
    // (before writing on standard error, so that the order stays).
    void sync();

    // Shows the prompt once everything printed so far is out, then reads one
    // line (without its newline). False at end of input. When standard input
    // and output are a terminal the line can be edited and earlier lines
    // recalled (Up, Ctrl-R); piped input is read as it comes.
    bool readLine(const char* prompt, std::string& line);

    // Puts standard output back and writes what is still in the relay.
    void stop();

private:
    // readLine at a terminal: line editing and history.
    bool editLine(const char* prompt, std::string& line);

    struct Relay;
    Relay* relay_ = nullptr;
};

}  // namespace vidshell
