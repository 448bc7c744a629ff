/*
 * luashell-plugin.h: what the Lua shell host (vidshell) offers the plug-ins
 * it loads. The host exports these symbols from its executable; a plug-in
 * links no Lua library and resolves them, and the Lua C API, from the host.
 */
#ifndef LUASHELL_PLUGIN_H
#define LUASHELL_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

struct lua_State;
typedef int (*LuaShellHandler)(struct lua_State* L);

/*
 * One Lua function offered by a plug-in. The record must stay valid for as
 * long as the plug-in is loaded. name is dotted ("Global.getVideoStatus"):
 * the host makes handler callable from Lua under that name.
 */
typedef struct LuaShellFunctionRecord {
    const char* name;
    const char* summary;
    const char* help;
    LuaShellHandler handler;
} LuaShellFunctionRecord;

/*
 * Nonzero once functions may be registered. Set by the host's Lua thread and
 * polled by a plug-in's main thread: read it with an atomic load.
 */
extern int lua_ready;

/* Queues the function for the host's Lua thread; callable from any thread. */
int LuaShellRegisterGlobalFunction(const LuaShellFunctionRecord* record);

/* Entry points a plug-in exports (looked up with dlsym). */
typedef int (*LuaShellPluginMain)(void);
typedef int (*LuaShellPluginShutdown)(void);

#ifdef __cplusplus
}
#endif

#endif /* LUASHELL_PLUGIN_H */
