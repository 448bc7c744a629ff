#!/usr/bin/python3
"""GStreamer's RTSP server serving one H.264 clip (Matroska) as a shared
live-paced media, for the side-by-side fan-out figure.

    gst_rtsp_server.py --port N --clip FILE.mkv [--path /live] [--mtu 1400]

--mtu is rtph264pay's mtu: the largest RTP packet, its 12-byte header
included (the same measure as the file streamer's --udp-mtu).
Prints the rtsp:// URL when it is ready; runs until terminated."""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--clip", required=True)
    ap.add_argument("--path", default="/live")
    ap.add_argument("--mtu", type=int, default=1400)
    args = ap.parse_args()
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(
        f'( filesrc location="{args.clip}" ! matroskademux ! h264parse '
        f"! rtph264pay name=pay0 pt=96 mtu={args.mtu} config-interval=-1 )")
    factory.set_shared(True)
    server.get_mount_points().add_factory(args.path, factory)
    server.attach(None)
    print(f"rtsp://127.0.0.1:{args.port}{args.path}", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
