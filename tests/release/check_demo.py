#!/usr/bin/env python3
"""`make demo`'s script on the build under test, in a scratch folder of its own: it
exits 0, prints every command before it runs it, shows the alias of the long name,
extracts every file of the sample release byte for byte under its DOS name, and leaves
the sample release in the tree as it was."""

import argparse
import os
import subprocess
import sys
import tempfile

# The sample's one host name that is not a valid 8.3 name, and the alias DOS gives it.
ALIASES = {"release-notes.txt": "RELEAS~1.TXT"}
COMMANDS = ["cd release", "tolva '*.*'", "untolva -l *.VRN", "untolva -t *.VRN",
            "untolva -c *.VRN", "untolva -d ../unpacked *.VRN"]


def snapshot(folder):
    """Every entry of the folder with its bytes and modification time."""
    taken = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, "rb") as data:
            taken[name] = (data.read(), os.stat(path).st_mtime_ns)
    return taken


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--demo", required=True, help="demo/run.sh")
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    release = os.path.join(os.path.dirname(os.path.abspath(args.demo)), "release")
    before = snapshot(release)

    faults = []
    with tempfile.TemporaryDirectory() as work:
        scratch = os.path.join(work, "demo")
        run = subprocess.run(["bash", args.demo, args.build, scratch], capture_output=True,
                             text=True, start_new_session=True, stdin=subprocess.DEVNULL,
                             timeout=120)
        if run.returncode != 0:
            faults.append(f"the demo exited {run.returncode}:\n{run.stdout}{run.stderr}")
        shown = run.stdout.splitlines()
        for command in COMMANDS:
            if "$ " + command not in shown:
                faults.append(f"the demo did not print '$ {command}'")
        for alias in ALIASES.values():
            if "Imploding " + alias not in run.stdout:
                faults.append(f"tolva's output shows no 'Imploding {alias}'")
        unpacked = os.path.join(scratch, "unpacked")
        got = snapshot(unpacked) if os.path.isdir(unpacked) else {}
        for name, (data, _) in before.items():
            dos_name = ALIASES.get(name, name.upper())
            if got.pop(dos_name, (None,))[0] != data:
                faults.append(f"{dos_name} is not extracted as {name} is")
        if got:
            faults.append(f"extracted besides the sample: {sorted(got)}")
    if snapshot(release) != before:
        faults.append(f"the demo changed {release}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
