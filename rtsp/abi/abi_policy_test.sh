#!/usr/bin/env bash
# The ABI check's rules, tried on compiled code with the real tools and the
# real suppressions: the header-types probe is built from the public header
# as it is (standing for the release), and from copies with one change
# each; each copy is compared with the release as check_abi.sh compares the
# library. Changes that keep programs built against the release working
# must pass, all others must fail, at compile time (the release layout of
# the growable types) or in abidiff.
#
#   abi_policy_test.sh <C++ compiler> <public include dir>
set -uo pipefail
cxx=$1 include=$2
dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# An exported function that one version has and the other lacks.
cat >"$work/extra.cpp" <<'EOF'
#include "rtspserver.h"
extern "C" RTSP_API int32_t RTSPPolicyTestExtra(int32_t value) { return value + 1; }
EOF

# build <name> <extra: 0|1> [<text> <replacement>]...: the probe built from a
# copy of the header with each text replaced; 1 when it does not compile.
build() {
  local name=$1 extra=$2 header
  shift 2
  header=$(cat "$include/rtspserver.h")
  while [ $# -ge 2 ]; do
    case $header in *"$1"*) ;; *)
      echo "FAIL: $name: the text to change is not in the header: $1"
      failures=$((failures + 1))
      return 2
      ;;
    esac
    header=${header/"$1"/"$2"}
    shift 2
  done
  mkdir -p "$work/$name"
  printf '%s\n' "$header" >"$work/$name/rtspserver.h"
  local sources=("$dir/header_types.cpp")
  [ "$extra" = 1 ] && sources+=("$work/extra.cpp")
  "$cxx" -std=c++20 -g -O2 -fPIC -shared -fvisibility=hidden -I"$work/$name" "${sources[@]}" \
    -o "$work/$name.so" 2>"$work/$name.log"
}

# release <extra: 0|1>: the baseline of the unchanged header.
release() {
  build release$1 "$1" || {
    cat "$work/release$1.log"
    exit 1
  }
  "$dir/check_abi.sh" --dump "$work/release$1.so" "$work/release$1.abi" || exit 1
}

# expect <pass|fail> <description> <baseline extra> <extra> [<text> <replacement>]...
expect() {
  local want=$1 what=$2 base=$3 extra=$4 got how name
  shift 4
  name=case$((++cases))
  build "$name" "$extra" "$@"
  case $? in
    0)
      if "$dir/check_abi.sh" --compare "$work/release$base.abi" "$work/$name.so" >"$work/$name.diff"; then
        got=pass how="abidiff"
      else
        got=fail how="abidiff: $(grep -E "changed from|[1-9] Removed|from value" "$work/$name.diff" | tail -1 | sed 's/^ *//')"
      fi
      ;;
    1) got=fail how="compile: $(grep -m1 'error' "$work/$name.log" | sed 's/.*error: //')" ;;
    *) return ;;
  esac
  local verb=fails
  [ "$got" = pass ] && verb=passes
  if [ "$got" = "$want" ]; then
    echo "ok: $what: $verb ($how)"
  else
    echo "FAIL: $what: $verb, must $want ($how)"
    cat "$work/$name.diff" 2>/dev/null
    failures=$((failures + 1))
  fi
}
cases=0
release 0
release 1

limits_end=$'    int32_t maxConnections;\n} RTSPConnectionLimits;'
limits_appended=$'    int32_t maxConnections;\n    int32_t authTimeoutMs;\n} RTSPConnectionLimits;'

expect pass "the release itself" 0 0
expect pass "a function added" 0 1
expect fail "a function removed" 1 0
expect pass "an enumerator added (CODEC_EXAMPLE_ADDED = 299)" 0 0 \
  "CODEC_MP2T = 300" $'CODEC_MP2T = 300,\n    CODEC_EXAMPLE_ADDED = 299'
expect pass "a member appended to RTSPConnectionLimits (the reviewed growth)" 0 0 \
  "$limits_end" "$limits_appended"
expect fail "a member appended to RTSPConnectionLimits and another one changed" 0 0 \
  "$limits_end" "$limits_appended" "    int32_t keepAliveCount;" "    int64_t keepAliveCount;"
expect fail "a member inserted at the start of RTSPConnectionLimits" 0 0 \
  "typedef struct RTSPConnectionLimits {" $'typedef struct RTSPConnectionLimits {\n    int32_t first;'
expect fail "a member appended to RTSPConnectionStats (not reviewed to grow)" 0 0 \
  $'    uint64_t unpairedGetDrops; /**< tunnel GET never paired with a POST */\n}' \
  $'    uint64_t unpairedGetDrops;\n    uint64_t more;\n}'
expect fail "a member of struct RTSPSession widened" 0 0 \
  $'    int32_t tcpMtu;\n    int32_t udpMtu;' $'    int64_t tcpMtu;\n    int32_t udpMtu;'
expect fail "the SSRC of RTCPByePacket narrowed" 0 0 \
  "    uint32_t ssrc;         /**< the first SSRC of the packet */" "    uint16_t ssrc;"
expect fail "an enumerator's value changed (CODEC_JPEG)" 0 0 "CODEC_JPEG = 102" "CODEC_JPEG = 104"
expect fail "a result code's value changed (RTP_ERR_NO_CLIENT)" 0 0 \
  "RTP_ERR_NO_CLIENT = -92" "RTP_ERR_NO_CLIENT = -93"
expect fail "a size macro changed (RTSP_READ_SIZE)" 0 0 \
  "#define RTSP_READ_SIZE 1024" "#define RTSP_READ_SIZE 2048"

[ $failures -eq 0 ] && echo "the ABI check passes compatible changes and fails the others"
exit $((failures > 0))
