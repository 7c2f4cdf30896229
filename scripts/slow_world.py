#!/usr/bin/env python3
"""A world hall of fame that answers nothing in time: every request (tickets, starts, runs) is
read whole, held DELAY seconds, then answered 503. For measuring that the game's sending never
holds up a frame or a key (docs/PERFORMANCE.md):

    scripts/slow_world.py [--delay 30] [--port 18990]
"""
import argparse
import http.server
import time


class Slow(http.server.BaseHTTPRequestHandler):
    delay = 30.0

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        if 0 < length <= (16 << 20):
            self.rfile.read(length)
        time.sleep(self.delay)
        body = b'{"error": "busy"}'
        self.send_response(503)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST = answer

    def log_message(self, format, *args):
        print(f"slow_world: {self.command} {self.path} held {self.delay:g} s", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--delay", type=float, default=30.0)
    parser.add_argument("--port", type=int, default=18990)
    options = parser.parse_args()
    Slow.delay = options.delay
    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Slow)
    print(f"slow_world: http://127.0.0.1:{options.port}/ answers after {options.delay:g} s",
          flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
