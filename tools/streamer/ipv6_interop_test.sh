#!/usr/bin/env bash
# Real clients over IPv6: the file streamer serves an H.264 clip generated
# here on ::1 (or on both families), and ffprobe or GStreamer's rtspsrc
# must decode pictures from rtsp://[::1]:PORT/live over UDP, TCP
# interleaving and the HTTP tunnel. ffprobe's trace of the exchange must
# show the description and Transport reply of an IPv6 viewer; with the
# server on both families an IPv4 viewer is checked as well, and must see
# what a 0.0.0.0 server has always told it. Everything stays on ::1 and
# 127.0.0.1; exit 77 (skipped) on a host without ::1.
#
#   ipv6_interop_test.sh STREAMER CLIENT LISTEN
#   CLIENT: ffprobe or gstreamer
#   LISTEN: ::1 (IPv6 alone) or both ("" to the streamer)
set -euo pipefail
streamer=$1 client=$2 listen=$3
here=$(cd "$(dirname "$0")" && pwd)
if ! python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null; then
  echo "this host has no ::1: IPv6 interop skipped" >&2
  exit 77
fi
command -v ffmpeg >/dev/null || exit 77
[ "$client" = gstreamer ] && { command -v gst-launch-1.0 >/dev/null || exit 77; }
# shellcheck source=interop_common.sh
. "$here/interop_common.sh"

timeout 60 ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 3 -c:v libx264 -g 25 \
  -bf 0 -pix_fmt yuv420p -f h264 "$work/clip"
address=$listen
[ "$listen" = both ] && address=
{ read -r rtsp_port; read -r http_port; } < <("$here/../testing/free_ports.py" 2)
start_streamer "$streamer" --address "$address" --port "$rtsp_port" --http-port "$http_port" \
  --duration 60 --h264 "$work/clip"

# expect LOG TEXT LABEL: the trace holds TEXT.
expect() {
  if grep -qF -- "$2" "$1"; then
    echo "ok   $3: $2"
  else
    echo "FAIL $3: no '$2' in the exchange" >&2
    fail=1
  fi
}

# ffprobe_case HOST TRANSPORT: pictures (40 packets hold a key frame
# wherever the viewer joins the clip's one-second groups), and the lines an
# IPv6 (or IPv4) viewer is given.
ffprobe_case() {
  local host=$1 transport=$2 port=$rtsp_port out log label frames
  [ "$transport" = http ] && port=$http_port
  local url="rtsp://$host:$port/live"
  label="ffprobe $host $transport"
  out=$work/ffprobe-${transport}-${host//[^0-9a-z]/_}
  log=$out.log
  timeout 20 ffprobe -v trace -rtsp_transport "$transport" -select_streams v:0 \
    -show_frames -of csv=p=0 -read_intervals '%+#40' "$url" >"$out" 2>"$log" || true
  frames=$(grep -c . "$out" || true)
  if [ "$frames" -ge 4 ]; then
    echo "ok   $label: $frames pictures"
  else
    echo "FAIL $label: $frames pictures" >&2
    fail=1
  fi
  local interleaved="interleaved=0-1;server_port=0-1"
  if [ "$host" = "[::1]" ]; then
    expect "$log" " IN IP6 ::1"$'\r' "$label"
    expect "$log" "c=IN IP6 ::"$'\r' "$label"
    expect "$log" "a=control:$url/trackID=0" "$label"
    case $transport in
      udp) expect "$log" "Transport: RTP/AVP/UDP;unicast;source=::1;client_port=" "$label" ;;
      *) expect "$log" "Transport: RTP/AVP/TCP;unicast;source=::1;$interleaved" "$label" ;;
    esac
  else
    expect "$log" " IN IP4 0.0.0.0"$'\r' "$label"
    expect "$log" "c=IN IP4 0.0.0.0"$'\r' "$label"
    case $transport in
      udp) expect "$log" "Transport: RTP/AVP/UDP;unicast;source=0.0.0.0;client_port=" "$label" ;;
      *) expect "$log" "Transport: RTP/AVP/TCP;unicast;source=0.0.0.0;$interleaved" "$label" ;;
    esac
  fi
}

# gstreamer_case TRANSPORT: ten decoded pictures.
gstreamer_case() {
  local transport=$1 out=$work/gstreamer-$1 src
  case $transport in
    udp | tcp) src=(location="rtsp://[::1]:$rtsp_port/live" "protocols=$transport") ;;
    http) src=(location="rtsph://[::1]:$http_port/live") ;;
  esac
  # shellcheck disable=SC2054  # the commas belong to the caps
  timeout 20 gst-launch-1.0 -q rtspsrc "${src[@]}" latency=100 ! rtph264depay ! h264parse \
    ! avdec_h264 ! videoconvert ! video/x-raw,format=I420 ! identity eos-after=10 \
    ! filesink location="$out" || true
  check_size "$out" $((320 * 240 * 3 / 2 * 9)) "gstreamer [::1] $transport"
}

for transport in udp tcp http; do
  case $client in
    ffprobe)
      ffprobe_case "[::1]" $transport
      [ "$listen" = both ] && ffprobe_case 127.0.0.1 $transport
      ;;
    gstreamer) gstreamer_case $transport ;;
    *) echo "unknown client $client" >&2; exit 2 ;;
  esac
done
finish
