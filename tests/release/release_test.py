#!/usr/bin/env python3
"""Checks QuorvelleUpdate.exe as it ships.

  release_test.py shipped EXE --nm NM --addr2line ADDR2LINE
      EXE has no debug sections, no symbol table and no time stamp; its GNU
      debug link names EXE.debug beside it with that file's CRC-32, and the
      debug file maps WinMain's address to its source; it is
      large-address-aware; no exception run
      time, demangler, iostreams or mingw printf is linked in; the manifest
      asks for administrator rights and names Windows 7, 8, 8.1 and 10 as
      tested.

  release_test.py signed --source DIR --build DIR --unsigned EXE [options]
      makes a throw-away CA and an RSA code-signing certificate, builds a
      signed QuorvelleUpdate.exe with them (QV_SIGN_PKCS12 and
      QV_SIGN_PASSWORD_FILE) and checks it: osslsigncode verifies it against
      that CA and refuses it once a byte of .text is changed; a build of the
      demo payload is refused unless QV_SIGN_DEMO asks for it; the build
      names the description and the version it signed, and the record
      beside the exe who signed it; without its
      signature it is the unsigned EXE; linking and signing it again gives the
      same bytes, the record included; and the scenario test named by --scenarios passes with it
      under Wine (its own command, with the signed exe as --exe). Each
      --test-program (a test build of the installer, by its path in the
      build) is built there too and carries no signature.
"""

import argparse
import hashlib
import json
import os
import re
import secrets
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import pe_image  # noqa: E402

# What must not be linked into the installer, by a symbol that each brings.
UNWANTED = [
    ("the exception run time", "__cxa_throw"),
    ("the exception run time", "__gxx_personality"),
    ("the unwinder", "_Unwind_"),
    ("the demangler", "__cxa_demangle"),
    ("iostreams", "ios_base"),
    ("mingw's printf", "__mingw_pformat"),
]

SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}

IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)
    return condition


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def sha256(path):
    return hashlib.sha256(read(path)).hexdigest()


def check_debug_link(exe, image):
    link = pe_image.section(image, ".gnu_debuglink")
    if not check(link is not None, "no .gnu_debuglink section"):
        return
    contents = image.data[link.file_offset:link.file_offset + link.memory_size]
    name = contents[:contents.index(b"\0")].decode()
    crc_at = (len(name) + 1 + 3) // 4 * 4
    crc = struct.unpack_from("<I", contents, crc_at)[0]
    debug = exe + ".debug"
    check(name == os.path.basename(debug), "the debug link names %r" % name)
    if check(os.path.exists(debug), debug + " does not exist"):
        check(crc == zlib.crc32(read(debug)), "the debug link's CRC is not that of " + debug)


def check_symbols(exe, nm, addr2line):
    listing = run([nm, exe + ".debug"])
    if not check(listing.returncode == 0, "nm: " + listing.stderr.strip()):
        return
    symbols = listing.stdout.splitlines()
    win_main = [line.split()[0] for line in symbols if line.endswith(" _WinMain@16")]
    if check(len(win_main) == 1, "the debug file has no WinMain"):
        where = run([addr2line, "-f", "-e", exe + ".debug", "0x" + win_main[0]]).stdout
        check(re.search(r"win_main\.cpp:\d+", where), "the debug file maps WinMain to %r" % where.strip())
    for what, pattern in UNWANTED:
        found = [line.split()[-1] for line in symbols if pattern in line]
        check(not found, "%s is linked in (%s)" % (what, ", ".join(found[:3])))


