#!/usr/bin/env python3
"""The lab's whois and location servers for Trace Route (tests/lab/parts/trace.sh).

trace-servers.py whois|stall|location ADDRESS LOG
  whois     TCP 43: canned replies by domain (alpha.lab: a "Registrant:" block;
            beta.lab: none; gamma.lab: more than 10,240 bytes, the registrant beyond them)
  stall     TCP 43: part of a reply, then silence for 60 s
  location  HTTP 80: "City:" and "Country:" lines for the hops' addresses
Each connection appends one line (what was asked) to LOG, so tests count connections.
"""
import socketserver
import sys
import threading
import time

MODE, ADDRESS, LOG = sys.argv[1], sys.argv[2], sys.argv[3]
log_lock = threading.Lock()


def note(line):
    with log_lock, open(LOG, "a") as f:
        f.write(line + "\n")


WHOIS = {
    "alpha.lab": b"Domain Name: alpha.lab\r\nRegistrant:\r\n    Alpha Routers Ltd\r\n    1 Hop Street\r\n",
    "beta.lab": b"Domain Name: beta.lab\r\nStatus: active\r\n",
    "gamma.lab": b"%" * 10300 + b"\r\nRegistrant: Gamma Hidden Inc\r\n",
}

LOCATIONS = {
    "203.0.113.1": b"Country: LABLAND (LL)\n",
    "203.0.113.130": b"Country: LABLAND (LL)\nCity: Hop Town\n",
    "203.0.113.134": b"City: Relay City\nCountry: FARLAND (FL)\n",
    "203.0.113.162": b"City: Target City\nCountry: LABLAND (LL)\n",
}


def read_line(sock, end):
    data = b""
    while end not in data:
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


class Whois(socketserver.BaseRequestHandler):
    def handle(self):
        query = read_line(self.request, b"\r\n").decode("utf-8", "replace").strip()
        note(query)
        if MODE == "stall":
            self.request.sendall(b"Domain Name: " + query.encode() + b"\r\nRegistrant:\r\n  Slow")
            time.sleep(60)
            return
        self.request.sendall(WHOIS.get(query, b"No match for " + query.encode() + b"\r\n"))


class Location(socketserver.BaseRequestHandler):
    def handle(self):
        request = read_line(self.request, b"\r\n\r\n").decode("latin-1")
        first = request.split("\r\n", 1)[0]
        note(first)
        address = first.split("ip=", 1)[1].split(" ", 1)[0] if "ip=" in first else ""
        body = LOCATIONS.get(address, b"Country: (Unknown Country?) (XX)\n")
        self.request.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


handler, port = (Location, 80) if MODE == "location" else (Whois, 43)
with Server((ADDRESS, port), handler) as server:
    server.serve_forever()
