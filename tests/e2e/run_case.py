#!/usr/bin/env python3
"""Runs one end-to-end case of TOLVA and compares its output and exit code.

A case is NAME.sh beside NAME.out (the exact bytes expected on standard output), an
optional NAME.rc (the exit code; 0 when there is none) and an optional NAME.err (the
exact bytes expected on standard error; empty when there is none). The script runs under bash in a fresh temporary directory, in a
session of its own (so that no terminal of the caller is the program's controlling
terminal and the refusal tone rings no bell), with $TOLVA the program under test, $UNPACK the test reader of packed files
(tools/tolva_unpack.cpp), $UNTOLVA the reader of packed files that ships beside the program,
$IO_FAULT the preloaded library of tools/io_fault.cpp, $CHANGE_ON_WRITE that of
tools/change_on_write.cpp, $FAILING_MALLOC the preloadable
allocator that fails on demand (tools/failing_malloc.cpp; absent where the host cannot build
it) and $E2E the directory of the helpers (pty_run.py, lib.sh).

--update rewrites the expectation files from the run instead of comparing: for a
deliberate change of behaviour, reviewed as the diff of those files. NAME.rc and NAME.err
are written only when they say something (an exit code other than 0, a non-empty
standard error) and removed otherwise.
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


def read_optional(path, absent):
    """The bytes of an expectation file that may be left out, or what its absence means."""
    if not os.path.exists(path):
        return absent
    with open(path, "rb") as data:
        return data.read()


def write_optional(path, data):
    """Writes an expectation file that is left out when it would hold what its absence means."""
    if data:
        with open(path, "wb") as out:
            out.write(data)
    elif os.path.exists(path):
        os.remove(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tolva", required=True, help="the program under test")
    parser.add_argument("--untolva", help="the reader of packed files (default: beside the program)")
    parser.add_argument("--update", action="store_true", help="rewrite the expectations")
    parser.add_argument("case", help="the case script NAME.sh")
    args = parser.parse_args()

    script = os.path.abspath(args.case)
    base = script[: -len(".sh")]
    name = os.path.basename(base)
    expected_out_path = base + ".out"
    expected_rc_path = base + ".rc"
    expected_err_path = base + ".err"

    environment = dict(os.environ)
    environment["TOLVA"] = os.path.abspath(args.tolva)
    # The test reader of packed files, built beside the program.
    environment["UNPACK"] = os.path.join(os.path.dirname(os.path.abspath(args.tolva)), "tolva_unpack")
    environment["UNTOLVA"] = os.path.abspath(args.untolva) if args.untolva else os.path.join(
        os.path.dirname(os.path.abspath(args.tolva)), "untolva")
    # The preloaded library that makes a read or write fail half-way (tools/io_fault.cpp).
    environment["IO_FAULT"] = os.path.join(os.path.dirname(os.path.abspath(args.tolva)), "tolva_io_fault.so")
    # The preloaded library that plays another writer (tools/change_on_write.cpp).
    environment["CHANGE_ON_WRITE"] = os.path.join(os.path.dirname(os.path.abspath(args.tolva)),
                                                  "tolva_change_on_write.so")
    # The preloadable allocator that fails from the n-th request on, where the host has one.
    environment["FAILING_MALLOC"] = os.path.join(os.path.dirname(os.path.abspath(args.tolva)),
                                                 "tolva_failing_malloc.so")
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
        write_optional(expected_rc_path, b"%d\n" % run.returncode if run.returncode else b"")
        write_optional(expected_err_path, run.stderr)
        print("%s: expectations rewritten (exit code %d)" % (name, run.returncode))
        return 0

    with open(expected_out_path, "rb") as out:
        expected_out = out.read()
    expected_rc = int(read_optional(expected_rc_path, b"0").strip())
    expected_err = read_optional(expected_err_path, b"")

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
    if run.stderr != expected_err:
        failed = True
        print("%s: standard error differs from %s" % (
            name, os.path.basename(expected_err_path) if expected_err else "the empty expectation"))
        diff = difflib.unified_diff(readable_lines(expected_err), readable_lines(run.stderr),
                                    "expected", "actual", lineterm="")
        for line in diff:
            print(line)
    if failed:
        return 1
    print("%s: ok" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
