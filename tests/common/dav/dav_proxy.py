#!/usr/bin/env python3
"""A small HTTP proxy in front of a test's server: forwards every request to
UPSTREAM and writes each one (method, path, headers) as a JSON line to LOG
before forwarding it. What it does besides is switched by files in CONTROL,
checked at every request, so a test can change it while it runs:
  drop-put-answer  forwards the next PUT, then closes the connection without
                   an answer (the file is removed: once)
  strip-etag       leaves the ETag header out of PUT answers
  move-put         stores a new card (a PUT with If-None-Match) sent to
                   .../NAME at .../moved-NAME and answers with a Location
                   header naming that, without an ETag
  hide-sync        removes sync-collection from every answer's report set
  hang             reads requests and never answers them
  rewrite-put      stores every card a PUT sends as a server that normalises
                   what it keeps does: its properties in reverse order, with
                   a PRODID of its own
usage: dav_proxy.py UPSTREAM_PORT LOG CONTROL
Prints the port it listens on (127.0.0.1) as its first line."""

import http.client
import http.server
import json
import os
import re
import sys
import threading
import time

upstream_port = int(sys.argv[1])
log_path, control = sys.argv[2], sys.argv[3]
log_lock = threading.Lock()


def mode(name):
    return os.path.exists(os.path.join(control, name))


def take(name):
    try:
        os.remove(os.path.join(control, name))
        return True
    except FileNotFoundError:
        return False


def rewritten(card):
    lines = []
    for line in card.replace(b"\r\n", b"\n").split(b"\n"):
        if line[:1] in (b" ", b"\t") and lines:
            lines[-1] += b"\r\n" + line
        elif line:
            lines.append(line)
    head = [line for line in lines if line.upper().startswith((b"BEGIN:", b"VERSION:"))]
    tail = [line for line in lines if line.upper().startswith(b"END:")]
    body = [line for line in lines
            if line not in head and line not in tail and not line.upper().startswith(b"PRODID")]
    return b"\r\n".join(head + [b"PRODID:-//Proxy//Umschreiber//DE"] + body[::-1] + tail) + b"\r\n"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_one(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        with log_lock, open(log_path, "a") as log:
            log.write(json.dumps({"method": self.command, "path": self.path,
                                  "headers": dict(self.headers.items())}) + "\n")
        if mode("hang"):
            while mode("hang"):
                time.sleep(0.05)
            self.close_connection = True
            return
        path = self.path
        moved = None
        if self.command == "PUT" and self.headers.get("If-None-Match") and mode("move-put"):
            head, _, name = path.rpartition("/")
            path = moved = f"{head}/moved-{name}"
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection", "accept-encoding")}
        if self.command == "PUT" and body and mode("rewrite-put"):
            body = rewritten(body)
            headers = {k: v for k, v in headers.items() if k.lower() != "content-length"}
            headers["Content-Length"] = str(len(body))
        connection = http.client.HTTPConnection("127.0.0.1", upstream_port, timeout=60)
        try:
            connection.request(self.command, path, body=body, headers=headers)
            response = connection.getresponse()
            data = response.read()
        except OSError:
            # The server is gone: so is the answer, as if there were no proxy.
            self.close_connection = True
            return
        finally:
            connection.close()
        if self.command == "PUT" and take("drop-put-answer"):
            self.close_connection = True
            return
        if mode("hide-sync"):
            data = re.sub(rb"<([\w-]+:)?report>\s*<([\w-]+:)?sync-collection\s*/>\s*</([\w-]+:)?report>",
                          b"", data)
            if self.command == "REPORT" and b"sync-collection" in (body or b""):
                self.send_response(501)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        self.send_response(response.status, response.reason)
        for key, value in response.getheaders():
            if key.lower() in ("content-length", "connection", "transfer-encoding", "date", "server"):
                continue
            if key.lower() == "etag" and self.command == "PUT" and (mode("strip-etag") or moved):
                continue
            self.send_header(key, value)
        if moved and response.status < 300:
            self.send_header("Location", moved)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.handle_one
        raise AttributeError(name)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
