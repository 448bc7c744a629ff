#!/usr/bin/env bash
# Motion JPEG keeps its colour: the file streamer serves an ffmpeg-made clip
# (ffmpeg's mjpeg encoder gives all three components one quantisation table)
# whose four quadrants are red, green, blue and yellow, and a real client's
# mean U and V per quadrant must match what the same client decodes from the
# clip file directly. Grey chroma (a missing chroma table) fails by far more
# than the tolerance. Everything stays on 127.0.0.1.
#
#   mjpeg_chroma_test.sh STREAMER CLIENT
#   CLIENT: ffmpeg (UDP and TCP) or gstreamer (UDP)
set -euo pipefail
streamer=$1 client=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=interop_common.sh
. "$(dirname "$0")/interop_common.sh"

w=320 h=240 tolerance=4
quad="color=c=red:s=160x120:r=25[a];color=c=lime:s=160x120:r=25[b];"
quad+="color=c=blue:s=160x120:r=25[c];color=c=yellow:s=160x120:r=25[d];"
quad+="[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack"
timeout 60 ffmpeg -v error -y -f lavfi -i "$quad" -t 3 -c:v mjpeg -huffman default \
  -pix_fmt yuvj420p -q:v 5 -f mjpeg "$work/clip"

# The reference comes from the same client's decoder, so that its output
# range (ffmpeg converts to limited range, GStreamer keeps full range) is the
# same on both sides.
ref=$work/reference
to_i420=(videoconvert ! 'video/x-raw,format=I420')
if [ "$client" = ffmpeg ]; then
  timeout 60 ffmpeg -v error -i "$work/clip" -pix_fmt yuv420p -f rawvideo -y "$ref"
  transports="udp tcp"
elif [ "$client" = gstreamer ]; then
  timeout 60 gst-launch-1.0 -q filesrc location="$work/clip" ! jpegparse ! jpegdec \
    ! "${to_i420[@]}" ! filesink location="$ref"
  transports=udp
else
  echo "unknown client $client" >&2
  exit 2
fi

start_streamer "$streamer" --address 127.0.0.1 --port "$(free_port)" --duration 60 \
  --mjpeg "$work/clip"

for transport in $transports; do
  out=$work/out-$transport
  if [ "$client" = ffmpeg ]; then
    timeout 20 ffmpeg -v error -rtsp_transport "$transport" -i "$url" -map 0:v:0 -frames:v 10 \
      -pix_fmt yuv420p -f rawvideo -y "$out" || true
  else
    timeout 20 gst-launch-1.0 -q rtspsrc location="$url" protocols=udp latency=100 \
      ! rtpjpegdepay ! jpegdec ! "${to_i420[@]}" ! identity eos-after=10 \
      ! filesink location="$out" || true
  fi
  python3 "$here/chroma_means.py" $w $h $tolerance "$ref" "$out" "$client $transport" || fail=1
done
finish
