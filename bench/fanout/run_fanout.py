#!/usr/bin/env python3
"""Fan-out benchmark: server CPU time per delivered RTP packet for N viewers
of a 4 Mbit/s 25 fps H.264 stream on 127.0.0.1, for

  ours   the file streamer (rtspserver), UDP and TCP interleaved
  floor  a plain C sender doing one sendmmsg per viewer per frame (UDP)
  gst    GStreamer's RTSP server (shared media), UDP and TCP

    run_fanout.py --build BUILD_DIR [--viewers 1,10,50,100] [--seconds 8]
                  [--servers ours,floor,gst] [--transports udp,tcp]

Every run is bounded: a fixed number of viewers and seconds per figure."""
import argparse
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def make_clip(workdir, seconds):
    """A 4 Mbit/s 25 fps H.264 clip: noise keeps the encoder at its rate."""
    h264 = os.path.join(workdir, "clip.h264")
    mkv = os.path.join(workdir, "clip.mkv")
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=640x480:rate=25,noise=alls=40:allf=t", "-t", str(seconds),
         "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-bf", "0",
         "-b:v", "4M", "-minrate", "4M", "-maxrate", "4M", "-bufsize", "2M",
         "-pix_fmt", "yuv420p", "-f", "h264", h264], check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-r", "25", "-i", h264, "-c", "copy", mkv],
                   check=True)
    return h264, mkv


def wait_url(proc, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        line = proc.stdout.readline()
        if not line:
            break
        if line.startswith("rtsp://"):
            return line.strip()
    raise RuntimeError("server did not print its URL")


def run_load(build, args, stdin=None):
    return subprocess.Popen([os.path.join(build, "bench", "rtsp-load")] + args, text=True,
                            stdin=stdin, stdout=subprocess.PIPE)


def measure_rtsp(build, server_cmd, viewers, transport, seconds, env=None):
    server = subprocess.Popen(server_cmd, text=True, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env)
    try:
        url = wait_url(server)
        load = run_load(build, ["--url", url, "--viewers", str(viewers), "--transport", transport,
                                "--server-pid", str(server.pid), "--seconds", str(seconds),
                                "--warmup", "2"])
        out, _ = load.communicate(timeout=seconds + 120)
        return json.loads(out.strip().splitlines()[-1]) if load.returncode == 0 else None
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()


def measure_floor(build, h264, viewers, seconds):
    load = run_load(build, ["--raw", str(viewers), "--seconds", str(seconds), "--warmup", "2"],
                    stdin=subprocess.PIPE)
    ports = load.stdout.readline().split()[1]
    floor = subprocess.Popen([os.path.join(build, "bench", "rtp-sendmmsg-floor"), "--h264", h264,
                              "--ports", ports, "--seconds", str(seconds + 10)])
    load.stdin.write(f"PID {floor.pid}\n")
    load.stdin.flush()
    out, _ = load.communicate(timeout=seconds + 60)
    floor.terminate()
    floor.wait()
    return json.loads(out.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--viewers", default="1,10,50,100")
    ap.add_argument("--seconds", type=float, default=8)
    ap.add_argument("--servers", default="ours,floor,gst")
    ap.add_argument("--transports", default="udp,tcp")
    args = ap.parse_args()
    servers = args.servers.split(",")
    transports = args.transports.split(",")
    with tempfile.TemporaryDirectory() as work:
        h264, mkv = make_clip(work, 20)
        rows = []
        for n in [int(v) for v in args.viewers.split(",")]:
            for transport in transports:
                row = {"viewers": n, "transport": transport}
                if "ours" in servers:
                    port = free_port()
                    cmd = [os.path.join(args.build, "tools", "rtsp-file-streamer"), "--address",
                           "127.0.0.1", "--port", str(port), "--h264", h264,
                           "--duration", str(args.seconds + 60)]
                    row["ours"] = measure_rtsp(args.build, cmd, n, transport, args.seconds)
                if "floor" in servers and transport == "udp":
                    row["floor"] = measure_floor(args.build, h264, n, args.seconds)
                if "gst" in servers:
                    port = free_port()
                    cmd = ["/usr/bin/python3", os.path.join(HERE, "gst_rtsp_server.py"), "--port",
                           str(port), "--clip", mkv]
                    row["gst"] = measure_rtsp(args.build, cmd, n, transport, args.seconds)
                rows.append(row)
                print(json.dumps(row), flush=True)
    print()
    print("Server CPU per delivered packet (µs), its ratio to the sendmmsg floor, server CPU")
    print("per second of stream (ms/s, comparable across packet sizes), and packets lost.")
    print()
    print("| viewers | transport | ours µs/pkt | ours ms/s | ours lost | floor µs/pkt | ours/floor"
          " | gst µs/pkt | gst ms/s | gst lost |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        def cell(key, field):
            v = r.get(key)
            if not v:
                return "-"
            if field == "per_packet":
                return f"{v['cpu_us_per_packet']:.2f}"
            if field == "per_second":
                return f"{v['server_cpu_us'] / v['seconds'] / 1000:.1f}"
            return str(v[field])
        ratio = "-"
        if r.get("ours") and r.get("floor") and r["floor"]["cpu_us_per_packet"]:
            ratio = f"{r['ours']['cpu_us_per_packet'] / r['floor']['cpu_us_per_packet']:.2f}"
        print(f"| {r['viewers']} | {r['transport']} | {cell('ours', 'per_packet')} | "
              f"{cell('ours', 'per_second')} | {cell('ours', 'lost')} | {cell('floor', 'per_packet')} | "
              f"{ratio} | {cell('gst', 'per_packet')} | {cell('gst', 'per_second')} | "
              f"{cell('gst', 'lost')} |")

if __name__ == "__main__":
    sys.exit(main())
