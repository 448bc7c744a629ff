#!/usr/bin/env bash
# The ABI of librtspserver against the baseline stored next to this script
# (made from the last release): every function, variable, type layout and
# enumerator value of the baseline must still be there, unchanged; new
# functions, variables and enumerators pass. Reviewed exceptions are in
# abi.suppr. The policy behind it: README.md.
#
#   check_abi.sh <librtspserver.so> <header-types probe .so>
#       compares both with their baselines (librtspserver.abi, header-types.abi)
#   check_abi.sh --update <librtspserver.so> <header-types probe .so>
#       rewrites both baselines from these builds (on purpose only: README.md)
#   check_abi.sh --dump <object .so> <baseline .abi>
#   check_abi.sh --compare <baseline .abi> <object .so>
#       one baseline, one comparison, as the check makes them (for the
#       policy test)
set -uo pipefail
dir=$(cd "$(dirname "$0")" && pwd)
for tool in abidw abidiff; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing (Debian package abigail-tools; scripts/setup installs it)"
    exit 1
  }
done

# abidiff's status is a bit set (1 error, 2 usage, 4 change, 8 incompatible
# change); added functions and variables are left out of the report, and
# harmless changes (an enumerator added, a typedef renamed) are never in it.
# So any nonzero status is a failure.
compare() {
  local baseline=$1 object=$2 report status
  report=$(abidiff --no-added-syms --fail-no-debug-info --no-show-locs \
    --suppressions "$dir/abi.suppr" "$baseline" "$object" 2>&1)
  status=$?
  if [ $status -eq 0 ]; then
    echo "ok: $(basename "$object") keeps the ABI of $(basename "$baseline")"
    return 0
  fi
  echo "FAIL: $(basename "$object") differs from $(basename "$baseline") (abidiff status $status):"
  echo "$report" | sed 's/^/    /'
  return 1
}

# dump <object> <baseline>: the ABI of the C interface. The C++ symbols the
# library exports by accident (abi.suppr) are left out of the baseline.
dump() {
  local list
  list=$(mktemp)
  { echo "[abi_whitelist]"; nm -D --defined-only "$1" | awk '$3 !~ /^_Z/ { print "  " $3 }'; } >"$list"
  abidw --no-show-locs --no-corpus-path --no-comp-dir-path --type-id-style hash \
    --kmi-whitelist "$list" --out-file "$2" "$1"
  local status=$?
  rm -f "$list"
  return $status
}

case ${1:-} in
  --dump)
    dump "$2" "$3"
    exit
    ;;
  --compare)
    compare "$2" "$3"
    exit
    ;;
  --update)
    dump "$2" "$dir/librtspserver.abi" && dump "$3" "$dir/header-types.abi" || exit 1
    echo "wrote $dir/librtspserver.abi and $dir/header-types.abi"
    exit 0
    ;;
esac
library=$1 probe=$2
failures=0
compare "$dir/librtspserver.abi" "$library" || failures=$((failures + 1))
compare "$dir/header-types.abi" "$probe" || failures=$((failures + 1))
if [ $failures -ne 0 ]; then
  cat <<'EOF'
The ABI changed against the last release. If the change is not meant, undo
it. Otherwise see rtsp/abi/README.md: a compatible change reviewed as such
gets an entry in rtsp/abi/abi.suppr; an incompatible one needs a new SONAME,
and the baseline is then made anew (cmake --build build --target
rtspserver_abi_baseline).
EOF
fi
exit $((failures > 0))
