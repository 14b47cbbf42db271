#!/usr/bin/env python3
"""Serves a site folder on this computer alone, as a web server for pupils would: WebAssembly as
application/wasm, and each file's precompressed copy (.br, .gz) where the browser takes it.

    python3 serve.py SITE [--port 8080]
"""
import argparse
import http.server
import os

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json; charset=utf-8",
}
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    # HTTP/1.1, whose ETag a browser revalidates its copy by (it takes none from an HTTP/1.0
    # answer, and fetched the whole site again for its service worker); one request to a
    # connection, so that a server stopped leaves no connection behind that still answers
    protocol_version = "HTTP/1.1"

    def end_headers(self):
        if not self.close_connection:
            self.send_header("Connection", "close")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        kind = TYPES.get(os.path.splitext(path)[1])
        if kind is None or not os.path.isfile(path):
            return super().send_head()
        accepted = self.headers.get("Accept-Encoding", "")
        encoding, body_path = None, path
        for name, suffix in ENCODINGS:
            if name in accepted and os.path.isfile(path + suffix):
                encoding, body_path = name, path + suffix
                break
        # a copy the browser holds already is not sent again, as any web server does it
        stat = os.stat(body_path)
        tag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}-{encoding or "identity"}"'
        if self.headers.get("If-None-Match") == tag:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            return None
        body = open(body_path, "rb")
        self.send_response(200)
        self.send_header("ETag", tag)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(os.fstat(body.fileno()).st_size))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        # the service worker and the page are looked at anew on every visit, so that a new version
        # reaches the pupils
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return body

    def log_message(self, format, *args):
        if self.server.log_requests:
            super().log_message(format, *args)


def serve(site, port, log_requests=True):
    """A server for `site` on the loopback address, not yet serving; port 0 picks a free one."""

    def handler(*args, **kwargs):
        return SiteHandler(*args, directory=str(site), **kwargs)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.log_requests = log_requests
    return server


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("site")
    parser.add_argument("--port", type=int, default=8080)
    args = parser.parse_args()
    server = serve(args.site, args.port)
    print(f"The drill is at http://localhost:{server.server_address[1]}/ (Ctrl+C ends)")
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
