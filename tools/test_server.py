#!/usr/bin/env python3
"""Loopback HTTP(S) server with fault injection, for the tests and the demo.

Serves the files of a folder tree (an update tree: channel.json, manifests/, files/,
lodestar/...) on 127.0.0.1, logs every request, and answers chosen paths with faults taken
from a JSON fault plan.

    test_server.py --root DIR [--port 0] [--port-file FILE] [--faults FILE] [--log FILE]
                   [--tls-cert PEM --tls-key PEM]

The first line on stdout is "PORT <number>"; --port-file also writes the number to a file
(atomically, so a reader never sees half of it).

Fault plan: a JSON object from request path (without the query, e.g. "/channel.json") or
"*" (any other path) to a rule; keys starting with "#" are ignored. A rule is
  - a list of steps: request k to that path gets step k, later ones are served normally;
  - an object {"steps": [...], "then": step}: as above, but later requests get "then";
  - any other object: one step used for every request.
A step is an object with any of:
  "status": 503        answer this status (default 200); non-200 bodies are "HTTP 503\\n"
  "times": 5           the step stands for this many consecutive requests (default 1)
  "body": "text"       serve this text instead of the file
  "headers": {...}     extra response headers, e.g. {"Location": "http://..."}
  "encoding": "gzip"   compress the body ("gzip" or "deflate") and say so
  "short": 1000        declare the full length, send only 1000 bytes, close cleanly
  "cut": 40000         send 40000 bytes, then reset the connection
  "endless": true      no length, repeat the body until the client hangs up
  "delay": 0.5         seconds to wait before the status line
  "rate": 20000        body bandwidth in bytes per second
  "stall": 30          after "stall_after" body bytes (default 0), send nothing for 30 s
  "hangup": true       close the connection without any reply
The plan comes from --faults (re-read whenever the file changes) or from POST /__faults
(the body is the plan). Loading a plan restarts the per-path request counts.

Log: one JSON object per request, written before the answer, to --log and kept in memory:
  {"seq", "time" (seconds, monotonic), "method", "path" (as requested, query included),
   "headers" (lower-case name -> value), and for a POST "body_length" and "body_b64"}.
Site mode (--site, --site-host HOST, --payment-host HOST): also answers as the game's site and
the payment provider, by the request's Host, for the web window's tests: sign-in pages and the
launcher's sign-in post (a cookie session), the ticket page, thanks pages that confirm on a
chosen load, redirects to the front page and elsewhere, a page whose script goes to the front
page, a refused form post, popups, a bank page and a download (see SitePages). A fault plan
step for a path still wins.

A POST of multipart/form-data (a crash report) is also taken apart strictly: "parts", a list
of {"name", "filename", "type", "content_b64"}, or "multipart_error" saying where the body
breaks the form (boundary lines, CR LF, part headers, the closing "--boundary--" CR LF).
A POST is answered "{}" unless its step gives a "body" (a planned reply such as
{"id": "r-1"}) or a status.
Control paths (not logged): GET /__log (JSON array), GET /__faults, POST /__faults,
POST /__reset (clears the in-memory log and the counts).
"""

import argparse
import base64
import gzip
import html
import http.server
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib


