"""A SiDS telemetry server for the tests: Python's http.server on a local port, in a thread.

It records every request (method, path, headers, body) and answers as the test says: a
status, a body, or nothing at all (it keeps the connection open until it is shut down).
"""

import http.server
import socket
import threading


class Request:
    def __init__(self, method, path, headers, body):
        self.method = method
        self.path = path
        self.headers = headers  # names in lower case
        self.body = body
        self.status = None  # what it was answered; None while it hangs


class SidsServer:
    """server = SidsServer(); server.start(); ... server.url; server.requests; server.stop()"""

    def __init__(self, port=0):
        self.port = port
        self.requests = []
        self.answer = lambda request, index: (201, b"")
        self._lock = threading.Lock()
        self._release = threading.Event()
        self._server = None
        self._thread = None

    @staticmethod
    def free_port():
        """A port nothing listens on now, for a server that comes up later."""
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            s.bind(("127.0.0.1", 0))
            return s.getsockname()[1]

    @property
    def url(self):
        return "http://127.0.0.1:%d/api/telemetry/" % self.port

    def start(self):
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                headers = {k.lower(): v for k, v in self.headers.items()}
                request = Request("POST", self.path, headers, body)
                with owner._lock:
                    index = len(owner.requests)
                    owner.requests.append(request)
                status, answer = owner.answer(request, index)
                if status is None:
                    owner._release.wait()
                    self.close_connection = True
                    return
                request.status = status
                self.send_response(status)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        self._server.daemon_threads = True
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        if self._server:
            self._release.set()
            self._server.shutdown()
            self._server.server_close()
            self._server = None

    def delivered(self):
        """The bodies answered with a 2xx, in the order they came."""
        with self._lock:
            return [r.body for r in self.requests if r.status is not None and 200 <= r.status < 300]
