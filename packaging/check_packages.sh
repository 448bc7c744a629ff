#!/usr/bin/env bash
# Builds the Debian packages (cpack -G DEB), unpacks them into a scratch root
# (dpkg -x: no root rights, no dependency checks) and uses every deliverable
# from there as a user of the packages would:
#   - a C program built with pkg-config rtspserver, one with find_package
#   - require "vidtools" in lua5.1 (and luajit when installed) on the
#     simulated cards
#   - vidshell -e 'help()', rtsp-file-streamer --help
#   - xNomvex on the simulated board under Xvfb
#
#   check_packages.sh <build dir> <source dir> <libboardsim.so> <boardsim-player>
set -euo pipefail
build=$1 source=$2 preload=$3 player=$4
# grep -q stops reading at the first match, and under pipefail the writer's
# SIGPIPE would then fail the test: `has` reads everything.
has() { grep "$@" >/dev/null; }
work=$(mktemp -d /tmp/nomvex-packages-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  exit 1
}
expected=(xnomvex librtspserver1 librtspserver-dev rtsp-file-streamer lua-vidtools vidshell boardsim)
for name in "${expected[@]}"; do
  deb=$(ls "$work/debs/${name}_"*.deb 2>/dev/null | head -1)
  if [ -z "$deb" ]; then
    fail "no package $name"
    continue
  fi
  echo "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
done
dpkg-deb -f "$work/debs"/xnomvex_*.deb Depends | has -w mplayer || fail "xnomvex does not depend on mplayer"
dpkg-deb -f "$work/debs"/librtspserver-dev_*.deb Depends | has -w librtspserver1 ||
  fail "librtspserver-dev does not depend on librtspserver1"
dpkg-deb -f "$work/debs"/librtspserver1_*.deb Depends | has -w libc6 ||
  fail "librtspserver1 has no shared-library dependencies worked out"

