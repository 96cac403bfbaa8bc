#!/usr/bin/env python3
"""Two small HTTP servers for the redirect cases: the first (on 127.0.0.1)
answers every request with a redirect to the second, on TARGET_HOST, which
answers 401. Both write every request they get (server, method, path,
headers) as a JSON line to LOG.
usage: redirect_server.py TARGET_HOST STATUS LOG
Prints {"redirector": PORT, "target": PORT} as its first line; the
redirect names http://TARGET_HOST:TARGET_PORT/ and the path asked for."""

import http.server
import json
import sys
import threading

target_host, status, log_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lock = threading.Lock()


def handler(role):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            with lock, open(log_path, "a") as log:
                log.write(json.dumps({"server": role, "method": self.command, "path": self.path,
                                      "headers": dict(self.headers.items())}) + "\n")
            if role == "redirector":
                self.send_response(status)
                host = f"[{target_host}]" if ":" in target_host else target_host
                self.send_header("Location", f"http://{host}:{target.server_address[1]}{self.path}")
            else:
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="target"')
            self.send_header("Content-Length", "0")
            self.end_headers()

        def __getattr__(self, name):
            if name.startswith("do_"):
                return self.answer
            raise AttributeError(name)

    return Handler


target = http.server.ThreadingHTTPServer((target_host, 0), handler("target"))
redirector = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler("redirector"))
for server in (target, redirector):
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
print(json.dumps({"redirector": redirector.server_address[1], "target": target.server_address[1]}),
      flush=True)
threading.Event().wait()
