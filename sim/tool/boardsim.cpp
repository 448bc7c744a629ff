// boardsim: shows and changes the simulated board's state file from a shell,
// under the same lock as the preloaded library.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "config_fields.h"
#include "state.h"
#include "store.h"

namespace {

using namespace boardsim;

const char kUsage[] =
    "usage: boardsim <command> [arguments]   (state file: $BOARDSIM_STATE)\n"
    "  show                          print the whole state\n"
    "  init [board]                  write a fresh default state\n"
    "  set <state line>              apply one state-file line, e.g. set signal 0 3 0\n"
    "  board <name>                  drissa wumbel torvicplus torvic quelbarplus none\n"
    "  plug <card> <input>           a camera plugged into a plug-in card's input\n"
    "  unplug <card> <input>         ... and unplugged\n"
    "  config [field [value]]        print or change the Quelbar+ configuration record\n"
    "  clear-faults                  remove every fault\n"
    "  get <key> [args]              print the state lines that start with key [args]\n";

// Joins with single spaces, so {"set", "signal", "0", "3", "0"} from 1 gives "signal 0 3 0".
// Quoting in the shell makes no difference: one quoted argument and separate words give the same
// line.
std::string joinWords(const std::vector<std::string>& words, size_t from) {
    std::string out;
    for (size_t i = from; i < words.size(); ++i) out += (i > from ? " " : "") + words[i];
    return out;
}

// Returns the exit status, so a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::cerr << "boardsim: " << message << "\n";
    return 1;
}

// Applies one state line; the file is only written when the line is good.
int applyLine(const std::string& path, const std::string& line) {
    // Two separate errors: `error` is for the state file itself, lineError for a line that was
    // refused.
    std::string lineError, error;
    const bool ok = withStateFile(
        path, [&](State& s) { return applyStateLine(s, line, lineError); }, error);
    if (!ok) return fail(error);
    // withStateFile succeeds even when its callback returns false, which just means that there is
    // nothing to write. A refused line therefore shows up here and not in `ok`.
    if (!lineError.empty()) return fail(lineError);
    return 0;
}

// The number of words picks the action: one lists the whole record, two print one field, three
// change it. The field name and the value are checked before the file is opened, so a bad argument
// cannot touch it.
int showConfig(const std::string& path, const std::vector<std::string>& w) {
    const ConfigField* field = nullptr;
    if (w.size() >= 2 && !(field = findConfigField(w[1])))
        return fail("no configuration field '" + w[1] + "'");
    long long value = 0;
    if (w.size() == 3) {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old value has to
        // be removed first.
        errno = 0;
        value = std::strtoll(w[2].c_str(), &end, 0);
        // Base 0 accepts decimal, 0x and leading-zero octal, so "010" is 8. *end catches
        // leftovers, as in "7x" or "seven". The empty word needs its own test, since there end
        // already points at the terminator.
        if (errno || *end || w[2].empty()) return fail("bad value '" + w[2] + "'");
    }
    std::string out, error;
    const bool ok = withStateFile(
        path,
        [&](State& s) {
            if (w.size() == 3) {
                writeConfigField(s.config, *field, value);
                return true;
            }
            // The match is by address, so findConfigField has to return pointers into the same
            // list that configFields() gives. A single field prints its bare value; the full
            // listing puts the name and '=' before it.
            for (const ConfigField& f : configFields())
                if (!field || &f == field)
                    out += (field ? "" : f.name + "=") +
                           std::to_string(readConfigField(s.config, f)) + "\n";
            return false;
        },
        error);
    if (!ok) return fail(error);
    // Printed after the file work is done, so a failure leaves standard output empty.
    std::cout << out;
    return 0;
}

// Filters the serialized state by whole words. The space added to both sides lets "get board" skip
// "board_cards 2", yet lets "get board drissa" match a line that ends right there.
int printMatching(const std::string& path, const std::vector<std::string>& w) {
    const std::string prefix = joinWords(w, 1) + " ";
    std::string text, error;
    if (!withStateFile(
            path,
            [&](State& s) {
                text = serializeState(s);
                return false;
            },
            error))
        return fail(error);
    std::istringstream in(text);
    bool any = false;
    for (std::string line; std::getline(in, line);)
        if ((line + " ").compare(0, prefix.size(), prefix) == 0)
            std::cout << line << "\n", any = true;
    // No match gives status 1 without a message, so a script can test for a fault with "get
    // fault".
    return any ? 0 : 1;
}

int run(const std::vector<std::string>& w) {
    // Handled before BOARDSIM_STATE is looked at, so the help text is available without a state
    // file.
    if (w.empty() || w[0] == "help" || w[0] == "--help") {
        std::cout << kUsage;
        return w.empty() ? 1 : 0;
    }
    const char* env = std::getenv("BOARDSIM_STATE");
    if (!env || !*env) return fail("BOARDSIM_STATE names no state file");
    const std::string path = env;
    const std::string& cmd = w[0];
    std::string error;

    if (cmd == "show" && w.size() == 1) {
        std::string text;
        if (!withStateFile(
                path,
                [&](State& s) {
                    text = serializeState(s);
                    return false;
                },
                error))
            return fail(error);
        std::cout << text;
        return 0;
    }
    if (cmd == "init" && w.size() <= 2) {
        // Starts from the defaults and does not read the old file, so init also works when that
        // file no longer parses. The board name is checked before the file is replaced.
        State s = initialState();
        if (w.size() == 2 && !parseBoard(w[1], s.board))
            return fail("unknown board '" + w[1] + "'");
        return replaceStateFile(path, s, error) ? 0 : fail(error);
    }
    if (cmd == "set" && w.size() >= 2) return applyLine(path, joinWords(w, 1));
    if (cmd == "board" && w.size() == 2) return applyLine(path, "board " + w[1]);
    // "plug 2 7" becomes the line "signal 2 7 1" and unplug ends it in 0. The ranges of card and
    // input are left to applyStateLine.
    if ((cmd == "plug" || cmd == "unplug") && w.size() == 3)
        return applyLine(path, "signal " + w[1] + " " + w[2] + (cmd == "plug" ? " 1" : " 0"));
    if (cmd == "config" && w.size() <= 3) return showConfig(path, w);
    if (cmd == "clear-faults" && w.size() == 1) {
        return withStateFile(
                   path,
                   [](State& s) {
                       s.faults.clear();
                       // true asks for the file to be written back; the callbacks that just read
                       // return false.
                       return true;
                   },
                   error)
                   ? 0
                   : fail(error);
    }
    if (cmd == "get" && w.size() >= 2) return printMatching(path, w);
    // A known command with the wrong number of words also ends up here.
    std::cerr << kUsage;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
