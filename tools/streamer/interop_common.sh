# shellcheck shell=bash
# shellcheck disable=SC2034  # fail and url are read by the sourcing script
# Sourced by the interop scripts: a scratch directory removed at exit, the
# file streamer started in the background and stopped at exit, and the
# decoded-size check.
#
#   start_streamer STREAMER ARGS...   sets pid and url (exits 1 if no URL in 5 s)
#   check_size FILE MIN_BYTES LABEL   prints ok/FAIL; a failure sets fail=1
#   finish                            exits with fail, after the streamer's log on failure

work=$(mktemp -d)
pid=
fail=0
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

start_streamer() {
  "$@" >"$work/streamer.log" 2>&1 &
  pid=$!
  url=
  for _ in $(seq 50); do
    url=$(grep -m1 '^rtsp://' "$work/streamer.log" || true)
    [ -n "$url" ] && return 0
    sleep 0.1
  done
  cat "$work/streamer.log"
  echo "streamer did not start" >&2
  exit 1
}

check_size() {
  local got
  got=$(stat -c %s "$1" 2>/dev/null || echo 0)
  if [ "$got" -lt "$2" ]; then
    echo "FAIL $3: decoded $got bytes, expected at least $2" >&2
    fail=1
  else
    echo "ok   $3: decoded $got bytes"
  fi
}

free_port() {
  "$(dirname "${BASH_SOURCE[0]}")/../testing/free_ports.py" 1
}

finish() {
  if [ "$fail" -ne 0 ]; then
    echo "--- streamer log (tail) ---" >&2
    tail -30 "$work/streamer.log" >&2
  fi
  exit "$fail"
}
