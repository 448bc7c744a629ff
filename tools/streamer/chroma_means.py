#!/usr/bin/env python3
"""Mean U and V per picture quadrant of raw yuv420p video.

    chroma_means.py WIDTH HEIGHT TOLERANCE REFERENCE DECODED LABEL

Averages every whole frame of each file, prints both sets of means and exits
1 when a decoded mean differs from the reference by more than TOLERANCE or
DECODED holds no whole frame. Standard library only: the system Python may
have no numpy.
"""
import sys

QUADRANTS = ("top-left", "top-right", "bottom-left", "bottom-right")


def quadrant_means(path, width, height):
    cw, ch = width // 2, height // 2
    frame = width * height + 2 * cw * ch
    with open(path, "rb") as f:
        data = f.read()
    frames = len(data) // frame
    if frames == 0:
        return 0, None
    sums = [[0, 0] for _ in QUADRANTS]
    qw, qh = cw // 2, ch // 2
    for n in range(frames):
        base = n * frame + width * height
        for plane in (0, 1):
            start = base + plane * cw * ch
            for row in range(ch):
                line = data[start + row * cw:start + (row + 1) * cw]
                q = 0 if row < qh else 2
                sums[q][plane] += sum(line[:qw])
                sums[q + 1][plane] += sum(line[qw:])
    count = frames * qw * qh
    return frames, [(u / count, v / count) for u, v in sums]


def main():
    width, height, tol = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    ref_path, out_path, label = sys.argv[4], sys.argv[5], sys.argv[6]
    _, ref = quadrant_means(ref_path, width, height)
    frames, got = quadrant_means(out_path, width, height)
    if ref is None:
        print(f"FAIL {label}: the reference holds no whole frame", file=sys.stderr)
        return 1
    if got is None:
        print(f"FAIL {label}: no whole frame decoded", file=sys.stderr)
        return 1
    ok = True
    for name, (ru, rv), (u, v) in zip(QUADRANTS, ref, got):
        bad = abs(u - ru) > tol or abs(v - rv) > tol
        ok = ok and not bad
        print(f"{'FAIL' if bad else 'ok  '} {label} {name}: U {u:6.1f} V {v:6.1f}"
              f" (source U {ru:6.1f} V {rv:6.1f})", file=sys.stderr if bad else sys.stdout)
    print(f"     {label}: {frames} frames")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
