#!/usr/bin/env bash
# IPv6, TLS and logins at once: the file streamer on both families with a
# self-signed certificate and a users file, and a player on ::1 that must
# log in (Digest) and decode pictures over rtsps:// and over the tunnel on
# its TLS port; with a wrong password it must get a 401 and no picture.
#
#   ipv6_tls_login_test.sh STREAMER CLIENT
#   CLIENT: ffmpeg (rtsps://user:pw@[::1]:PORT/live, -rtsp_transport https)
#           gstreamer (rtsps:// and rtspsh:// with user-id and user-pw)
set -euo pipefail
streamer=$1 client=$2
here=$(cd "$(dirname "$0")" && pwd)
if ! python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null; then
  echo "this host has no ::1: skipped" >&2
  exit 77
fi
command -v ffmpeg >/dev/null || exit 77
command -v openssl >/dev/null || exit 77
[ "$client" = gstreamer ] && { command -v gst-launch-1.0 >/dev/null || exit 77; }
# shellcheck source=interop_common.sh
. "$here/interop_common.sh"

frames=5
timeout 60 ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v libx264 -g 25 \
  -bf 0 -pix_fmt yuv420p -f h264 "$work/clip"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=ipv6.test \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
printf 'wonderland\n' | "$streamer" passwd --realm cams alice >"$work/users"

# A fresh server per try: refused logins count toward the lockout.
serve() {
  [ -z "$pid" ] || { kill "$pid"; wait "$pid" 2>/dev/null || true; }
  { read -r rtsp_port; read -r tls_port; read -r tls_http_port; } < <("$here/../testing/free_ports.py" 3)
  start_streamer stdbuf -oL "$streamer" --address "" --port "$rtsp_port" \
    --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" --tls-port "$tls_port" \
    --tls-http-port "$tls_http_port" --users "$work/users" --realm cams --duration 60 \
    --h264 "$work/clip"
}

# pictures TRANSPORT PASSWORD LOG: the count of decoded pictures.
pictures() {
  local transport=$1 password=$2 log=$3
  case $client/$transport in
    ffmpeg/rtsps)
      timeout 20 ffmpeg -v info -rtsp_transport tcp -i "rtsps://alice:$password@[::1]:$tls_port/live" \
        -frames:v $frames -f framemd5 - 2>"$log" | grep -vc '^#' || true ;;
    ffmpeg/https)
      timeout 20 ffmpeg -v info -rtsp_transport https \
        -i "rtsp://alice:$password@[::1]:$tls_http_port/live" -frames:v $frames -f framemd5 - \
        2>"$log" | grep -vc '^#' || true ;;
    gstreamer/*)
      local location="rtsps://[::1]:$tls_port/live"
      [ "$transport" = https ] && location="rtspsh://[::1]:$tls_http_port/live"
      # identity eos-after=N lets N - 1 pictures through.
      timeout 20 gst-launch-1.0 rtspsrc location="$location" user-id=alice "user-pw=$password" \
        tls-validation-flags=0 ! rtph264depay ! h264parse ! avdec_h264 \
        ! identity eos-after=$((frames + 1)) ! fakesink silent=false -v >"$log" 2>&1 || true
      grep -c 'fakesink0.*chain' "$log" || true ;;
  esac
}

for transport in rtsps https; do
  serve
  got=$(pictures "$transport" wonderland "$work/right-$transport.log")
  if [ "$got" -ge $frames ]; then
    echo "ok   $client [::1] $transport, right password: $got pictures"
  else
    echo "FAIL $client [::1] $transport, right password: $got pictures" >&2
    tail -15 "$work/right-$transport.log" >&2
    fail=1
  fi
  serve
  got=$(pictures "$transport" guessed "$work/wrong-$transport.log")
  refused=$(grep -c 'Login refused from ::1 as "alice": wrong credential' "$work/streamer.log" || true)
  if [ "$got" -eq 0 ] && [ "$refused" -ge 1 ]; then
    echo "ok   $client [::1] $transport, wrong password: no picture, refusal logged for ::1"
  else
    echo "FAIL $client [::1] $transport, wrong password: $got pictures, $refused refusals" >&2
    fail=1
  fi
done
if grep -Eq 'wonderland|guessed|Authorization:|response=' "$work/streamer.log"; then
  echo "FAIL the streamer's log holds a credential" >&2
  fail=1
fi
finish