class Plan:
    """The fault plan and its per-path request counts."""

    def __init__(self, faults_file):
        self.lock = threading.Lock()
        self.faults_file = faults_file
        self.file_stamp = None
        self.rules = {}
        self.counts = {}

    def _file_stamp(self):
        try:
            st = os.stat(self.faults_file)
            return (st.st_ino, st.st_mtime_ns, st.st_size)
        except OSError:
            return None

    def _reload_file(self):
        if not self.faults_file:
            return
        stamp = self._file_stamp()
        if stamp == self.file_stamp:
            return
        self.file_stamp = stamp
        rules = {}
        if stamp is not None:
            try:
                with open(self.faults_file, "rb") as f:
                    text = f.read()
                rules = json.loads(text) if text.strip() else {}
            except (OSError, ValueError) as e:
                print("test_server: bad fault plan: %s" % e, file=sys.stderr, flush=True)
                rules = {}
        self.rules = self._clean(rules)
        self.counts = {}

    @staticmethod
    def _clean(rules):
        # Keys starting with "#" are notes (the C++ helper stamps each plan it writes).
        if not isinstance(rules, dict):
            return {}
        return {k: v for k, v in rules.items() if not k.startswith("#")}

    def set(self, rules):
        with self.lock:
            # The plan file as it is now is superseded; only a later change of it counts.
            if self.faults_file:
                self.file_stamp = self._file_stamp()
            self.rules = self._clean(rules)
            self.counts = {}

    def get(self):
        with self.lock:
            self._reload_file()
            return self.rules

    def reset_counts(self):
        with self.lock:
            self.counts = {}

    def step_for(self, path):
        """The step for this request (an empty dict means: serve normally)."""
        with self.lock:
            self._reload_file()
            key = path if path in self.rules else ("*" if "*" in self.rules else None)
            if key is None:
                return {}
            index = self.counts.get(key, 0)
            self.counts[key] = index + 1
            rule = self.rules[key]
            if isinstance(rule, list):
                steps, then = rule, {}
            elif isinstance(rule, dict) and ("steps" in rule or "then" in rule):
                steps, then = rule.get("steps", []), rule.get("then", {})
            elif isinstance(rule, dict):
                return rule
            else:
                return {}
            for step in steps:
                times = int(step.get("times", 1))
                if index < times:
                    return step
                index -= times
            return then or {}


class RequestLog:
    def __init__(self, log_file):
        self.lock = threading.Lock()
        self.entries = []
        self.seq = 0
        self.file = open(log_file, "a", encoding="utf-8") if log_file else None
        self.start = time.monotonic()

    def add(self, entry):
        with self.lock:
            self.seq += 1
            entry = dict(seq=self.seq, time=time.monotonic(), **entry)
            self.entries.append(entry)
            if self.file:
                self.file.write(json.dumps(entry) + "\n")
                self.file.flush()

    def all(self):
        with self.lock:
            return list(self.entries)

    def clear(self):
        with self.lock:
            self.entries = []


SITE_PAGE = """<!DOCTYPE html>
<html data-logged-in="%(logged)s" data-tw-user="%(user)s"><head><title>%(title)s</title>
<style>body{background:#0a2a4a;color:#eaf8ff;font:16px sans-serif;margin:24px}
a,button{display:block;margin:8px 0;color:#8fdcf5;font-size:16px}</style></head>
<body><h1>%(title)s</h1><p id="who">%(who)s</p>
<a id="logo" href="/">Tamblewick</a>
<a id="forum" href="/forums/">Forums</a>
<a id="pay" href="https://%(pay)s/c/pay">Pay with the provider</a>
<a id="discord" href="https://discord.com/login">Sign in with Discord</a>
<a id="account" href="/account/">Account</a>
<a id="dl" href="/zenith/download">Download</a>
<button id="popup" onclick="window.open('https://%(site)s/zenith/other')">Popup</button>
<form id="form" method="post" action="/forums/post"><input name="q" value="1"></form>
%(extra)s</body></html>
"""


