#!/usr/bin/env python3
"""Fan-out benchmark: server CPU time per delivered RTP packet for N viewers
of a 4 Mbit/s 25 fps H.264 stream on 127.0.0.1, RTP packets of at most
--mtu bytes (1400) for every sender, for

  ours   the file streamer (rtspserver), UDP, TCP interleaved and TLS (TCP
         interleaved over rtsps://, the kernel encrypting where it can)
  ours-nokernel  the same over TLS with kernel TLS turned off (TLS only)
  ours6  the file streamer over IPv6: on ::1, viewers on ::1 (UDP and TCP)
  gst    GStreamer's RTSP server (shared media), UDP, TCP and TLS
  floor  a plain C sender doing one sendmmsg per viewer per frame (UDP)
  gso    the same sender with UDP GSO: one message per run of equal-size
         packets, a viewer's messages of a frame in one sendmmsg (UDP)

    run_fanout.py --build BUILD_DIR [--viewers 1,10,50,100,200,1000]
                  [--seconds 8] [--warmup 2] [--servers ours,gst,floor,gso]
                  [--transports udp[,tcp][,tls]] [--out DIR] [--check]

The servers take turns per viewer count, in alternating order. Over TLS
every server uses one self-signed P-256 certificate made by `openssl req`. With --out it
writes DIR/fanout.md (tables), DIR/fanout.json (every run) and
DIR/fanout.png (µs per packet against viewers, gnuplot). With --check it
exits 1 unless every run set up, delivered packets to every viewer and lost
none (the smoke test).

Every run is bounded: a fixed number of viewers and seconds per figure, a
bound on the set-up and on every wait for a process."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = {
    "ours": "rtspserver (file streamer)",
    "ours-nokernel": "rtspserver, kernel TLS off",
    "ours6": "rtspserver (file streamer), IPv6",
    "gst": "GStreamer RTSP server",
    "floor": "plain sender, one sendmmsg per frame per viewer",
    "gso": "plain sender, UDP GSO, batched with sendmmsg",
}


def free_port():
    """A port below the ephemeral range (see tools/testing/free_ports.py)."""
    tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                        "testing", "free_ports.py")
    return int(subprocess.check_output([sys.executable, tool, "1"], text=True).split()[0])


def make_clip(workdir, seconds, small):
    """A 4 Mbit/s 25 fps H.264 clip: noise keeps the encoder at its rate."""
    h264 = os.path.join(workdir, "clip.h264")
    mkv = os.path.join(workdir, "clip.mkv")
    size = "320x240" if small else "640x480"
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"testsrc2=size={size}:rate=25,noise=alls=40:allf=t", "-t", str(seconds),
         "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-bf", "0",
         "-b:v", "4M", "-minrate", "4M", "-maxrate", "4M", "-bufsize", "2M",
         "-pix_fmt", "yuv420p", "-f", "h264", h264], check=True, timeout=300)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-r", "25", "-i", h264, "-c", "copy", mkv],
                   check=True, timeout=120)
    return h264, mkv


def make_certificate(workdir):
    """A self-signed certificate and key for the TLS runs."""
    cert = os.path.join(workdir, "cert.pem")
    key = os.path.join(workdir, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-days", "1", "-subj", "/CN=fanout",
                    "-keyout", key, "-out", cert], check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def wait_url(proc, log, timeout=15, scheme="rtsp://"):
    end = time.time() + timeout
    while time.time() < end and proc.poll() is None:
        with open(log) as f:
            for line in f:
                if line.startswith(scheme) and line.endswith("\n"):
                    return line.strip()
        time.sleep(0.1)
    return None


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def finish_load(load, timeout):
    """The load tool's JSON line, or a record of what went wrong."""
    try:
        out, _ = load.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        load.kill()
        load.communicate()
        return {"error": f"no result in {timeout:.0f} s"}
    lines = out.strip().splitlines()
    if not lines:
        return {"error": f"load tool exited {load.returncode} without a result"}
    try:
        return json.loads(lines[-1])
    except ValueError:
        return {"error": f"unreadable result: {lines[-1][:60]}"}


