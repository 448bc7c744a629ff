#!/usr/bin/env python3
"""Server CPU per delivered packet of two or more builds of the file
streamer, measured in alternating rounds on the same clip, so that a small
difference can be told from this machine's drift:

    compare_streamers.py --load BUILD/bench/rtsp-load --transport tcp \
        --viewers 1,10,100 --rounds 5 NAME=STREAMER NAME=STREAMER ...

Each round runs every streamer once per viewer count, the order rotating
from one round to the next. It prints every figure and, per viewer count,
each streamer's median and its median relative to the first streamer
named. Bounded: a fixed number of rounds, viewers and seconds, and every
wait of run_fanout's measure_rtsp."""
import argparse
import json
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_fanout  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--load", required=True)
    ap.add_argument("--transport", default="tcp", choices=("udp", "tcp"))
    ap.add_argument("--viewers", default="1,10,100")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=8)
    ap.add_argument("--warmup", type=float, default=2)
    ap.add_argument("--mtu", type=int, default=1400)
    ap.add_argument("--reply-timeout", type=float, default=20)
    ap.add_argument("--setup-timeout", type=float, default=60)
    ap.add_argument("streamers", nargs="+", help="NAME=PATH of rtsp-file-streamer")
    a = ap.parse_args()
    named = [s.split("=", 1) for s in a.streamers]
    if any(len(n) != 2 for n in named):
        ap.error("each streamer is NAME=PATH")
    counts = [int(v) for v in a.viewers.split(",")]
    figures = {(name, n): [] for name, _ in named for n in counts}
    started = time.time()
    with tempfile.TemporaryDirectory() as work:
        h264, _ = run_fanout.make_clip(work, a.setup_timeout + a.warmup + a.seconds + 10, False)
        for r in range(a.rounds):
            order = named[r % len(named):] + named[:r % len(named)]
            for n in counts:
                for name, path in order:
                    a.streamer = path
                    result = run_fanout.measure(a, "ours", n, a.transport, h264, None)
                    print(json.dumps({"round": r + 1, "viewers": n, "streamer": name,
                                      "result": result}), file=sys.stderr, flush=True)
                    if run_fanout.good(result) and result["lost"] == 0:
                        figures[(name, n)].append(result["cpu_us_per_packet"])
    print(f"Server CPU µs per delivered packet, {a.transport}, {a.rounds} alternating rounds"
          f" of {a.seconds:g} s ({(time.time() - started) / 60:.1f} min,"
          f" {time.strftime('%Y-%m-%d %H:%M')}):\n")
    first = named[0][0]
    print("| viewers | streamer | runs | median | median / " + first + " |")
    print("|---|---|---|---|---|")
    for n in counts:
        base = figures[(first, n)]
        for name, _ in named:
            runs = figures[(name, n)]
            med = statistics.median(runs) if runs else None
            rel = (f"{med / statistics.median(base):.2f}" if med is not None and base else "-")
            print(f"| {n} | {name} | {' '.join(f'{x:.2f}' for x in runs)} |"
                  f" {'-' if med is None else f'{med:.2f}'} | {rel} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
