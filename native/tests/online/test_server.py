#!/usr/bin/env python3
"""A local HTTPS server for the HTTPS client's tests, standard library only.

It makes a test certificate authority, a second unrelated one and a server certificate for
127.0.0.1 with the openssl tool in the folder it is given, then serves fixed answers on
127.0.0.1 and prints "HTTPS_PORT HTTP_PORT EXPIRED_PORT WRONG_NAME_PORT" once it listens (the
last two serve the same answers under an expired certificate and one for another host). A place search for a name in
SEARCH_FAILURES fails the way the route of that name does; one for "nowhere" finds nothing. The plain HTTP port only counts
connections: a client that follows a redirect to it shows up in /http-hits.
"""
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

folder = sys.argv[1]


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, cwd=folder,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(name):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
            "-subj", "/CN=" + name)


make_authority("ca")
make_authority("other-ca")
openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
with open(os.path.join(folder, "server.ext"), "w") as f:
    f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
# The same key under two certificates of the same authority that a client must refuse: one that
# ran out yesterday, one that names another host.
openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "expired.pem", "-days", "-1", "-extfile", "server.ext")
with open(os.path.join(folder, "elsewhere.ext"), "w") as f:
    f.write("subjectAltName=DNS:elsewhere.example\n")
openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "elsewhere.pem", "-days", "2", "-extfile", "elsewhere.ext")

plain_hits = 0
plain_lock = threading.Lock()


def count_plain(listener):
    global plain_hits
    while True:
        conn, _ = listener.accept()
        with plain_lock:
            plain_hits += 1
        conn.close()


SEARCH_FAILURES = {"missing", "busy", "bad500", "huge", "loop", "trickle", "drop", "stall"}
SAO_PAULO_SEARCH = "/v1/search?name=s%C3%A3o+paulo&count=1&language=en&format=json"
SAO_PAULO_FORECAST = (
    "/v1/forecast?latitude=-23.55&longitude=-46.64"
    "&current=temperature_2m,relative_humidity_2m,apparent_temperature,weather_code,"
    "wind_speed_10m&daily=temperature_2m_max,temperature_2m_min,precipitation_probability_max"
    "&timezone=auto&forecast_days=1")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_GET(self):
        port = self.server.server_address[1]
        route = self.path.split("?")[0]
        if route == "/v1/search":
            # A place search for one of the failures below answers as that route does.
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            name = query.get("name", [""])[0]
            if name in SEARCH_FAILURES:
                route = "/" + name
        if route == "/empty":
            self.answer(200)
        elif route == "/nocontent":
            self.answer(204)
        elif route == "/missing":
            self.answer(404, b"not here")
        elif route == "/busy":
            self.answer(429, b"slow down")
        elif route == "/bad500":
            self.answer(500, b"\xff\xfe broken")
        elif route == "/big":
            self.answer(200, b"a" * 100000)
        elif route == "/huge":
            # A place search answer that would name a place, were it not 10 MB long.
            self.answer(200, json.dumps({
                "results": [{"name": "Huge", "latitude": 1.0, "longitude": 2.0}],
                "padding": "p" * 10_000_000}).encode())
        elif route == "/exact":
            self.answer(200, b"b" * 65536)
        elif route == "/echo":
            names = [k.lower() for k in self.headers.keys()]
            self.answer(200, json.dumps({
                "path": self.path,
                "agent": self.headers.get("User-Agent"),
                "headers": names,
            }).encode())
        elif route == "/to-https":
            self.answer(302, b"", [("Location", f"https://127.0.0.1:{port}/echo?moved=1")])
        elif route == "/to-http":
            self.answer(302, b"", [("Location", f"http://127.0.0.1:{plain_port}/x")])
        elif route == "/loop":
            self.answer(302, b"", [("Location", "/loop")])
        elif route == "/http-hits":
            with plain_lock:
                self.answer(200, str(plain_hits).encode())
        elif route == "/trickle":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(1000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.2)
            except OSError:
                pass
        elif route == "/drop":
            self.send_response(200)
            self.send_header("Content-Length", "10000")
            self.end_headers()
            self.wfile.write(b"y" * 100)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif route == "/stall":
            time.sleep(15)
        elif route == "/v1/search" and name == "nowhere":
            self.answer(200, json.dumps({"generationtime_ms": 0.4}).encode())
        elif self.path == SAO_PAULO_SEARCH:
            self.answer(200, json.dumps({"results": [{
                "name": "São Paulo", "admin1": "São Paulo", "country": "Brazil",
                "latitude": -23.5475, "longitude": -46.63611}]}).encode())
        elif self.path == SAO_PAULO_FORECAST:
            self.answer(200, json.dumps({
                "current": {"temperature_2m": 24.6, "apparent_temperature": 26.0,
                            "relative_humidity_2m": 70, "weather_code": 3,
                            "wind_speed_10m": 9.0},
                "daily": {"temperature_2m_max": [28.1], "temperature_2m_min": [18.4],
                          "precipitation_probability_max": [35]}}).encode())
        else:
            self.answer(404, b"unknown")


plain = socket.socket()
plain.bind(("127.0.0.1", 0))
plain.listen(16)
plain_port = plain.getsockname()[1]
threading.Thread(target=count_plain, args=(plain,), daemon=True).start()

def tls_server(certificate):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, certificate), os.path.join(folder, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    return server


httpd = tls_server("server.pem")
refused = [tls_server("expired.pem"), tls_server("elsewhere.pem")]
for server in refused:
    threading.Thread(target=server.serve_forever, daemon=True).start()
print(httpd.server_address[1], plain_port, *(s.server_address[1] for s in refused), flush=True)
httpd.serve_forever()
