#!/usr/bin/env bash
# Runs a command on a private Xvfb. The server picks a free display number
# itself (-displayfd), so tests running side by side never race for one.
set -u
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$number"' EXIT
for _ in $(seq 100); do
  [ -s "$number" ] && break
  sleep 0.1
done
if [ ! -s "$number" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
DISPLAY=:$(head -n 1 "$number") "$@"
