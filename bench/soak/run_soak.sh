#!/usr/bin/env bash
# Soak driver: generates a 4 Mbit/s 25 fps H.264 clip with ffmpeg, serves it
# with the file streamer on 127.0.0.1 and runs rtsp-soak against it. Extra
# arguments go to rtsp-soak (e.g. --seconds 180, --scale 0.2,
# --library-limits). The soak's exit status is the script's; the streamer is
# always stopped.
#
#   run_soak.sh STREAMER SOAK [rtsp-soak options...]
#   SOAK_KEEP=DIR keeps the clip, the captures, the report and summary.json there.
#   SOAK_CLIENT_NICE=N runs rtsp-soak at that niceness: on one machine its
#   viewers otherwise take the CPU that, in the field, other machines spend.
#   SOAK_SERVER_CPUS, SOAK_CLIENT_CPUS (taskset -c lists): where each runs. By
#   default the streamer gets the first CPU this script may use and rtsp-soak
#   the others, so that the frame gaps are the server's and not the viewers'
#   scheduling; SOAK_PIN=0, or a single CPU, leaves both unpinned.
set -euo pipefail
streamer=$1 soak=$2
shift 2
work=${SOAK_KEEP:-$(mktemp -d)}
mkdir -p "$work"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  [ -n "${SOAK_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# The CPUs this script may use, one per line, from its own affinity list
# ("0-3,6").
allowed_cpus() {
  local list item
  list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  for item in ${list//,/ }; do
    if [[ $item == *-* ]]; then seq "${item%-*}" "${item#*-}"; else echo "$item"; fi
  done
}
server_pin=() client_pin=()
if [ "${SOAK_PIN:-1}" != 0 ]; then
  mapfile -t cpus < <(allowed_cpus)
  server_cpus=${SOAK_SERVER_CPUS:-} client_cpus=${SOAK_CLIENT_CPUS:-}
  if [ -z "$server_cpus" ] && [ -z "$client_cpus" ] && [ "${#cpus[@]}" -ge 2 ]; then
    server_cpus=${cpus[0]}
    client_cpus=$(IFS=,; echo "${cpus[*]:1}")
  fi
  [ -z "$server_cpus" ] || server_pin=(taskset -c "$server_cpus")
  [ -z "$client_cpus" ] || client_pin=(taskset -c "$client_cpus")
fi

# Noise keeps the encoder at its rate; one IDR every 2 s.
ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x480:rate=25,noise=alls=40:allf=t" -t 20 \
  -c:v libx264 -preset ultrafast -g 50 -bf 0 -b:v 4M -minrate 4M -maxrate 4M -bufsize 2M \
  -pix_fmt yuv420p -f h264 "$work/clip.h264"

# Long enough for any --seconds the soak accepts plus its set-up and settling;
# the streamer is stopped at exit anyway.
port=$("$(dirname "$0")/../../tools/testing/free_ports.py" 1)
"${server_pin[@]}" "$streamer" --address 127.0.0.1 --port "$port" --h264 "$work/clip.h264" --duration 90000 \
  >"$work/streamer.log" 2>&1 &
pid=$!
url=
for _ in $(seq 100); do
  url=$(grep -m1 '^rtsp://' "$work/streamer.log" || true)
  [ -n "$url" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/streamer.log" >&2; exit 2; }
  sleep 0.1
done
[ -n "$url" ] || { echo "streamer did not start" >&2; exit 2; }
echo "run_soak: streamer ${server_pin[*]:-unpinned}: $(taskset -p "$pid"); rtsp-soak ${client_pin[*]:-unpinned}" \
  | tee "$work/cpus.txt"

status=0
"${client_pin[@]}" nice -n "${SOAK_CLIENT_NICE:-0}" "$soak" --url "$url" --server-pid "$pid" --capture-dir "$work" --json "$work/summary.json" "$@" \
  | tee "$work/report.txt" || status=$?

# The streamer must also shut down cleanly after the soak; under sanitizers
# its reports land in its log and fail the run here.
kill -TERM "$pid" 2>/dev/null || true
streamer_status=0
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "streamer did not stop within 30 s of SIGTERM" >&2
  streamer_status=1
else
  wait "$pid" || streamer_status=$?
fi
pid=
if [ "$streamer_status" -ne 0 ] ||
   grep -qE 'ERROR: (Address|Leak|Thread)Sanitizer|WARNING: ThreadSanitizer|runtime error:' \
     "$work/streamer.log"; then
  echo "streamer: exit status $streamer_status or sanitizer report" >&2
  [ "$status" -ne 0 ] || status=1
fi
[ "$status" -eq 0 ] || grep -v '^!!!INFO' "$work/streamer.log" | tail -40 >&2 || true
exit "$status"
