#!/usr/bin/env bash
# H.265 through the library, decoded by real clients picture for picture:
# the file streamer serves a libx265 clip generated here, on an RTSP and an
# HTTP tunnel port, and what a client decodes must equal what ffmpeg decodes
# from the file itself, from the client's first picture on. Everything
# stays on 127.0.0.1.
#
#   h265_interop_test.sh STREAMER CLIENT
#   CLIENT: ffmpeg       RTP over UDP, TCP interleaving and the HTTP tunnel
#           gstreamer    rtspsrc over UDP, TCP and the tunnel (rtsph://)
#           late-joiner  ffmpeg joining seconds into the stream (UDP, TCP):
#                        it must start at an IRAP picture and its decoder
#                        must report nothing. The clip has its parameter
#                        sets at the start only, so the player has them
#                        from the session description alone.
set -euo pipefail
streamer=$1 client=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v ffmpeg >/dev/null || exit 77
if [ "$client" = gstreamer ]; then command -v gst-launch-1.0 >/dev/null || exit 77; fi
# shellcheck source=interop_common.sh
. "$here/interop_common.sh"

w=320 h=240 frames=20
# An IRAP picture every second (25 pictures) and no B-frames: the streamer
# stamps pictures in file order.
timeout 60 ffmpeg -v error -y -f lavfi -i "testsrc=size=${w}x$h:rate=25" -t 3 -pix_fmt yuv420p \
  -c:v libx265 -x265-params keyint=25:bframes=0:log-level=error -f hevc "$work/clip"
if [ "$client" = late-joiner ]; then
  # libx265 repeats the VPS, SPS and PPS (and its settings SEI) before each
  # IRAP picture; many encoders send them once.
  timeout 60 ffmpeg -v error -i "$work/clip" -frames:v 1 -c:v copy \
    -bsf:v filter_units=pass_types=32-34 -f hevc -y "$work/parameter-sets"
  timeout 60 ffmpeg -v error -i "$work/clip" -c:v copy -bsf:v 'filter_units=remove_types=32-34|39' \
    -f hevc -y "$work/pictures"
  cat "$work/parameter-sets" "$work/pictures" >"$work/clip"
fi
# Every picture of the clip, and its IRAP pictures alone.
timeout 60 ffmpeg -v error -i "$work/clip" -pix_fmt yuv420p -f framemd5 -y "$work/reference"
timeout 60 ffmpeg -v error -skip_frame nokey -i "$work/clip" -pix_fmt yuv420p -f framemd5 \
  -y "$work/irap"

{ read -r rtsp_port; read -r http_port; } < <("$here/../testing/free_ports.py" 2)
start_streamer "$streamer" --address 127.0.0.1 --port "$rtsp_port" --http-port "$http_port" \
  --duration 60 --h265 "$work/clip"
tunnel=127.0.0.1:$http_port/live

match() {
  python3 "$here/frame_match.py" "$@" || fail=1
}

# ffmpeg_decode TRANSPORT URL OUT: up to $frames pictures as framemd5, one
# line per decoded picture (no duplicates or drops for a constant rate),
# its messages in OUT.log.
ffmpeg_decode() {
  timeout 20 ffmpeg -v warning -rtsp_transport "$1" -i "$2" -map 0:v:0 -frames:v $frames \
    -fps_mode passthrough -pix_fmt yuv420p -f framemd5 -y "$3" 2>"$3.log" || true
}

case $client in
  ffmpeg)
    for transport in udp tcp http; do
      src=$url
      [ $transport = http ] && src=rtsp://$tunnel
      out=$work/ffmpeg-$transport
      ffmpeg_decode $transport "$src" "$out"
      match "ffmpeg h265 $transport" "$work/reference" "$out" $frames
    done
    ;;
  gstreamer)
    for transport in udp tcp http; do
      case $transport in
        udp | tcp) src=(location="$url" "protocols=$transport") ;;
        http) src=(location="rtsph://$tunnel") ;;
      esac
      out=$work/gstreamer-$transport
      # shellcheck disable=SC2054  # the commas belong to the caps
      timeout 20 gst-launch-1.0 -q rtspsrc "${src[@]}" latency=100 ! rtph265depay ! h265parse \
        ! avdec_h265 ! videoconvert ! video/x-raw,format=I420 ! identity eos-after=$frames \
        ! filesink location="$out" || true
      match "gstreamer h265 $transport" "$work/reference" "$out" $((frames - 1)) \
        --frame-bytes $((w * h * 3 / 2))
    done
    ;;
  late-joiner)
    # Inside the clip's second pass, between two IRAP pictures.
    sleep 4.4
    for transport in udp tcp; do
      out=$work/late-$transport
      ffmpeg_decode $transport "$url" "$out"
      match "late joiner h265 $transport" "$work/reference" "$out" $frames --starts "$work/irap"
      # A decoder that started without its references says so ("Could not
      # find ref with POC", "PPS id out of range", "... missing ...").
      if grep -Eqi 'ref|[vsp]ps|missing|error|corrupt|conceal' "$out.log"; then
        echo "FAIL late joiner h265 $transport: the decoder reported:" >&2
        cat "$out.log" >&2
        fail=1
      else
        echo "ok   late joiner h265 $transport: no decoder messages"
      fi
    done
    ;;
  *) echo "unknown client $client" >&2; exit 2 ;;
esac
finish
