#!/usr/bin/env python3
"""The loop's stall as a client sees it: GET "/" every 20 ms on a fresh connection from
127.0.0.3, until the stop file appears or the time limit passes; the ready file is made once the
first answer has come. Prints the longest and the
median answer time in milliseconds and the count of answers ("longest 12.3 median 1.1 count 140"),
or exits non-zero when an answer fails.

Usage: page_probe.py PORT READY_FILE STOP_FILE LIMIT_SECONDS
"""
import os
import socket
import statistics
import sys
import time

PERIOD = 0.020
ANSWER_TIMEOUT = 10.0


def answer_time(port):
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=ANSWER_TIMEOUT,
                                  source_address=("127.0.0.3", 0)) as sock:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        sock.sendall(b"GET / HTTP/1.1\r\nHost: probe\r\nConnection: close\r\n\r\n")
        reply = b""
        while chunk := sock.recv(65536):
            reply += chunk
    if not reply.startswith(b"HTTP/1.1 200"):
        raise RuntimeError("unexpected answer: %r" % reply[:40])
    return time.monotonic() - start


def main():
    port, ready_file, stop_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    limit = float(sys.argv[4])
    deadline = time.monotonic() + limit
    times = []
    next_probe = time.monotonic()
    while not os.path.exists(stop_file) and time.monotonic() < deadline:
        times.append(answer_time(port))
        if len(times) == 1:
            open(ready_file, "w").close()
        next_probe += PERIOD
        # A late answer moves the schedule on instead of sending a burst to catch up.
        time.sleep(max(0.0, next_probe - time.monotonic()))
        next_probe = max(next_probe, time.monotonic())
    if not times:
        sys.exit("no answer measured")
    print("longest %.1f median %.1f count %d"
          % (max(times) * 1e3, statistics.median(times) * 1e3, len(times)))


if __name__ == "__main__":
    main()