class SitePages:
    """The game's site and the payment provider, as the web window's tests need them."""

    def __init__(self, site_host, pay_host):
        self.site = site_host
        self.pay = pay_host
        self.loads = {}
        self.lock = threading.Lock()

    @staticmethod
    def _cookies(handler):
        jar = {}
        for part in (handler.headers.get("Cookie") or "").split(";"):
            if "=" in part:
                k, v = part.strip().split("=", 1)
                jar[k] = urllib.parse.unquote(v)
        return jar

    def _page(self, handler, title, extra=""):
        user = self._cookies(handler).get("tw_session", "")
        return 200, {"Content-Type": "text/html; charset=utf-8"}, (SITE_PAGE % {
            "logged": "true" if user else "false", "user": html.escape(user, True),
            "title": html.escape(title), "who": html.escape(user or "signed out"),
            "pay": self.pay, "site": self.site, "extra": extra}).encode()

    @staticmethod
    def _redirect(location, cookies=()):
        headers = {"Location": location}
        return 302, headers, b"", list(cookies)

    def answer(self, handler, method, body):
        """(status, headers, body[, cookies]) or None for the files."""
        host = (handler.headers.get("Host") or "").split(":")[0].lower()
        url = urllib.parse.urlsplit(handler.path)
        path, query = url.path, urllib.parse.parse_qs(url.query)
        if host == self.pay:
            if path == "/c/pay":
                return 200, {"Content-Type": "text/html"}, (
                    "<html><body><h1>Pay</h1><button id='popup' onclick=\"window.open("
                    "'https://%s/popup')\">3-D Secure</button><a id='bank' "
                    "href='https://bank.example/verify'>Bank</a><a id='insecure' "
                    "href='http://bank.example/verify'>Insecure</a></body></html>" % self.pay).encode()
            if path == "/popup":
                return 200, {"Content-Type": "text/html"}, b"<html><body>popup</body></html>"
            return None
        if host == "bank.example":
            return 200, {"Content-Type": "text/html"}, (
                "<html><body><a id='done' href='https://%s/zenith/thanks?launcher=1&"
                "confirm_after=1'>Done</a></body></html>" % self.site).encode()
        if host not in (self.site, "www." + self.site):
            return None
        if method == "POST" and path == "/zenith/launcher-signin":
            form = urllib.parse.parse_qs(body.decode("utf-8", "replace"))
            token = form.get("token", [""])[0]
            to = form.get("to", ["/zenith/"])[0]
            if len(token) == 43 and to.startswith("/"):
                return self._redirect(to, ["tw_session=Token%20Player; Path=/; Secure"])
            return self._redirect("/login/")
        if method == "POST" and path == "/login/":
            form = urllib.parse.parse_qs(body.decode("utf-8", "replace"))
            user = form.get("user", ["Player"])[0]
            back = query.get("_xfRedirect", ["https://%s/zenith/" % self.site])[0]
            cookies = ["tw_session=%s; Path=/; Secure" % urllib.parse.quote(user),
                       "tw_pref=1; Path=/zenith/shop; Secure",
                       "tw_wide=1; Domain=%s; Path=/; Secure" % self.site]
            return self._redirect(back, cookies)
        if path in ("/login", "/login/"):
            return self._page(handler, "Sign in", "<form id='signin' method='post'><input "
                              "name='user' value='Player One'><button>Sign in</button></form>")
        if path == "/zenith/launcher-game-ticket":
            user = self._cookies(handler).get("tw_session", "")
            if not user:
                return self._redirect("/login/")
            text = json.dumps({"ok": True, "login": user.replace(" ", "_"),
                               "cookie": "T1ck3t-" + "x" * 36})
            return 200, {"Content-Type": "text/plain"}, text.encode()
        if path in ("/zenith/thanks", "/zenith/shop/thanks"):
            with self.lock:
                key = handler.path
                self.loads[key] = self.loads.get(key, 0) + 1
                n = self.loads[key]
            after = int(query.get("confirm_after", ["0"])[0] or 0)
            mark = "<div data-zenith-confirmed='1'>Thanks!</div>" if after and n >= after else ""
            return self._page(handler, "Thanks", mark)
        if path == "/zenith/to-root":
            return self._redirect("/")
        if path == "/zenith/to-forum":
            return self._redirect("/forums/")
        if path == "/zenith/script-root":
            return self._page(handler, "Script", "<script>setTimeout(function(){"
                              "location.href='/';},50)</script>")
        if path == "/zenith/download":
            return 200, {"Content-Type": "application/octet-stream",
                         "Content-Disposition": "attachment; filename=x.bin"}, b"x" * 1000
        if path.startswith("/zenith") or path.startswith("/account") or path in ("/", "") \
                or path.startswith("/forums"):
            return self._page(handler, "Page " + path)
        return None


