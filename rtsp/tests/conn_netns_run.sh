#!/bin/sh
# Runs a command (a test and its arguments) inside a new user and network
# namespace with only lo up and a multicast route on lo, so multicast never
# leaves the namespace. Exit 77 (skipped) where namespaces cannot be created.
unshare -rn true 2>/dev/null || exit 77
exec unshare -rn sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo && exec "$@"' sh "$@"
