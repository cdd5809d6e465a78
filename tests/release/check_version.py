#!/usr/bin/env python3
"""The one version of the release, as everything shows it: tolva's banner, untolva
--version and the title line of each manual page all name the version that the build
was given (the package's version is checked with the package, by check_package.py)."""

import argparse
import shlex
import subprocess
import sys


def banner_version_line(tolva):
    # No argument: the banner, then the usage line, exit 0. A session of its own, so
    # that the refusal tone rings no terminal of the caller's.
    run = subprocess.run([tolva], capture_output=True, start_new_session=True,
                         stdin=subprocess.DEVNULL, timeout=60)
    lines = run.stdout.decode("latin-1").split("\r\n")
    return next((line for line in lines if line.startswith("TOLVA - ")), None)


def page_version(page):
    with open(page, encoding="utf-8") as text:
        title = text.readline()
    fields = shlex.split(title)
    # .TH NAME SECTION DATE SOURCE MANUAL: the source names the release.
    return fields[4] if len(fields) > 4 and fields[0] == ".TH" else None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--version", required=True)
    parser.add_argument("--tolva", required=True)
    parser.add_argument("--untolva", required=True)
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()

    faults = []
    banner = banner_version_line(args.tolva)
    want = "TOLVA - Varnel Software Distribution System v" + args.version
    if banner != want:
        faults.append(f"tolva's banner is {banner!r}, not {want!r}")
    shown = subprocess.run([args.untolva, "--version"], capture_output=True, timeout=60)
    want = f"untolva {args.version}\n".encode()
    if shown.returncode != 0 or shown.stdout != want:
        faults.append(f"untolva --version gave {shown.stdout!r} (exit {shown.returncode}), "
                      f"not {want!r}")
    for page in args.pages:
        named = page_version(page)
        if named != "TOLVA " + args.version:
            faults.append(f"{page}: the title line names {named!r}, not 'TOLVA {args.version}'")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
