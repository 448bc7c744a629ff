// Plug-in entry points: wait for the host's Lua, set up the cards, register
// the Lua functions; and the shutdown that leaves nothing running.
#include <unistd.h>

#include "detection.h"
#include "lua_functions.h"
#include "vidtools.h"

// The shell host defines these two. A stand-alone interpreter has no shell
// host and loads with RTLD_NOW, so the plug-in refers to them weakly and is
// then reached through luaopen_vidtools instead of __plugin_main.
extern "C" {
extern int lua_ready __attribute__((weak));
int LuaShellRegisterGlobalFunction(const LuaShellFunctionRecord* record) __attribute__((weak));
}

int32_t VidTools_Main(void) {
    // lua_ready is written by the host's Lua thread.
    while (__atomic_load_n(&lua_ready, __ATOMIC_ACQUIRE) == 0) usleep(10000);
    // Before registering, so that no Lua function can run on unset state.
    VidTools_Init();
    for (const LuaShellFunctionRecord& record : kVidToolsFunctions)
        LuaShellRegisterGlobalFunction(&record);
    return 0;
}

int32_t VidTools_Shutdown(void) {
    vidtools::stopAllAndCloseNodes();
    return 0;
}

int32_t __plugin_main(void) {
    return VidTools_Main();
}

int32_t __plugin_shutdown(void) {
    return VidTools_Shutdown();
}
