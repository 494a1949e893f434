"""The harness of the Wine tests: one Wine prefix and its wineserver, an
Xvfb with one X screen per size when no DISPLAY is set, a tmpfs as drive Q:,
registry files for regedit, the robot that watches a program, and holdfile.exe
holding a file or a key. Every process it starts is ended by its id; Wine's
own processes are ended with `wineserver -k` on the prefix.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time

SW_SHOWNORMAL = 1
SW_SHOWMAXIMIZED = 3

# X screens of the Xvfb that the runner starts; a scenario names one by index.
SCREENS = [(1024, 768), (640, 480), (512, 384)]


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def reg_text(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Dword(int):
    """A REG_DWORD value."""


class Binary(bytes):
    """Registry data stored exactly as given, as REG_BINARY: no terminator is
    added. (Wine's regedit ends REG_SZ data given as hex(1) with one.)"""


def reg_file(registry, removed=()):
    """REGEDIT4 text that removes the keys `removed` and writes `registry`.
    Text values are REG_SZ; bytes values are REG_SZ data as given (hex(1));
    Binary values are REG_BINARY (hex)."""
    out = ["REGEDIT4", ""] + ["[-%s]" % key for key in removed] + [""]
    for key, values in registry.items():
        out.append("[%s]" % key)
        for name, value in values.items():
            if isinstance(value, Dword):
                out.append("%s=dword:%08x" % (reg_text(name), value))
            elif isinstance(value, bytes):
                kind = "hex" if isinstance(value, Binary) else "hex(1)"
                out.append("%s=%s:%s" % (reg_text(name), kind, ",".join("%02x" % b for b in value)))
            else:
                out.append("%s=%s" % (reg_text(name), reg_text(value)))
        out.append("")
    return "\r\n".join(out) + "\r\n"


class Wine:
    """One prefix, its wineserver and, without a DISPLAY, an Xvfb."""

    def __init__(self, prefix):
        self.prefix = os.path.abspath(prefix)
        self.xvfb = None
        self.display = os.environ.get("DISPLAY")
        self.own_display = None
        self.screen = None
        self.server_up = False

    def env(self):
        env = dict(os.environ)
        env["WINEPREFIX"] = self.prefix
        env["WINEDEBUG"] = "-all"
        env["WINEDLLOVERRIDES"] = "mscoree,mshtml="  # no Mono or Gecko prompts
        if self.display:
            env["DISPLAY"] = self.display
        return env

    def run(self, args, timeout=120, **kwargs):
        return subprocess.run(["wine"] + args, env=self.env(), stdin=subprocess.DEVNULL,
                              timeout=timeout, **kwargs)

    def create_prefix(self):
        self.stop_server()
        shutil.rmtree(self.prefix, ignore_errors=True)
        os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
        subprocess.run(["wineboot", "-i"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=300)
        # Without a window manager, windows that Wine leaves to one wait two
        # seconds for it at every hide; the test display has none.
        self.regedit("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"
                     "\"Managed\"=\"N\"\r\n")
        self.stop_server()

    def start_display(self, screen):
        """Xvfb with every size of SCREENS, unless a DISPLAY was given."""
        if os.environ.get("DISPLAY"):
            return
        if self.xvfb is None:
            read_end, write_end = os.pipe()
            args = ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"]
            for i, (w, h) in enumerate(SCREENS):
                args += ["-screen", str(i), "%dx%dx24" % (w, h)]
            self.xvfb = subprocess.Popen(args, pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            number = b""
            with os.fdopen(read_end, "rb") as f:
                number = f.readline().strip()
            if not number:
                raise RuntimeError("Xvfb did not start")
            self.own_display = ":" + number.decode()
        if self.screen != screen:
            # The desktop keeps the screen size it started with: a new size
            # needs a new wineserver.
            self.stop_server()
            self.display = "%s.%d" % (self.own_display, screen)
            self.screen = screen

    def start_server(self):
        """A persistent wineserver with no pipes of ours, so that no output
        stays open behind it."""
        if not self.server_up:
            subprocess.run(["wineserver", "-p"], env=self.env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            self.server_up = True

    def stop_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.server_up = False

    def close(self):
        self.stop_server()
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
            self.xvfb = None

    def regedit(self, text, encoding="ascii"):
        """Imports `text`: REGEDIT4 in ASCII, or regedit's Unicode form in "utf-16"."""
        with tempfile.NamedTemporaryFile("w", suffix=".reg", dir=self.prefix, delete=False,
                                         encoding=encoding, newline="") as f:
            f.write(text)
        try:
            self.run(["regedit", "/S", wine_path(f.name)], check=True,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.unlink(f.name)


def wide_reg_file(registry):
    """Registry text in the Unicode form of regedit: text values as UTF-16."""
    out = ["Windows Registry Editor Version 5.00", ""]
    for key, values in registry.items():
        out.append("[%s]" % key)
        out += ["%s=%s" % (reg_text(name), reg_text(value)) for name, value in values.items()]
        out.append("")
    return "\r\n".join(out) + "\r\n"


def drive_c(wine):
    return os.path.join(wine.prefix, "drive_c")


def mount_drive(wine, size):
    """A tmpfs of `size` bytes as drive Q: of the prefix; None when it cannot be mounted."""
    if os.geteuid() != 0:
        return None
    mount_point = tempfile.mkdtemp(prefix="drive-q-", dir=os.path.dirname(wine.prefix))
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", mount_point],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        os.rmdir(mount_point)
        return None
    link = os.path.join(wine.prefix, "dosdevices", "q:")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(mount_point, link)
    return mount_point


def unmount_drive(wine, mount_point):
    link = os.path.join(wine.prefix, "dosdevices", "q:")
    if os.path.lexists(link):
        os.unlink(link)
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if subprocess.run(["umount", mount_point], **quiet).returncode != 0:
        wine.stop_server()  # a Wine process that still uses the drive
        if subprocess.run(["umount", mount_point], **quiet).returncode != 0:
            subprocess.run(["umount", "-l", mount_point], **quiet)
    os.rmdir(mount_point)


def fill_drive(mount_point, free):
    """Takes all but `free` bytes of the small drive with a file of its own."""
    stat = os.statvfs(mount_point)
    spare = stat.f_bavail * stat.f_frsize - free
    if spare > 0:
        with open(os.path.join(mount_point, "filler.bin"), "wb") as f:
            f.write(b"\xee" * spare)


class RobotRun:
    """A robot started in the background: its process and its output file."""

    def __init__(self, process, out, timeout):
        self.process, self.out, self.timeout = process, out, timeout

    def output(self):
        """What the robot has written so far."""
        self.out.flush()
        with open(self.out.name, encoding="utf-8") as f:
            return f.read()


def start_robot(wine, args, close, show, value, cwd=None, notepad=False, timeout=60, exe=None, env=None,
                set_value=None, answer_when=None):
    """Starts the robot; finish_robot waits for it. `value` (subkey below
    HKEY_LOCAL_MACHINE, name) is read before the start and after the end;
    `exe` replaces --exe, `env` adds to the environment, `set_value` is
    written to `value` before the start, and with `answer_when` each box
    stays until that file exists."""
    out = tempfile.NamedTemporaryFile("w+", encoding="utf-8", prefix="robot-", suffix=".out")
    robot_args = [wine_path(args.robot), "--timeout", str(timeout - 15), "--show", str(show),
                  "--value", *value]
    if set_value is not None:
        robot_args += ["--set-value", set_value]
    if answer_when is not None:
        robot_args += ["--answer-when", wine_path(answer_when)]
    if cwd:
        robot_args += ["--cwd", cwd]
    if close:
        robot_args.append("--close-when-idle")
    if notepad:
        robot_args.append("--close-notepad")
    robot_args.append(wine_path(exe or args.exe))
    process = subprocess.Popen(["wine"] + robot_args, env=dict(wine.env(), **(env or {})),
                               stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    return RobotRun(process, out, timeout)


def finish_robot(run):
    """Waits for a robot; returns its events, its exit code and its other output."""
    try:
        code = run.process.wait(timeout=run.timeout)
    except subprocess.TimeoutExpired:
        run.process.kill()
        run.process.wait()
        code = None
    run.out.seek(0)
    events, other = [], []
    for line in run.out:
        line = line.strip()
        if not line:
            continue
        try:
            events.append(json.loads(line))
        except ValueError:
            other.append(line)
    run.out.close()
    return events, code, other


def run_robot(wine, args, close, show, value, **more):
    """Runs the robot to its end (start_robot's arguments); returns its
    events, its exit code and its other output."""
    return finish_robot(start_robot(wine, args, close, show, value, **more))


class Holder:
    """holdfile.exe holding one file of the game (without sharing, or in the
    way `mode` names) or a registry key, from before the installer starts
    until it has ended."""

    def __init__(self, wine, args, path, mode=None):
        self.wine = wine
        self.work = tempfile.mkdtemp(prefix="hold-", dir=os.path.dirname(wine.prefix))
        self.marker = os.path.join(self.work, "held")
        self.release = os.path.join(self.work, "release")
        self.process = subprocess.Popen(
            ["wine", wine_path(args.holder)] + ([mode] if mode else []) +
            [path, wine_path(self.marker), wine_path(self.release)],
            env=wine.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(self.marker) and self.process.poll() is None \
                and time.monotonic() < deadline:
            time.sleep(0.05)
        self.holding = os.path.exists(self.marker)

    def close(self):
        with open(self.release, "w"):
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.work, ignore_errors=True)
