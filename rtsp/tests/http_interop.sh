#!/usr/bin/env bash
# Real tunnelling clients decode H.264 through the RTSP-over-HTTP tunnel:
# the file streamer serves a clip generated here on an HTTP port, and
# ffmpeg (-rtsp_transport http) or GStreamer (rtsph://) must decode frames
# of it. Everything stays on 127.0.0.1.
#
#   http_interop.sh STREAMER ffmpeg|gstreamer
set -euo pipefail
streamer=$1 client=$2
command -v ffmpeg >/dev/null || exit 77
if [ "$client" = gstreamer ]; then command -v gst-launch-1.0 >/dev/null || exit 77; fi
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 3 -c:v libx264 -g 25 -bf 0 \
  -pix_fmt yuv420p -f h264 "$work/clip"

{ read -r rtsp_port; read -r http_port; } < <("$(dirname "$0")/../../tools/testing/free_ports.py" 2)
"$streamer" --address 127.0.0.1 --port "$rtsp_port" --http-port "$http_port" --duration 60 \
  --h264 "$work/clip" >"$work/streamer.log" 2>&1 &
pid=$!
for _ in $(seq 50); do
  grep -q '^rtsp://' "$work/streamer.log" && break
  sleep 0.1
done
grep -q "RTSP Over HTTP" "$work/streamer.log" || { cat "$work/streamer.log"; echo "no tunnel listener" >&2; exit 1; }

frame=$((320 * 240 * 3 / 2))
out=$work/out
if [ "$client" = ffmpeg ]; then
  timeout 30 ffmpeg -v error -rtsp_transport http -i "rtsp://127.0.0.1:$http_port/live" -map 0:v:0 \
    -frames:v 10 -pix_fmt yuv420p -f rawvideo -y "$out" || true
else
  timeout 30 gst-launch-1.0 -q rtspsrc location="rtsph://127.0.0.1:$http_port/live" ! rtph264depay ! \
    h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=I420 ! identity eos-after=10 ! \
    filesink location="$out" || true
fi
# a client that joins inside a group of pictures may drop the first frames
got=$(stat -c %s "$out" 2>/dev/null || echo 0)
if [ "$got" -lt $((4 * frame)) ]; then
  echo "FAIL $client through the tunnel: decoded $got bytes, expected at least $((4 * frame))" >&2
  tail -n 20 "$work/streamer.log" >&2
  exit 1
fi
echo "ok $client through the tunnel: decoded $got bytes"
