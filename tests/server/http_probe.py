#!/usr/bin/env python3
"""Raw HTTP client for the server's socket tests.

Reads one scenario as JSON on standard input, runs it against 127.0.0.1, and prints what it saw
as JSON. Replies are parsed with http.client, so the server's framing is checked by a client
that is not ours. Every wait is bounded by a timeout.

Scenarios:
  exchange      send "pieces" (base64) with "pause_ms" between them, close the sending side if
                "half_close", read one reply per entry of "methods", then report whether the
                server closed the connection ("eof").
  half_close_loop  "tries" times each: a GET of "/" and an upload (its multipart body is "upload",
                two base64 parts around a fresh content of "content_size" bytes), each followed
                at once by a half-close; reports how many were answered, the connection closed
                after, the page equal to "page" (base64), and for the uploads whether the library
                file ("library"/"stored_name") then held exactly what was sent. Stops at the
                first try that is not answered and stored in full: the verdict is given.
  vanish        send "pieces", then close without reading.
  limit         hold "held" connections, check that one more is not served while they stay open,
                close one, and read the waiting reply.
  share         from the address "source": "served" connections answered and kept open, then
                "held" more that send a request; reports how many of those were answered within
                "watch_ms" ("answered_early"). With "beyond", one more connection's reply and
                whether the server closed it. With "release", one served connection then closes
                and the first held one's reply is read. With "rest", the replies of the held ones
                not read yet, as they come, and whether the server closed each (unless
                "check_eof" is false).
  program       (inside a private network namespace, with one more address on its loopback) start
                the host with --program, fetch "/" from port 8080 of every IPv4 address the
                namespace has and of ::1, then try to bind port 8080 beside it, also with
                SO_REUSEADDR and SO_REUSEPORT; reports each address's answer, the binds that
                succeeded and what the program's screen was told of the bind ("told").
  port_taken    (inside a private network namespace) hold port 8080, start the host with
                --program, and report its error log, what the screen was told of the bind
                ("told") and whether it still runs.
"""
import base64
import http.client
import json
import select
import socket
import subprocess
import sys
import time

TIMEOUT = 20.0


class UnclosedFile:
    """The socket's file as a reply sees it: closing it at the end of a reply leaves it open."""

    def __init__(self, file):
        self.file = file

    def __getattr__(self, name):
        return getattr(self.file, name)

    def close(self):
        pass


class SharedFile:
    """Lets several HTTPResponse objects read one after another from the same socket file."""

    def __init__(self, sock):
        self.file = sock.makefile("rb")

    def makefile(self, *args, **kwargs):
        return UnclosedFile(self.file)


def connect(port, source="127.0.0.1"):
    sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT,
                                    source_address=(source, 0))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def hang_up(sock):
    """Closes the connection now, even while a reply file made from the socket is still open."""
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


def read_reply(shared, method):
    reply = http.client.HTTPResponse(shared, method=method)
    reply.begin()
    body = reply.read()
    return {
        "status": reply.status,
        "headers": [[name.lower(), value] for name, value in reply.getheaders()],
        "body": base64.b64encode(body).decode(),
    }


def server_closed(sock, shared):
    sock.settimeout(TIMEOUT)
    try:
        return shared.file.read(1) == b""
    except (ConnectionResetError, socket.timeout):
        return False


def send_pieces(sock, scenario):
    pause = scenario.get("pause_ms", 0) / 1000.0
    for index, piece in enumerate(scenario["pieces"]):
        if index and pause:
            time.sleep(pause)  # a slow client: the pause is the point of the scenario
        sock.sendall(base64.b64decode(piece))


def exchange(port, scenario):
    sock = connect(port)
    shared = SharedFile(sock)
    send_pieces(sock, scenario)
    if scenario.get("half_close"):
        sock.shutdown(socket.SHUT_WR)
    replies = [read_reply(shared, method) for method in scenario.get("methods", [])]
    result = {"replies": replies}
    if scenario.get("check_eof"):
        result["eof"] = server_closed(sock, shared)
    hang_up(sock)
    return result


def answered_after_half_close(port, request, method):
    """Sends one request, closes the sending side, and returns the reply once the server has
    closed the connection after it (None when it did not)."""
    sock = connect(port)
    try:
        sock.sendall(request)
        sock.shutdown(socket.SHUT_WR)
        shared = SharedFile(sock)
        reply = read_reply(shared, method)
        return reply if server_closed(sock, shared) else None
    except (OSError, http.client.HTTPException):
        return None
    finally:
        hang_up(sock)