def check_manifest(image):
    manifests = [r[3] for r in pe_image.resources(image) if r[0] == pe_image.RT_MANIFEST]
    if not check(len(manifests) == 1, "%d manifests" % len(manifests)):
        return
    root = ElementTree.fromstring(manifests[0])
    levels = [e.get("level") for e in root.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")]
    check(levels == ["requireAdministrator"], "execution level %r" % levels)
    tested = [e.get("Id") for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")]
    check(sorted(tested) == sorted(SUPPORTED_OS),
          "supportedOS %s" % ", ".join(SUPPORTED_OS.get(i, i) for i in tested))


def shipped(args):
    image = pe_image.read_image(read(args.exe))
    debug_sections = [s.name for s in image.sections if s.name.startswith(".debug")]
    check(not debug_sections, "debug sections in the exe: " + ", ".join(debug_sections))
    check(image.symbol_count == 0, "%d symbols in the exe" % image.symbol_count)
    # The link writes no time stamp, and neither may the steps after it.
    check(image.time_stamp == 0, "the exe's time stamp is %d" % image.time_stamp)
    # The resources are read inside the image: the whole 32-bit address space is wanted.
    pe = struct.unpack_from("<I", image.data, 0x3C)[0]
    flags = struct.unpack_from("<H", image.data, pe + 22)[0]
    check(flags & IMAGE_FILE_LARGE_ADDRESS_AWARE, "the exe is not large-address-aware (flags 0x%04x)" % flags)
    check_debug_link(args.exe, image)
    check_symbols(args.exe, args.nm, args.addr2line)
    check_manifest(image)


def make_certificate(directory):
    """A CA and a code-signing certificate it issued, as PKCS#12 with a random
    password in a file; returns (CA file, PKCS#12 file, password file)."""
    def path(name):
        return os.path.join(directory, name)

    password = path("password")
    with open(os.open(password, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(secrets.token_hex(16) + "\n")
    with open(path("signer.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    steps = [
        ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"),
         "-out", path("ca.pem"), "-days", "2", "-subj", "/CN=Quorvelle Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("signer.key"),
         "-out", path("signer.csr"), "-subj", "/CN=Quorvelle Test Publisher"],
        ["x509", "-req", "-in", path("signer.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
         "-set_serial", "2", "-days", "2", "-extfile", path("signer.ext"), "-out", path("signer.pem")],
        ["pkcs12", "-export", "-inkey", path("signer.key"), "-in", path("signer.pem"),
         "-certfile", path("ca.pem"), "-out", path("signer.p12"), "-passout", "file:" + password],
    ]
    for step in steps:
        result = run(["openssl"] + step)
        if result.returncode != 0:
            raise SystemExit("openssl %s: %s" % (step[0], result.stderr))
    return path("ca.pem"), path("signer.p12"), password


def verify(exe, ca):
    return run(["osslsigncode", "verify", "-CAfile", ca, "-in", exe])


def signed_content(data):
    """The bytes that the signature covers, as they stand in an unsigned file:
    the checksum and the certificate table's directory entry zeroed, the
    certificate table itself cut off."""
    image = pe_image.read_image(data)
    offset, size = pe_image.directory(image, pe_image.SECURITY)
    content = bytearray(data[:offset] if size else data)
    content[image.checksum_offset:image.checksum_offset + 4] = bytes(4)
    entry = image.directory_offset + 8 * pe_image.SECURITY
    content[entry:entry + 8] = bytes(8)
    return bytes(content)


def build(args, environment, targets=("QuorvelleUpdate",)):
    jobs = str(min(6, os.cpu_count() or 1))
    result = run(["cmake", "--build", args.build, "-j", jobs, "--target"] + list(targets), env=environment)
    if result.returncode != 0:
        raise SystemExit("the signed build failed:\n" + result.stdout[-3000:] + result.stderr[-3000:])
    return os.path.join(args.build, "src", "QuorvelleUpdate.exe"), result.stdout


def signed(args):
    for tool in ("openssl", "osslsigncode"):
        if shutil.which(tool) is None:
            raise SystemExit(tool + " is not installed (scripts/install-deps.sh installs it)")
    environment = dict(os.environ)
    if args.source_date_epoch:
        environment["SOURCE_DATE_EPOCH"] = args.source_date_epoch
    environment.setdefault("SOURCE_DATE_EPOCH", "1767225600")  # any fixed time: two builds agree

    # From scratch: an earlier build's objects may hold another banner date.
    shutil.rmtree(args.build, ignore_errors=True)
    certificates = os.path.join(args.build, "certificate")
    os.makedirs(certificates)
    ca, pkcs12, password = make_certificate(certificates)

    configure = ["cmake", "-S", args.source, "-B", args.build, "-DCMAKE_BUILD_TYPE=Release",
                 "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(args.source, "cmake", "i686-w64-mingw32.cmake"),
                 "-DQV_HOST_TOOLS=" + args.host_tools, "-DQV_PAYLOAD_DIR=" + args.payload_dir,
                 "-DQV_SIGN_PKCS12=" + pkcs12, "-DQV_SIGN_PASSWORD_FILE=" + password]
    if not args.payload_dir:
        # The demo payload is signed only when asked for by name.
        refused = run(configure, env=environment)
        check(refused.returncode != 0 and "not signing the demo update" in refused.stderr
              and "QV_PAYLOAD_DIR" in refused.stderr,
              "a signed build of the demo payload is not refused:\n" + refused.stderr[-2000:])
        configure.append("-DQV_SIGN_DEMO=ON")
    result = run(configure, env=environment)
    if result.returncode != 0:
        raise SystemExit("configuring the signed build failed:\n" + result.stdout + result.stderr)
    test_programs = [os.path.join(args.build, path) for path in args.test_program]
    names = [os.path.splitext(os.path.basename(path))[0] for path in test_programs]
    exe, output = build(args, environment, ["QuorvelleUpdate"] + names)
    check(re.search(r"QuorvelleUpdate\.exe: signed with .*: the update to \S+ from resources/update\.toml",
                    output) is not None, "the signed build does not name what it signed:\n" + output[-2000:])
    record = read(os.path.join(os.path.dirname(exe), "QuorvelleUpdate.record.txt")).decode()
    check("signature    signed by CN=" in record, "the record does not say who signed:\n" + record)

    verified = verify(exe, ca)
    print(verified.stdout)
    check(verified.returncode == 0 and "Signature verification: ok" in verified.stdout,
          "osslsigncode verify refuses the signed exe")

    check_test_programs(test_programs, output, ca)

    data = bytearray(read(exe))
    text = pe_image.section(pe_image.read_image(bytes(data)), ".text")
    data[text.file_offset + text.file_size // 2] ^= 0x01
    changed = os.path.join(args.build, "changed-text.exe")
    with open(changed, "wb") as f:
        f.write(data)
    refused = verify(changed, ca)
    check(refused.returncode != 0 and "MISMATCH" in refused.stdout,
          "osslsigncode verify accepts the exe with a changed byte of .text")

    if args.source_date_epoch:  # the unsigned build's banner has the same date
        unsigned = read(args.unsigned)
        padding = bytes(-len(unsigned) % 8)  # the signature starts on an 8-byte boundary
        check(signed_content(read(exe)) == signed_content(unsigned) + padding,
              "the signed exe without its signature is not " + args.unsigned)

    record_path = os.path.join(os.path.dirname(exe), "QuorvelleUpdate.record.txt")
    first = sha256(exe), sha256(exe + ".debug"), sha256(record_path)
    print("signed    %s  %s\n          %s  %s.debug\n          %s  %s" % (first[0], exe, first[1], exe,
                                                                     first[2], record_path))
    time.sleep(1.1)  # a step that wrote the time would now write another
    os.remove(exe)
    build(args, environment)
    again = sha256(exe), sha256(exe + ".debug"), sha256(record_path)
    check(again == first, "linking and signing again gives other bytes: %s %s %s" % again)

    command, directory, environment = scenario_test(args.tests, args.scenarios)
    command[command.index("--exe") + 1] = exe
    scenario = subprocess.run(command, cwd=directory, env=environment)
    check(scenario.returncode == 0, "%s fails with the signed exe" % args.scenarios)


def check_test_programs(paths, output, ca):
    """The test builds of the installer in a signed build: no certificate
    table, nothing for osslsigncode to verify, and the build says so."""
    check(paths, "no test build of the installer to check")
    for path in paths:
        name = os.path.basename(path)
        if not check(os.path.exists(path), path + " was not built"):
            continue
        table = pe_image.directory(pe_image.read_image(read(path)), pe_image.SECURITY)
        check(table == (0, 0), "%s carries a certificate table (offset %d, %d bytes)" % ((name,) + table))
        check(verify(path, ca).returncode != 0, "osslsigncode verify accepts " + name)
        check(re.search(r"%s: signed with" % re.escape(name), output) is None, "the build signs " + name)
        record = os.path.splitext(path)[0] + ".record.txt"
        if os.path.exists(record):
            check("signature    unsigned" in read(record).decode(),
                  "the record of %s does not say unsigned" % name)


def scenario_test(build, name):
    """The command of CTest's test `name` in `build`, its directory and environment."""
    listing = run(["ctest", "--test-dir", build, "--show-only=json-v1", "-R", "^%s$" % name])
    test = next((t for t in json.loads(listing.stdout)["tests"] if t["name"] == name), None)
    if test is None:
        raise SystemExit("no test %s in %s" % (name, build))
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    environment = dict(os.environ)
    environment.update(v.split("=", 1) for v in properties.get("ENVIRONMENT", []))
    return test["command"], properties.get("WORKING_DIRECTORY"), environment


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    one = commands.add_parser("shipped")
    one.add_argument("exe")
    one.add_argument("--nm", required=True)
    one.add_argument("--addr2line", required=True)
    two = commands.add_parser("signed")
    two.add_argument("--source", required=True)
    two.add_argument("--build", required=True, help="the signed build's directory")
    two.add_argument("--unsigned", required=True, help="QuorvelleUpdate.exe of the unsigned build")
    two.add_argument("--host-tools", default="")
    two.add_argument("--payload-dir", default="")
    two.add_argument("--source-date-epoch", default="",
                     help="SOURCE_DATE_EPOCH of the unsigned build, when it had one")
    two.add_argument("--tests", required=True, help="the build whose CTest test runs the scenarios")
    two.add_argument("--scenarios", required=True, help="that test's name; it runs with the signed exe")
    two.add_argument("--test-program", action="append", default=[],
                     help="a test build of the installer, by its path in the build; it stays unsigned")
    args = parser.parse_args()
    if args.command == "shipped":
        shipped(args)
    else:
        signed(args)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
