"""A small HTTP site on 127.0.0.1 for end-to-end runs.

    site = LoopbackSite(port, {"/notice.html": page, "/package.bin": package})
    ...                       # the program fetches from http://127.0.0.1:<port>/...
    site.requests()           # the paths asked for so far, in order
    site.close()

LoopbackSite(port, files, slow=None, unsized=())
    Serves `files` (path -> bytes, may be changed while running) with status 200 and a
    Content-Length, 404 for any other path; each request on a thread of its own. `port` 0 takes
    a free port; the port taken is in `.port`. Also a context manager that closes on exit.
    `slow` (path -> (piece size, seconds)) sends that path's body in pieces with a pause after
    each, as a slow line does. The paths in `unsized` go without a Content-Length: the body
    ends where the connection closes.
"""
import http.server
import threading
import time


class LoopbackSite:
    def __init__(self, port, files=None, slow=None, unsized=()):
        self.files = dict(files or {})
        self.slow = dict(slow or {})
        self.unsized = set(unsized)
        self._requests = []
        self._lock = threading.Lock()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with site._lock:
                    site._requests.append(self.path)
                    body = site.files.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                if self.path not in site.unsized:
                    self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                piece, pause = site.slow.get(self.path, (len(body) or 1, 0))
                try:
                    for start in range(0, len(body), piece):
                        self.wfile.write(body[start:start + piece])
                        self.wfile.flush()
                        if pause and start + piece < len(body):
                            time.sleep(pause)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the program stops reading at the second separator

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self._server.daemon_threads = True
        self.port = self._server.server_address[1]
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def requests(self):
        with self._lock:
            return list(self._requests)

    def close(self):
        self._server.shutdown()
        self._server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