def measure_rtsp(a, server_cmd, viewers, transport):
    # The server's output goes to a file: a pipe nobody reads would fill
    # with its per-client messages and block the server.
    log = tempfile.NamedTemporaryFile("w+", prefix="fanout-server-", suffix=".log")
    server = subprocess.Popen(server_cmd, text=True, stdout=log, stderr=subprocess.STDOUT)
    try:
        url = wait_url(server, log.name, scheme="rtsps://" if transport == "tls" else "rtsp://")
        if not url:
            return {"error": "server did not print its URL"}
        load = subprocess.Popen(
            [a.load, "--url", url, "--viewers", str(viewers), "--transport", transport,
             "--server-pid", str(server.pid), "--seconds", str(a.seconds), "--warmup",
             str(a.warmup), "--reply-timeout", str(a.reply_timeout), "--setup-timeout",
             str(a.setup_timeout)], text=True, stdout=subprocess.PIPE)
        return finish_load(load, a.setup_timeout + a.reply_timeout + a.warmup + a.seconds + 30)
    finally:
        stop(server)
        log.close()


def measure_floor(a, h264, viewers, gso):
    load = subprocess.Popen([a.load, "--raw", str(viewers), "--seconds", str(a.seconds),
                             "--warmup", str(a.warmup)], text=True, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)
    ports = load.stdout.readline().split()[1]
    cmd = [a.floor, "--h264", h264, "--ports", ports, "--mtu", str(a.mtu),
           "--seconds", str(a.warmup + a.seconds + 10)] + (["--gso"] if gso else [])
    floor = subprocess.Popen(cmd, stderr=subprocess.PIPE, text=True)
    try:
        load.stdin.write(f"PID {floor.pid}\n")
        load.stdin.flush()
        result = finish_load(load, a.warmup + a.seconds + 30)
    finally:
        stop(floor)
    err = floor.stderr.read().strip()
    if floor.returncode not in (0, -15) or "refuses" in err:
        result["error"] = err or f"sender exited {floor.returncode}"
    return result


def measure(a, server, n, transport, h264, mkv):
    tls = transport == "tls"
    if server in ("ours", "ours-nokernel", "ours6"):
        address = "::1" if server == "ours6" else "127.0.0.1"
        cmd = [a.streamer, "--address", address, "--port", str(free_port()), "--h264",
               h264, "--udp-mtu", str(a.mtu), "--tcp-mtu", str(a.mtu),
               "--duration", str(a.setup_timeout + a.warmup + a.seconds + 60)]
        if n > 1000:
            # Above the library's default cap of 1024 connections.
            cmd += ["--max-connections", str(n + 64)]
        if tls:
            cmd += ["--tls-cert", a.cert, "--tls-key", a.key, "--tls-port", str(free_port())]
        if server == "ours-nokernel":
            cmd.append("--tls-no-kernel")
        return measure_rtsp(a, cmd, n, transport)
    if server == "gst":
        cmd = ["/usr/bin/python3", os.path.join(HERE, "gst_rtsp_server.py"), "--port",
               str(free_port()), "--clip", mkv, "--mtu", str(a.mtu)]
        if tls:
            cmd += ["--tls-cert", a.cert, "--tls-key", a.key]
        return measure_rtsp(a, cmd, n, transport)
    return measure_floor(a, h264, n, server == "gso")


def good(r):
    return r and "error" not in r and r.get("packets")


def per_packet(r):
    if not r:
        return "-"
    if "error" in r:
        return r["error"]
    return f"{r['cpu_us_per_packet']:.2f}"


def ratio(x, y):
    if good(x) and good(y) and y["cpu_us_per_packet"]:
        return f"{x['cpu_us_per_packet'] / y['cpu_us_per_packet']:.2f}"
    return "-"


