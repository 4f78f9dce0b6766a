#!/usr/bin/env python3
"""Serves a folder of the web page: web_server.py DIR PORT (0: any free port).

The modules' and scripts' types, no caching (a reload takes a new build), and the isolation
headers that give the page SharedArrayBuffer."""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.mjs': 'text/javascript', '.wasm': 'application/wasm'}

    def end_headers(self):
        self.send_header('Cache-Control', 'no-store')
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        super().end_headers()

    def log_message(self, *args):
        pass


folder, port = sys.argv[1], int(sys.argv[2])
server = http.server.ThreadingHTTPServer(('127.0.0.1', port), functools.partial(Handler, directory=folder))
print(f'Serving {folder} on http://localhost:{server.server_address[1]}/ (Ctrl-C stops)', flush=True)
server.serve_forever()
