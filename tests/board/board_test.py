#!/usr/bin/env python3
"""The board booted whole: the package installed into the emulated board as the README says,
then the platform the launcher picks on this device (eglfs, drawn by Mesa's software rasteriser)
and linuxfb through a drop-in, each shown:
1. at boot, with no login, systemd starts the kiosk and the Files page fills the screen, with no
   console text, login prompt or pointer over it, and the journal says which platform draws;
2. a tap on a card, sent through the USB tablet, delivers that card's file byte for byte to the
   stand-in generator at the generator's address, reached through the board's second port set up
   with the README's nmcli recipe (a link-local address); the playing card and Stop are drawn, and
   Stop delivers the stop file;
3. an upload to the board's port 8080 from outside is stored in the library, and after the next
   boot its card is listed and delivers the upload's bytes;
4. the polarity switch tapped on survives a power cut (QEMU killed as soon as the preference file
   is on the board): after the boot a tap sends the card's negative variant;
5. vemradyne-check says ok: on every line, and a stop of the unit ends it cleanly, not as failed.
Three boots: the installation; eglfs, ended by a power cut; linuxfb, ended by a stop, after which
the unit is started again on eglfs and stopped. The pictures are left in the picture folder, to be
looked at.
Usage: board_test.py IMAGE PACKAGE PICTURES STAND_IN_GENERATOR [ARGUMENTS...]
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The test runs from the source tree, which it leaves as it was.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board import (LIBRARY, SCREEN_HEIGHT, SCREEN_WIDTH, Board, BoardError,  # noqa: E402
                   Generator, make_drive)

PREFERENCE = "/var/lib/vemradyne/.local/share/vemradyne/preferences.json"

# Where the screen's parts are at 1024 x 600: the cards, 250 pixels high and 8 apart, under the
# 64-pixel app bar; the round Stop button 16 pixels in from the right and above the 72-pixel
# navigation bar; the Settings tab of the navigation bar; the polarity switch on the Settings
# page.
CARD_PITCH = 258
FIRST_CARD_Y = 64 + 8 + 125
STOP = (SCREEN_WIDTH - 16 - 28, SCREEN_HEIGHT - 72 - 16 - 28)
SETTINGS_TAB = (SCREEN_WIDTH * 3 // 4, SCREEN_HEIGHT - 36)
POLARITY_SWITCH = (SCREEN_WIDTH - 60, 64 + 40)
# A place inside the second card with nothing drawn on it: a pointer shown there would be seen.
EMPTY_SPOT = (800, 470)
# Another, below its title and text, which is of the card's colour once the card is listed.
SECOND_CARD_SPOT = (700, 358)
# The colours the Files page is known by: the app bar's, and a card's.
APP_BAR = (197, 205, 122)
CARD = (238, 238, 238)
PAGE = (252, 250, 236)


def card_centre(number):
    return (SCREEN_WIDTH // 3, FIRST_CARD_Y + (number - 1) * CARD_PITCH)


class BoardTest:
    def __init__(self, image, package, pictures, generator_command):
        self.pictures = pictures
        os.makedirs(pictures, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="board-test-")
        self.library = self.make_library()
        self.generator = Generator(generator_command, self.work)
        drive = make_drive(self.work, package, self.library)
        self.board = Board(image, self.work, self.generator.port, extra_disk=drive)
        self.started = time.monotonic()

    def say(self, text):
        print(f"[{time.monotonic() - self.started:6.1f} s] {text}", flush=True)

    def make_library(self):
        """Two waveforms, one with a negative variant, and the stop file; and the upload."""
        files = {
            "a-sine.bin": os.urandom(256 * 1024),
            "a-sine.neg": os.urandom(256 * 1024),
            "a-sine.txt": "Sine\nThe first card".encode(),
            "b-square.bin": os.urandom(100_000),
            "b-square.txt": "Square\nThe second card".encode(),
            "zero.bin": bytes(65536),
        }
        self.upload = os.urandom(300_000)
        return files

    # --- the screen ---

    def picture(self, name, png=True):
        return self.board.screendump(os.path.join(self.pictures, f"board-{name}.ppm"), png)

    def wait_settled(self, name, ready, timeout=120, at_rest=True):
        """Takes pictures until one shows what READY looks for and, AT_REST, the next is the
        same, and keeps it as NAME (a PNG of the last one only: the emulation needs the
        processor more). Under emulation a frame can take seconds."""
        deadline = time.monotonic() + timeout
        previous = None
        while True:
            picture = self.picture(name, png=False)
            if ready(picture) and (not at_rest or previous == picture.rgb):
                return picture.keep_as_png()
            previous = picture.rgb if ready(picture) else None
            if time.monotonic() > deadline:
                picture.keep_as_png()
                raise BoardError(f"{name}: the screen did not show what was waited for within "
                                 f"{timeout} s (the last picture: {picture.path[:-4]}.png)")
            time.sleep(1)

    def wait_files_page(self, name):
        """The Files page with its first two cards listed, at rest: under emulation the scan
        can list the first card seconds before the second."""
        return self.wait_settled(name, lambda p: p.pixel(5, 5) == APP_BAR
                                 and p.pixel(*SECOND_CARD_SPOT) == CARD
                                 and p.pixel(500, 100) == CARD, timeout=240)

    def wait_changed(self, name, before):
        return self.wait_settled(name, lambda p: p.rgb != before.rgb)

    def wait_playing(self, name):
        """The playing card alone, and Stop (its dark square in the middle): the playing badge
        moves, so the screen never rests."""
        return self.wait_settled(name, lambda p: max(p.pixel(*STOP)) < 100
                                 and p.pixel(500, 400) == PAGE, at_rest=False)

    def tap_until_streams(self, where, streams, what):
        """Taps WHERE until the generator has STREAMS streams: the first taps may come before
        the page takes them."""
        for _ in range(6):
            self.board.tap(*where)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if self.generator.streams() >= streams:
                    return
                time.sleep(0.1)
        raise BoardError(f"nothing arrived at the generator after tapping {what}")

    def send_and_stop(self, card, data, what, playing_picture=None):
        """Taps CARD, expects DATA at the generator, then Stop and the stop file."""
        base = self.generator.streams()
        self.tap_until_streams(card_centre(card), base + 1, what)
        self.expect_stream(base + 1, data, what)
        if playing_picture:
            self.wait_playing(playing_picture)
        self.tap_until_streams(STOP, base + 2, "Stop")
        self.expect_stream(base + 2, self.library["zero.bin"], "the stop file zero.bin")

    def expect_stream(self, number, data, what):
        got = self.generator.stream(number)
        if got != data:
            raise BoardError(f"the generator received {len(got)} bytes for {what}, "
                             f"not its {len(data)} bytes")
        self.say(f"the generator received {what} byte for byte ({len(data)} bytes)")

    # --- the steps ---

    def install(self):
        """The first boot: the package installed and the library copied in; then a power cut."""
        self.board.install(self.say)
        self.board.power_cut()

    def set_next_platform(self, platform):
        """The platform of the next boot: linuxfb through a drop-in, or the launcher's own
        choice; on the disk before anything else happens."""
        dropin = "/etc/systemd/system/vemradyne.service.d"
        if platform == "linuxfb":
            self.board.must(f"mkdir -p {dropin} && printf '[Service]\\nEnvironment="
                            f"QT_QPA_PLATFORM=linuxfb\\n' > {dropin}/platform.conf && sync")
        else:
            self.board.must(f"rm -f {dropin}/platform.conf && sync")

    def boot(self, platform, name):
        """Powers the board on and waits for the Files page, with the pointer moved over an
        empty spot of it, where it must not be drawn."""
        b = self.board
        b.start()
        b.point_at(*EMPTY_SPOT)
        b.wait_booted()
        picture = self.wait_files_page(name)
        self.say(f"{platform}: the Files page drawn {time.monotonic() - b.started:.1f} s after "
                 f"power-on ({picture.path[:-4]}.png)")
        spot = picture.colours(EMPTY_SPOT[0] - 20, EMPTY_SPOT[1] - 20, 40, 40)
        if spot != {bytes(CARD)}:
            raise BoardError(f"{platform}: something is drawn where the pointer is "
                             f"({len(spot)} colours around {EMPTY_SPOT})")
        self.expect_journal(platform)

    def upload_and_check(self, name, data):
        reply = self.upload_file(name, data)
        if f"File uploaded: {name}" not in reply:
            raise BoardError(f"the upload was answered {reply!r}")
        stored = self.board.must(f"sha256sum {LIBRARY}/{name}").split()[0]
        if stored != hashlib.sha256(data).hexdigest():
            raise BoardError("the upload was stored with other bytes")
        self.say(f"the upload of {name} is stored in {LIBRARY}")

    def switch_and_cut(self, platform):
        """Taps the polarity switch on, waits for it in the preference file, and cuts the power
        as soon as it is there."""
        b = self.board
        before = self.picture("before-tap")
        b.tap(*SETTINGS_TAB)
        self.wait_changed(f"{platform}-settings", before)
        b.tap(*POLARITY_SWITCH)
        deadline = time.monotonic() + 30
        while b.run(f"grep -q '\"neg\": *true' {PREFERENCE}")[0] != 0:
            if time.monotonic() > deadline:
                raise BoardError(f"{platform}: tapping the switch wrote no true into the "
                                 "preference file")
            time.sleep(0.2)
        b.power_cut()
        self.say(f"{platform}: power cut as soon as the switch was on in the preference file")

    def check_said_ok(self, platform):
        b = self.board
        status, output = b.run("vemradyne-check", timeout=60)
        lines = [line for line in output.splitlines() if line.strip()]
        if status != 0 or not lines or not all(line.startswith("ok:") for line in lines):
            raise BoardError(f"{platform}: vemradyne-check said:\n{output}")
        self.say(f"{platform}: vemradyne-check said ok: on all {len(lines)} lines")

    def stop_cleanly(self, platform):
        b = self.board
        b.must("systemctl stop vemradyne", timeout=60)
        result = b.must("systemctl show -p Result --value vemradyne").strip()
        if result != "success":
            raise BoardError(f"{platform}: stopped, the unit's result is {result}:\n"
                             + b.run("journalctl -b -u vemradyne --no-pager | tail -20")[1])
        self.say(f"{platform}: systemctl stop ended the unit cleanly")

    def expect_journal(self, platform):
        said = {"eglfs": "vemradyne-kiosk: drawing with eglfs: /dev/dri/renderD128 can render",
                "linuxfb": "vemradyne-kiosk: drawing with linuxfb, as QT_QPA_PLATFORM says"}
        journal = self.board.must("journalctl -b -u vemradyne --no-pager -o cat")
        if said[platform] not in journal:
            raise BoardError(f"{platform}: the journal does not say {said[platform]!r}:\n{journal}")

    def upload_file(self, name, data, timeout=60):
        """Uploads through the board's forwarded port 8080; the forward takes a connection even
        before the board's server listens, so it is tried until an answer comes."""
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        deadline = time.monotonic() + timeout
        while True:
            done = subprocess.run(
                ["curl", "-sS", "--max-time", "20", "-F", f"file=@{path}",
                 f"http://127.0.0.1:{self.board.upload_port}/upload"],
                capture_output=True, text=True)
            if done.returncode == 0 and done.stdout:
                return done.stdout
            if time.monotonic() > deadline:
                raise BoardError(f"no answer to the upload: {done.stderr}")
            time.sleep(1)

    def run(self):
        self.install()
        first, second = os.urandom(300_000), os.urandom(200_000)
        # eglfs, the launcher's choice here; the cut comes with linuxfb set for the next boot.
        self.boot("eglfs", "eglfs-at-boot")
        self.send_and_stop(1, self.library["a-sine.bin"], "a-sine.bin", "eglfs-playing")
        self.upload_and_check("0-upload.bin", first)
        self.check_said_ok("eglfs")
        self.set_next_platform("linuxfb")
        self.switch_and_cut("eglfs")
        # linuxfb after that cut: the upload listed first, the switch on.
        self.boot("linuxfb", "linuxfb-at-boot-after-power-cut")
        self.send_and_stop(1, first, "0-upload.bin, uploaded before the cut", "linuxfb-playing")
        self.send_and_stop(2, self.library["a-sine.neg"],
                           "a-sine.neg, the negative variant: the switch survived the cut")
        before = self.picture("before-tap")
        self.board.tap(*SETTINGS_TAB)
        self.wait_changed("linuxfb-settings-after-power-cut", before)
        # An upload over one already there replaces it.
        self.upload_and_check("0-upload.bin", second)
        self.check_said_ok("linuxfb")
        self.stop_cleanly("linuxfb")
        # eglfs once more without a boot: there the launcher hands the stop on to its child.
        self.set_next_platform("eglfs")
        self.board.must("systemctl daemon-reload && systemctl start vemradyne")
        self.wait_files_page("eglfs-started-again")
        self.expect_journal("eglfs")
        self.stop_cleanly("eglfs")
        self.board.power_cut()
        self.say("passed")

    def close(self, keep_logs):
        self.board.stop()
        self.generator.stop()
        if keep_logs:
            for log in sorted(os.listdir(self.work)):
                if log.endswith(".log"):
                    print(f"--- {log}")
                    with open(os.path.join(self.work, log), errors="replace") as f:
                        print(f.read()[-6000:])
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    image, package, pictures, *generator = sys.argv[1:]
    test = BoardTest(image, package, pictures, generator)
    failed = True
    try:
        test.run()
        failed = False
    except BoardError as error:
        print(f"FAIL: {error}")
    finally:
        test.close(keep_logs=failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
