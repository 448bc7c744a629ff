#!/usr/bin/env bash
# Access control with real players: the file streamer serves an H.264 clip
# to the users of a users file (MD5 and SHA-256 hashes, realm "cams"), on
# an RTSP and an HTTP tunnel port of 127.0.0.1. With the right password
# the client must decode pictures over UDP, TCP and the tunnel; with a
# wrong one it must decode none, be answered 401, and the server must log
# the refusal (peer and user, never the password) and close the
# connection.
#
#   auth_interop_test.sh STREAMER CLIENT
#   CLIENT: ffmpeg     ffmpeg, login from the URL (rtsp://user:password@...)
#           gstreamer  rtspsrc with user-id and user-pw
set -euo pipefail
streamer=$1 client=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v ffmpeg >/dev/null || exit 77
if [ "$client" = gstreamer ]; then command -v gst-launch-1.0 >/dev/null || exit 77; fi
# shellcheck source=interop_common.sh
. "$here/interop_common.sh"

frames=10
timeout 60 ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 3 -pix_fmt yuv420p \
  -c:v libx264 -g 25 -bf 0 -bsf:v h264_mp4toannexb -f h264 "$work/clip.h264"
# The users file, made the way its manual says: the password on standard
# input, never on the command line.
printf 'wonderland\n' | "$streamer" passwd --realm cams alice >"$work/users"
grep -Eq '^alice:cams:[0-9a-f]{32}:[0-9a-f]{64}$' "$work/users" || {
  echo "FAIL passwd: unexpected line: $(cut -d: -f1,2 "$work/users")" >&2
  exit 1
}

# (Re)starts the streamer on fresh ports. A wrong password gets a server of
# its own: GStreamer tries each refused login several times, and ten
# refusals within a minute lock the address out.
serve() {
  stop_serving
  { read -r rtsp_port; read -r http_port; } < <("$here/../testing/free_ports.py" 2)
  # Line-buffered, so that the refusals can be read from its log at once.
  start_streamer stdbuf -oL "$streamer" --address 127.0.0.1 --port "$rtsp_port" \
    --http-port "$http_port" --users "$work/users" --realm cams --duration 120 \
    --h264 "$work/clip.h264"
}
stop_serving() {
  [ -n "$pid" ] || return 0
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  cat "$work/streamer.log" >>"$work/all-streamer.log"
}
# identity eos-after=N lets N - 1 pictures through to GStreamer's sink.
need=$frames
[ "$client" = gstreamer ] && need=$((frames - 1))

results=()
note() { results+=("$(printf '%-9s %-5s %-14s %s' "$client" "$1" "$2" "$3")"); }

# decode TRANSPORT PASSWORD OUT: decoded pictures (framemd5 lines) in OUT,
# the client's messages in OUT.log.
decode() {
  local transport=$1 password=$2 out=$3 port=$rtsp_port
  [ "$transport" = http ] && port=$http_port
  case $client in
    ffmpeg)
      timeout 20 ffmpeg -v info -rtsp_transport "$transport" \
        -i "rtsp://alice:$password@127.0.0.1:$port/live" -map 0:v:0 -frames:v $frames \
        -f framemd5 -y "$out" >"$out.log" 2>&1 || true
      ;;
    gstreamer)
      local src=(location="rtsp://127.0.0.1:$port/live" "protocols=$transport")
      [ "$transport" = http ] && src=(location="rtsph://127.0.0.1:$port/live")
      timeout 20 gst-launch-1.0 rtspsrc "${src[@]}" user-id=alice "user-pw=$password" \
        latency=100 ! rtph264depay ! h264parse ! avdec_h264 ! identity eos-after=$frames \
        ! fakesink silent=false -v >"$out.log" 2>&1 || true
      # One "chain" line of the sink per decoded picture.
      grep -c 'fakesink0.*chain' "$out.log" >"$out" || true
      ;;
  esac
}

pictures() {
  case $client in
    ffmpeg) grep -vc '^#' "$1" 2>/dev/null || echo 0 ;;
    gstreamer) cat "$1" 2>/dev/null || echo 0 ;;
  esac
}

for transport in udp tcp http; do
  serve
  out=$work/right-$transport
  decode $transport wonderland "$out"
  got=$(pictures "$out")
  if [ "$got" -ge $need ]; then
    echo "ok   $client $transport right password: $got pictures"
    note "$transport" "right password" "ok: $got pictures"
  else
    echo "FAIL $client $transport right password: $got pictures" >&2
    tail -20 "$out.log" >&2
    note "$transport" "right password" "FAIL: $got pictures"
    fail=1
  fi

  serve
  refusals_before=$(grep -c 'Login refused from 127.0.0.1 as "alice": wrong credential' \
    "$work/streamer.log" || true)
  out=$work/wrong-$transport
  decode $transport guessed "$out"
  got=$(pictures "$out")
  refusals=$(grep -c 'Login refused from 127.0.0.1 as "alice": wrong credential' \
    "$work/streamer.log" || true)
  said401=no
  grep -Eqi '401|unauthori[sz]ed' "$out.log" && said401=yes
  # GStreamer's tunnel reports a 401 to its second GET only as a failed
  # connection (the answer itself is checked byte for byte in
  # conn_auth_test).
  if [ "$client/$transport" = gstreamer/http ] && grep -q 'Failed to connect' "$out.log"; then
    said401=yes
  fi
  if [ "$got" -eq 0 ] && [ "$said401" = yes ] && [ "$refusals" -gt "$refusals_before" ]; then
    echo "ok   $client $transport wrong password: no picture, 401, refusal logged"
    note "$transport" "wrong password" "ok: 0 pictures, 401, closed"
  else
    echo "FAIL $client $transport wrong password: $got pictures, 401 seen: $said401," \
      "refusals logged: $((refusals - refusals_before))" >&2
    tail -20 "$out.log" >&2
    note "$transport" "wrong password" "FAIL"
    fail=1
  fi
done

# Nothing the clients sent in the way of credentials reached a log.
stop_serving
if grep -Eq 'wonderland|guessed|Authorization: (Digest|Basic)|response=' "$work/all-streamer.log"; then
  echo "FAIL the streamer's log holds a credential" >&2
  fail=1
fi
printf '%s\n' "${results[@]}"
finish
