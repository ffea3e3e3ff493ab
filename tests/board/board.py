"""The emulated board, driven from outside as the board test and its benchmark drive it.

One Board is one disk (a qcow2 overlay over the cached image, so the cache is never written)
booted any number of times by qemu-system-aarch64: its screen read with QMP's screendump, taps
sent through a USB tablet with QMP's input-send-event, commands run by the image's agent over a
virtio-serial channel, the upload port forwarded from 127.0.0.1 and the generator's address
forwarded to a stand-in on this machine. Both of its network ports are QEMU user networks with
restrict=on: nothing the board sends leaves this machine. Every wait has a deadline.
"""

import json
import os
import re
import socket
import subprocess
import tarfile
import time

SCREEN_WIDTH, SCREEN_HEIGHT = 1024, 600
# The USB tablet's absolute axes run from 0 to this.
TABLET_MAX = 0x7FFF
# The MAC address of the board's second port, the one the generator's cable is in.
GENERATOR_PORT_MAC = "52:54:00:78:00:02"
# The library of the installed program.
LIBRARY = "/var/lib/vemradyne/Documents/.vemra.data"


class BoardError(Exception):
    pass


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on now; QEMU refuses a taken one."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_ppm(path):
    """(width, height, rgb bytes) of a binary PPM picture, as QMP's screendump writes it."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise BoardError(f"{path}: not an 8-bit binary PPM picture")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


class Picture:
    """A screen dump: its pixels, for the few checks a test makes on them."""

    def __init__(self, path):
        self.path = path
        self.width, self.height, self.rgb = read_ppm(path)

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def keep_as_png(self):
        """Saves the picture beside itself as a PNG, to be looked at."""
        subprocess.run(["convert", self.path, self.path[:-4] + ".png"], check=True)
        return self

    def colours(self, x, y, width, height):
        """The set of colours inside a rectangle."""
        found = set()
        for row in range(y, y + height):
            at = (row * self.width + x) * 3
            line = self.rgb[at:at + width * 3]
            found.update(line[i:i + 3] for i in range(0, len(line), 3))
        return found


class Generator:
    """The stand-in generator on this machine, where the board's connections to the generator's
    address arrive; it keeps stream N as FOLDER/000N.bin."""

    def __init__(self, command, work):
        self.folder = os.path.join(work, "received")
        os.makedirs(self.folder)
        self.log_path = os.path.join(work, "generator.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(command + ["127.0.0.1:0", "--into", self.folder],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        while True:
            with open(self.log_path) as f:
                found = re.search(r"^listening on 127\.0\.0\.1:(\d+)", f.read(), re.M)
            if found:
                self.port = int(found.group(1))
                return
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise BoardError("the stand-in generator did not start")
            time.sleep(0.1)

    def _said(self):
        with open(self.log_path) as f:
            return f.read()

    def connections(self):
        return len(re.findall(r"^connection \d+ taken", self._said(), re.M))

    def streams(self):
        return len(re.findall(r"^stream \d+:", self._said(), re.M))

    def recorded(self, number):
        """(bytes, seconds from its connection to its end) of stream NUMBER, once it ended."""
        found = re.search(rf"^stream {number}: (\d+) bytes in ([0-9.]+) s", self._said(), re.M)
        return (int(found.group(1)), float(found.group(2))) if found else None

    def stream(self, number):
        with open(os.path.join(self.folder, f"{number:04d}.bin"), "rb") as f:
            return f.read()

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.log.close()


def make_drive(work, package, library, others=()):
    """The package, the library (name: bytes) and OTHERS (name in the drive, path here) as a tar
    archive, handed to the board as a raw drive: the board unpacks it into /root/in."""
    drive = os.path.join(work, "drive.tar")
    with tarfile.open(drive, "w") as tar:
        tar.add(package, arcname="vemradyne.deb")
        for name, data in library.items():
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(data)
            tar.add(path, arcname=f"library/{name}")
        for name, path in others:
            tar.add(path, arcname=name)
    # Whole sectors, as a disk has.
    with open(drive, "ab") as f:
        f.write(bytes(-os.path.getsize(drive) % 512))
    return drive


class Qmp:
    """One QMP session; QEMU's answers and events come back on the same socket."""

    def __init__(self, path, deadline):
        self.sock = socket.socket(socket.AF_UNIX)
        while True:
            try:
                self.sock.connect(path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                if time.monotonic() > deadline:
                    raise BoardError("QEMU's monitor never came up")
                time.sleep(0.1)
        self.sock.settimeout(30)
        self.buffer = b""
        self._message()  # the greeting
        self.command("qmp_capabilities")

    def _message(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise BoardError("QEMU's monitor closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def command(self, name, **arguments):
        self.sock.sendall(json.dumps({"execute": name, "arguments": arguments}).encode() + b"\n")
        while True:
            message = self._message()
            if "return" in message:
                return message["return"]
            if "error" in message:
                raise BoardError(f"QMP {name}: {message['error']}")

    def close(self):
        self.sock.close()


class Agent:
    """The image's agent: each command line is run by the board's shell; its output comes back
    followed by a line "@@exit STATUS"."""

    def __init__(self, path):
        self.path = path
        self.sock = None
        self.buffer = b""

    def connect(self, deadline):
        while True:
            try:
                sock = socket.socket(socket.AF_UNIX)
                sock.connect(self.path)
                self.sock = sock
                return
            except (FileNotFoundError, ConnectionRefusedError):
                sock.close()
                if time.monotonic() > deadline:
                    raise BoardError("the agent's channel never came up")
                time.sleep(0.1)

    def run(self, command, timeout=60):
        """(status, output) of COMMAND on the board."""
        self.sock.sendall(command.encode() + b"\n")
        deadline = time.monotonic() + timeout
        while True:
            marker = self.buffer.find(b"@@exit ")
            if marker >= 0 and b"\n" in self.buffer[marker:]:
                end = self.buffer.index(b"\n", marker)
                status = int(self.buffer[marker + 7:end])
                output = self.buffer[:marker].decode(errors="replace")
                self.buffer = self.buffer[end + 1:]
                return status, output
            left = deadline - time.monotonic()
            if left <= 0:
                raise BoardError(f"no answer to {command!r} within {timeout} s")
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                raise BoardError(f"the agent's channel closed during {command!r}")
            self.buffer += chunk

    def wait_ready(self, deadline):
        """Waits until the board's agent answers (the board has booted to multi-user). A probe
        is sent every few seconds until one is answered; then a last marker is waited for, so
        that the answers to earlier probes are all read before the first command."""
        probe = 0
        while True:
            probe += 1
            self.sock.sendall(f"echo probe-{probe}\n".encode())
            if self._read_until(rb"probe-\d+\n@@exit 0\n", time.monotonic() + 5):
                break
            if time.monotonic() > deadline:
                raise BoardError("the board's agent never answered")
        self.sock.sendall(b"echo probes-done\n")
        if not self._read_until(rb"probes-done\n@@exit 0\n", deadline + 60):
            raise BoardError("the board's agent stopped answering")
        self.buffer = b""

    def _read_until(self, pattern, deadline):
        """Reads until PATTERN is in what has arrived, or the deadline; drops what came before
        and with it."""
        while True:
            found = re.search(pattern, self.buffer)
            if found:
                self.buffer = self.buffer[found.end():]
                return True
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                return False
            if not chunk:
                raise BoardError("the agent's channel closed")
            self.buffer += chunk

    def close(self):
        if self.sock:
            self.sock.close()
            self.sock = None


class Board:
    """One board's disk, booted again and again; WORK holds its overlay, sockets and logs."""

    def __init__(self, image, work, generator_port, extra_disk=None, cpus=2):
        self.image = image
        self.work = work
        self.generator_port = generator_port
        self.extra_disk = extra_disk
        self.cpus = cpus
        self.process = None
        self.boots = 0
        self.qmp = None
        self.agent = None
        self.upload_port = None
        self.overlay = os.path.join(work, "overlay.qcow2")
        subprocess.run(["qemu-img", "create", "-q", "-f", "qcow2", "-F", "raw", "-b",
                        os.path.join(image, "disk.img"), self.overlay], check=True)

    def start(self):
        """Powers the board on; returns once QEMU's monitor answers."""
        self.boots += 1
        self.upload_port = free_port()
        qmp_path = os.path.join(self.work, "qmp.sock")
        agent_path = os.path.join(self.work, "agent.sock")
        for path in (qmp_path, agent_path):
            if os.path.exists(path):
                os.unlink(path)
        command = [
            "qemu-system-aarch64", "-M", "virt", "-cpu", "cortex-a72", "-smp", str(self.cpus),
            "-m", "1024", "-accel", "tcg,thread=multi",
            "-kernel", os.path.join(self.image, "vmlinuz"),
            "-initrd", os.path.join(self.image, "initrd.img"),
            "-append", "root=/dev/vda rw console=ttyAMA0",
            "-drive", f"file={self.overlay},format=qcow2,if=virtio,cache=writeback",
            "-device", f"virtio-gpu-pci,xres={SCREEN_WIDTH},yres={SCREEN_HEIGHT}",
            "-device", "qemu-xhci", "-device", "usb-tablet", "-device", "usb-kbd",
            # The board's first port: its local network, where browsers reach the upload page.
            "-netdev", f"user,id=lan,restrict=on,hostfwd=tcp:127.0.0.1:{self.upload_port}-:8080",
            "-device", "virtio-net-pci,netdev=lan,mac=52:54:00:78:00:01,romfile=",
            # Its second port: the generator's own wire, where the board takes a link-local
            # address and the generator's address leads to the stand-in on this machine.
            "-netdev", "user,id=generator,restrict=on,net=169.254.78.0/24,"
                       f"guestfwd=tcp:169.254.78.90:7890-cmd:socat STDIO "
                       f"TCP:127.0.0.1:{self.generator_port}",
            "-device", f"virtio-net-pci,netdev=generator,mac={GENERATOR_PORT_MAC},romfile=",
            "-device", "virtio-serial-pci",
            "-chardev", f"socket,id=agent,path={agent_path},server=on,wait=off",
            "-device", "virtserialport,chardev=agent,name=agent",
            "-serial", f"file:{os.path.join(self.work, f'serial-{self.boots}.log')}",
            "-qmp", f"unix:{qmp_path},server=on,wait=off",
            "-display", "none", "-nodefaults",
        ]
        if self.extra_disk:
            command += ["-drive", f"file={self.extra_disk},format=raw,if=virtio,readonly=on"]
        self.started = time.monotonic()
        log = open(os.path.join(self.work, f"qemu-{self.boots}.log"), "w")
        self.process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        self.qmp = Qmp(qmp_path, deadline)
        self.agent = Agent(agent_path)
        self.agent.connect(deadline)

    def wait_booted(self, timeout=240):
        self.agent.wait_ready(time.monotonic() + timeout)

    def run(self, command, timeout=60):
        return self.agent.run(command, timeout)

    def must(self, command, timeout=60):
        status, output = self.run(command, timeout)
        if status != 0:
            raise BoardError(f"on the board, {command!r} ended with {status}:\n{output}")
        return output

    def install(self, say):
        """Boots the board and installs the package with apt from its file, sets up the
        generator's port as the README's nmcli recipe says and copies the library in, all of it
        on the disk, so that the power can go at once, sooner than a shutdown would end."""
        self.start()
        self.wait_booted()
        say("booted to the agent")
        self.must("mkdir -p /root/in && tar -xf /dev/vdb -C /root/in")
        output = self.must("cd /root/in && apt-get install -y ./vemradyne.deb", timeout=300)
        # The package's own file is the one thing apt takes; anything else would have needed a
        # mirror, which the board cannot reach.
        if "Need to get 0 B/" not in output:
            raise BoardError(f"apt wanted packages the image should have had:\n{output}")
        say("the package installed with apt-get install ./vemradyne.deb")
        port = self.must(f"ip -o link | awk -F': ' '/{GENERATOR_PORT_MAC}/ {{print $2}}'").strip()
        # NetworkManager's own connection on the port, if it made one, would win over ours.
        for line in self.must("nmcli -g NAME,DEVICE connection show").splitlines():
            name, _, device = line.rpartition(":")
            if device == port:
                self.must(f"nmcli connection delete '{name}'")
        self.must(f"nmcli connection add type ethernet ifname {port} con-name generator "
                  "ipv4.method link-local ipv6.method disabled connection.autoconnect yes")
        self.must("nmcli connection up generator", timeout=60)
        say(f"the generator's port {port} set up with link-local addressing")
        self.must(f"mkdir -p {LIBRARY} && cp /root/in/library/* {LIBRARY}/ && "
                  f"chown -R vemradyne:vemradyne /var/lib/vemradyne/Documents && sync")

    def screendump(self, path, png=True):
        """Saves the screen as PATH (.ppm), and as PATH with .png unless told not to, and returns
        the picture."""
        self.qmp.command("screendump", filename=path)
        picture = Picture(path)
        return picture.keep_as_png() if png else picture

    def _move(self, x, y):
        self.qmp.command("input-send-event", events=[
            {"type": "abs", "data": {"axis": "x", "value": x * TABLET_MAX // (SCREEN_WIDTH - 1)}},
            {"type": "abs", "data": {"axis": "y", "value": y * TABLET_MAX // (SCREEN_HEIGHT - 1)}},
        ])

    def point_at(self, x, y):
        """Moves the tablet's pointer to (x, y) of the screen without a press."""
        self._move(x, y)

    def tap(self, x, y):
        """A short tap at (x, y): press and release in the one QMP session, so that it is not
        taken for a long press. It moves there first, through a neighbouring point: after a
        power-on the tablet's last position is the kernel's old one, where a click is dropped."""
        self._move(x + 1, y + 1)
        time.sleep(0.05)
        self._move(x, y)
        time.sleep(0.05)
        self.qmp.command("input-send-event", events=[
            {"type": "btn", "data": {"down": True, "button": "left"}}])
        time.sleep(0.05)
        self.qmp.command("input-send-event", events=[
            {"type": "btn", "data": {"down": False, "button": "left"}}])

    def power_cut(self):
        """Ends QEMU at once: what the board had not written to its disk is lost."""
        self.process.kill()
        self.process.wait(timeout=30)
        self._closed()

    def _closed(self):
        if self.qmp:
            self.qmp.close()
            self.qmp = None
        if self.agent:
            self.agent.close()
            self.agent = None

    def stop(self):
        if self.process and self.process.poll() is None:
            self.power_cut()
