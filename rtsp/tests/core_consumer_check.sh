#!/bin/sh
# Installs the library into a temporary prefix and builds and runs a C
# program against it with nothing but `pkg-config --cflags --libs`.
# usage: core_consumer_check.sh <build dir> <C compiler> "<C flags>" <source> [emulator]
set -eu
build=$1 cc=$2 cflags=$3 source=$4 emulator=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The run-time library and the development files (header, pkg-config).
for component in rtspserver rtspserver-dev; do
  cmake --install "$build" --prefix "$work/prefix" --component "$component" >/dev/null
done
pcfile=$(find "$work/prefix" -name rtspserver.pc)
PKG_CONFIG_PATH=$(dirname "$pcfile")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir rtspserver)
# shellcheck disable=SC2086 # the flags are meant to split into words
$cc $cflags -std=c11 -Wall -Wextra -Werror -o "$work/consumer" "$source" \
  $(pkg-config --cflags --libs rtspserver) -Wl,-rpath,"$libdir"
# shellcheck disable=SC2086 # empty when the program runs natively
$emulator "$work/consumer"
