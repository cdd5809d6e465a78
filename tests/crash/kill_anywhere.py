#!/usr/bin/env python3
"""Kills tolva anywhere and checks that every source comes back exactly.

    kill_anywhere.py --tolva BIN --untolva BIN calls
    kill_anywhere.py --tolva BIN --untolva BIN moments [--size MIB] [--kills N]

`calls`: a run over a few small files is traced once to learn every system call it makes
and how often; then, for every occurrence of every call, a fresh copy of the folder is
packed with strace killing the run (SIGKILL) at exactly that occurrence. `moments`: large
sources of each kind (random, zeros, text, sparse) are packed and killed at random moments,
a third of them within the first 60 ms.

After each kill the folder is checked: every source is intact, or `untolva -r` in the
folder (exit 0) gives it back exactly (bytes, size, modification time, no more allocated
than before); no crash record is left, and every packed file left is complete. The
script prints one line per failed state and a summary, and exits 1 when any state could
not be restored.
"""

import argparse
import collections
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

OLD_TIME = 1_500_000_000_123_456_789  # nanoseconds: a time no run gives a file by itself
RECORD = re.compile(r"^TOLVA\d{3}\.TCR$", re.IGNORECASE)
PACKED = re.compile(r"^\d+\.VRN$")


def make_sources(folder, kinds, size):
    """Writes each source of `kinds` {name: kind}; gives {name: (bytes, st_blocks)}."""
    rng = random.Random(14)
    made = {}
    for name, kind in kinds.items():
        path = os.path.join(folder, name)
        if kind == "random":
            data = rng.randbytes(size)
        elif kind == "zeros":
            data = bytes(size)
        elif kind == "text":
            words = [b"tolva", b"packs", b"each", b"source", b"in", b"place", b"and", b"restores", b"it"]
            parts = []
            total = 0
            while total < size:
                line = b" ".join(rng.choice(words) for _ in range(rng.randrange(3, 14))) + b"\r\n"
                parts.append(line)
                total += len(line)
            data = b"".join(parts)[:size]
        elif kind == "sparse":
            data = None
        else:
            raise ValueError(kind)
        if data is None:
            # 200 holes, each between two short runs of data, then a hole to the end.
            with open(path, "wb") as out:
                out.truncate(size)
                step = max(size // 256, 8192)
                for i in range(200):
                    at = i * step
                    if at + 100 >= size:
                        break
                    out.seek(at)
                    out.write(rng.randbytes(100))
        else:
            with open(path, "wb") as out:
                out.write(data)
        os.utime(path, ns=(OLD_TIME, OLD_TIME))
        with open(path, "rb") as source:
            content = source.read()
        made[name] = (content, os.stat(path).st_blocks)
    return made


def check_folder(folder, sources, untolva):
    """Faults of the folder after a kill, after untolva -r when a record is there."""
    faults = []
    records = [n for n in os.listdir(folder) if RECORD.match(n)]
    if records:
        done = subprocess.run([untolva, "-r"], cwd=folder, capture_output=True, text=True)
        if done.returncode != 0:
            faults.append(f"untolva -r exit {done.returncode}: {done.stdout.strip()} {done.stderr.strip()}")
    left = [n for n in os.listdir(folder) if RECORD.match(n)]
    if left:
        faults.append(f"records left: {left}")
    for name, (content, blocks) in sources.items():
        path = os.path.join(folder, name)
        with open(path, "rb") as source:
            now = source.read()
        if now != content:
            where = next((i for i in range(min(len(now), len(content))) if now[i] != content[i]), None)
            faults.append(f"{name}: {len(now)} bytes, first difference at {where}")
            continue
        status = os.stat(path)
        if status.st_mtime_ns != OLD_TIME:
            faults.append(f"{name}: time {status.st_mtime_ns}")
        if status.st_blocks > blocks + 64:
            faults.append(f"{name}: {status.st_blocks} blocks allocated, {blocks} before")
    for name in os.listdir(folder):
        if PACKED.match(name):
            tested = subprocess.run([untolva, "-t", "-q", name], cwd=folder, capture_output=True, text=True)
            if tested.returncode != 0:
                faults.append(f"incomplete packed file {name}: {tested.stderr.strip()}")
    return faults


def syscall_counts(tolva, folder):
    """{system call: occurrences} of one whole run of tolva over the folder's files."""
    log = os.path.join(folder, "..", "trace.log")
    subprocess.run(["strace", "-f", "-qq", "-o", log, tolva, "*.*"], cwd=folder, capture_output=True, check=False)
    counts = collections.Counter()
    with open(log, encoding="utf-8", errors="replace") as trace:
        for line in trace:
            match = re.match(r"^(?:\d+\s+)?([a-z_0-9]+)\(", line)
            if match:
                counts[match.group(1)] += 1
    os.remove(log)
    return counts


def fresh_copy(pristine, work):
    if os.path.exists(work):
        shutil.rmtree(work)
    shutil.copytree(pristine, work, symlinks=True)
    for name in os.listdir(pristine):
        status = os.stat(os.path.join(pristine, name))
        os.utime(os.path.join(work, name), ns=(status.st_atime_ns, status.st_mtime_ns))
    # copytree fills holes: the sparse source is made again where there is one.


def run_calls(arguments):
    root = tempfile.mkdtemp(prefix="tolva-kill-")
    try:
        pristine = os.path.join(root, "pristine")
        os.mkdir(pristine)
        kinds = {"EMPTY.TXT": "zeros", "SMALL.TXT": "text", "MIDDLE.BIN": "random", "LARGE.TXT": "text"}
        sizes = {"EMPTY.TXT": 0, "SMALL.TXT": 5, "MIDDLE.BIN": 10003, "LARGE.TXT": 100003}
        sources = {}
        for name, kind in kinds.items():
            sources.update(make_sources(pristine, {name: kind}, sizes[name]))
        probe = os.path.join(root, "probe")
        fresh_copy(pristine, probe)
        counts = syscall_counts(arguments.tolva, probe)
        if not counts:
            print("strace traced nothing")
            return 77
        work = os.path.join(root, "work")
        states = 0
        bad = 0
        for call, count in sorted(counts.items()):
            for nth in range(1, count + 1):
                fresh_copy(pristine, work)
                subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", f"inject={call}:signal=KILL:when={nth}",
                                arguments.tolva, "*.*"], cwd=work, capture_output=True, check=False)
                states += 1
                faults = check_folder(work, sources, arguments.untolva)
                if faults:
                    bad += 1
                    print(f"killed at {call} #{nth}: " + "; ".join(faults))
        print(f"{states} states after a kill at every occurrence of {len(counts)} system calls, {bad} not restored")
        return 1 if bad else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


