#!/usr/bin/env bash
# Starts and quits xNomvex (built with AddressSanitizer, driven by
# leak_driver.cpp) on each simulated board family and reads the leak
# checker's report at exit. Fails when a leak was allocated with any frame
# in the program's own code (its sources or the files generated from its
# forms), when a widget outlives the application object, when the sanitizer
# reports an error, or when the program does not quit. Leaks wholly inside
# the libraries (Qt, X11, fontconfig, ...) are counted but do not fail the
# check. A first run with a planted leak shows that both are recognised.
#
# The widgets are counted by Qt itself (-widgetcount): the leak checker
# cannot be relied on for them, since Qt's event queue keeps stale pointers
# to the widgets it once delivered events to, and such a pointer makes a
# leaked widget look reachable.
#
#   leak_check.sh <program> <libboardsim.so> <player> <sources> <generated> <build root> <work dir>
#
# <sources> and <generated> are the folders of the program's code; frame
# paths relative to <build root> (where the compiler ran) are resolved first.
set -u
program=$1 preload=$2 player=$3 sources=$4 generated=$5 root=$6 work=$7
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work"

# run <name> <board> [VAR=value...]: one start and quit; the report goes to
# $work/<name>.asan.<pid>.
run() {
  local name=$1 board=$2
  shift 2
  : >"$work/$name.state"
  env LD_PRELOAD="$preload" BOARDSIM_BOARD="$board" BOARDSIM_STATE="$work/$name.state" \
    BOARDSIM_LOG="$work/$name.log" BOARDSIM_PLAYER="$player" QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS="detect_leaks=1:exitcode=23:verify_asan_link_order=0:log_path=$work/$name.asan" \
    LSAN_OPTIONS="suppressions=$here/leak_suppressions.txt:print_suppressions=0" \
    "$@" "$program" -widgetcount >"$work/$name.out" 2>&1
}

# own_leaks <report>: prints each leak with a frame in the program's code:
# a source path under <sources> or <generated>, or an address in the
# program's binary that could not be placed; exit status 1 when there is one.
own_leaks() {
  awk -v sources="$sources/" -v generated="$generated/" -v root="$root" -v program="($program+" '
    # The absolute, normalised form of a frame path.
    function resolve(path,    parts, n, i, out, depth, kept) {
      if (substr(path, 1, 1) != "/") path = root "/" path
      n = split(path, parts, "/")
      depth = 0
      for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (depth > 0) depth--; continue }
        kept[++depth] = parts[i]
      }
      out = ""
      for (i = 1; i <= depth; i++) out = out "/" kept[i]
      return out
    }
    function ours(frame,    i, word) {
      if (index(frame, program)) return 1
      for (i = 1; i <= NF; i++) {
        word = $i
        if (word !~ /:[0-9]+(:[0-9]+)?$/) continue
        sub(/:[0-9]+(:[0-9]+)?$/, "", word)
        word = resolve(word)
        if (index(word, sources) == 1 || index(word, generated) == 1) return 1
      }
      return 0
    }
    function flush() { if (block != "" && own) { printf "%s\n", block; found++ } block = ""; own = 0 }
    /^(Direct|Indirect) leak of/ { flush(); block = $0; next }
    block != "" && /^ *#[0-9]+ / { block = block "\n" $0; if (ours($0)) own = 1; next }
    { flush() }
    END { flush(); exit found ? 1 : 0 }' "$1"
}

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# check <name> <expect: clean|leak>
check() {
  local name=$1 expect=$2 status=$3 report
  report=$(ls "$work/$name".asan.* 2>/dev/null | head -n 1)
  # 23: the sanitizer reported something, which the report tells.
  if [ "$status" -ne 0 ] && [ "$status" -ne 23 ]; then
    fail "$name: exit status $status"
    cat "$work/$name.out"
  fi
  if [ -n "$report" ] && grep -q "ERROR: AddressSanitizer\|LeakSanitizer has encountered" "$report"; then
    fail "$name: sanitizer error"
    cat "$report"
    return
  fi
  local leaks=0 widgets
  [ -n "$report" ] && leaks=$(grep -c "^\(Direct\|Indirect\) leak of" "$report")
  widgets=$(sed -n 's/^Widgets left: \([0-9]*\).*/\1/p' "$work/$name.out")
  if [ -z "$widgets" ]; then
    fail "$name: Qt did not count the widgets left"
    cat "$work/$name.out"
    return
  fi
  if [ "$expect" = leak ]; then
    if [ -z "$report" ] || own_leaks "$report" >/dev/null; then
      fail "$name: the planted leak was not reported"
    elif [ "$widgets" -eq 0 ]; then
      fail "$name: the planted widget was not counted"
    else
      echo "ok   $name: planted leak reported, planted widget counted"
    fi
    return
  fi
  if [ -n "$report" ] && ! own_leaks "$report"; then
    fail "$name: leak from the program's code"
  elif [ "$widgets" -ne 0 ]; then
    fail "$name: $widgets widgets left when the application object went"
  else
    echo "ok   $name: no leak from the program's code, no widget left ($leaks leaks in the libraries)"
  fi
}

run canary none LEAK_RUN_CANARY=1
check canary leak $?
for board in drissa wumbel torvicplus torvic quelbarplus none; do
  run "$board" "$board"
  check "$board" clean $?
done
exit $failed
