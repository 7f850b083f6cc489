#!/usr/bin/env python3
"""A simulated Pico master controller, for tests and for trying the studio
without a board. Not part of the program.

It plays the device with real parts: its upload drive is a small tmpfs
mounted at /media/<user>/<label> (GLOWBARD by default) holding INDEX.HTM, and
its USB serial port is a pseudo-terminal reached through the link
STATE/ttyPICO. When it reads "r" from the port it "reloads": it keeps the
show.bin found on the drive as STATE/loaded/show.bin and unmounts the drive.
Every byte it receives is appended to STATE/serial.log.

    sudo tests/tools/simulated-pico.py STATE [--user NAME] [--label GLOWBARD]
        [--bootloader] [--locked] [--no-reload] [--unplugged]

Then start the studio with the port named as an extra serial device:

    GLOWBARD_EXTRA_SERIAL_PORTS="STATE/ttyPICO,2E8A,Simulated Pico" glowbard-studio

Modes: --bootloader plays the RP2040's UF2 bootloader drive (INFO_UF2.TXT);
--locked holds the port the way another program would (an exclusive flock);
--no-reload ignores "r"; --unplugged starts with nothing attached.

Commands, one per line on standard input: plug, unplug, lock, unlock,
reload on|off, quit. Each event is one JSON line on standard output:
{"ready": ...} once, then {"plugged": ...}, {"unplugged": ...},
{"received": "..."}, {"reloaded": ...}, {"error": "..."}.

Mounting needs root (or CAP_SYS_ADMIN); without it the tool says so on
standard error and exits with status 77.
"""
import argparse
import fcntl
import getpass
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tty

EXIT_CANNOT_MOUNT = 77


def emit(**event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


class Pico:
    def __init__(self, state, mount_point, bootloader, locked, reload):
        self.state = state
        self.mount_point = mount_point
        self.bootloader = bootloader
        self.reload = reload
        self.link = os.path.join(state, "ttyPICO")
        self.serial_log = os.path.join(state, "serial.log")
        self.loaded = os.path.join(state, "loaded")
        self.mounted = False
        self.locked = False
        # The device end of the port, and the port end, which this process
        # keeps open so that the port stays there between the studio's opens.
        self.device, self.port = os.openpty()
        tty.setraw(self.port)
        self.port_name = os.ttyname(self.port)
        if locked:
            self.lock()

    # -- the drive --------------------------------------------------------
    def mount(self):
        os.makedirs(self.mount_point, exist_ok=True)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m,mode=0755", "tmpfs",
                            self.mount_point], capture_output=True, text=True)
        if r.returncode != 0:
            try:
                os.rmdir(self.mount_point)
            except OSError:
                pass
            raise PermissionError(r.stderr.strip() or f"mount exited with {r.returncode}")
        self.mounted = True
        markers = ["INFO_UF2.TXT", "INDEX.HTM"] if self.bootloader else ["INDEX.HTM"]
        for name in markers:
            with open(os.path.join(self.mount_point, name), "w") as f:
                f.write("Simulated Glowbard Pico\n")

    def unmount(self):
        if self.mounted:
            subprocess.run(["umount", "-l", self.mount_point], capture_output=True)
            self.mounted = False
        try:
            os.rmdir(self.mount_point)
        except OSError:
            pass

    # -- the port ---------------------------------------------------------
    def lock(self):
        fcntl.flock(self.port, fcntl.LOCK_EX | fcntl.LOCK_NB)
        self.locked = True

    def unlock(self):
        fcntl.flock(self.port, fcntl.LOCK_UN)
        self.locked = False

    def plug(self):
        if not self.mounted:
            self.mount()
        if not os.path.islink(self.link):
            os.symlink(self.port_name, self.link)
        emit(plugged=True, mount=self.mount_point + "/", port=self.link)

    def unplug(self):
        self.unmount()
        if os.path.islink(self.link):
            os.unlink(self.link)
        emit(unplugged=True)

    def on_bytes(self, data):
        with open(self.serial_log, "ab") as f:
            f.write(data)
        emit(received=data.decode("latin-1"))
        if b"r" in data and self.reload and self.mounted:
            show = os.path.join(self.mount_point, "show.bin")
            os.makedirs(self.loaded, exist_ok=True)
            kept = None
            if os.path.exists(show):
                kept = os.path.join(self.loaded, "show.bin")
                shutil.copyfile(show, kept)
            self.unmount()
            emit(reloaded=True, show=kept)

    def close(self):
        self.unmount()
        if os.path.islink(self.link):
            os.unlink(self.link)
        os.close(self.device)
        os.close(self.port)


def command(pico, line):
    words = line.split()
    if not words:
        return True
    if words[0] == "quit":
        return False
    try:
        run(pico, words, line)
    except OSError as err:
        emit(error=f"{line.strip()}: {err}")
    return True


def run(pico, words, line):
    if words[0] == "plug":
        pico.plug()
    elif words[0] == "unplug":
        pico.unplug()
    elif words[0] == "lock":
        pico.lock()
        emit(locked=True)
    elif words[0] == "unlock":
        pico.unlock()
        emit(locked=False)
    elif words[0] == "reload" and len(words) == 2:
        pico.reload = words[1] == "on"
        emit(reload=pico.reload)
    else:
        emit(error=f"unknown command: {line.strip()}")


def main():
    ap = argparse.ArgumentParser(description="A simulated Glowbard Pico (USB drive and serial port).")
    ap.add_argument("state", help="folder for the port link, serial.log and the loaded show")
    ap.add_argument("--user", default=os.environ.get("SUDO_USER") or getpass.getuser())
    ap.add_argument("--label", default="GLOWBARD")
    ap.add_argument("--bootloader", action="store_true")
    ap.add_argument("--locked", action="store_true")
    ap.add_argument("--no-reload", action="store_true")
    ap.add_argument("--unplugged", action="store_true")
    args = ap.parse_args()

    os.makedirs(args.state, exist_ok=True)
    mount_point = os.path.join("/media", args.user, args.label)
    if os.path.ismount(mount_point):
        print(f"simulated-pico: {mount_point} is already mounted", file=sys.stderr)
        return 1
    pico = Pico(os.path.abspath(args.state), mount_point, args.bootloader, args.locked,
                not args.no_reload)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        if not args.unplugged:
            try:
                pico.plug()
            except PermissionError as err:
                print(f"simulated-pico: cannot mount a tmpfs at {mount_point} "
                      f"(needs root or CAP_SYS_ADMIN): {err}", file=sys.stderr)
                return EXIT_CANNOT_MOUNT
        emit(ready=True, mount=mount_point + "/", port=pico.link, pty=pico.port_name)
        stdin_open = True
        while True:
            watched = [pico.device] + ([sys.stdin] if stdin_open else [])
            readable, _, _ = select.select(watched, [], [])
            if pico.device in readable:
                pico.on_bytes(os.read(pico.device, 4096))
            if sys.stdin in readable:
                line = sys.stdin.readline()
                if not line:
                    stdin_open = False  # run on until a signal ends it
                elif not command(pico, line):
                    break
    finally:
        pico.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
