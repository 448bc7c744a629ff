#!/usr/bin/env bash
# Access control with real players: the file streamer serves an H.264 clip
# to the users of a users file (MD5 and SHA-256 hashes, realm "cams") on
# 127.0.0.1, and each row of a table plays it once:
#
#   right password  the player decodes pictures, having logged in with the
#                   scheme the row expects (from the player's own log)
#   wrong password  no picture, the player is answered 401, the server logs
#                   the refusal (peer and user, never the password) and
#                   closes the connection (login_probe.py makes the same
#                   wrong login on the same transport and sees it closed:
#                   neither player shows that in its log)
#   not offered     Basic alone on a plain port: 403 with no challenge, the
#                   player sends nothing; Basic sent unasked is refused and
#                   the connection closed
#   expected-fail   the player cannot log in for a reason of its own, which
#                   its verbose log must show; the reason is printed
#
# A server with --auth-schemes all (the default) offers Digest with
# SHA-256 and MD5, and Basic over TLS only; "basic" offers Basic alone,
# "digest-sha256" Digest with SHA-256 alone. Transports: udp, tcp and http
# (the tunnel) on the plain ports; rtsps (interleaved over TLS) and https
# (the tunnel over TLS) with a certificate made here by `openssl req`.
# Nothing the players sent may reach the streamer's log.
#
#   auth_interop_test.sh STREAMER CLIENT [ROWS]
#   CLIENT: ffmpeg     login from the URL (rtsp://user:password@...)
#           gstreamer  rtspsrc with user-id and user-pw
#   ROWS:   plain      Digest over udp, tcp and http
#           tls        Digest and Basic over rtsps and https, Basic alone
#                      on the plain ports, SHA-256 alone over rtsps
#           all        both, in one table (the default)
set -euo pipefail
streamer=$1 client=$2 rows=${3:-all}
here=$(cd "$(dirname "$0")" && pwd)
command -v ffmpeg >/dev/null || exit 77
command -v python3 >/dev/null || exit 77
if [ "$client" = gstreamer ]; then command -v gst-launch-1.0 >/dev/null || exit 77; fi
if [ "$rows" != plain ]; then command -v openssl >/dev/null || exit 77; fi
# shellcheck source=interop_common.sh
. "$here/interop_common.sh"
probe=$here/login_probe.py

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
tls=()
if [ "$rows" != plain ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 \
    -subj /CN=camera.test -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
  tls=(--tls-cert "$work/cert.pem" --tls-key "$work/key.pem")
fi

# serve SCHEMES: (re)starts the streamer on fresh ports. Every row gets a
# server of its own: GStreamer tries each refused login several times, and
# ten refusals within a minute lock the address out.
serve() {
  stop_serving
  local ports
  mapfile -t ports < <("$here/../testing/free_ports.py" 4)
  rtsp_port=${ports[0]} http_port=${ports[1]} tls_port=${ports[2]} tls_http_port=${ports[3]}
  local args=(--address 127.0.0.1 --port "$rtsp_port" --http-port "$http_port" --users
    "$work/users" --realm cams --duration 120 --h264 "$work/clip.h264")
  [ "$1" = all ] || args+=(--auth-schemes "$1")
  [ ${#tls[@]} -eq 0 ] || args+=("${tls[@]}" --tls-port "$tls_port" --tls-http-port "$tls_http_port")
  # Line-buffered, so that the refusals can be read from its log at once.
  start_streamer stdbuf -oL "$streamer" "${args[@]}"
}
stop_serving() {
  [ -n "$pid" ] || return 0
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  cat "$work/streamer.log" >>"$work/all-streamer.log"
}

port_of() {
  case $1 in
    udp | tcp) echo "$rtsp_port" ;;
    http) echo "$http_port" ;;
    rtsps) echo "$tls_port" ;;
    https) echo "$tls_http_port" ;;
  esac
}

