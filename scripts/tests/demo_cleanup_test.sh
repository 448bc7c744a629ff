#!/usr/bin/env bash
# The demo's stream step leaves nothing behind: after scripts/demo-stream
# ends (on its own after --seconds, or on SIGINT / SIGTERM sent to the
# script alone, as when its parent goes), no process of the build tree is
# left and its RTSP port is free again.
#
#   demo_cleanup_test.sh <build dir> <source dir>
set -u
set -m  # each case in a process group of its own, SIGINT not ignored
build=$(cd "$1" && pwd) source=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

leftovers() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    case $exe in "$build"/*) echo "${p#/proc/} $exe $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)" ;; esac
  done
}
listening() { ss -Hltn "sport = :$1" 2>/dev/null | grep -q .; }

before=$(leftovers)
if [ -n "$before" ]; then
  echo "processes of the build tree before the test (left alone):"
  echo "$before"
fi

# signal to send to the script ("-" for none), seconds of streaming
cases=("- 3" "INT 60" "TERM 60")
for c in "${cases[@]}"; do
  read -r sig seconds <<<"$c"
  port=$((20000 + RANDOM % 20000))
  echo "== demo-stream --seconds $seconds, signal $sig, port $port"
  "$source/scripts/demo-stream" --build "$build" --port "$port" --seconds "$seconds" &
  pid=$!
  # Up to 60 s: the first run generates the clip with ffmpeg.
  for i in $(seq 600); do
    listening "$port" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  listening "$port" || fail "$sig: the streamer never listened on port $port"
  if [ "$sig" != - ]; then
    sleep 1
    kill -"$sig" "$pid"
  fi
  # The script must end by itself, within the time it streams plus a margin.
  ended=0
  for i in $(seq $(((seconds + 15) * 10))); do
    kill -0 "$pid" 2>/dev/null || {
      ended=1
      break
    }
    sleep 0.1
  done
  if [ $ended = 0 ]; then
    fail "$sig: demo-stream did not end"
    kill -KILL -- "-$pid" 2>/dev/null
  fi
  wait "$pid"
  status=$?
  case $sig in
    -) [ $status = 0 ] || fail "demo-stream exited $status" ;;
    INT) [ $status = 130 ] || fail "INT: demo-stream exited $status, not 130" ;;
    TERM) [ $status = 143 ] || fail "TERM: demo-stream exited $status, not 143" ;;
  esac
  sleep 0.5
  left=$(leftovers)
  if [ "$left" != "$before" ]; then
    fail "$sig: processes of the build tree left:"
    echo "$left"
    echo "$left" | awk '{print $1}' | while read -r p; do
      echo "$before" | grep -q "^$p " || kill -KILL "$p" 2>/dev/null
    done
  fi
  listening "$port" && fail "$sig: port $port still taken"
done
[ $failures -eq 0 ] && echo "the demo's stream step leaves nothing running"
exit $((failures > 0))
