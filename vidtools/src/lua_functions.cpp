// The plug-in's Lua functions: one handler per function, each reading its
// fields from the argument table and calling the C interface.
//
// Lua reports errors with longjmp, so these handlers keep no C++ object with
// a destructor on their stack.
#include "lua_functions.h"

#include <lua.hpp>

#include <cstdint>

#include "vidtools.h"

namespace {

// Reads one integer field of the argument table and pops it again. A missing
// or non-numeric field reads as 0; numbers beyond the int32 range saturate so
// that they cannot wrap into a valid card or channel.
int32_t intField(lua_State* L, const char* name) {
    lua_getfield(L, 1, name);
    int32_t value = 0;
    if (lua_isnumber(L, -1)) {
        lua_Number n = lua_tonumber(L, -1);
        if (n != n)
            value = 0;
        else if (n >= 2147483647.0)
            value = INT32_MAX;
        else if (n <= -2147483648.0)
            value = INT32_MIN;
        else
            value = static_cast<int32_t>(lua_tointeger(L, -1));
    }
    lua_settop(L, -2);
    return value;
}

// The argument must be a table; anything else is the caller's mistake and
// raised as a Lua error that the shell shows.
void requireTable(lua_State* L, const char* function) {
    if (lua_type(L, 1) != LUA_TTABLE)
        luaL_error(L, "%s expects a table argument, e.g. %s{card=0}", function, function);
}

int cliVidToolsAPI_startVidDetect(lua_State* L) {
    requireTable(L, "Global.startVidDetect");
    int32_t card = intField(L, "card");
    int32_t freq = intField(L, "freq");
    VidTools_StartVidDetect(card, freq);
    return 1;
}

int cliVidToolsAPI_stopVidDetect(lua_State* L) {
    requireTable(L, "Global.stopVidDetect");
    VidTools_StopVidDetect(intField(L, "card"));
    return 1;
}

int cliVidToolsAPI_configBypassD1Channel(lua_State* L) {
    requireTable(L, "Global.configBypassD1Channel");
    int32_t card = intField(L, "card");
    int32_t ch = intField(L, "ch");
    VidTools_ConfigBypassChannel(card, 1, static_cast<uint32_t>(ch));
    return 1;
}

int cliVidToolsAPI_configBypass8CIFChannel(lua_State* L) {
    requireTable(L, "Global.configBypass8CIFChannel");
    VidTools_ConfigBypassChannel(intField(L, "card"), 0, 0);
    return 1;
}

int cliVidToolsAPI_setLinelockCamera(lua_State* L) {
    requireTable(L, "Global.setLinelockCamera");
    int32_t card = intField(L, "card");
    int32_t enable = intField(L, "enable");
    int32_t ch = intField(L, "ch");
    VidTools_SetLinelockCamera(card, enable, static_cast<uint32_t>(ch));
    return 1;
}

int cliVidToolsAPI_getVideoStatus(lua_State* L) {
    static const char* const kFmtNames[8] = {"vin0fmt", "vin1fmt", "vin2fmt", "vin3fmt",
                                             "vin4fmt", "vin5fmt", "vin6fmt", "vin7fmt"};
    static const char* const kSyncNames[8] = {"vin0sync", "vin1sync", "vin2sync", "vin3sync",
                                              "vin4sync", "vin5sync", "vin6sync", "vin7sync"};
    requireTable(L, "Global.getVideoStatus");
    // Entries the call cannot read keep this value.
    int32_t sync[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t fmt[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    VidTools_GetVideoStatus(intField(L, "card"), sync, fmt);
    lua_createtable(L, 0, 0);
    for (int i = 0; i < 8; ++i) {
        lua_pushinteger(L, fmt[i]);
        lua_setfield(L, -2, kFmtNames[i]);
    }
    for (int i = 0; i < 8; ++i) {
        lua_pushinteger(L, sync[i]);
        lua_setfield(L, -2, kSyncNames[i]);
    }
    return 1;
}

int cliVidToolsAPI_setVideoStandard(lua_State* L) {
    requireTable(L, "Global.setVideoStandard");
    int32_t card = intField(L, "card");
    int32_t isNTSC = intField(L, "isNTSC");
    VidTools_SetVideoStandard(card, isNTSC != 1);
    return 1;
}

}  // namespace

// Summary and help are the same text.
const LuaShellFunctionRecord kVidToolsFunctions[kVidToolsFunctionCount] = {
    {"Global.startVidDetect", "Start video detect", "Start video detect",
     cliVidToolsAPI_startVidDetect},
    {"Global.stopVidDetect", "Stop video detect", "Stop video detect",
     cliVidToolsAPI_stopVidDetect},
    {"Global.configBypassD1Channel", "Config D1 bypass", "Config D1 bypass",
     cliVidToolsAPI_configBypassD1Channel},
    {"Global.configBypass8CIFChannel", "Config 8CIF bypass", "Config 8CIF bypass",
     cliVidToolsAPI_configBypass8CIFChannel},
    {"Global.setLinelockCamera", "Set linelock", "Set linelock", cliVidToolsAPI_setLinelockCamera},
    {"Global.getVideoStatus", "Get video status", "Get video status",
     cliVidToolsAPI_getVideoStatus},
    {"Global.setVideoStandard", "Set video standard", "Set video standard",
     cliVidToolsAPI_setVideoStandard},
};
