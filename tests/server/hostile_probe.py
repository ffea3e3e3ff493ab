#!/usr/bin/env python3
"""Hostile clients against the upload server, one attack at a time, over loopback only.

Each attack comes from 127.0.0.2 while a polite client on 127.0.0.3 fetches "/" every 20 ms on a
fresh connection and, once the attack is over, uploads a file. What is reported per attack: the
server's peak resident memory above its size before the attack, the polite client's slowest and
median answer, how many of its requests failed, and the status of its upload after the attack.
Every loop is bounded in count and time.

  hostile_probe.py measure SERVER_HOST   starts the host with the program's limits and prints a
                                         table of every attack at full size, the polite client's
                                         slowest answer also as a ratio to its slowest with no
                                         attack in the same run (a benchmark)
  hostile_probe.py                       reads {"attack", "port", "pid", "scale"} as JSON on
                                         standard input, runs that attack against the running
                                         host at `scale` (1 = full size; it shortens the attack's
                                         time, its bytes stay) and prints the report as JSON
"""
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ATTACKER = "127.0.0.2"
POLITE = "127.0.0.3"
POLITE_TIMEOUT = 5.0


def connect(port, source, timeout=POLITE_TIMEOUT):
    sock = socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def read_reply(sock):
    """Reads one reply framed by its content-length; returns its status."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed before the reply")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed inside the body")
        rest += chunk
    return int(head.split(b" ")[1])


def polite_get(port):
    sock = connect(port, POLITE)
    try:
        sock.sendall(b"GET / HTTP/1.1\r\nHost: h\r\n\r\n")
        return read_reply(sock)
    finally:
        sock.close()


def polite_upload(port):
    body = (b"--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"polite.bin\"\r\n\r\n" +
            os.urandom(100_000) + b"\r\n--B--\r\n")
    sock = connect(port, POLITE)
    try:
        sock.sendall(b"POST /upload HTTP/1.1\r\nHost: h\r\nContent-Type: multipart/form-data; boundary=B\r\n"
                     b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        return read_reply(sock)
    finally:
        sock.close()


class Prober(threading.Thread):
    """The polite client: GET / every 20 ms until stopped (at most `limit` seconds)."""

    def __init__(self, port, limit):
        super().__init__(daemon=True)
        self.port, self.limit = port, limit
        self.latencies, self.failures = [], 0
        self.stop = threading.Event()

    def run(self):
        # One request at least, however soon the attack is over: on a busy machine this thread may
        # first run once it has ended.
        end = time.monotonic() + self.limit
        while True:
            start = time.monotonic()
            try:
                ok = polite_get(self.port) == 200
            except OSError:
                ok = False
            self.latencies.append(time.monotonic() - start)
            self.failures += not ok
            if self.stop.wait(0.02) or time.monotonic() >= end:
                break


class MemorySampler(threading.Thread):
    """The server's peak resident size while it runs, sampled every 50 ms."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.idle = self.peak = rss_kib(pid)
        self.stop = threading.Event()

    def run(self):
        while not self.stop.is_set():
            self.peak = max(self.peak, rss_kib(self.pid))
            self.stop.wait(0.05)


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def quietly(action):
    try:
        action()
    except OSError:
        pass


# The attacks: each runs for at most `seconds` and closes what it opened.
def endless_chunk_line(port, seconds):
    """A chunked request whose chunk-size line never ends, 64 KiB at a time."""
    sock = connect(port, ATTACKER)
    sock.sendall(b"POST /upload HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
                 b"Content-Type: multipart/form-data; boundary=b\r\n\r\n1;")
    end = time.monotonic() + seconds
    piece = b"x" * 65536
    try:
        while time.monotonic() < end:
            sock.sendall(piece)
    except OSError:
        pass  # the server ended the connection
    sock.close()


def long_boundary_run(port, seconds):
    """A 16,000-byte boundary of a, then 8 MiB of a as the body."""
    boundary = b"a" * 16000
    body = b"a" * (8 << 20)
    sock = connect(port, ATTACKER, timeout=seconds)
    quietly(lambda: sock.sendall(
        b"POST /upload HTTP/1.1\r\nHost: h\r\nContent-Type: multipart/form-data; boundary=" + boundary +
        b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body))
    quietly(lambda: read_reply(sock))
    sock.close()


def trickling_headers(port, seconds):
    """80 connections from one address, each sending a header line every 5 s."""
    socks = []
    for _ in range(80):
        try:
            socks.append(connect(port, ATTACKER, timeout=1))
            socks[-1].sendall(b"GET / HTTP/1.1\r\n")
        except OSError:
            pass
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(min(5, max(0, end - time.monotonic())))
        for sock in socks:
            quietly(lambda: sock.sendall(b"X-Slow: 1\r\n"))
    for sock in socks:
        sock.close()


