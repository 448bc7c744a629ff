// Entry point for a stand-alone Lua 5.1 interpreter (lua5.1, LuaJIT):
// require "vidtools" puts the seven functions in the Global table, as the
// shell host does, and returns them in a table of their own.
//
// There is no host thread here and no lua_ready to wait for, so the card
// state is set up at once. The detection threads run plug-in code, so they
// must end before the interpreter unloads the library: a userdata kept in
// the registry stops them from its __gc, which lua_close runs.
#include <lua.hpp>

#include <cstring>

#include "detection.h"
#include "lua_functions.h"
#include "vidtools.h"

namespace {

constexpr const char* kSentinelKey = "vidtools.sentinel";

int closeState(lua_State*) {
    vidtools::stopAllAndCloseNodes();
    return 0;
}

// Leaves the table named by the first part of a dotted name ("Global") on
// the stack, creating it as a global when it is missing.
void pushNamespace(lua_State* L, const char* name, size_t length) {
    lua_pushlstring(L, name, length);
    lua_pushvalue(L, -1);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_settop(L, -2);
    lua_newtable(L);
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -2);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_remove(L, -2);
}

}  // namespace

extern "C" VIDTOOLS_EXPORT int luaopen_vidtools(lua_State* L) {
    // Loaded once per interpreter: a second require of another copy must
    // not reset cards whose detection is running.
    lua_getfield(L, LUA_REGISTRYINDEX, kSentinelKey);
    bool initialised = !lua_isnil(L, -1);
    lua_settop(L, -2);
    if (!initialised) {
        VidTools_Init();
        lua_newuserdata(L, 1);
        lua_newtable(L);
        lua_pushcfunction(L, closeState);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        lua_setfield(L, LUA_REGISTRYINDEX, kSentinelKey);
    }

    lua_createtable(L, 0, kVidToolsFunctionCount);
    for (const LuaShellFunctionRecord& record : kVidToolsFunctions) {
        const char* dot = std::strrchr(record.name, '.');
        const char* field = dot ? dot + 1 : record.name;
        // One function value in both tables, so that m.x == Global.x.
        lua_pushcfunction(L, record.handler);
        if (dot) {
            pushNamespace(L, record.name, static_cast<size_t>(dot - record.name));
            lua_pushvalue(L, -2);
            lua_setfield(L, -2, field);
            lua_settop(L, -2);
        }
        lua_setfield(L, -2, field);
    }
    return 1;
}