def tables(rows, servers):
    out = []
    for transport in sorted({r["transport"] for r in rows}, key=lambda t: t != "udp"):
        rs = [r for r in rows if r["transport"] == transport]
        present = [s for s in servers if any(s in r for r in rs)]
        out.append(f"Server CPU µs per delivered packet, {transport.upper()}:")
        out.append("")
        out.append("| sender | " + " | ".join(str(r["viewers"]) for r in rs) + " |")
        out.append("|---|" + "---|" * len(rs))
        for s in present:
            out.append(f"| {NAMES[s]} | " + " | ".join(per_packet(r.get(s)) for r in rs) + " |")
        if "ours" in present and "gst" in present:
            out.append("| ours / GStreamer | " +
                       " | ".join(ratio(r.get("ours"), r.get("gst")) for r in rs) + " |")
        if "ours" in present and "gso" in present:
            out.append("| ours / GSO floor | " +
                       " | ".join(ratio(r.get("ours"), r.get("gso")) for r in rs) + " |")
        if transport == "tls":
            # Against the same server over plain TCP at the same viewer count.
            tcp = {r["viewers"]: r for r in rows if r["transport"] == "tcp"}
            for s in ("ours", "ours-nokernel", "gst"):
                base = "gst" if s == "gst" else "ours"
                if s in present and any(base in tcp.get(r["viewers"], {}) for r in rs):
                    out.append(f"| {s} TLS / {base} TCP | " + " | ".join(
                        ratio(r.get(s), tcp.get(r["viewers"], {}).get(base)) for r in rs) + " |")
        if "ours" in present and "ours6" in present:
            out.append("| ours IPv6 / IPv4 | " +
                       " | ".join(ratio(r.get("ours6"), r.get("ours")) for r in rs) + " |")
        out.append("")
    out.append("Every run: packets lost (sequence gaps, all viewers), datagrams the receiving")
    out.append("sockets dropped (SO_RXQ_OVFL), Mbit/s delivered per viewer, server CPU ms per")
    out.append("second, the load tool's own CPU (% of one core), set-up time of the sessions,")
    out.append("largest RTP packet, packets of another SSRC (other programs' streams, ignored),")
    out.append("the server's resident memory at the end of the window (MB).")
    out.append("")
    out.append("| viewers | transport | sender | µs/pkt | lost | kernel drops | Mbit/s/viewer |"
               " server ms/s | receiver CPU % | set-up s | packet bytes | foreign | server RSS MB |")
    out.append("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        for s in servers:
            v = r.get(s)
            if not v:
                continue
            if "error" in v:
                out.append(f"| {r['viewers']} | {r['transport']} | {s} | {v['error']} |"
                           " - | - | - | - | - | - | - | - | - |")
                continue
            out.append(
                f"| {r['viewers']} | {r['transport']} | {s} | {v['cpu_us_per_packet']:.2f} | "
                f"{v['lost']} | {v['kernel_drops']} | {v['mbit_per_viewer']:.2f} | "
                f"{v['server_cpu_us'] / v['seconds'] / 1000:.0f} | {v['load_cpu_pct']:.0f} | "
                f"{v['setup_s']:.1f} | {v['largest_packet']} | {v.get('foreign_packets', 0)} | "
                f"{v.get('server_rss_kb', 0) / 1024:.1f} |")
    return "\n".join(out) + "\n"


def chart(rows, servers, path, title):
    """µs per delivered packet against UDP viewers (log x) with gnuplot."""
    udp = [r for r in rows if r["transport"] == "udp"]
    present = [s for s in servers if any(good(r.get(s)) for r in udp)]
    if not present or not shutil.which("gnuplot"):
        return False
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as dat:
        for r in udp:
            cells = [f"{r[s]['cpu_us_per_packet']:.3f}" if good(r.get(s)) else "NaN"
                     for s in present]
            dat.write(f"{r['viewers']} " + " ".join(cells) + "\n")
    plots = ", ".join(
        f"'{dat.name}' using 1:{i + 2} with linespoints lw 2 title '{NAMES[s]}'"
        for i, s in enumerate(present))
    script = f"""set terminal pngcairo size 800,480 font ',10'
set output '{path}'
set title '{title}'
set logscale xy
set xlabel 'UDP viewers'
set ylabel 'sender CPU µs per delivered packet (log)'
set yrange [0.4:50]
set ytics (0.5, 1, 2, 3, 5, 10, 20, 40)
set grid
set key top right
set datafile missing 'NaN'
plot {plots}
"""
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True, timeout=60)
    finally:
        os.unlink(dat.name)
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--load", help="rtsp-load (default BUILD/bench/rtsp-load)")
    ap.add_argument("--floor", help="rtp-sendmmsg-floor (default BUILD/bench/...)")
    ap.add_argument("--streamer", help="rtsp-file-streamer (default BUILD/tools/...)")
    ap.add_argument("--viewers", default="1,10,50,100,200,1000")
    ap.add_argument("--seconds", type=float, default=8)
    ap.add_argument("--warmup", type=float, default=2)
    ap.add_argument("--servers", default="ours,gst,floor,gso")
    ap.add_argument("--transports", default="udp")
    ap.add_argument("--mtu", type=int, default=1400)
    ap.add_argument("--reply-timeout", type=float, default=20)
    ap.add_argument("--setup-timeout", type=float, default=60)
    ap.add_argument("--clip-seconds", type=float, default=0,
                    help="default: long enough for the longest set-up and window")
    ap.add_argument("--out", help="directory for fanout.md, fanout.json, fanout.png")
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--from-json", help="redo tables and chart from an earlier fanout.json")
    a = ap.parse_args()
    a.load = a.load or os.path.join(a.build, "bench", "rtsp-load")
    a.floor = a.floor or os.path.join(a.build, "bench", "rtp-sendmmsg-floor")
    a.streamer = a.streamer or os.path.join(a.build, "tools", "rtsp-file-streamer")
    servers = a.servers.split(",")
    for s in servers:
        if s not in NAMES:
            ap.error(f"unknown server {s}")
    transports = a.transports.split(",")
    counts = [int(v) for v in a.viewers.split(",")]
    # GStreamer plays the clip once, from the first viewer's PLAY.
    clip = a.clip_seconds or a.setup_timeout + a.warmup + a.seconds + 10
    started = time.time()
    if a.from_json:
        with open(a.from_json) as f:
            rows = json.load(f)
        counts = []
    with tempfile.TemporaryDirectory() as work:
        if counts:
            h264, mkv = make_clip(work, clip, small=a.check)
            rows = []
            if "tls" in transports:
                a.cert, a.key = make_certificate(work)
        for index, n in enumerate(counts):
            for transport in transports:
                row = {"viewers": n, "transport": transport}
                order = servers if index % 2 == 0 else servers[::-1]
                for s in order:
                    if s in ("floor", "gso") and transport != "udp":
                        continue
                    if s == "ours-nokernel" and transport != "tls":
                        continue
                    row[s] = measure(a, s, n, transport, h264, mkv)
                    print(json.dumps({"viewers": n, "transport": transport, s: row[s]}),
                          file=sys.stderr, flush=True)
                rows.append(row)
    elapsed = time.time() - started
    text = tables(rows, servers)
    if not a.from_json:
        text += f"\nWhole run: {elapsed / 60:.1f} min, {time.strftime('%Y-%m-%d %H:%M')}.\n"
    print(text)
    if a.out:
        os.makedirs(a.out, exist_ok=True)
        with open(os.path.join(a.out, "fanout.md"), "w") as f:
            f.write(text)
        with open(os.path.join(a.out, "fanout.json"), "w") as f:
            json.dump(rows, f, indent=1)
        title = f"Fan-out on 127.0.0.1, 4 Mbit/s H.264, RTP packets of {a.mtu} bytes"
        if not chart(rows, servers, os.path.join(a.out, "fanout.png"), title):
            print("no chart (gnuplot missing or no figures)", file=sys.stderr)
    if a.check:
        bad = [(r["viewers"], r["transport"], s, r[s]) for r in rows for s in servers
               if s in r and not (good(r[s]) and r[s]["lost"] == 0 and
                                  r[s]["kernel_drops"] == 0 and r[s]["silent_viewers"] == 0)]
        for b in bad:
            print(f"FAIL {b}", file=sys.stderr)
        return 1 if bad else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
