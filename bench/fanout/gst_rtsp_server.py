#!/usr/bin/python3
"""GStreamer's RTSP server serving one H.264 clip (Matroska) as a shared
live-paced media, for the side-by-side fan-out figure.

    gst_rtsp_server.py --port N --clip FILE.mkv [--path /live] [--mtu 1400]
                       [--tls-cert CERT.pem --tls-key KEY.pem]

--mtu is rtph264pay's mtu: the largest RTP packet, its 12-byte header
included (the same measure as the file streamer's --udp-mtu). With a
certificate and key the port speaks TLS only (rtsps://; GLib's TLS, GnuTLS
underneath), every client admitted without credentials.
Prints the rtsp:// or rtsps:// URL when it is ready; runs until terminated."""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import Gio, GLib, Gst, GstRtspServer  # noqa: E402


def serve_tls(server, factory, cert, key):
    """TLS on the server's port; the anonymous role may play the media."""
    auth = GstRtspServer.RTSPAuth()
    auth.set_tls_certificate(Gio.TlsCertificate.new_from_files(cert, key))
    auth.set_tls_authentication_mode(Gio.TlsAuthenticationMode.NONE)
    token = GstRtspServer.RTSPToken()
    token.set_string("media.factory.role", "anonymous")
    auth.set_default_token(token)
    server.set_auth(auth)
    factory.add_role_from_structure(Gst.Structure.new_from_string(
        "anonymous, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--clip", required=True)
    ap.add_argument("--path", default="/live")
    ap.add_argument("--mtu", type=int, default=1400)
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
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
    scheme = "rtsp"
    if args.tls_cert:
        serve_tls(server, factory, args.tls_cert, args.tls_key)
        scheme = "rtsps"
    server.get_mount_points().add_factory(args.path, factory)
    server.attach(None)
    print(f"{scheme}://127.0.0.1:{args.port}{args.path}", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
