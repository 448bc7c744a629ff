#!/usr/bin/env bash
# Real players join a multicast session and decode what the library sends
# to the group: the file streamer serves clips generated here, ffmpeg
# (-rtsp_transport udp_multicast) or GStreamer's rtspsrc must decode
# pictures, and with two streams sound as well. Run it through
# rtsp/tests/conn_netns_run.sh: the group traffic must stay inside a network
# namespace of its own, and the script refuses to run anywhere else.
#
#   multicast_interop_test.sh STREAMER CLIENT LAYOUT [FAMILY]
#   CLIENT: ffmpeg, gstreamer (asks for the group), gstreamer-udp (asks for
#           unicast and is given the group), gstreamer-any (rtspsrc's own
#           choice of protocols)
#   LAYOUT: h264 (one stream) or h264+aac (two streams)
#   FAMILY: ipv4 (default: server on 127.0.0.1, group 239.255.42.1) or
#           ipv6 (server on ::1, group ff15::efc0:42; skipped where the
#           namespace has no IPv6 multicast)
set -euo pipefail
streamer=$1 client=$2 layout=$3 family=${4:-ipv4}

# lo, and the pair conn_netns_run.sh joins to itself for IPv6 groups.
others=$(ip -o link show | awk -F': ' '{sub(/@.*/, "", $2)} $2 != "lo" && $2 != "mc6a" && $2 != "mc6b" {print $2}')
if [ -n "$others" ]; then
  echo "run through conn_netns_run.sh: interfaces other than lo are present" >&2
  exit 1
fi
case $family in
  ipv4) address=127.0.0.1 group=239.255.42.1 ;;
  ipv6)
    if ! ip link show mc6a >/dev/null 2>&1; then
      echo "no IPv6 multicast in this namespace: skipped" >&2
      exit 77
    fi
    address=::1 group=ff15::efc0:42 ;;
  *) echo "unknown family $family" >&2; exit 2 ;;
esac

# shellcheck source=interop_common.sh
. "$(dirname "$0")/interop_common.sh"

gen() { timeout 60 ffmpeg -v error -y "$@"; }
gen -f lavfi -i testsrc=size=320x240:rate=25 -t 3 -c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p \
  -f h264 "$work/video.h264"
media=(--h264 "$work/video.h264")
case $layout in
  h264) audio=0 ;;
  h264+aac)
    audio=1
    gen -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 -ac 2 -c:a aac -b:a 96k -f adts \
      "$work/audio.aac"
    media+=(--aac "$work/audio.aac") ;;
  *) echo "unknown layout $layout" >&2; exit 2 ;;
esac

# The namespace is this test's own: fixed ports cannot collide.
start_streamer "$streamer" --address $address --port 8554 --multicast $group \
  --multicast-port 5004 --duration 60 "${media[@]}"


frame=$((320 * 240 * 3 / 2))
case $client in
  ffmpeg)
    # up to 10 pictures; a player that joins inside a group of pictures may
    # drop the first ones, so 4 whole ones will do. Sound: half a second of
    # 8 kHz mono samples.
    outputs=(-map 0:v:0 -frames:v 10 -pix_fmt yuv420p -f rawvideo -y "$work/video.out")
    [ $audio = 1 ] && outputs+=(-map 0:a:0 -t 0.5 -ar 8000 -ac 1 -f s16le -y "$work/audio.out")
    timeout 30 ffmpeg -v error -rtsp_transport udp_multicast -i "$url" "${outputs[@]}" || true
    check_size "$work/video.out" $((4 * frame)) "ffmpeg $layout video"
    [ $audio = 1 ] && check_size "$work/audio.out" 6000 "ffmpeg $layout audio"
    ;;
  gstreamer | gstreamer-udp | gstreamer-any)
    case $client in
      gstreamer) protocols=(protocols=udp-mcast) ;;
      gstreamer-udp) protocols=(protocols=udp) ;;
      gstreamer-any) protocols=() ;;
    esac
    n=10
    # shellcheck disable=SC2054  # the commas belong to the caps
    branches=(src. ! queue ! rtph264depay ! h264parse ! avdec_h264 ! videoconvert
      ! video/x-raw,format=I420 ! identity "eos-after=$n" ! filesink location="$work/video.out")
    # shellcheck disable=SC2054
    [ $audio = 1 ] && branches+=(src. ! queue ! rtpmp4gdepay ! aacparse ! avdec_aac ! audioconvert
      ! audio/x-raw,format=S16LE ! identity "eos-after=$n" ! filesink location="$work/audio.out")
    timeout 30 gst-launch-1.0 -q rtspsrc name=src location="$url" "${protocols[@]}" latency=100 \
      "${branches[@]}" || true
    check_size "$work/video.out" $((frame * (n - 1))) "$client $layout video"
    [ $audio = 1 ] && check_size "$work/audio.out" $((4096 * (n - 1))) "$client $layout audio"
    ;;
  *) echo "unknown client $client" >&2; exit 2 ;;
esac
finish
