#!/usr/bin/env python3
"""Checks that a client decoded the pictures of a clip exactly.

usage: frame_match.py LABEL REFERENCE RECEIVED MIN_FRAMES [--frame-bytes N] [--starts KEYS]

REFERENCE and KEYS are ffmpeg -f framemd5 listings of the clip's decoded
pictures (KEYS: its IRAP pictures alone). RECEIVED is a framemd5 listing
too, or, with --frame-bytes, raw pictures of that size. The first received
picture must be one of the clip's (one of KEYS when given), and every
following one the clip's next picture, the clip starting over after its
last (the streamer loops it). At least MIN_FRAMES pictures must have come.
Prints one ok or FAIL line; the exit status is 1 on failure.
"""
import argparse
import hashlib
import sys


def framemd5(path):
    hashes = []
    with open(path, encoding="ascii", errors="replace") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            hashes.append(line.rsplit(",", 1)[-1].strip())
    return hashes


def raw_frames(path, size):
    hashes = []
    with open(path, "rb") as f:
        while True:
            frame = f.read(size)
            if len(frame) < size:
                return hashes
            hashes.append(hashlib.md5(frame).hexdigest())


def main():
    p = argparse.ArgumentParser()
    p.add_argument("label")
    p.add_argument("reference")
    p.add_argument("received")
    p.add_argument("min_frames", type=int)
    p.add_argument("--frame-bytes", type=int, default=0)
    p.add_argument("--starts")
    a = p.parse_args()

    reference = framemd5(a.reference)
    try:
        if a.frame_bytes:
            received = raw_frames(a.received, a.frame_bytes)
        else:
            received = framemd5(a.received)
    except OSError:
        received = []

    def fail(why):
        print(f"FAIL {a.label}: {why}", file=sys.stderr)
        return 1

    if len(received) < a.min_frames:
        return fail(f"{len(received)} pictures decoded, expected at least {a.min_frames}")
    if len(set(reference)) != len(reference):
        return fail("the clip has two equal pictures: no position can be told")
    if received[0] not in reference:
        return fail("the first picture is none of the clip's")
    first = reference.index(received[0])
    if a.starts and received[0] not in framemd5(a.starts):
        return fail(f"the first picture is the clip's picture {first}, not an IRAP picture")
    for k, h in enumerate(received):
        expected = (first + k) % len(reference)
        if h != reference[expected]:
            return fail(f"picture {k} differs from the clip's picture {expected}")
    print(f"ok   {a.label}: {len(received)} pictures equal the clip's from picture {first}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
