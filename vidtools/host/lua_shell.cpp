#include "lua_shell.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>

#include "plugins.h"

namespace vidshell {

namespace {

// The shell's function list, read by help(); touched only on the Lua thread.
std::vector<const LuaShellFunctionRecord*> gFunctions;

// Pushes the value under a dotted name, or nil.
void pushDotted(lua_State* L, const char* name) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const char* part = name;
    for (;;) {
        const char* dot = std::strchr(part, '.');
        size_t length = dot ? static_cast<size_t>(dot - part) : std::strlen(part);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_pushlstring(L, part, length);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (!dot) return;
        part = dot + 1;
    }
}

// Stores the function on top of the stack under a dotted name, creating the
// tables on the way. Pops the function; false when a part of the name is
// taken by something that is not a table.
bool setDotted(lua_State* L, const char* name) {
    int function = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const char* part = name;
    for (const char* dot; (dot = std::strchr(part, '.')) != nullptr; part = dot + 1) {
        lua_pushlstring(L, part, static_cast<size_t>(dot - part));
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part, static_cast<size_t>(dot - part));
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        } else if (!lua_istable(L, -1)) {
            lua_settop(L, function - 1);
            return false;
        }
        lua_remove(L, -2);
    }
    lua_pushstring(L, part);
    lua_pushvalue(L, function);
    lua_rawset(L, -3);
    lua_settop(L, function - 1);
    return true;
}

const LuaShellFunctionRecord* findRecord(lua_State* L, int index) {
    for (const LuaShellFunctionRecord* record : gFunctions) {
        if (lua_type(L, index) == LUA_TSTRING) {
            if (std::strcmp(lua_tostring(L, index), record->name) == 0) return record;
            continue;
        }
        pushDotted(L, record->name);
        bool same = lua_rawequal(L, index, -1);
        lua_pop(L, 1);
        if (same) return record;
    }
    return nullptr;
}

// help() lists the functions with their summaries; help("Global.x") or
// help(Global.x) shows one function's help.
int help(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        if (gFunctions.empty()) {
            std::printf("No functions are registered.\n");
            return 0;
        }
        std::printf("Functions:\n");
        for (const LuaShellFunctionRecord* record : gFunctions)
            std::printf("  %-32s %s\n", record->name, record->summary ? record->summary : "");
        std::printf("help(\"name\") shows one function; call them as Global.x{card=0, ...}\n");
        return 0;
    }
    const LuaShellFunctionRecord* record = findRecord(L, 1);
    if (!record)
        return luaL_error(L, "help: no such function: %s",
                          lua_isstring(L, 1) ? lua_tostring(L, 1) : luaL_typename(L, 1));
    std::printf("%s: %s\n", record->name, record->help ? record->help : "");
    return 0;
}

int traceback(lua_State* L) {
    if (!lua_isstring(L, 1)) return 1;  // keep a non-string error object as it is
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

bool incomplete(lua_State* L, int status) {
    if (status != LUA_ERRSYNTAX) return false;
    size_t length;
    const char* message = lua_tolstring(L, -1, &length);
    static const char kEof[] = "'<eof>'";
    return length >= sizeof kEof - 1 &&
           std::strcmp(message + length - (sizeof kEof - 1), kEof) == 0;
}

// Error object that carries os.exit out of the running chunk.
char gExitSentinel;

// os.exit([code]): leaves through the shell, so that the plug-ins are shut
// down and all output is written before the process ends.
int shellExit(lua_State* L) {
    auto* shell = static_cast<LuaShell*>(lua_touserdata(L, lua_upvalueindex(1)));
    int code = lua_isboolean(L, 1) ? (lua_toboolean(L, 1) ? 0 : 1)
                                   : static_cast<int>(luaL_optinteger(L, 1, 0));
    shell->requestExit(code);
    lua_pushlightuserdata(L, &gExitSentinel);
    return lua_error(L);
}

}  // namespace

LuaShell::LuaShell(Console& console) : console_(console), L_(luaL_newstate()) {
    luaL_openlibs(L_);
    lua_register(L_, "help", help);
    lua_getglobal(L_, "os");
    lua_pushlightuserdata(L_, this);
    lua_pushcclosure(L_, shellExit, 1);
    lua_setfield(L_, -2, "exit");
    lua_pop(L_, 1);
}