def stalled_uploads(port, seconds):
    """60 uploads that announce 1 GiB, send 100 KB and wait."""
    socks = []
    for _ in range(60):
        try:
            sock = connect(port, ATTACKER, timeout=1)
            sock.sendall(b"POST /upload HTTP/1.1\r\nHost: h\r\nContent-Type: multipart/form-data; boundary=B\r\n"
                         b"Content-Length: 1073741824\r\n\r\n--B\r\nContent-Disposition: form-data; "
                         b"filename=\"big.bin\"\r\n\r\n" + b"z" * 100_000)
            socks.append(sock)
        except OSError:
            pass
    time.sleep(seconds)
    for sock in socks:
        sock.close()


def unread_pipeline(port, seconds):
    """64 MiB of pipelined GET / whose replies are never read."""
    sock = connect(port, ATTACKER, timeout=0.5)
    request = b"GET / HTTP/1.1\r\nHost: h\r\n\r\n"
    block = request * ((1 << 20) // len(request))
    sent, end = 0, time.monotonic() + seconds
    while sent < (64 << 20) and time.monotonic() < end:
        try:
            sent += sock.send(block)
        except socket.timeout:
            continue  # the server reads no further: try again until the time is up
        except OSError:
            break
    time.sleep(max(0, end - time.monotonic()))
    sock.close()


def no_attack(port, seconds):
    """The reference: the polite client alone."""
    time.sleep(seconds)


ATTACKS = {
    "none": ("none (the reference)", no_attack, 5),
    "chunk_line": ("chunk-size line that never ends, 64 KiB at a time", endless_chunk_line, 12),
    "long_boundary": ("16,000-byte boundary of a, 8 MiB of a", long_boundary_run, 12),
    "trickling_headers": ("80 connections, a header line every 5 s", trickling_headers, 15),
    "stalled_uploads": ("60 uploads announcing 1 GiB, 100 KB sent, waiting", stalled_uploads, 12),
    "unread_pipeline": ("64 MiB of pipelined GET / never read", unread_pipeline, 12),
}


def run_attack(key, port, pid, scale=1.0):
    _, attack, seconds = ATTACKS[key]
    seconds *= scale
    sampler = MemorySampler(pid)
    prober = Prober(port, seconds + 2 * POLITE_TIMEOUT)
    sampler.start()
    prober.start()
    attack(port, seconds)
    prober.stop.set()
    prober.join()
    sampler.stop.set()
    sampler.join()
    try:
        upload = polite_upload(port)
    except OSError as error:
        upload = str(error)
    latencies = sorted(prober.latencies) or [0.0]
    return {
        "memory_growth_mib": (sampler.peak - sampler.idle) / 1024,
        "polite_max_ms": latencies[-1] * 1000,
        "polite_median_ms": statistics.median(latencies) * 1000,
        "polite_requests": len(prober.latencies),
        "polite_failures": prober.failures,
        "upload_after": upload,
    }


def measure(host):
    home = tempfile.mkdtemp()
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config")
    server = subprocess.Popen([host], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        port = int(server.stderr.readline().decode().rsplit(" ", 1)[1])
        threading.Thread(target=server.stderr.read, daemon=True).start()
        polite_get(port)  # the page is read once, at the first request
        print(f"{'attack from 127.0.0.2':52} {'memory +MiB':>11} {'polite max ms':>13} "
              f"{'median ms':>9} {'failed':>9} {'upload after':>12} {'max/ref':>8}")
        reference = None
        for key, (name, _, _) in ATTACKS.items():
            report = run_attack(key, port, server.pid)
            reference = reference or report["polite_max_ms"]
            print(f"{name:52} {report['memory_growth_mib']:11.1f} {report['polite_max_ms']:13.1f} "
                  f"{report['polite_median_ms']:9.1f} "
                  f"{report['polite_failures']:4d}/{report['polite_requests']:<4d} "
                  f"{str(report['upload_after']):>12} {report['polite_max_ms'] / reference:8.1f}",
                  flush=True)
            time.sleep(1)  # lets the server close what the attack left
    finally:
        server.kill()
        server.wait()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "measure":
        measure(sys.argv[2])
        return
    scenario = json.load(sys.stdin)
    print(json.dumps(run_attack(scenario["attack"], scenario["port"], scenario["pid"],
                                scenario.get("scale", 1.0))))


if __name__ == "__main__":
    main()
