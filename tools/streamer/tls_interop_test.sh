#!/usr/bin/env bash
# RTSP over TLS with real clients: the file streamer serves an H.264 clip on
# a TLS port and a TLS tunnel port, with a self-signed certificate made here
# with `openssl req`, and the clients must decode pictures. Everything stays
# on 127.0.0.1.
#
#   tls_interop_test.sh STREAMER CLIENT
#   CLIENT: ffmpeg     rtsps:// (ffmpeg sets up TCP only over TLS) and the
#                      tunnel over TLS (-rtsp_transport https)
#           gstreamer  rtsps:// over TCP; rtsps:// with UDP first
#                      (protocols=udp+tcp), which the server answers 461,
#                      so that rtspsrc sets up over TCP; the tunnel over
#                      TLS (rtspsh://)
#           reload     ffmpeg plays while the certificate files are replaced
#                      and the streamer is sent SIGHUP: a new connection
#                      gets the new certificate, the playing one goes on
set -euo pipefail
streamer=$1 client=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v ffmpeg >/dev/null || exit 77
command -v openssl >/dev/null || exit 77
if [ "$client" = gstreamer ]; then command -v gst-launch-1.0 >/dev/null || exit 77; fi
# shellcheck source=interop_common.sh
. "$here/interop_common.sh"

w=320 h=240 frame=$((320 * 240 * 3 / 2))
timeout 60 ffmpeg -v error -y -f lavfi -i "testsrc=size=${w}x$h:rate=25" -t 3 -pix_fmt yuv420p \
  -c:v libx264 -g 25 -bf 0 -f h264 "$work/clip"

# certificate CN: a self-signed P-256 certificate and its key
certificate() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 \
    -subj "/CN=$1" -keyout "$work/key.new" -out "$work/cert.new" 2>/dev/null
  mv "$work/key.new" "$work/key.pem"
  mv "$work/cert.new" "$work/cert.pem"
}
certificate first.test

{ read -r rtsp_port; read -r tls_port; read -r tls_http_port; } < <("$here/../testing/free_ports.py" 3)
start_streamer "$streamer" --address 127.0.0.1 --port "$rtsp_port" --tls-cert "$work/cert.pem" \
  --tls-key "$work/key.pem" --tls-port "$tls_port" --tls-http-port "$tls_http_port" \
  --duration 60 --h264 "$work/clip"
rtsps=rtsps://127.0.0.1:$tls_port/live
tunnel=127.0.0.1:$tls_http_port/live

# The subject the TLS port presents now.
subject() {
  openssl s_client -connect "127.0.0.1:$tls_port" -servername localhost </dev/null 2>/dev/null |
    openssl x509 -noout -subject 2>/dev/null
}

# ffmpeg_decode TRANSPORT URL OUT FRAMES: decoded pictures as raw I420.
ffmpeg_decode() {
  timeout 30 ffmpeg -v error -rtsp_transport "$1" -i "$2" -map 0:v:0 -frames:v "$4" \
    -pix_fmt yuv420p -f rawvideo -y "$3" || true
}

# gst_decode OUT FRAMES RTSPSRC-PROPERTIES...
gst_decode() {
  local out=$1 n=$2
  shift 2
  # shellcheck disable=SC2054  # the commas belong to the caps
  timeout 30 gst-launch-1.0 -q rtspsrc "$@" tls-validation-flags=0 latency=100 ! rtph264depay \
    ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=I420 ! identity eos-after="$n" \
    ! filesink location="$out" || true
}

case $client in
  ffmpeg)
    ffmpeg_decode tcp "$rtsps" "$work/ffmpeg-tls" 10
    check_size "$work/ffmpeg-tls" $((4 * frame)) "ffmpeg rtsps tcp"
    ffmpeg_decode https "rtsp://$tunnel" "$work/ffmpeg-https" 10
    check_size "$work/ffmpeg-https" $((4 * frame)) "ffmpeg tunnel over tls"
    ;;
  gstreamer)
    gst_decode "$work/gst-tcp" 10 location="$rtsps" protocols=tcp
    check_size "$work/gst-tcp" $((9 * frame)) "gstreamer rtsps tcp"
    # UDP first: rtspsrc's own log shows the 461 it was given.
    GST_DEBUG=rtspsrc:5 GST_DEBUG_NO_COLOR=1 gst_decode "$work/gst-fallback" 10 \
      location="$rtsps" protocols=udp+tcp 2>"$work/gst-fallback.log"
    check_size "$work/gst-fallback" $((9 * frame)) "gstreamer rtsps after a UDP refusal"
    if grep -q 'got response message 461' "$work/gst-fallback.log" &&
      grep -q 'transport is now RTP/AVP/TCP' "$work/gst-fallback.log"; then
      echo "ok   gstreamer was refused UDP over TLS (461) and set up over TCP"
    else
      echo "FAIL gstreamer was not refused UDP, or did not fall back to TCP" >&2
      grep -E 'transport is now|response message' "$work/gst-fallback.log" >&2 || true
      fail=1
    fi
    gst_decode "$work/gst-tunnel" 10 location="rtspsh://$tunnel"
    check_size "$work/gst-tunnel" $((9 * frame)) "gstreamer tunnel over tls"
    ;;
  reload)
    case $(subject) in
      *first.test*) echo "ok   the TLS port presents first.test" ;;
      *) echo "FAIL the TLS port presents $(subject)" >&2; fail=1 ;;
    esac
    # Eight seconds of pictures (200), while the certificate changes.
    ffmpeg_decode tcp "$rtsps" "$work/playing" 200 &
    player=$!
    sleep 2
    certificate second.test
    kill -HUP "$pid"
    for _ in $(seq 50); do
      grep -q 'certificate reloaded' "$work/streamer.log" && break
      sleep 0.1
    done
    case $(subject) in
      *second.test*) echo "ok   after SIGHUP a new connection gets second.test" ;;
      *) echo "FAIL after SIGHUP the TLS port presents $(subject)" >&2; fail=1 ;;
    esac
    ffmpeg_decode tcp "$rtsps" "$work/after" 10
    check_size "$work/after" $((4 * frame)) "ffmpeg with the new certificate"
    wait "$player" || true
    # Most of the eight seconds: it went on playing through the reload.
    check_size "$work/playing" $((150 * frame)) "ffmpeg playing through the reload"
    ;;
  *) echo "unknown client $client" >&2; exit 2 ;;
esac
finish