def half_close_loop(port, scenario):
    page = base64.b64decode(scenario["page"])
    stored = scenario["library"] + "/" + scenario["stored_name"]
    head, tail = (base64.b64decode(part) for part in scenario["upload"])
    counts = {"tries": 0, "gets": 0, "uploads": 0, "stored": 0}
    for attempt in range(scenario["tries"]):
        if counts["stored"] < counts["tries"] or counts["gets"] < counts["tries"]:
            break
        counts["tries"] += 1
        reply = answered_after_half_close(port, b"GET / HTTP/1.1\r\nHost: t\r\n\r\n", "GET")
        if reply and reply["status"] == 200 and base64.b64decode(reply["body"]) == page:
            counts["gets"] += 1
        content = attempt.to_bytes(4, "big") * (scenario["content_size"] // 4)
        body = head + content + tail
        request = (b"POST /upload HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; "
                   b"boundary=B\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        reply = answered_after_half_close(port, request, "POST")
        if reply and reply["status"] == 200:
            counts["uploads"] += 1
            with open(stored, "rb") as file:
                counts["stored"] += file.read() == content
    return counts


def vanish(port, scenario):
    sock = connect(port)
    send_pieces(sock, scenario)
    hang_up(sock)
    return {}


def limit(port, scenario):
    request = b"GET / HTTP/1.1\r\nHost: t\r\n\r\n"
    held = []
    for _ in range(scenario["held"]):
        sock = connect(port)
        sock.sendall(request)
        shared = SharedFile(sock)
        read_reply(shared, "GET")
        held.append(sock)
    waiting = connect(port)
    waiting.sendall(request)
    # Nothing may come while every allowed connection is held; a correct server never answers
    # here, so the window only bounds how long the absence is watched.
    readable, _, _ = select.select([waiting], [], [], scenario["watch_ms"] / 1000.0)
    served_while_held = bool(readable)
    hang_up(held.pop())
    reply = read_reply(SharedFile(waiting), "GET")
    for sock in held + [waiting]:
        hang_up(sock)
    return {"served_while_held": served_while_held, "status": reply["status"]}


def share(port, scenario):
    request = b"GET / HTTP/1.1\r\nHost: t\r\n\r\n"
    source = scenario.get("source", "127.0.0.1")
    served = []
    for _ in range(scenario["served"]):
        sock = connect(port, source)
        sock.sendall(request)
        read_reply(SharedFile(sock), "GET")
        served.append(sock)
    held = []
    for _ in range(scenario["held"]):
        sock = connect(port, source)
        sock.sendall(request)
        held.append((sock, SharedFile(sock)))
    # A held connection is answered only once its address has a slot again; the window only
    # bounds how long the absence is watched.
    readable, _, _ = select.select([sock for sock, _ in held], [], [], scenario["watch_ms"] / 1000.0)
    result = {"answered_early": len(readable)}

    def answer(sock, shared):
        reply = read_reply(shared, "GET")
        if scenario.get("check_eof", True):
            reply["eof"] = server_closed(sock, shared)
        return reply

    if scenario.get("beyond"):
        sock = connect(port, source)
        sock.sendall(request)
        result["beyond"] = answer(sock, SharedFile(sock))
        hang_up(sock)
    if scenario.get("release"):
        hang_up(served.pop(0))
        result["released"] = read_reply(held[0][1], "GET")
        hang_up(held.pop(0)[0])
    if scenario.get("rest"):
        result["rest"] = [answer(sock, shared) for sock, shared in held]
    for sock in served + [sock for sock, _ in held]:
        hang_up(sock)
    return result


def start_program(host):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    # Unbuffered, so that a wait for the next line sees every byte that has come.
    return subprocess.Popen([host, "--program"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            bufsize=0)


def next_line(process):
    """The next line of the process's standard error, "" when none comes in time."""
    ready, _, _ = select.select([process.stderr], [], [], TIMEOUT)
    return process.stderr.readline().decode().strip() if ready else ""


# An address of the documentation range, put on the namespace's loopback: an interface address
# that is not in 127.0.0.0/8.
EXTRA_ADDRESS = "192.0.2.10"


def fetch_page(address):
    """The status of GET / on port 8080 of the address, or the name of the error."""
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.settimeout(TIMEOUT)
    try:
        sock.connect((address, 8080))
        sock.sendall(b"GET / HTTP/1.1\r\nHost: t\r\n\r\n")
        return str(read_reply(SharedFile(sock), "GET")["status"])
    except OSError as error:
        return type(error).__name__
    finally:
        hang_up(sock)


def binds(address, shared):
    sock = socket.socket()
    try:
        if shared:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        sock.bind((address, 8080))
        sock.listen()
        return True
    except OSError:
        return False
    finally:
        sock.close()


def program(host):
    process = start_program(host)
    subprocess.run(["ip", "addr", "add", EXTRA_ADDRESS + "/32", "dev", "lo"], check=True)
    try:
        deadline = time.monotonic() + TIMEOUT
        while True:
            try:
                socket.create_connection(("127.0.0.1", 8080), timeout=TIMEOUT).close()
                break
            except ConnectionRefusedError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)  # polling for the listener, bounded by the deadline
        answers = {address: fetch_page(address)
                   for address in ("127.0.0.1", "127.0.0.2", EXTRA_ADDRESS, "::1")}
        bound = [address + (" shared" if shared else "")
                 for address, shared in (("0.0.0.0", False), ("0.0.0.0", True),
                                         ("127.0.0.2", True), (EXTRA_ADDRESS, True))
                 if binds(address, shared)]
        return {"answers": answers, "bound": bound, "told": next_line(process)}
    finally:
        process.kill()
        process.wait()


def port_taken(host):
    blocker = socket.socket()
    blocker.bind(("0.0.0.0", 8080))
    blocker.listen()
    process = start_program(host)
    try:
        line = next_line(process)
        told = next_line(process)
        try:
            process.wait(timeout=0.5)  # watches that the program runs on; it never ends by itself
            still_running = False
        except subprocess.TimeoutExpired:
            still_running = True
        return {"error_log": line, "told": told, "still_running": still_running}
    finally:
        process.kill()
        process.wait()


def main():
    scenario = json.load(sys.stdin)
    kind = scenario["kind"]
    if kind in ("program", "port_taken"):
        result = globals()[kind](scenario["host"])
    else:
        result = globals()[kind](scenario["port"], scenario)
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
