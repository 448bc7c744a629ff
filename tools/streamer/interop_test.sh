#!/usr/bin/env bash
# Real clients decode what the library sends: the file streamer serves a clip
# generated here, and ffmpeg (RTP over UDP and over TCP interleaving) or
# GStreamer's rtspsrc must decode frames of it. Everything stays on
# 127.0.0.1.
#
#   interop_test.sh STREAMER CODEC [CLIENT]
#   CODEC: h264 mpeg4 mjpeg ts aac pcma pcmu g726 l16
#   CLIENT: ffmpeg (default, both transports) or gstreamer (both transports)
set -euo pipefail
streamer=$1 codec=$2 client=${3:-ffmpeg}
# shellcheck source=interop_common.sh
. "$(dirname "$0")/interop_common.sh"

gen() { ffmpeg -v error -y "$@"; }
video_src=(-f lavfi -i testsrc=size=320x240:rate=25 -t 3)
audio_src() { echo -f lavfi -i "sine=frequency=440:sample_rate=$1" -t 3; }
kind=video
case $codec in
  h264)  gen "${video_src[@]}" -c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -f h264 "$work/clip"; opt=--h264 ;;
  mpeg4) gen "${video_src[@]}" -c:v mpeg4 -g 25 -bf 0 -f m4v "$work/clip"; opt=--mpeg4 ;;
  mjpeg) gen "${video_src[@]}" -c:v mjpeg -huffman default -pix_fmt yuvj420p -q:v 5 -f mjpeg "$work/clip"; opt=--mjpeg ;;
  ts)    gen "${video_src[@]}" -c:v mpeg2video -g 25 -b:v 1M -f mpegts "$work/clip"; opt=--ts ;;
  aac)   gen $(audio_src 44100) -ac 2 -c:a aac -b:a 96k -f adts "$work/clip"; opt=--aac; kind=audio ;;
  pcma)  gen $(audio_src 8000) -ac 1 -f alaw "$work/clip"; opt=--pcma; kind=audio ;;
  pcmu)  gen $(audio_src 8000) -ac 1 -f mulaw "$work/clip"; opt=--pcmu; kind=audio ;;
  g726)  gen $(audio_src 8000) -ac 1 -c:a g726le -b:a 32k -f g726le "$work/clip"; opt="--g726-rate 32000 --g726"; kind=audio ;;
  l16)   gen $(audio_src 48000) -ac 2 -f s16be "$work/clip"; opt="--l16-rate 48000 --l16-channels 2 --l16"; kind=audio ;;
  *) echo "unknown codec $codec" >&2; exit 2 ;;
esac

# shellcheck disable=SC2086
start_streamer "$streamer" --address 127.0.0.1 --port "$(free_port)" --duration 60 $opt "$work/clip"


for transport in udp tcp; do
  out=$work/out-$transport
  if [ "$client" = ffmpeg ]; then
    if [ $kind = video ]; then
      # up to 10 frames of 320x240 in yuv420p; a client that joins inside a
      # group of pictures may drop the first ones, so 4 whole frames will do
      timeout 20 ffmpeg -v error -rtsp_transport $transport -i "$url" -map 0:v:0 -frames:v 10 \
        -pix_fmt yuv420p -f rawvideo -y "$out" || true
      check_size "$out" $((4 * 320 * 240 * 3 / 2)) "ffmpeg $codec $transport"
    else
      # half a second of 8 kHz mono samples
      timeout 20 ffmpeg -v error -rtsp_transport $transport -i "$url" -map 0:a:0 -t 0.5 \
        -ar 8000 -ac 1 -f s16le -y "$out" || true
      check_size "$out" 6000 "ffmpeg $codec $transport"
    fi
  else
    protocols=$([ $transport = udp ] && echo udp || echo tcp)
    case $codec in
      h264) chain="rtph264depay ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=I420"; per=$((320 * 240 * 3 / 2)); n=10 ;;
      aac)  chain="rtpmp4gdepay ! aacparse ! avdec_aac ! audioconvert ! audio/x-raw,format=S16LE"; per=4096; n=10 ;;
      *) echo "no GStreamer chain for $codec" >&2; exit 2 ;;
    esac
    timeout 20 gst-launch-1.0 -q rtspsrc location="$url" protocols=$protocols latency=100 ! $chain \
      ! identity eos-after=$n ! filesink location="$out" || true
    check_size "$out" $((per * (n - 1))) "gstreamer $codec $transport"
  fi
done
finish
