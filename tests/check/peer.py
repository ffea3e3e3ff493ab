"""A TCP peer for the check command's test, listening on ADDRESS:PORT.

listen: accepts one connection and prints how it ended: "reset", "end of stream" or "data".
hold:   never accepts and fills its own accept queue, so that the kernel drops every further
        connection attempt unanswered.
Prints "listening" once it is ready; ends by itself after 60 s at the latest.
"""
import socket
import sys
import time

mode, address, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((address, port))
server.settimeout(60)

if mode == "listen":
    server.listen(8)
    print("listening", flush=True)
    connection, _ = server.accept()
    connection.settimeout(60)
    try:
        print("end of stream" if connection.recv(1) == b"" else "data", flush=True)
    except ConnectionResetError:
        print("reset", flush=True)
elif mode == "hold":
    # A backlog of 0 queues one connection; these take the queue before the check comes.
    server.listen(0)
    fillers = [socket.socket() for _ in range(2)]
    for filler in fillers:
        filler.setblocking(False)
        filler.connect_ex((address, port))
    time.sleep(0.5)
    print("listening", flush=True)
    time.sleep(60)
else:
    sys.exit("unknown mode " + mode)
