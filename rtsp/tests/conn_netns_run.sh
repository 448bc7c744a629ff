#!/bin/sh
# Runs a command (a test and its arguments) inside a new user and network
# namespace with only lo up and a multicast route on lo, so multicast never
# leaves the namespace. Exit 77 (skipped) where namespaces cannot be created.
#
# IPv6 has no multicast through lo (the kernel makes a route via lo a
# reject route), so IPv6 groups get a pair of virtual Ethernet devices,
# mc6a and mc6b, both inside the namespace and joined to each other only:
# a group sent on mc6a is looped back to the namespace's own members and
# reaches nothing else. Where they cannot be made or set up (no veth, no
# IPv6) they are left out and IPv6 multicast tests skip themselves.
unshare -rn true 2>/dev/null || exit 77
exec unshare -rn sh -c '
ip link set lo up && ip route add 224.0.0.0/4 dev lo || exit 1
if ip link add mc6a type veth peer name mc6b 2>/dev/null; then
  # Addresses usable at once (no duplicate detection), and every IPv6 group
  # on mc6a alone.
  for dev in mc6a mc6b; do echo 0 2>/dev/null >/proc/sys/net/ipv6/conf/$dev/accept_dad; done
  ip link set mc6b up && ip link set mc6a up &&
    ip -6 route del multicast ff00::/8 dev mc6b table local 2>/dev/null || ip link del mc6a
fi
exec "$@"' sh "$@"
