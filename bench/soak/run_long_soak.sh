#!/usr/bin/env bash
# The 10-minute soak with the server's limits checked, the frame gap among
# them: the mix's largest gap at most 5 ms above alone's, measured with the
# streamer on one CPU and the viewers on the others (run_soak.sh pins both)
# and the gaps taken between the kernel's receive stamps. The load average is
# sampled every 30 s beside it (loadavg.txt), since on a shared machine the
# figures only mean something read against it.
#
#   run_long_soak.sh BUILD_DIR [more rtsp-soak options...]
#   SOAK_KEEP=DIR where the report, summary.json, the captures (some 400 MB)
#   and loadavg.txt go; by default a new directory in /dev/shm, so that
#   writing the captures back to disk does not compete with the server.
set -euo pipefail
build=$1
shift
out=${SOAK_KEEP:-$(mktemp -d /dev/shm/soak-long.XXXXXX)}
mkdir -p "$out"
sampler=
trap '[ -z "$sampler" ] || kill "$sampler" 2>/dev/null || true' EXIT
# At most 2 h of samples, whatever happens to this script.
(for _ in $(seq 240); do
  echo "$(date -u +%FT%TZ) $(cut -d' ' -f1-3 /proc/loadavg)"
  sleep 30
done) >"$out/loadavg.txt" &
sampler=$!

status=0
SOAK_KEEP=$out "$(dirname "$0")/run_soak.sh" "$build/tools/rtsp-file-streamer" \
  "$build/bench/soak/rtsp-soak" --seconds 600 --library-limits --max-gap-over-alone-ms 5 "$@" \
  || status=$?
kill "$sampler" 2>/dev/null || true
sampler=
awk '{ if (NR == 1 || $2 < lo) lo = $2; if ($2 > hi) hi = $2; sum += $2 }
     END { if (NR) printf "load average (1 min) during the run: %.2f to %.2f, mean %.2f, %d samples\n",
                          lo, hi, sum / NR, NR }' "$out/loadavg.txt"
echo "kept in $out"
exit "$status"
