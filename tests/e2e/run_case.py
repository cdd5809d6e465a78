#!/usr/bin/env python3
"""Runs one end-to-end case of TOLVA and compares its output and exit code.

A case is NAME.sh beside NAME.out (the exact bytes expected on standard output) and
NAME.rc (the exit code). The script runs under bash in a fresh temporary directory, in a
session of its own (so that no terminal of the caller is the program's controlling
terminal and the refusal tone rings no bell), with $TOLVA the program under test, $UNPACK the test reader of packed files
(tools/tolva_unpack.cpp) and $E2E the directory of the helpers (pty_run.py, lib.sh). Standard error is shown only when the
case fails.

--update rewrites NAME.out and NAME.rc from the run instead of comparing: for a
deliberate change of behaviour, reviewed as the diff of the expectation files.
"""

import argparse
import difflib
import os
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# A case script that exits with this code cannot run on this machine (it says why on
# standard error); CTest shows it as skipped.
SKIPPED = 77


def readable_lines(data):
    """The bytes as lines that show every control character (CR as \\r, ...)."""
    text = data.decode("latin-1")
    lines = text.split("\n")
    shown = []
    for index, line in enumerate(lines):
        body = repr(line)[1:-1]
        shown.append(body + ("\\n" if index < len(lines) - 1 else ""))
    if shown and shown[-1] == "":
        shown.pop()
    return shown


def remove_tree(path):
    """Removes the case's directory, read-only entries included."""
    def make_writable_and_retry(function, failed_path, _info):
        os.chmod(failed_path, stat.S_IRWXU)
        parent = os.path.dirname(failed_path)
        os.chmod(parent, stat.S_IRWXU)
        function(failed_path)
    shutil.rmtree(path, onerror=make_writable_and_retry)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tolva", required=True, help="the program under test")
    parser.add_argument("--update", action="store_true", help="rewrite the expectations")
    parser.add_argument("case", help="the case script NAME.sh")
    args = parser.parse_args()

    script = os.path.abspath(args.case)
    base = script[: -len(".sh")]
    name = os.path.basename(base)
    expected_out_path = base + ".out"
    expected_rc_path = base + ".rc"

    environment = dict(os.environ)
    environment["TOLVA"] = os.path.abspath(args.tolva)
    # The test reader of packed files, built beside the program.
    environment["UNPACK"] = os.path.join(os.path.dirname(os.path.abspath(args.tolva)), "tolva_unpack")
    environment["E2E"] = HERE
    environment["LC_ALL"] = "C"

    workdir = tempfile.mkdtemp(prefix="tolva-e2e-")
    try:
        run = subprocess.run(["bash", script], cwd=workdir, env=environment,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, start_new_session=True)
    finally:
        remove_tree(workdir)

    if run.returncode == SKIPPED:
        print("%s: skipped: %s" % (name, run.stderr.decode("latin-1").strip() or "by the case"))
        return SKIPPED

    if args.update:
        with open(expected_out_path, "wb") as out:
            out.write(run.stdout)
        with open(expected_rc_path, "w") as rc:
            rc.write("%d\n" % run.returncode)
        print("%s: expectations rewritten (exit code %d)" % (name, run.returncode))
        return 0

    with open(expected_out_path, "rb") as out:
        expected_out = out.read()
    with open(expected_rc_path) as rc:
        expected_rc = int(rc.read().strip())

    failed = False
    if run.stdout != expected_out:
        failed = True
        print("%s: standard output differs from %s" % (name, os.path.basename(expected_out_path)))
        diff = difflib.unified_diff(readable_lines(expected_out), readable_lines(run.stdout),
                                    "expected", "actual", lineterm="")
        for line in diff:
            print(line)
    if run.returncode != expected_rc:
        failed = True
        print("%s: exit code %d, expected %d" % (name, run.returncode, expected_rc))
    if failed:
        if run.stderr:
            print("--- standard error of the case:")
            sys.stdout.write(run.stderr.decode("latin-1"))
        return 1
    print("%s: ok" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