def parse_multipart(content_type, body):
    """The parts of a multipart/form-data body, strictly: (parts, None) or (None, error)."""
    marker = "boundary="
    at = content_type.find(marker)
    if not content_type.startswith("multipart/form-data; ") or at < 0:
        return None, "not multipart/form-data with a boundary"
    boundary = content_type[at + len(marker):].encode()
    if not boundary or b";" in boundary or b'"' in boundary:
        return None, "bad boundary parameter"
    dash = b"--" + boundary
    closing = dash + b"--\r\n"
    if not body.endswith(closing):
        return None, "body does not end with the closing boundary line"
    if not body.startswith(dash + b"\r\n"):
        return None, "body does not start with the boundary line"
    inner = body[: len(body) - len(closing)]
    chunks = inner.split(dash + b"\r\n")
    if chunks[0] != b"":
        return None, "text before the first boundary"
    parts = []
    for i, chunk in enumerate(chunks[1:]):
        head, sep, rest = chunk.partition(b"\r\n\r\n")
        if not sep or not rest.endswith(b"\r\n"):
            return None, "part %d lacks its header end or its closing CR LF" % i
        lines = head.split(b"\r\n")
        if len(lines) != 2:
            return None, "part %d has %d header lines" % (i, len(lines))
        disp, ctype = lines[0].decode("latin-1"), lines[1].decode("latin-1")
        prefix = 'Content-Disposition: form-data; name="file"; filename="'
        if not disp.startswith(prefix) or not disp.endswith('"'):
            return None, "part %d has a bad Content-Disposition: %s" % (i, disp)
        if not ctype.startswith("Content-Type: "):
            return None, "part %d has a bad Content-Type line" % i
        parts.append({
            "name": "file",
            "filename": disp[len(prefix):-1],
            "type": ctype[len("Content-Type: "):],
            "content_b64": base64.b64encode(rest[:-2]).decode(),
        })
    return parts, None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestServer/1"
    sys_version = ""
    timeout = 120

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        if isinstance(self.connection, ssl.SSLSocket):
            try:
                self.connection.do_handshake()
            except (ssl.SSLError, OSError):
                self.close_connection = True
                raise ConnectionAbortedError()

    def handle(self):
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError, OSError, ValueError):
            pass

    def finish(self):
        try:
            super().finish()
        except (OSError, ValueError):
            pass

    # --- control paths -----------------------------------------------------------------

    def _send_json(self, value, status=200):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _control(self, method):
        path = self.path.split("?", 1)[0]
        if path == "/__log" and method == "GET":
            self._send_json(self.server.log.all())
        elif path == "/__faults" and method == "GET":
            self._send_json(self.server.plan.get())
        elif path == "/__faults" and method == "POST":
            try:
                self.server.plan.set(json.loads(self._read_body() or b"{}"))
                self._send_json({"ok": True})
            except ValueError as e:
                self._send_json({"error": str(e)}, 400)
        elif path == "/__reset" and method == "POST":
            self._read_body()
            self.server.log.clear()
            self.server.plan.reset_counts()
            self._send_json({"ok": True})
        else:
            self._send_json({"error": "unknown control path"}, 404)

    # --- serving -----------------------------------------------------------------------

    def do_GET(self):
        self._serve("GET")

    def do_POST(self):
        self._serve("POST")

    def _file_bytes(self, path):
        root = self.server.root
        rel = path.lstrip("/")
        parts = rel.split("/")
        if not rel or any(p in ("", ".", "..") for p in parts) or "\\" in rel or "\0" in rel:
            return None
        full = os.path.realpath(os.path.join(root, *parts))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def _serve(self, method):
        if self.path.startswith("/__"):
            self._control(method)
            return
        entry = {
            "method": method,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
        }
        body_in = b""
        if method == "POST":
            body_in = self._read_body()
            entry["body_length"] = len(body_in)
            entry["body_b64"] = base64.b64encode(body_in).decode()
            ctype = self.headers.get("Content-Type") or ""
            if ctype.startswith("multipart/"):
                parts, error = parse_multipart(ctype, body_in)
                if error:
                    entry["multipart_error"] = error
                else:
                    entry["parts"] = parts
        self.server.log.add(entry)

        path = self.path.split("?", 1)[0]
        step = self.server.plan.step_for(path)
        if not step and self.server.site:
            answer = self.server.site.answer(self, method, body_in)
            if answer is not None:
                status, headers, body = answer[0], answer[1], answer[2]
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                for cookie in (answer[3] if len(answer) > 3 else []):
                    self.send_header("Set-Cookie", cookie)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return

        if step.get("delay"):
            time.sleep(float(step["delay"]))
        if step.get("hangup"):
            self._reset_connection(graceful=True)
            return

        status = int(step.get("status", 200))
        if "body" in step:
            body = str(step["body"]).encode()
        elif status != 200:
            body = ("HTTP %d\n" % status).encode()
        elif method == "POST":
            body = b"{}"
        else:
            body = self._file_bytes(path)
            if body is None:
                status, body = 404, b"HTTP 404\n"

        encoding = step.get("encoding")
        if encoding == "gzip":
            body = gzip.compress(body)
        elif encoding == "deflate":
            body = zlib.compress(body)

        self.send_response(status)
        if encoding:
            self.send_header("Content-Encoding", encoding)
        for name, value in (step.get("headers") or {}).items():
            self.send_header(name, str(value))
        endless = bool(step.get("endless"))
        if endless:
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()

        rate = float(step.get("rate") or 0)
        if step.get("stall"):
            head = int(step.get("stall_after", 0))
            self._write(body[:head], rate)
            body = body[head:]
            time.sleep(float(step["stall"]))
        if endless:
            block = body or b"x" * 65536
            try:
                while True:
                    self._write(block, rate)
            except OSError:
                pass
            self.close_connection = True
            return
        if "cut" in step:
            self._write(body[: int(step["cut"])], rate)
            # Let the client read what was sent: a reset can discard unread data.
            time.sleep(0.2)
            self._reset_connection(graceful=False)
            return
        if "short" in step:
            self._write(body[: int(step["short"])], rate)
            self._reset_connection(graceful=True)
            return
        self._write(body, rate)

    def _write(self, data, rate):
        if rate <= 0:
            self.wfile.write(data)
            self.wfile.flush()
            return
        piece = max(1, int(rate / 20))
        for i in range(0, len(data), piece):
            self.wfile.write(data[i : i + piece])
            self.wfile.flush()
            time.sleep(len(data[i : i + piece]) / rate)

    def _reset_connection(self, graceful):
        """Ends the connection: cleanly (FIN) or with a reset (RST)."""
        try:
            self.wfile.flush()
        except OSError:
            pass
        sock = self.connection
        try:
            if graceful:
                sock.shutdown(socket.SHUT_WR)
            else:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        try:
            sock.close()  # never a TLS close_notify: the client must see a broken stream
        except OSError:
            pass
        self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def main():
    ap = argparse.ArgumentParser(description="Loopback test server with fault injection")
    ap.add_argument("--root", required=True, help="folder tree to serve")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0, help="0: any free port")
    ap.add_argument("--port-file", help="write the port number to this file")
    ap.add_argument("--faults", help="JSON fault plan, re-read when it changes")
    ap.add_argument("--log", help="append one JSON line per request to this file")
    ap.add_argument("--tls-cert", help="PEM certificate chain: serve HTTPS")
    ap.add_argument("--tls-key", help="PEM private key for --tls-cert")
    ap.add_argument("--site", action="store_true", help="also answer as the game's site")
    ap.add_argument("--site-host", default="tamblewick.example")
    ap.add_argument("--payment-host", default="checkout.stripe.com")
    args = ap.parse_args()

    if args.host not in ("127.0.0.1", "localhost", "::1"):
        ap.error("the test server listens on loopback only")

    server = Server((args.host, args.port), Handler)
    server.root = os.path.realpath(args.root)
    server.plan = Plan(args.faults)
    server.log = RequestLog(args.log)
    server.site = SitePages(args.site_host, args.payment_host) if args.site else None
    if args.tls_cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
        ctx.set_alpn_protocols(["http/1.1"])
        server.socket = ctx.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)

    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    print("PORT %d" % port, flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
