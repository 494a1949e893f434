#!/usr/bin/env python3
"""Memory and processor figures of processes, read from /proc (run by bench/*.sh).

  process_memory.py tree OUT -- COMMAND...
      Runs COMMAND and samples its process tree every 50 ms: the sum of the
      resident sets of all its processes, and apart the linker's (a process
      named ld, ld.bfd or *-ld). Writes to OUT, tab-separated: the seconds
      of wall time, the highest sum, the highest sum less the linker's at the
      same sample, the linker's peak (its VmHWM), all in bytes, and the
      processor seconds of the whole tree (user and system), then the
      largest processes at the peak apart from the linker. Exits with
      COMMAND's status.
  process_memory.py watch NAME OUT
      Until ended (SIGTERM), looks every 20 ms for processes whose first
      argument ends with NAME (case aside; a Windows program under Wine) and
      writes to OUT the highest VmHWM seen, in bytes, and to OUT.maps the
      /proc/PID/maps of the sample with the largest resident set.
"""
import os
import signal
import subprocess
import sys
import time


def status_bytes(pid, key):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def parents():
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        # The name is in parentheses and may hold spaces; the parent follows.
        close = text.rfind(")")
        fields = text[close + 2:].split()
        found[int(name)] = int(fields[1])
    return found


def program(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            arguments = cmdline.read().split(b"\0")
    except OSError:
        return ""
    first = os.path.basename(arguments[0].decode(errors="replace"))
    if len(arguments) > 1 and first in ("qxpack", "qxupdate"):
        return first + " " + arguments[1].decode(errors="replace")
    return first


def is_linker(command):
    return command in ("ld", "ld.bfd") or command.endswith("-ld") or command.endswith("-ld.bfd")


def tree(out, command):
    start = time.monotonic()
    child = subprocess.Popen(command)
    peak = peak_apart = linker_peak = 0
    largest = []
    while child.poll() is None:
        table = parents()
        inside = {child.pid}
        grew = True
        while grew:
            grew = False
            for pid, parent in table.items():
                if parent in inside and pid not in inside:
                    inside.add(pid)
                    grew = True
        total = linker = 0
        sample = []
        for pid in inside:
            resident = status_bytes(pid, "VmRSS")
            total += resident
            command = program(pid)
            sample.append((resident, command))
            if is_linker(command):
                linker += resident
                linker_peak = max(linker_peak, status_bytes(pid, "VmHWM"))
        peak = max(peak, total)
        if total - linker > peak_apart:
            peak_apart = total - linker
            largest = sorted(sample, reverse=True)[:4]
        time.sleep(0.05)
    wall = time.monotonic() - start
    usage = os.times()
    processor = usage.children_user + usage.children_system
    with open(out, "w") as figures:
        shown = ", ".join(f"{command} {resident / 1e6:.0f} MB" for resident, command in largest)
        figures.write(f"{wall:.1f}\t{peak}\t{peak_apart}\t{linker_peak}\t{processor:.1f}\t{shown}\n")
    return child.returncode


def watch(name, out):
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    name = name.lower()
    highest = largest = 0
    while not stop:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    first = cmdline.read().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            if not first.lower().endswith(name):
                continue
            hwm = status_bytes(entry, "VmHWM")
            if hwm > highest:
                highest = hwm
                with open(out, "w") as figure:
                    figure.write(f"{highest}\n")
            resident = status_bytes(entry, "VmRSS")
            if resident > largest:
                try:
                    with open(f"/proc/{entry}/maps") as maps:
                        text = maps.read()
                    with open(out + ".maps", "w") as kept:
                        kept.write(text)
                    largest = resident
                except OSError:
                    pass
        time.sleep(0.02)
    if highest == 0:
        with open(out, "w") as figure:
            figure.write("0\n")
    return 0


def main(arguments):
    if len(arguments) >= 4 and arguments[0] == "tree" and arguments[2] == "--":
        return tree(arguments[1], arguments[3:])
    if len(arguments) == 3 and arguments[0] == "watch":
        return watch(arguments[1], arguments[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