# decode TRANSPORT PASSWORD OUT: decoded pictures (framemd5 lines, or the
# count of GStreamer's) in OUT, the player's verbose log in OUT.log: every
# request and answer for ffmpeg (-v trace); rtspsrc's choice of scheme and
# the answers' status for GStreamer, also its requests with GST_LEVEL=7.
decode() {
  local transport=$1 password=$2 out=$3 port
  port=$(port_of "$transport")
  case $client in
    ffmpeg)
      local url=rtsp://alice:$password@127.0.0.1:$port/live mode=$transport
      # ffmpeg sets up TCP only over rtsps://; the tunnel over TLS is the
      # https transport of a plain rtsp:// URL.
      [ "$transport" = rtsps ] && url=rtsps://alice:$password@127.0.0.1:$port/live mode=tcp
      timeout 20 ffmpeg -v trace -rtsp_transport "$mode" -i "$url" -map 0:v:0 -frames:v $frames \
        -f framemd5 -y "$out" >"$out.log" 2>&1 || true
      ;;
    gstreamer)
      local src=(location="rtsp://127.0.0.1:$port/live" "protocols=$transport")
      case $transport in
        http) src=(location="rtsph://127.0.0.1:$port/live") ;;
        rtsps) src=(location="rtsps://127.0.0.1:$port/live" protocols=tcp tls-validation-flags=0) ;;
        https) src=(location="rtspsh://127.0.0.1:$port/live" tls-validation-flags=0) ;;
      esac
      GST_DEBUG=rtspsrc:${GST_LEVEL:-5} GST_DEBUG_NO_COLOR=1 timeout 20 gst-launch-1.0 rtspsrc \
        "${src[@]}" user-id=alice "user-pw=$password" latency=100 ! rtph264depay ! h264parse \
        ! avdec_h264 ! identity eos-after=$frames ! fakesink silent=false -v >"$out.log" 2>&1 || true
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

# The scheme the player answered with (Digest, Basic), or none.
scheme_used() {
  local found
  case $client in
    ffmpeg) found=$(grep -oE -m1 '^Authorization: (Digest|Basic)' "$1" | cut -d' ' -f2) ;;
    gstreamer) found=$(grep -oE -m1 'Attempting (Digest|Basic) authentication' "$1" | cut -d' ' -f2) ;;
  esac
  echo "${found:-none}"
}

# The status of the last answer the player logged (ffmpeg: RTSP and HTTP;
# GStreamer: RTSP only, its tunnel logs none), or none.
last_status() {
  local found
  case $client in
    ffmpeg) found=$(grep -oE "(line|header)='(RTSP|HTTP)/1\.[01] [0-9]{3}" "$1" | tail -1) ;;
    gstreamer) found=$(grep -oE 'got response message [0-9]{3}' "$1" | tail -1) ;;
  esac
  found=${found##* }
  echo "${found:-none}"
}

# The status of the answer to the player's first request with credentials,
# or none. (GStreamer, refused over TLS, reconnects and repeats its request
# with the Authorization header twice, refused again: the last status says
# nothing about the first login.)
login_status() {
  local found
  case $client in
    ffmpeg)
      found=$(awk '/^Authorization: / { sent = 1 }
        sent && match($0, /(line|header)=.(RTSP|HTTP)\/1\.[01] [0-9][0-9][0-9]/) {
          print substr($0, RSTART + RLENGTH - 3, 3); exit }' "$1")
      ;;
    gstreamer)
      found=$(awk '/Attempting (Digest|Basic) authentication/ { sent = 1 }
        sent && /got response message [0-9]+/ { print $NF; exit }' "$1")
      ;;
  esac
  echo "${found:-none}"
}

# A player's log for the eyes of a reader: without what it sent to log in.
show_log() {
  tail -20 "$1" | sed -E "s/(Authorization: |'Authorization', value: ).*/\1[redacted]/" >&2
}

# refusals USER REASON: the refusals the streamer logged so far.
refusals() {
  grep -c "Login refused from 127.0.0.1 as \"$1\": $2" "$work/streamer.log" || true
}

# probe TRANSPORT ARGS...: login_probe.py on the row's port and transport.
probe() {
  local transport=$1 where=()
  shift
  case $transport in
    http) where=(--tunnel) ;;
    rtsps) where=(--tls) ;;
    https) where=(--tls --tunnel) ;;
  esac
  timeout 30 "$probe" "$(port_of "$transport")" "${where[@]}" "$@" || true
}

