#!/usr/bin/env python3
"""Idle keep-alive clients: COUNT connections to 127.0.0.1:PORT, each sends one GET "/" and reads
its whole answer, then all stay open and silent until the stop file appears or the time limit
passes; the ready file is made once every answer has come. At the end each connection must still
be open (the server has not ended it): prints "held COUNT", or exits non-zero.

Usage: idle_clients.py PORT COUNT READY_FILE STOP_FILE LIMIT_SECONDS
"""
import os
import socket
import sys
import time

ANSWER_TIMEOUT = 30.0


def answered(sock):
    """Reads one answer whole, by its Content-Length."""
    reply = b""
    while b"\r\n\r\n" not in reply:
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError("the connection ended before its answer")
        reply += chunk
    head, _, body = reply.partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.1 200"):
        raise RuntimeError("unexpected answer: %r" % head[:40])
    length = next(int(line.split(b":", 1)[1]) for line in head.split(b"\r\n")
                  if line.lower().startswith(b"content-length:"))
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise RuntimeError("the connection ended inside its answer")
        body += chunk


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    ready_file, stop_file, limit = sys.argv[3], sys.argv[4], float(sys.argv[5])
    deadline = time.monotonic() + limit
    connections = []
    for _ in range(count):
        sock = socket.create_connection(("127.0.0.1", port), timeout=ANSWER_TIMEOUT)
        sock.sendall(b"GET / HTTP/1.1\r\nHost: idle\r\n\r\n")
        answered(sock)
        connections.append(sock)
    open(ready_file, "w").close()
    while not os.path.exists(stop_file) and time.monotonic() < deadline:
        time.sleep(0.1)
    for sock in connections:
        sock.setblocking(False)
        try:
            if sock.recv(1) == b"":
                sys.exit("the server ended an idle connection")
        except BlockingIOError:
            pass  # open, and silent
    print("held %d" % len(connections))


if __name__ == "__main__":
    main()
