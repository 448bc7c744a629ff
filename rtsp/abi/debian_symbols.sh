#!/usr/bin/env bash
# The Debian symbols file of librtspserver1 (librtspserver1.symbols, next to
# this script): every exported symbol with the version that introduced it.
# The C++ template instantiations the library exports by accident are
# covered by one optional pattern (see abi.suppr for why).
#
#   debian_symbols.sh check <library> <package version>
#       fails when the library exports a symbol the file lacks, or lacks one
#       the file lists (dpkg-gensymbols -c4)
#   debian_symbols.sh write <library> <package version> <output file>
#       the symbols control file of the package built from this library
#   debian_symbols.sh update <library> <package version>
#       rewrites librtspserver1.symbols from the library: new symbols get
#       the package version, removed ones are dropped (see README.md first)
set -euo pipefail
mode=$1 library=$2 version=$3
dir=$(cd "$(dirname "$0")" && pwd)
template=$dir/librtspserver1.symbols
package=librtspserver1
command -v dpkg-gensymbols >/dev/null || {
  echo "dpkg-gensymbols is missing (Debian package dpkg-dev; scripts/setup installs it)"
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"

# gensymbols <version> <output> [more options]: the library's symbols
# against the template.
gensymbols() {
  local v=$1 out=$2
  shift 2
  dpkg-gensymbols -p"$package" -v"$v" -P"$work/empty" -e"$library" -I"$template" -O"$out" "$@"
}

case $mode in
  check)
    # Checked as a later version than any symbol's, so that a symbol of the
    # current version that disappeared counts as missing too.
    if gensymbols "$version+check" "$work/out" -c4 >"$work/log" 2>&1; then
      echo "ok: $(basename "$library") exports exactly the symbols of $(basename "$template")"
    else
      cat "$work/log"
      echo "The exported symbols differ from $template. If that is meant (see"
      echo "rtsp/abi/README.md), update it: cmake --build build --target rtspserver_symbols"
      exit 1
    fi
    ;;
  write)
    gensymbols "$version" "$4" -q
    ;;
  update)
    gensymbols "$version" "$work/out" -q
    # The template keeps the pattern instead of the symbols it matches, and
    # nothing dpkg-gensymbols marked missing.
    {
      head -1 "$work/out"
      grep -F ' (regex|optional)' "$template"
      tail -n +2 "$work/out" | grep -v -e '^ _Z' -e '^#' -e '^ *$'
    } >"$work/template"
    mv "$work/template" "$template"
    echo "wrote $template"
    git -C "$dir" diff --stat -- "$template" 2>/dev/null || true
    ;;
  *)
    echo "usage: debian_symbols.sh check|write|update <library> <version> [output]" >&2
    exit 2
    ;;
esac