# The simulator is a test aid: the user's packages are unpacked, not it.
root=$work/root
for deb in "$work/debs"/*.deb; do
  case $(basename "$deb") in boardsim_*) continue ;; esac
  dpkg -x "$deb" "$root"
done
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
libdir=$root/usr/lib/$triplet
export LD_LIBRARY_PATH=$libdir
# Two free ports in a row for the example programs.
port=$((20000 + $$ % 20000))
while ss -Hltn "sport = :$port or sport = :$((port + 1))" | has .; do port=$((port + 2)); done

echo "== the library, through pkg-config"
example=$source/packaging/example
# The README shows the same program; it must not drift from this one.
sed -n '/^```c$/,/^```$/p' "$source/README.md" | sed '1d;$d' >"$work/readme.c"
diff -u "$example/hello_rtsp.c" "$work/readme.c" || fail "README example differs from packaging/example/hello_rtsp.c"
flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs rtspserver)
case $flags in *"$root"*) ;; *) fail "pkg-config flags do not point into the scratch root: $flags" ;; esac
cc -Wall -Werror -o "$work/hello-pc" "$example/hello_rtsp.c" $flags
ldd "$work/hello-pc" | has "$libdir/librtspserver.so.1" || fail "hello-pc does not use the packaged library"
if out=$("$work/hello-pc" $port); then
  echo "$out" | has "rtsp://127.0.0.1:$port/live" && pass "pkg-config program" ||
    fail "pkg-config program printed: $out"
else
  fail "pkg-config program exited $?"
fi

echo "== the library, through find_package"
cmake -S "$example" -B "$work/cm" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >"$work/cm.log" 2>&1 &&
  cmake --build "$work/cm" >>"$work/cm.log" 2>&1 || {
  cat "$work/cm.log"
  fail "find_package(rtspserver) build"
}
grep -q "$root" "$work/cm/CMakeCache.txt" || fail "rtspserver_DIR is not in the scratch root"
if [ -x "$work/cm/hello_rtsp" ]; then
  out=$("$work/cm/hello_rtsp" $((port + 1))) && pass "find_package program" ||
    fail "find_package program exited $?: $out"
fi

echo "== the plug-in in stock Lua on the simulated cards"
export BOARDSIM_STATE=$work/board BOARDSIM_BOARD=quelbarplus
"$(dirname "$preload")/boardsim" init quelbarplus >/dev/null
"$(dirname "$preload")/boardsim" set vidtools_cards 0
"$(dirname "$preload")/boardsim" set signal 0 5 0
script='
local m = require "vidtools"
local names = {}
for k, v in pairs(Global) do
  assert(type(v) == "function" and m[k] == v)
  names[#names + 1] = k
end
table.sort(names)
print("Global: " .. table.concat(names, " "))
local s = Global.getVideoStatus{card = 0}
print("vin0sync=" .. s.vin0sync .. " vin5sync=" .. s.vin5sync)
Global.startVidDetect{card = 0, freq = 1}
os.execute("sleep 1.5")
'
want="Global: configBypass8CIFChannel configBypassD1Channel getVideoStatus setLinelockCamera setVideoStandard startVidDetect stopVidDetect"
for lua in lua5.1 luajit; do
  command -v $lua >/dev/null || {
    echo "($lua not installed)"
    continue
  }
  # Detection is left running: closing the interpreter must stop it.
  if out=$(LUA_CPATH="$libdir/lua/5.1/?.so" LD_PRELOAD=$preload timeout 20 $lua -e "$script" 2>&1); then
    echo "$out" | sed 's/^/    /'
    echo "$out" | has -x "$want" || fail "$lua: the seven functions are not in Global"
    echo "$out" | has -x 'vin0sync=1 vin5sync=0' || fail "$lua: getVideoStatus did not read the simulated card"
    echo "$out" | has 'Video Detect: Card 0 Port 5 : UNPLUGGED' || fail "$lua: detection did not run"
    pass "$lua require \"vidtools\""
  else
    echo "$out"
    fail "$lua exited with status $? (or did not end)"
  fi
done

echo "== vidshell and rtsp-file-streamer"
out=$("$root/usr/bin/vidshell" -p "$libdir/lua/5.1/vidtools.so" -e 'help()' 2>&1) || fail "vidshell exited $?"
echo "$out" | has 'Global.getVideoStatus' && pass "vidshell help()" || fail "vidshell help() printed: $out"
out=$("$root/usr/bin/rtsp-file-streamer" --help 2>&1) || fail "rtsp-file-streamer --help exited $?"
echo "$out" | has 'usage: rtsp-file-streamer' && pass "rtsp-file-streamer --help" ||
  fail "rtsp-file-streamer --help printed: $out"
for page in xNomvex rtsp-file-streamer vidshell; do
  [ -s "$root/usr/share/man/man1/$page.1.gz" ] || fail "no man page for $page"
done

echo "== xNomvex on the simulated board under Xvfb"
desktop=$root/usr/share/applications/xnomvex.desktop
dir=$(sed -n 's/^Path=//p' "$desktop")
[ "$dir" = /usr/share/xnomvex ] || fail "desktop entry starts in '$dir'"
[ -f "$root$dir/bqLogo.JPG" ] || fail "logo not installed next to the icon"
"$(dirname "$preload")/boardsim" init quelbarplus >/dev/null
export XN_PROGRAM=$root/usr/bin/xNomvex XN_DIR=$root$dir XN_PRELOAD=$preload XN_PLAYER=$player
export XN_SHOT=$work/xnomvex.png XN_START=$work
# Started from a folder without its icon, the program works in its data folder.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  cd "$XN_START"
  LD_PRELOAD=$XN_PRELOAD BOARDSIM_PLAYER=$XN_PLAYER QT_QPA_PLATFORM=xcb "$XN_PROGRAM" & app=$!
  for i in $(seq 1 300); do
    xwininfo -root -tree 2>/dev/null | has "\"Nomvex Linux\"" && break
    sleep 0.2
  done
  xwininfo -root -tree | grep "\"Nomvex Linux\"" || echo "no xNomvex window"
  echo "working directory: $(readlink -f /proc/$app/cwd)"
  import -window root "$XN_SHOT" || true
  kill $app 2>/dev/null && wait $app 2>/dev/null
  exit 0' >"$work/xvfb.log" 2>&1 || true
cat "$work/xvfb.log" | sed 's/^/    /'
if grep -q 'no xNomvex window' "$work/xvfb.log" || ! grep -q '"Nomvex Linux"' "$work/xvfb.log"; then
  fail "xNomvex showed no window"
else
  pass "xNomvex window on the simulated board"
fi
grep -qxF "working directory: $(readlink -f "$root$dir")" "$work/xvfb.log" ||
  fail "xNomvex did not change to its data folder"

[ $failures -eq 0 ] && echo "all packages install and run" || echo "$failures failures"
exit $((failures > 0))
