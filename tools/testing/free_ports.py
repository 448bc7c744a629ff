#!/usr/bin/env python3
"""Prints N TCP ports on 127.0.0.1 that are free now, one per line.

They are taken below the kernel's ephemeral range: a port from that range
can be taken at any moment as the local end of some other test's outgoing
connection, and a server that then binds it fails.
"""
import random
import socket
import sys


def ephemeral_start():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except OSError:
        return 32768


def free_ports(count):
    low, high = 20000, min(ephemeral_start(), 65536) - 1
    ports = []
    for _ in range(10000):
        if len(ports) == count:
            break
        port = random.randint(low, high)
        if port in ports:
            continue
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        ports.append(port)
    if len(ports) != count:
        sys.exit("no free ports")
    return ports


if __name__ == "__main__":
    for p in free_ports(int(sys.argv[1]) if len(sys.argv) > 1 else 1):
        print(p)
