#!/bin/sh
# Checks how the plug-in links: no Lua library of its own (the host's Lua is
# used), the Lua and host symbols left for the host, and the entry points and
# C interface exported.
#   check_plugin_symbols.sh <libvidtools.so>
set -u
plugin=$1
status=0
fail() { echo "FAIL: $*"; status=1; }

needed=$(readelf -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "NEEDED: $(echo $needed)"
echo "$needed" | grep -qi lua && fail "links a Lua library"

undefined=$(nm -D --undefined-only "$plugin" | awk '{print $NF}')
for s in lua_getfield lua_tointeger lua_settop lua_createtable lua_pushinteger lua_setfield \
         lua_ready LuaShellRegisterGlobalFunction; do
  echo "$undefined" | grep -qx "$s" || fail "$s is not left for the host"
done

defined=$(nm -D --defined-only "$plugin" | awk '{print $NF}')
for s in __plugin_main __plugin_shutdown __version__ VidTools_Main VidTools_Shutdown VidTools_Init \
         VidTools_RegisterVidDetectCallback VidTools_SetVideoStandard VidTools_GetVideoStatus \
         VidTools_SetLinelockCamera VidTools_ConfigBypassChannel VidTools_StartVidDetect \
         VidTools_StopVidDetect DefaultVidDetectCallback; do
  echo "$defined" | grep -qx "$s" || fail "$s is not exported"
done
# Internals (C++ names in namespace vidtools, the Lua handlers) stay hidden.
echo "$defined" | grep -E '_ZN8vidtools|cliVidToolsAPI_' && fail "internal symbols exported"

[ $status -eq 0 ] && echo "plug-in links as expected"
exit $status