results=()
# row MODE TRANSPORT LOGIN RESULT...; a result other than ok or
# expected-fail is a failure.
row() {
  local result="${*:4}"
  results+=("$(printf '%-9s %-13s %-5s %-14s %s' "$client" "$1" "$2" "$3" "$result")")
  case $result in
    ok* | expected-fail*) echo "ok   $client $1 $2 $3: $result" ;;
    *)
      echo "FAIL $client $1 $2 $3: $result" >&2
      show_log "$out.log"
      fail=1
      ;;
  esac
}

# right MODE TRANSPORT SCHEME: pictures, logged in with SCHEME.
right() {
  local mode=$1 transport=$2 scheme=$3 got used
  serve "$mode"
  out=$work/right-$mode-$transport
  decode "$transport" wonderland "$out"
  got=$(pictures "$out") used=$(scheme_used "$out.log")
  if [ "$got" -ge $need ] && [ "$used" = "$scheme" ]; then
    row "$mode" "$transport" "right password" "ok: $got pictures, $used"
  else
    row "$mode" "$transport" "right password" "FAIL: $got pictures, scheme $used (not $scheme)"
  fi
}

# The challenges of a 401 in MODE on TRANSPORT, as login_probe.py lists
# them: Basic only over TLS, MD5 last.
offered() {
  case $1/$2 in
    all/rtsps | all/https) echo Digest/SHA-256,Basic,Digest/MD5 ;;
    all/*) echo Digest/SHA-256,Digest/MD5 ;;
    basic/rtsps | basic/https) echo Basic ;;
  esac
}

# wrong MODE TRANSPORT SCHEME: no picture, 401, refusal logged, closed.
wrong() {
  local mode=$1 transport=$2 scheme=$3 got used status before after closing
  serve "$mode"
  before=$(refusals alice 'wrong credential')
  out=$work/wrong-$mode-$transport
  decode "$transport" guessed "$out"
  got=$(pictures "$out") used=$(scheme_used "$out.log") status=$(login_status "$out.log")
  # GStreamer's tunnel logs no status; a refused GET of its is reported
  # only as a failed connection (the probe below sees the 401).
  if [ "$client/$status" = gstreamer/none ] && [[ $transport == http* ]] &&
    grep -q 'Failed to connect' "$out.log"; then
    status=401
  fi
  after=$(refusals alice 'wrong credential')
  closing=$(probe "$transport" --scheme "${scheme,,}" --user alice --password guessed)
  if [ "$got" -eq 0 ] && [ "$used" = "$scheme" ] && [ "$status" = 401 ] &&
    [ "$after" -gt "$before" ] && [ "$closing" = "status=401 challenges=$(offered "$mode" "$transport") closed=yes" ]; then
    row "$mode" "$transport" "wrong password" "ok: 0 pictures, $used refused: 401, logged, closed"
  else
    row "$mode" "$transport" "wrong password" "FAIL: $got pictures, scheme $used, status" \
      "$status after the login, refusals logged $((after - before)), probe: $closing"
  fi
}

# unoffered TRANSPORT: Basic alone on a plain port.
unoffered() {
  local transport=$1 got used status asked unasked before after
  serve basic
  out=$work/unoffered-$transport
  # GStreamer's answers with their headers (level 7): none may challenge.
  GST_LEVEL=7 decode "$transport" wonderland "$out"
  got=$(pictures "$out") used=$(scheme_used "$out.log") status=$(last_status "$out.log")
  [ "$client/$status" = gstreamer/none ] && grep -q 'Failed to connect' "$out.log" && status=403
  # What the player was answered, and Basic sent unasked with the right
  # password: refused all the same, without even reading the user name.
  asked=$(probe "$transport" --wait 0.5)
  before=$(refusals '' 'unsupported scheme or algorithm')
  unasked=$(probe "$transport" --scheme basic --user alice --password wonderland)
  after=$(refusals '' 'unsupported scheme or algorithm')
  if [ "$got" -eq 0 ] && [ "$used" = none ] && [ "$status" = 403 ] &&
    ! grep -q 'WWW-Authenticate' "$out.log" && [[ $asked == "status=403 challenges=none "* ]] &&
    [[ $unasked == "status=403 challenges=none closed=yes" ]] && [ "$after" -gt "$before" ]; then
    row basic "$transport" "right password" \
      "ok: 0 pictures, 403 (no scheme here); Basic sent anyway: refused, closed"
  else
    row basic "$transport" "right password" "FAIL: $got pictures, scheme $used, last status" \
      "$status, probe without credentials: $asked, with Basic: $unasked"
  fi
}

# sha256_only: Digest with SHA-256 alone, which neither player speaks.
sha256_only() {
  local got why=
  serve digest-sha256
  out=$work/sha256-rtsps
  GST_LEVEL=7 decode rtsps wonderland "$out"
  got=$(pictures "$out")
  case $client in
    ffmpeg)
      # Challenged with SHA-256 alone, ffmpeg sends no Authorization at all
      # (its requests are in the log: the absence means something).
      if grep -q "line='WWW-Authenticate: Digest .*algorithm=SHA-256" "$out.log" &&
        grep -q '] Sending:$' "$out.log" && ! grep -q '^Authorization:' "$out.log" &&
        [ "$(last_status "$out.log")" = 401 ]; then
        why="ffmpeg answers no SHA-256 challenge (sends no Authorization)"
      fi
      ;;
    gstreamer)
      # rtspsrc answers with an MD5 response (32 hex digits, no algorithm),
      # which the server refuses as an algorithm it does not offer.
      if grep -q "key: 'Authorization', value: 'Digest .*response=\"[0-9a-f]\{32\}\"'" "$out.log" &&
        ! grep -q "key: 'Authorization', value: 'Digest .*algorithm=" "$out.log" &&
        [ "$(refusals alice 'unsupported scheme or algorithm')" -gt 0 ]; then
        why="GStreamer answers SHA-256 with an MD5 response (refused)"
      fi
      ;;
  esac
  if [ "$got" -gt 0 ]; then
    row digest-sha256 rtsps "right password" "FAIL: $got pictures: logs in now, update the row"
  elif [ -n "$why" ]; then
    row digest-sha256 rtsps "right password" "expected-fail: $why"
  else
    row digest-sha256 rtsps "right password" "FAIL: no picture, for no known reason"
  fi
}

# option_refused WHY ARGS...: the streamer does not start with ARGS: it
# exits 2 and says WHY.
option_refused() {
  local why=$1 status=0
  shift
  "$streamer" "$@" --h264 "$work/clip.h264" >"$work/refused.log" 2>&1 || status=$?
  if [ "$status" = 2 ] && grep -qF -e "$why" "$work/refused.log"; then
    echo "ok   refused: $*"
  else
    echo "FAIL started or said something else (status $status): $*" >&2
    head -3 "$work/refused.log" >&2
    fail=1
  fi
}

# identity eos-after=N lets N - 1 pictures through to GStreamer's sink.
need=$frames
[ "$client" = gstreamer ] && need=$((frames - 1))

case $rows in
  plain | tls | all) ;;
  *) echo "unknown rows $rows" >&2; exit 2 ;;
esac
if [ "$rows" != tls ]; then
  for transport in udp tcp http; do
    right all "$transport" Digest
    wrong all "$transport" Digest
  done
fi
if [ "$rows" != plain ]; then
  option_refused 'unknown scheme "digest-sha1"' --users "$work/users" \
    --auth-schemes digest-md5,digest-sha1
  option_refused '--auth-schemes needs --users' --auth-schemes digest-md5
  option_refused '--auth-schemes basic needs --tls-cert' --users "$work/users" --auth-schemes basic
  for transport in rtsps https; do
    right all "$transport" Digest
    wrong all "$transport" Digest
    right basic "$transport" Basic
    wrong basic "$transport" Basic
  done
  for transport in tcp http; do unoffered "$transport"; done
  sha256_only
fi

# Nothing the players sent in the way of credentials reached a log.
stop_serving
basic_right=$(printf 'alice:wonderland' | base64) basic_wrong=$(printf 'alice:guessed' | base64)
if grep -Eq "wonderland|guessed|Authorization:|response=|$basic_right|$basic_wrong" \
  "$work/all-streamer.log"; then
  echo "FAIL the streamer's log holds a credential" >&2
  fail=1
fi
printf '%s\n' "${results[@]}"
finish
