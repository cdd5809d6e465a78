#!/usr/bin/env python3
"""The Debian package as `make deb` makes it, made here with cpack from the build under
test and looked into with dpkg-deb: its name, version and dependencies, every path in
it with its owner and mode, the manual pages and documents as the tree has them, and
programs that run. Skipped (exit 77) where a tool that CPack needs for a Debian package
is missing (dpkg-deb; dpkg-shlibdeps and file, which find the dependencies)."""

import argparse
import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
DOC = "usr/share/doc/tolva/"
MAN = "usr/share/man/man1/"
PROGRAM = "-rwxr-xr-x"
DATA = "-rw-r--r--"
# Every file of the package, with its mode; every folder on the way is drwxr-xr-x.
EXPECTED_FILES = {
    "usr/bin/tolva": PROGRAM,
    "usr/bin/untolva": PROGRAM,
    MAN + "tolva.1.gz": DATA,
    MAN + "untolva.1.gz": DATA,
    DOC + "README.md": DATA,
    DOC + "packed-file.md": DATA,
    DOC + "copyright": DATA,
    DOC + "changelog.gz": DATA,
}


def deb(*arguments):
    return subprocess.run(["dpkg-deb", *arguments], capture_output=True, text=True,
                          check=True).stdout


def check_fields(package, version, faults):
    want = {"Package": "tolva", "Version": version, "Architecture": None,
            "Maintainer": None, "Section": "utils", "Priority": "optional"}
    for field, value in want.items():
        got = deb("-f", package, field).strip()
        if not got or (value is not None and got != value):
            faults.append(f"control field {field} is {got!r}, not {value or 'set'!r}")
    if "libc6" not in deb("-f", package, "Depends"):
        faults.append("Depends does not name libc6")


def check_contents(package, faults):
    folders = set()
    files = {}
    for line in deb("-c", package).splitlines():
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        path = path.removeprefix("./")
        if owner != "root/root":
            faults.append(f"{path} is owned by {owner}")
        if mode.startswith("d"):
            folders.add(path.rstrip("/"))
            if mode != "drwxr-xr-x":
                faults.append(f"folder {path} has mode {mode}")
        else:
            files[path] = mode
    if files != EXPECTED_FILES:
        faults.append(f"the package holds {sorted(files.items())}, "
                      f"not {sorted(EXPECTED_FILES.items())}")
    needed = {os.path.dirname(path) for path in EXPECTED_FILES}
    for folder in list(needed):
        while folder:
            needed.add(folder)
            folder = os.path.dirname(folder)
    if folders != needed:
        faults.append(f"the package's folders are {sorted(folders)}, not {sorted(needed)}")


def same_bytes(unpacked, path, tree_file, faults, compressed=False):
    opener = gzip.open if compressed else open
    with opener(os.path.join(unpacked, path), "rb") as got, open(tree_file, "rb") as want:
        if got.read() != want.read():
            faults.append(f"{path} differs from {tree_file}")


def check_unpacked(package, source, version, work, faults):
    unpacked = os.path.join(work, "root")
    deb("-x", package, unpacked)
    for page in ("tolva.1", "untolva.1"):
        same_bytes(unpacked, MAN + page + ".gz", os.path.join(source, "docs", page), faults,
                   compressed=True)
    same_bytes(unpacked, DOC + "README.md", os.path.join(source, "README.md"), faults)
    same_bytes(unpacked, DOC + "packed-file.md", os.path.join(source, "docs/packed-file.md"),
               faults)
    with gzip.open(os.path.join(unpacked, DOC + "changelog.gz"), "rt") as changelog:
        first = changelog.readline()
    if not first.startswith(f"tolva ({version}) "):
        faults.append(f"the changelog starts {first!r}")
    for program in ("tolva", "untolva") if shutil.which("nm") else ():
        path = os.path.join(unpacked, "usr/bin", program)
        symbols = subprocess.run(["nm", path], capture_output=True, text=True)
        if symbols.stdout.strip():
            faults.append(f"{program} is not stripped")
    shown = subprocess.run([os.path.join(unpacked, "usr/bin/untolva"), "--version"],
                           capture_output=True, text=True)
    if shown.stdout != f"untolva {version}\n":
        faults.append(f"the packaged untolva --version gave {shown.stdout!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "file"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed: no package is made", file=sys.stderr)
            return SKIPPED

    with tempfile.TemporaryDirectory() as work:
        made = subprocess.run([args.cpack, "-G", "DEB", "-B", work], cwd=args.build,
                              capture_output=True, text=True)
        packages = glob.glob(os.path.join(work, f"tolva_{args.version}_*.deb"))
        if made.returncode != 0 or len(packages) != 1:
            print(made.stdout + made.stderr, file=sys.stderr)
            print(f"cpack exited {made.returncode} and made {packages}", file=sys.stderr)
            return 1
        faults = []
        check_fields(packages[0], args.version, faults)
        check_contents(packages[0], faults)
        check_unpacked(packages[0], args.source, args.version, work, faults)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
