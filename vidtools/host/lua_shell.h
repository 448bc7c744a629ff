// The Lua side of the shell: the interpreter, the plug-ins' functions under
// their dotted names, help(), and running scripts and typed lines.
#pragma once

#include <string>
#include <vector>

#include "console.h"
#include "luashell-plugin.h"

struct lua_State;

namespace vidshell {

class LuaShell {
public:
    explicit LuaShell(Console& console);
    ~LuaShell();
    LuaShell(const LuaShell&) = delete;
    LuaShell& operator=(const LuaShell&) = delete;

    // Makes each record's handler callable as its name ("Global.x").
    void addFunctions(const std::vector<const LuaShellFunctionRecord*>& records);

    // Each returns false when the code failed; the error has been shown.
    bool runString(const std::string& code, const char* chunkName);
    bool runFile(const std::string& path, const std::vector<std::string>& args);

    // Reads and runs lines until end of input. A line that starts with "="
    // prints the values of the expression after it.
    void interactive();

    // os.exit from Lua: the shell stops running code and ends with code.
    void requestExit(int code);
    bool exitRequested() const { return exitRequested_; }
    int exitCode() const { return exitCode_; }

    // Closes the interpreter (before the plug-ins that own its functions are
    // unloaded).
    void close();

private:
    // Adds what plug-ins registered since the last call (a plug-in's main
    // runs on its own thread and may register late).
    void takeNewFunctions();
    bool call(int argCount);
    void showError();

    Console& console_;
    lua_State* L_ = nullptr;
    bool exitRequested_ = false;
    int exitCode_ = 0;
};

}  // namespace vidshell
