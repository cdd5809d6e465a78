#!/usr/bin/env python3
"""A plain `make` into a fresh build folder builds the two programs and nothing else: no
test program, no library built for the tests only, even where GoogleTest is installed."""

import argparse
import os
import subprocess
import sys
import tempfile

PROGRAMS = ("tolva", "untolva")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    # The make that runs the tests must not hand its job slots or flags to this one.
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES")}

    faults = []
    with tempfile.TemporaryDirectory() as build:
        made = subprocess.run(["make", f"BUILD={build}", "JOBS=2"], cwd=args.source,
                              env=environment, capture_output=True, text=True, timeout=600)
        if made.returncode != 0:
            faults.append(f"make exited {made.returncode}:\n{made.stdout}{made.stderr}")
        for program in PROGRAMS:
            path = os.path.join(build, program)
            if not os.access(path, os.X_OK):
                faults.append(f"make built no {program}")
        extra = []
        for folder, _, names in os.walk(build):
            for name in names:
                if name.endswith("_tests") or name == "tolva_unpack" or "_checked" in name:
                    extra.append(os.path.relpath(os.path.join(folder, name), build))
        if extra:
            faults.append(f"make built what only the tests need: {sorted(extra)}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
