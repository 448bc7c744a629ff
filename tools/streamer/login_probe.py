#!/usr/bin/env python3
"""Asks a server for /live once, the way a player logs in, and tells what
the server answered and whether it then closed the connection.

usage: login_probe.py PORT [--tls] [--tunnel] [--scheme none|basic|digest]
                      [--user U --password P] [--wait S]

Over RTSP (plain, or TLS with --tls) it sends a DESCRIBE; with --tunnel the
GET that opens an HTTP tunnel. --scheme digest first asks without
credentials for a nonce (a tunnel's 401 closes its connection, so the login
then comes on a new one) and answers the MD5 challenge in the RFC 2069
form (no qop), as GStreamer does; --scheme basic sends Basic unasked.
Certificates are not checked (the tests make their own). Prints one line:

    status=401 challenges=Digest/SHA-256,Basic,Digest/MD5 closed=yes

"closed" is whether the server ended the connection within --wait
seconds of its answer (no: it was still open). Only 127.0.0.1 is spoken
to. Exit status 0 when an answer came, 1 otherwise.
"""
import argparse
import base64
import hashlib
import re
import secrets
import socket
import ssl
import sys
import time

HOST = "127.0.0.1"


def connect(port, tls, timeout):
    sock = socket.create_connection((HOST, port), timeout=timeout)
    if not tls:
        return sock
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context.wrap_socket(sock, server_hostname="localhost")


def read_head(sock, deadline):
    """The status and header lines of one answer, or None without one."""
    data = b""
    while b"\r\n\r\n" not in data:
        if time.monotonic() > deadline:
            return None
        try:
            chunk = sock.recv(4096)
        except (socket.timeout, OSError):
            return None
        if not chunk:
            break
        data += chunk
    head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
    return head.split("\r\n") if head else None


def closed_within(sock, seconds):
    """True when the peer ends the connection (after any body) in time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        sock.settimeout(max(0.05, deadline - time.monotonic()))
        try:
            if not sock.recv(4096):
                return True
        except socket.timeout:
            return False
        except (ssl.SSLError, OSError):
            return True  # reset or TLS alert: gone all the same
    return False


def challenges(lines):
    out = []
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() != "www-authenticate":
            continue
        value = value.strip()
        scheme = value.split(" ", 1)[0]
        algorithm = re.search(r"algorithm=([A-Za-z0-9-]+)", value)
        out.append(scheme + ("/" + algorithm.group(1) if algorithm else ""))
    return out


def request(args, cseq, authorization):
    uri = "rtsp://%s:%d/live" % (HOST, args.port)
    if args.tunnel:
        text = ("GET /live HTTP/1.0\r\nx-sessioncookie: %s\r\n"
                "Accept: application/x-rtsp-tunnelled\r\n" % secrets.token_hex(8))
    else:
        text = "DESCRIBE %s RTSP/1.0\r\nCSeq: %d\r\nAccept: application/sdp\r\n" % (uri, cseq)
    if authorization:
        text += "Authorization: %s\r\n" % authorization
    return (text + "\r\n").encode("latin-1")


def digest_answer(args, challenge_lines):
    """The RFC 2069 answer to the MD5 challenge of a 401 (RFC 2617 3.2.2)."""
    for line in challenge_lines[1:]:
        if line.lower().startswith("www-authenticate:") and "algorithm=MD5" in line:
            realm = re.search(r'realm="([^"]*)"', line).group(1)
            nonce = re.search(r'nonce="([^"]*)"', line).group(1)
            break
    else:
        return None
    method, uri = ("GET", "/live") if args.tunnel else (
        "DESCRIBE", "rtsp://%s:%d/live" % (HOST, args.port))
    def md5(text):
        return hashlib.md5(text.encode()).hexdigest()

    ha1 = md5("%s:%s:%s" % (args.user, realm, args.password))
    response = md5("%s:%s:%s" % (ha1, nonce, md5("%s:%s" % (method, uri))))
    return 'Digest username="%s", realm="%s", nonce="%s", uri="%s", response="%s"' % (
        args.user, realm, nonce, uri, response)


def probe(args):
    deadline = time.monotonic() + 10
    sock = connect(args.port, args.tls, 10)
    cseq = 1
    authorization = None
    if args.scheme == "basic":
        authorization = "Basic " + base64.b64encode(
            ("%s:%s" % (args.user, args.password)).encode()).decode()
    elif args.scheme == "digest":
        sock.sendall(request(args, cseq, None))
        first = read_head(sock, deadline)
        authorization = digest_answer(args, first) if first else None
        if authorization is None:
            print("status=none challenges=none closed=no (no MD5 challenge to answer)")
            return 1
        cseq += 1
        if args.tunnel:
            sock.close()
            sock = connect(args.port, args.tls, 10)
    # The refusal comes 1 to 3 s late: the answer's deadline allows for it.
    deadline = time.monotonic() + 10
    sock.sendall(request(args, cseq, authorization))
    lines = read_head(sock, deadline)
    if not lines:
        print("status=none challenges=none closed=%s" %
              ("yes" if closed_within(sock, 0.1) else "no"))
        return 1
    status = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else "?"
    found = challenges(lines)
    closed = closed_within(sock, args.wait)
    sock.close()
    print("status=%s challenges=%s closed=%s" %
          (status, ",".join(found) if found else "none", "yes" if closed else "no"))
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("--tls", action="store_true")
    p.add_argument("--tunnel", action="store_true")
    p.add_argument("--scheme", choices=["none", "basic", "digest"], default="none")
    p.add_argument("--user", default="")
    p.add_argument("--password", default="")
    p.add_argument("--wait", type=float, default=6)
    args = p.parse_args()
    try:
        return probe(args)
    except OSError as e:  # refused, reset, TLS handshake failed
        print("status=none challenges=none closed=no (%s)" % e.__class__.__name__)
        return 1


if __name__ == "__main__":
    sys.exit(main())
