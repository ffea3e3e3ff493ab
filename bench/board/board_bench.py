#!/usr/bin/env python3
"""What the board costs, on the emulated board as a user meets it (the board test's board, its
package installed with apt as the README says):
1. from power-on to the Files page's first frame (its app bar on the screen), against the same
   board booting a minimal Qt Quick window the same way: the same unit, user and launcher, hence
   the same platform (eglfs, drawn by Mesa's software rasteriser);
2. a tap's send of a 64 MiB waveform over the board's generator port to the stand-in generator on
   this machine, against socat sending the same file from the same board to the same receiver,
   in rounds that turn which of the two goes first. Each send is timed from just before its
   command (the tap, or socat's start) to the receiver's last byte, and from the receiver's
   accepted connection to its last byte.
The screen is looked at every quarter second, so a first frame is known to within that.
Usage: board_bench.py BOARD PACKAGE REFERENCE_WINDOW STAND_IN_GENERATOR
(BOARD_BENCH_BOOTS boots of each kind, 1 by default; BOARD_BENCH_SENDS rounds of sends, 3.)
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/board"))
from board import LIBRARY, SCREEN_HEIGHT, SCREEN_WIDTH, Board, BoardError, Generator, make_drive  # noqa: E402

SIZE = 64 * 1024 * 1024
STOP_FILE_SIZE = 65536
# The first card, under the 64-pixel app bar; the round Stop button above the navigation bar.
FIRST_CARD = (SCREEN_WIDTH // 3, 64 + 8 + 125)
STOP = (SCREEN_WIDTH - 16 - 28, SCREEN_HEIGHT - 72 - 16 - 28)
# What each first frame is known by, in the screen's corner: the program's app bar, and the
# reference window's colour.
FIRST_FRAME_COLOUR = {"program": (197, 205, 122), "reference": (253, 252, 244)}
GENERATOR = "169.254.78.90:7890"
# The reference, started the way the program is: the package's unit, with the launcher copied
# beside the window, which it then starts in the program's place.
REFERENCE = "/opt/vem-bench"
DROPIN = "/etc/systemd/system/vemradyne.service.d/bench.conf"


class BoardBench:
    def __init__(self, image, package, reference_window, generator):
        self.work = tempfile.mkdtemp(prefix="board-bench-")
        self.generator = Generator([generator], self.work)
        library = {"a-wave.bin": os.urandom(SIZE), "zero.bin": bytes(STOP_FILE_SIZE)}
        self.waveform = library["a-wave.bin"]
        drive = make_drive(self.work, package, library, [("reference-window", reference_window)])
        self.board = Board(image, self.work, self.generator.port, extra_disk=drive)
        self.started = time.monotonic()

    def say(self, text):
        print(f"[{time.monotonic() - self.started:6.1f} s] {text}", flush=True)

    def install(self):
        b = self.board
        b.install(self.say)
        b.must(f"mkdir -p {REFERENCE} && cp /root/in/reference-window {REFERENCE}/window && "
               f"cp /usr/bin/vemradyne-kiosk {REFERENCE}/ && "
               f"printf '#!/bin/sh\\nexec {REFERENCE}/window --stay\\n' > {REFERENCE}/vemradyne && "
               f"chmod 755 {REFERENCE}/window {REFERENCE}/vemradyne && sync")

    def set_next_boot(self, kind):
        """What the next boot starts: the program, or the reference in its place."""
        if kind == "reference":
            self.board.must(f"mkdir -p {os.path.dirname(DROPIN)} && printf '[Service]\\n"
                            f"ExecStart=\\nExecStart={REFERENCE}/vemradyne-kiosk\\n' > {DROPIN} "
                            "&& sync")
        else:
            self.board.must(f"rm -f {DROPIN} && sync")

    def boot(self, kind):
        """Powers the board on; seconds from then to the first frame of KIND."""
        b = self.board
        b.start()
        colour = FIRST_FRAME_COLOUR[kind]
        path = os.path.join(self.work, "screen.ppm")
        deadline = b.started + 400
        while True:
            try:
                picture = b.screendump(path, png=False)
            except BoardError:
                picture = None  # no screen yet, while the kernel starts
            if picture and picture.pixel(5, 5) == colour:
                seconds = time.monotonic() - b.started
                break
            if time.monotonic() > deadline:
                raise BoardError(f"{kind}: no first frame within 400 s of power-on")
            time.sleep(0.25)
        b.wait_booted()
        self.say(f"{kind}: first frame {seconds:.1f} s after power-on")
        return seconds

    def wait_stream(self, number, what, size=SIZE, timeout=300):
        """When stream NUMBER ended here, and the receiver's own time for it, from its accepted
        connection to its last byte."""
        deadline = time.monotonic() + timeout
        while not (recorded := self.generator.recorded(number)):
            if time.monotonic() > deadline:
                raise BoardError(f"{what}: stream {number} did not end within {timeout} s")
            time.sleep(0.02)
        ended = time.monotonic()
        if recorded[0] != size:
            raise BoardError(f"{what}: the receiver got {recorded[0]} bytes, not {size}")
        return ended, recorded[1]

    def stop(self, number):
        """Stop, so that the next tap starts the card again; its stop file is stream NUMBER."""
        self.board.tap(*STOP)
        self.wait_stream(number, "Stop", size=STOP_FILE_SIZE)

    def tap_send(self):
        number = self.generator.streams() + 1
        begun = time.monotonic()
        self.board.tap(*FIRST_CARD)
        ended, receiver_seconds = self.wait_stream(number, "the tap")
        if self.generator.stream(number) != self.waveform:
            raise BoardError("the tap's stream is not the waveform")
        self.stop(number + 1)
        return ended - begun, receiver_seconds

    def socat_send(self):
        number = self.generator.streams() + 1
        begun = time.monotonic()
        self.board.must(f"socat -b 1048576 -u FILE:{LIBRARY}/a-wave.bin TCP:{GENERATOR}",
                        timeout=300)
        ended, receiver_seconds = self.wait_stream(number, "socat")
        return ended - begun, receiver_seconds

    def warm_up(self):
        """The first taps after a boot can come before the page takes them: taps until one sends.
        The file goes into the board's page cache first, for both senders alike."""
        b = self.board
        b.must(f"cat {LIBRARY}/a-wave.bin > /dev/null")
        for _ in range(20):
            connections = self.generator.connections()
            number = self.generator.streams() + 1
            b.tap(*FIRST_CARD)
            deadline = time.monotonic() + 10
            while self.generator.connections() == connections and time.monotonic() < deadline:
                time.sleep(0.1)
            if self.generator.connections() > connections:
                self.wait_stream(number, "the warm-up tap")
                self.stop(number + 1)
                return
        raise BoardError("no tap on the card reached the generator")

    def run(self):
        boots = int(os.environ.get("BOARD_BENCH_BOOTS", "1"))
        sends = int(os.environ.get("BOARD_BENCH_SENDS", "3"))
        self.install()
        self.board.power_cut()
        first_frames = {"program": [], "reference": []}
        order = ["program", "reference"] * boots
        results = {"tap": [], "socat": []}
        for boot, kind in enumerate(order):
            first_frames[kind].append(self.boot(kind))
            if boot == 0:
                self.warm_up()
                for send in range(sends):
                    for sender in (["tap", "socat"] if send % 2 == 0 else ["socat", "tap"]):
                        total, receiver = (self.tap_send if sender == "tap" else self.socat_send)()
                        results[sender].append((total, receiver))
                        self.say(f"{sender}: {total:.2f} s to the last byte, {receiver:.2f} s "
                                 "from the receiver's accept")
            if boot + 1 < len(order):
                self.set_next_boot(order[boot + 1])
            self.board.power_cut()
        self.report(first_frames, results)

    def report(self, first_frames, results):
        program = statistics.median(first_frames["program"])
        reference = statistics.median(first_frames["reference"])
        print(f"power-on to the first frame: program {program:.1f} s, minimal Qt Quick window "
              f"{reference:.1f} s (boots: {first_frames}); ratio program / reference "
              f"{program / reference:.2f}")
        for sender, rows in results.items():
            best = min(total for total, _ in rows)
            print(f"{sender:5} 64 MiB: best {best:.2f} s to the last byte "
                  f"({SIZE / best / 1e6:.1f} MB/s); runs: "
                  + ", ".join(f"{total:.2f} s ({receiver:.2f} s at the receiver)"
                              for total, receiver in rows))
        tap = min(total for total, _ in results["tap"])
        socat = min(total for total, _ in results["socat"])
        print(f"throughput ratio, the tap's send / socat -b 1048576 from the board: {socat / tap:.2f}")

    def close(self):
        self.board.stop()
        self.generator.stop()
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    bench = BoardBench(*sys.argv[1:5])
    try:
        bench.run()
    except BoardError as error:
        print(f"the board benchmark failed: {error}")
        return 1
    finally:
        bench.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
