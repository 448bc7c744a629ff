#!/usr/bin/env bash
# The plug-in loaded by stock Lua interpreters with require, on the simulated
# cards: the seven functions land in Global (an existing Global table is
# kept), the module table holds the same functions, they drive the card, and
# closing the interpreter stops the detection thread and closes the port
# nodes (seen as closes in the request log: a process that merely exits
# closes nothing through the driver layer).
#
#   lua_require_test.sh <libvidtools.so> <libboardsim.so> <boardsim> <interpreter>...
set -u
plugin=$1 preload=$2 boardsim=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$plugin" "$work/vidtools.so"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

script='
Global = { mine = 1 }
local m = require "vidtools"
local names = {}
for k, v in pairs(Global) do
  if k ~= "mine" then
    assert(type(v) == "function" and m[k] == v, k)
    names[#names + 1] = k
  end
end
table.sort(names)
print("Global: " .. table.concat(names, " "))
print("mine=" .. tostring(Global.mine) .. " same=" .. tostring(require "vidtools" == m))
local s = Global.getVideoStatus{card = 0}
print("vin0sync=" .. s.vin0sync .. " vin5sync=" .. s.vin5sync)
Global.startVidDetect{card = 0, freq = 30}
os.execute("sleep 1")
'
want="Global: configBypass8CIFChannel configBypassD1Channel getVideoStatus setLinelockCamera setVideoStandard startVidDetect stopVidDetect"

for lua in "$@"; do
  if ! command -v "$lua" >/dev/null; then
    echo "($lua is not installed: skipped)"
    continue
  fi
  echo "== $lua"
  export BOARDSIM_STATE=$work/state-$lua BOARDSIM_LOG=$work/log-$lua
  "$boardsim" init none >/dev/null
  "$boardsim" set vidtools_cards 0
  "$boardsim" set signal 0 5 0
  out=$(LUA_CPATH="$work/?.so" LD_PRELOAD=$preload timeout 30 "$lua" -e "$script" 2>&1)
  status=$?
  echo "$out" | sed 's/^/    /'
  [ $status = 0 ] || fail "$lua exited with status $status"
  echo "$out" | grep -qx "$want" || fail "$lua: the seven functions are not in Global"
  echo "$out" | grep -qx "mine=1 same=true" || fail "$lua: the existing Global table or the module was replaced"
  echo "$out" | grep -qx "vin0sync=1 vin5sync=0" || fail "$lua: getVideoStatus did not read the card"
  echo "$out" | grep -qx "Video Detect: Card 0 Port 5 : UNPLUGGED" || fail "$lua: detection did not report"
  for n in 3 4 5 6; do
    grep -q "^/dev/video$n close -> 0" "$BOARDSIM_LOG" ||
      fail "$lua: port node /dev/video$n was not closed when the interpreter closed"
  done
done
[ $failures = 0 ] && echo "require \"vidtools\" works in: $*"
exit $((failures > 0))
