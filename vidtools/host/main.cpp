// vidshell: a Lua 5.1 shell that loads plug-ins and offers their functions.
//
//   vidshell [-p plugin.so]... [-e code]... [-i] [script.lua [args...]]
//
// Without a script or -e it reads commands from a prompt; -i prompts after
// them too. help() lists the plug-ins' functions.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "lua_shell.h"
#include "plugins.h"

namespace {

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: vidshell [-p plugin.so]... [-e code]... [-i] [script.lua [args...]]\n"
                 "  -p plugin.so  load a plug-in (may be given more than once)\n"
                 "  -e code       run a line of Lua\n"
                 "  -i            prompt for commands after the script and -e lines\n"
                 "Without a script or -e the shell prompts. help() lists the functions.\n");
}

struct Options {
    std::vector<std::string> plugins;
    std::vector<std::string> lines;
    bool interactive = false;
    std::string script;
    std::vector<std::string> scriptArgs;
};

// Returns 0 to go on, otherwise the exit status.
int parse(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(option, "-h") == 0 || std::strcmp(option, "--help") == 0) {
            usage(stdout);
            return -1;
        }
        if (std::strcmp(option, "-i") == 0) {
            options.interactive = true;
            continue;
        }
        if ((std::strcmp(option, "-p") == 0 || std::strcmp(option, "-e") == 0) && i + 1 < argc) {
            (option[1] == 'p' ? options.plugins : options.lines).push_back(argv[++i]);
            continue;
        }
        std::fprintf(stderr, "vidshell: bad option %s\n", option);
        usage(stderr);
        return 2;
    }
    if (i < argc) {
        options.script = argv[i++];
        options.scriptArgs.assign(argv + i, argv + argc);
    }
    if (options.script.empty() && options.lines.empty()) options.interactive = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = parse(argc, argv, options)) return status < 0 ? 0 : status;

    vidshell::Console console(options.interactive);
    vidshell::Plugins plugins;
    vidshell::LuaShell shell(console);
    for (const std::string& path : options.plugins) {
        if (!plugins.load(path)) return 1;
    }

    // The plug-ins wait for this before they register their functions.
    plugins.startMains();
    __atomic_store_n(&lua_ready, 1, __ATOMIC_RELEASE);
    plugins.waitForMains();

    bool ok = true;
    for (const std::string& line : options.lines) {
        if (shell.exitRequested()) break;
        ok = shell.runString(line, "=(command line)") && ok;
    }
    if (ok && !shell.exitRequested() && !options.script.empty())
        ok = shell.runFile(options.script, options.scriptArgs);
    if (options.interactive && !shell.exitRequested()) shell.interactive();

    // Plug-in threads stop before the interpreter goes, and the interpreter
    // (which holds the plug-ins' functions) before the plug-ins are unloaded.
    plugins.shutdown();
    console.sync();
    shell.close();
    plugins.unload();
    console.stop();
    if (shell.exitRequested()) return shell.exitCode();
    return ok ? 0 : 1;
}