def run_moments(arguments):
    root = tempfile.mkdtemp(prefix="tolva-kill-")
    rng = random.Random(arguments.seed)
    size = arguments.size << 20
    states = 0
    bad = 0
    try:
        for kind in ("random", "zeros", "text", "sparse"):
            pristine = os.path.join(root, "pristine")
            if os.path.exists(pristine):
                shutil.rmtree(pristine)
            os.mkdir(pristine)
            name = f"{kind.upper()}.BIN"
            sources = make_sources(pristine, {name: kind}, size)
            # How long a whole run takes, to spread the kills over it.
            work = os.path.join(root, "work")
            started = time.monotonic()
            remake(pristine, work, name, kind, size)
            subprocess.run([arguments.tolva, name], cwd=work, capture_output=True, check=False)
            whole = time.monotonic() - started
            for kill in range(arguments.kills):
                remake(pristine, work, name, kind, size)
                delay = rng.uniform(0.0, 0.060) if kill % 3 == 0 else rng.uniform(0.0, whole * 1.1)
                run = subprocess.Popen([arguments.tolva, name], cwd=work, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
                time.sleep(delay)
                run.send_signal(signal.SIGKILL)
                run.wait()
                states += 1
                faults = check_folder(work, sources, arguments.untolva)
                if faults:
                    bad += 1
                    print(f"{kind}, killed after {delay * 1000:.1f} ms: " + "; ".join(faults))
        print(f"{states} states after a kill at a random moment, {bad} not restored")
        return 1 if bad else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


def remake(pristine, work, name, kind, size):
    """A fresh folder with the source as it was, holes included."""
    if os.path.exists(work):
        shutil.rmtree(work)
    os.mkdir(work)
    if kind == "sparse":
        make_sources(work, {name: kind}, size)
    else:
        shutil.copyfile(os.path.join(pristine, name), os.path.join(work, name))
        os.utime(os.path.join(work, name), ns=(OLD_TIME, OLD_TIME))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--tolva", required=True)
    parser.add_argument("--untolva", required=True)
    parser.add_argument("mode", choices=("calls", "moments"))
    parser.add_argument("--size", type=int, default=24, help="MiB per source (moments)")
    parser.add_argument("--kills", type=int, default=9, help="kills per kind of source (moments)")
    parser.add_argument("--seed", type=int, default=14)
    arguments = parser.parse_args()
    arguments.tolva = os.path.abspath(arguments.tolva)
    arguments.untolva = os.path.abspath(arguments.untolva)
    if arguments.mode == "calls":
        if shutil.which("strace") is None:
            print("strace is not installed")
            return 77
        return run_calls(arguments)
    return run_moments(arguments)


if __name__ == "__main__":
    sys.exit(main())
