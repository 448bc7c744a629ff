#!/usr/bin/env bash
# Runs the live example as a user would: a clip encoded by ffmpeg stands in
# for the encoder, and ffmpeg as a player decodes both streams over RTSP
# (TCP interleaved) for two seconds. Then the example is interrupted and
# must shut down cleanly.
#
#   run_live_example.sh <live_h264_aac program>
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Eight seconds of picture (25 per second, a key frame each second) and
# tone: the player joins a little after the start and decodes two of them.
ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -t 8 -c:v libx264 -preset veryfast \
  -g 25 -bf 0 -pix_fmt yuv420p -f h264 "$work/clip.h264" &&
  ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 -ac 2 -c:a aac \
    -f adts "$work/clip.aac" || {
  echo "ffmpeg could not make the clip"
  exit 1
}

port=$("$here/../tools/testing/free_ports.py" 1)
"$program" "$work/clip.h264" "$work/clip.aac" "$port" 60 >"$work/log" 2>&1 &
pid=$!
url=
for _ in $(seq 50); do
  url=$(grep -m1 '^rtsp://' "$work/log") && break
  sleep 0.1
done
[ "$url" = "rtsp://127.0.0.1:$port/live" ] || fail "no URL printed: $(cat "$work/log")"

# The player: both streams decoded, for 2 s of their time stamps.
timeout 30 ffmpeg -v error -rtsp_transport tcp -i "$url" \
  -map 0:v -t 2 -f rawvideo -pix_fmt gray -s 32x24 "$work/video.raw" \
  -map 0:a -t 2 -f s16le -ac 1 -ar 8000 "$work/audio.raw" 2>"$work/player.log" ||
  fail "the player failed: $(tail -5 "$work/player.log")"
video=$(stat -c %s "$work/video.raw" 2>/dev/null || echo 0)
audio=$(stat -c %s "$work/audio.raw" 2>/dev/null || echo 0)
# 32x24 grey pictures are 768 bytes: at least one second of 25 per second.
[ "$video" -ge $((768 * 25)) ] && echo "ok: $((video / 768)) pictures decoded" ||
  fail "video decoded $video bytes"
# 8000 mono 16-bit samples per second: at least one second.
[ "$audio" -ge 16000 ] && echo "ok: $((audio / 16)) ms of audio decoded" ||
  fail "audio decoded $audio bytes"
grep -q "^127.0.0.1 plays live" "$work/log" || fail "the PLAY event was not seen"

kill -TERM "$pid"
status=
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || {
    wait "$pid"
    status=$?
    break
  }
  sleep 0.1
done
pid_was=$pid
pid=
if [ -z "$status" ]; then
  kill -KILL "$pid_was"
  fail "the example did not end after SIGTERM"
elif [ "$status" != 0 ]; then
  fail "the example exited $status: $(tail -5 "$work/log")"
else
  echo "ok: the example shut down cleanly"
fi
exit $((failures > 0))