void LuaShell::requestExit(int code) {
    exitRequested_ = true;
    exitCode_ = code;
}

LuaShell::~LuaShell() {
    close();
}

void LuaShell::close() {
    if (L_) {
        lua_close(L_);
        L_ = nullptr;
    }
    gFunctions.clear();
}

void LuaShell::addFunctions(const std::vector<const LuaShellFunctionRecord*>& records) {
    for (const LuaShellFunctionRecord* record : records) {
        lua_pushcfunction(L_, record->handler);
        if (!setDotted(L_, record->name)) {
            console_.sync();
            std::fprintf(stderr, "vidshell: cannot register %s: the name is taken\n", record->name);
            continue;
        }
        gFunctions.push_back(record);
    }
}

void LuaShell::showError() {
    const char* message = lua_tostring(L_, -1);
    console_.sync();
    std::fprintf(stderr, "vidshell: %s\n", message ? message : "(error object is not a string)");
    std::fflush(stderr);
    lua_pop(L_, 1);
}

// Calls the chunk on top (below its arguments) with a traceback on error.
bool LuaShell::call(int argCount) {
    int base = lua_gettop(L_) - argCount;
    lua_pushcfunction(L_, traceback);
    lua_insert(L_, base);
    int status = lua_pcall(L_, argCount, LUA_MULTRET, base);
    lua_remove(L_, base);
    if (status != 0) {
        if (lua_touserdata(L_, -1) == &gExitSentinel)
            lua_pop(L_, 1);  // os.exit: no error to show
        else
            showError();
        return false;
    }
    return true;
}

void LuaShell::takeNewFunctions() {
    addFunctions(takeRegistrations());
}

bool LuaShell::runString(const std::string& code, const char* chunkName) {
    takeNewFunctions();
    if (luaL_loadbuffer(L_, code.data(), code.size(), chunkName) != 0) {
        showError();
        return false;
    }
    int top = lua_gettop(L_) - 1;
    bool ok = call(0);
    lua_settop(L_, top);
    return ok;
}

bool LuaShell::runFile(const std::string& path, const std::vector<std::string>& args) {
    // The script sees its arguments as ... and in the table arg.
    lua_createtable(L_, static_cast<int>(args.size()), 1);
    lua_pushstring(L_, path.c_str());
    lua_rawseti(L_, -2, 0);
    for (size_t i = 0; i < args.size(); ++i) {
        lua_pushstring(L_, args[i].c_str());
        lua_rawseti(L_, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L_, "arg");
    takeNewFunctions();

    if (luaL_loadfile(L_, path.c_str()) != 0) {
        showError();
        return false;
    }
    int top = lua_gettop(L_) - 1;
    for (const std::string& a : args) lua_pushstring(L_, a.c_str());
    bool ok = call(static_cast<int>(args.size()));
    lua_settop(L_, top);
    return ok;
}

void LuaShell::interactive() {
    std::string line;
    while (!exitRequested_ && console_.readLine("> ", line)) {
        std::string chunk = line;
        if (!chunk.empty() && chunk[0] == '=') chunk = "return " + chunk.substr(1);
        int status;
        // Keep reading while the statement is unfinished.
        while ((status = luaL_loadbuffer(L_, chunk.data(), chunk.size(), "=stdin")) != 0 &&
               incomplete(L_, status)) {
            lua_pop(L_, 1);
            if (!console_.readLine(">> ", line)) {
                status = -1;
                break;
            }
            chunk += "\n" + line;
        }
        if (status == -1) break;
        takeNewFunctions();
        if (status != 0) {
            showError();
            continue;
        }
        int top = lua_gettop(L_) - 1;
        if (call(0) && lua_gettop(L_) > top) {
            // Print the values a "=" line returned.
            lua_getglobal(L_, "print");
            lua_insert(L_, top + 1);
            if (lua_pcall(L_, lua_gettop(L_) - top - 1, 0, 0) != 0) showError();
        }
        lua_settop(L_, top);
    }
}

}  // namespace vidshell
