#!/usr/bin/env bash
# Builds the Debian packages (cpack -G DEB), unpacks them into a scratch root
# (dpkg -x: no root rights, no dependency checks) and uses every deliverable
# from there as a user of the packages would:
#   - the library's examples (examples/) built with pkg-config rtspserver and
#     with find_package, the walk of the README run, the live example
#     streaming to a player; the symbols file and the reference manual
#     in their packages; cpack refusing a library whose symbols differ from
#     rtsp/abi/librtspserver1.symbols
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
# The manual is made when Doxygen is there (scripts/setup installs it).
[ -f "$build/rtsp/doc/manual.stamp" ] && expected+=(librtspserver-doc)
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
# The pkg-config file names OpenSSL for static links (Requires.private).
dpkg-deb -f "$work/debs"/librtspserver-dev_*.deb Depends | has -w libssl-dev ||
  fail "librtspserver-dev does not depend on libssl-dev"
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
# Below the ephemeral range (see tools/testing/free_ports.py).
port=$((20000 + $$ % 12000))
while ss -Hltn "sport = :$port or sport = :$((port + 1))" | has .; do port=$((port + 2)); done

echo "== the library's symbols file and manual"
symbols=$(dpkg-deb -I "$work/debs"/librtspserver1_*.deb symbols 2>/dev/null || true)
if echo "$symbols" | head -1 | has -x 'librtspserver.so.1 librtspserver1 #MINVER#' &&
  echo "$symbols" | has -x ' RTSPServerStart@Base 1.0.0'; then
  pass "librtspserver1 carries its symbols file ($(echo "$symbols" | grep -c '@Base') symbols)"
else
  fail "librtspserver1 has no proper symbols file: $(echo "$symbols" | head -3)"
fi
if [ -f "$build/rtsp/doc/manual.stamp" ]; then
  manual=$root/usr/share/doc/librtspserver-doc/html
  for page in index.html group__rtsp__rules.html group__rtsp__send.html; do
    [ -s "$manual/$page" ] || fail "the manual lacks $page"
  done
  has -F 'RTSPSessionCreate' "$manual/group__rtsp__session.html" && pass "librtspserver-doc holds the manual" ||
    fail "the manual does not document RTSPSessionCreate"
  dpkg-deb -f "$work/debs"/librtspserver-dev_*.deb Suggests | has -w librtspserver-doc ||
    fail "librtspserver-dev does not suggest librtspserver-doc"
fi
# A library whose exported symbols differ from the symbols file (here: the
# file without one symbol) is refused before any package is made.
cp -r "$source/rtsp/abi" "$work/abi-changed"
sed -i '/^ RTPSendAACData@Base/d' "$work/abi-changed/librtspserver1.symbols"
if (cd "$build" && cpack -G DEB -B "$work/debs-refused" -D CPACK_COMPONENTS_ALL=rtspserver \
  -D CPACK_RTSPSERVER_ABI_DIR="$work/abi-changed") >"$work/refused.log" 2>&1; then
  fail "cpack made the packages although the symbols differ"
elif has 'RTPSendAACData' "$work/refused.log"; then
  pass "cpack refuses a library whose symbols differ from the symbols file"
else
  fail "cpack failed for another reason: $(tail -5 "$work/refused.log")"
fi

echo "== the library's examples, through pkg-config"
example=$source/examples
# The README shows the walk; it must not drift from the program built here.
sed -n '/^```c$/,/^```$/p' "$source/README.md" | sed '1d;$d' >"$work/readme.c"
diff -u "$example/getting_started.c" "$work/readme.c" || fail "README example differs from examples/getting_started.c"
flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs rtspserver)
case $flags in *"$root"*) ;; *) fail "pkg-config flags do not point into the scratch root: $flags" ;; esac
cc -std=c99 -Wall -Wextra -Werror -o "$work/walk-pc" "$example/getting_started.c" $flags
cc -std=c11 -Wall -Wextra -Werror -o "$work/live-pc" "$example/live_h264_aac.c" \
  "$example/media_source.c" $flags -pthread
ldd "$work/walk-pc" | has "$libdir/librtspserver.so.1" || fail "walk-pc does not use the packaged library"
if out=$("$work/walk-pc" $port); then
  echo "$out" | has "rtsp://127.0.0.1:$port/live is open" && pass "pkg-config: the README's walk" ||
    fail "pkg-config program printed: $out"
else
  fail "pkg-config program exited $?"
fi

echo "== the library's examples, through find_package"
cmake -S "$example" -B "$work/cm" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >"$work/cm.log" 2>&1 &&
  cmake --build "$work/cm" >>"$work/cm.log" 2>&1 || {
  cat "$work/cm.log"
  fail "find_package(rtspserver) build"
}
grep -q "$root" "$work/cm/CMakeCache.txt" || fail "rtspserver_DIR is not in the scratch root"
if [ -x "$work/cm/getting_started" ]; then
  out=$("$work/cm/getting_started" $((port + 1))) && pass "find_package: the README's walk" ||
    fail "find_package program exited $?: $out"
fi
if [ -x "$work/cm/live_h264_aac" ]; then
  if out=$("$example/run_live_example.sh" "$work/cm/live_h264_aac" 2>&1); then
    echo "$out" | sed 's/^/    /'
    pass "find_package: the live example streams to a player"
  else
    echo "$out"
    fail "the live example"
  fi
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
