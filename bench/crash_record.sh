#!/usr/bin/env bash
# crash_record.sh - `make bench`: what the crash record costs. Not a test.
#
# Usage: bench/crash_record.sh BUILD_FOLDER (the folder that holds the tolva executable).
# Packs, with this tolva and with a baseline tolva built from the commit before the crash
# record came in (or $TOLVA_BASELINE, when set), in turns and best of five:
#   - a text file of 64 MiB, end to end (from the durable size on: record, commits);
#   - text files just below and at the durable size (8 MiB);
#   - a folder of 2000 text files of 1 to 10 KB (`tolva *.*`), per file.
# Prints each figure for both builds and their ratio, and the peak resident set size; then,
# for sources of 1 to 64 MiB, what the commits that cover a power cut (a record and its
# folder, the source after its restore) cost beside packing the file: the figure that
# fixes the size from which a run makes them.
set -euo pipefail

build=${1:?usage: crash_record.sh BUILD_FOLDER}
tolva=$(cd "$build" && pwd)/tolva
[ -x "$tolva" ] || { echo "crash_record.sh: no tolva in $build" >&2; exit 1; }

baseline=${TOLVA_BASELINE:-}
if [ -z "$baseline" ]; then
    here=$(cd "$(dirname "$0")/.." && pwd)
    added=$(git -C "$here" log --diff-filter=A --format=%H -- platform/crash_record.cpp | tail -n 1)
    if [ -n "$added" ]; then
        before=$(git -C "$here" rev-parse "$added^")
        source="$(cd "$build" && pwd)/baseline-source"
        binary="$(cd "$build" && pwd)/baseline-build"
        if [ ! -x "$binary/tolva" ] || [ "$(cat "$binary/commit" 2>/dev/null)" != "$before" ]; then
            rm -rf "$source" "$binary"
            git -C "$here" worktree prune
            git -C "$here" worktree add --detach "$source" "$before" > /dev/null 2>&1
            cmake -S "$source" -B "$binary" -DCMAKE_BUILD_TYPE=Release -DTOLVA_REQUIRE_TESTS=OFF > /dev/null
            cmake --build "$binary" --target tolva -j "${JOBS:-4}" > /dev/null
            echo "$before" > "$binary/commit"
            git -C "$here" worktree remove --force "$source" > /dev/null 2>&1 || true
        fi
        baseline="$binary/tolva"
    fi
fi
[ -x "${baseline:-}" ] || { echo "crash_record.sh: no baseline tolva; set TOLVA_BASELINE" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolva-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

PYTHONPATH="$(dirname "$0")" python3 - "$tolva" "$baseline" "$work" <<'PY'
import os, random, shutil, subprocess, sys, time

from timed import timed

tolva, baseline, work = sys.argv[1], sys.argv[2], sys.argv[3]
WORDS = ("the of and to in is that for it as with was on be by this are from at or an "
         "which have not had but all were when there can more one their will if so about "
         "file folder packed stream number source name entry directory table").split()
rng = random.Random(14)
text = (" ".join(rng.choice(WORDS) for _ in range(3_000_000)) + "\r\n").encode()


def text_of(size):
    return (text * (size // len(text) + 1))[:size]


def run(program, folder, pattern):
    """Seconds and peak RSS (KB, 0 without GNU time) of one run; the packed files go afterwards."""
    seconds, peak = timed([program, pattern], folder, work)
    for entry in os.listdir(folder):
        if entry.endswith(".VRN"):
            os.remove(os.path.join(folder, entry))
    return seconds, peak or 0


def paired(folder, pattern, rounds=5):
    """Best seconds and peak RSS of each build, the two run in turns."""
    best = {tolva: None, baseline: None}
    peaks = {tolva: 0, baseline: 0}
    for _ in range(rounds):
        for program in (baseline, tolva):
            seconds, peak = run(program, folder, pattern)
            best[program] = seconds if best[program] is None else min(best[program], seconds)
            peaks[program] = max(peaks[program], peak)
    return best, peaks


def one_file(size):
    folder = os.path.join(work, f"one-{size}")
    os.mkdir(folder)
    with open(os.path.join(folder, "TEXT.TXT"), "wb") as f:
        f.write(text_of(size))
    result = paired(folder, "TEXT.TXT")
    shutil.rmtree(folder)
    return result


def many_files(count):
    folder = os.path.join(work, "many")
    os.mkdir(folder)
    for i in range(count):
        size = rng.randint(1024, 10240)
        start = rng.randrange(len(text) - size)
        with open(os.path.join(folder, f"F{i:05d}.TXT"), "wb") as f:
            f.write(text[start:start + size])
    result = paired(folder, "*.*")
    shutil.rmtree(folder)
    return result


def commit_cost(size):
    """Best seconds of what the commits add at `size`: a small record committed with its
    folder, then the source rewritten in place and committed, as a run does."""
    folder = os.path.join(work, f"commit-{size}")
    os.mkdir(folder)
    path = os.path.join(folder, "TEXT.TXT")
    data = text_of(size)
    with open(path, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    best = None
    for _ in range(5):
        with open(path, "r+b") as f:
            f.write(data)  # the restore's writes, not yet on the disk
            f.flush()
            start = time.perf_counter()
            record = os.open(os.path.join(folder, "TOLVA000.TCR"), os.O_RDWR | os.O_CREAT)
            os.write(record, bytes(size // 128))
            os.fsync(record)
            os.close(record)
            directory = os.open(folder, os.O_RDONLY)
            os.fsync(directory)
            os.close(directory)
            os.fsync(f.fileno())
            spent = time.perf_counter() - start
        best = spent if best is None else min(best, spent)
    shutil.rmtree(folder)
    return best


print("the crash record's cost (best of 5, run in turns with the baseline)")
print(f"{'input':34} {'baseline':>12} {'with record':>12} {'ratio':>7} {'peak RSS':>9}")
durable = 8 << 20
for label, size in (("text 64 MiB, end to end", 64 << 20), ("text 8 MiB less 1 byte", durable - 1),
                    ("text 8 MiB", durable)):
    best, peaks = one_file(size)
    mbs = lambda seconds: size / seconds / 1e6
    print(f"{label:34} {mbs(best[baseline]):8.1f} MB/s {mbs(best[tolva]):7.1f} MB/s "
          f"{best[tolva] / best[baseline]:6.3f}x {peaks[tolva]:6d} KB")
count = 2000
best, peaks = many_files(count)
per = lambda seconds: seconds * 1000 / count
print(f"{'2000 files of 1-10 KB, per file':34} {per(best[baseline]):9.3f} ms {per(best[tolva]):9.3f} ms "
      f"{best[tolva] / best[baseline]:6.3f}x {peaks[tolva]:6d} KB")
print()
print("what the commits for a power cut cost, against packing the file (durable from 8 MiB)")
for size in (1 << 20, 4 << 20, 8 << 20, 16 << 20, 64 << 20):
    best, _ = one_file(size)
    commits = commit_cost(size)
    print(f"{'text ' + str(size >> 20) + ' MiB':34} {'packing':>6} {best[tolva] * 1000:8.1f} ms "
          f"{'commits':>8} {commits * 1000:7.1f} ms {commits / best[tolva] * 100:6.1f}%")
PY
