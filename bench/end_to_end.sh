#!/usr/bin/env bash
# end_to_end.sh - the whole program against gzip -1, gzip -6, pigz -6 and zstd -3 on the same
# files, all on one CPU: `make bench` runs it with the bench build's folder as $1. Not a test.
#
# Five files of 8 MiB are made in a temporary folder: English text (the host's licence
# texts joined), C++ headers (the host's C++ library headers joined), an executable of the
# host, random bytes (fixed seed) and zeros. Each is packed with `tolva FILE` in that folder,
# as a user would, and compressed by each peer that is installed (`PEER -c FILE >/dev/null`;
# the missing ones are named), every run under `taskset -c $TOLVA_BENCH_CPU` (CPU 0 unless
# set), the runs of one round paired in one loop so that all meet the same state of the
# machine; the fastest of the rounds counts. The tables give MB/s (10^6 bytes of input per
# second) for each program, and tolva's speed as a ratio of each peer's, with the largest
# peak RSS of the tolva runs. Each tolva run must end with exit code 0 and leave its source
# as it was.
set -euo pipefail

build=${1:?usage: end_to_end.sh BENCH_BUILD_FOLDER}
tolva=$(cd "$build" && pwd)/tolva
[ -x "$tolva" ] || { echo "end_to_end.sh: $tolva is not built" >&2; exit 1; }
command -v gzip >/dev/null || { echo "end_to_end.sh: gzip is not installed" >&2; exit 1; }
command -v taskset >/dev/null || { echo "end_to_end.sh: taskset is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "end_to_end.sh: /usr/bin/time is not installed" >&2; exit 1; }
cpu=${TOLVA_BENCH_CPU:-0}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

size=$((8 << 20))
runs=${TOLVA_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes the joined bytes of the files on standard input (one name a line), repeated and
# cut to $size, into $1.
join_to_size() {
    local out=$1
    xargs -d '\n' cat -- > "$work/joined"
    [ -s "$work/joined" ] || { echo "end_to_end.sh: no bytes for $out" >&2; exit 1; }
    : > "$out"
    while [ "$(stat -c %s "$out")" -lt "$size" ]; do cat "$work/joined" >> "$out"; done
    truncate -s "$size" "$out"
    rm -f "$work/joined"
}

# English text: the licence texts of the host, else the project's own documents.
{ find /usr/share/common-licenses -type f 2>/dev/null | sort | grep . ||
  find "$source_dir" -maxdepth 2 -name '*.md' | sort; } | join_to_size "$work/TEXT.TXT"
# C++ headers: the C++ library of the host, else the project's own headers.
{ find /usr/include/c++ -type f 2>/dev/null | sort | grep . ||
  find "$source_dir" -name '*.h' | sort; } | join_to_size "$work/HEADERS.H"
# An executable: the first large one of the host found here, else tolva itself.
executable=$tolva
for candidate in /usr/bin/gdb /usr/bin/ctest /usr/bin/cmake /usr/bin/python3; do
    candidate=$(readlink -f "$candidate" 2>/dev/null || true)
    if [ -f "$candidate" ] && [ "$(stat -c %s "$candidate")" -ge $((4 << 20)) ]; then
        executable=$candidate
        break
    fi
done
echo "$executable" | join_to_size "$work/PROGRAM.EXE"
python3 -c 'import random, sys; random.seed(20261222); sys.stdout.buffer.write(random.randbytes(int(sys.argv[1])))' \
    "$size" > "$work/RANDOM.BIN"
head -c "$size" /dev/zero > "$work/ZEROS.BIN"

echo
echo "End to end on CPU $cpu alone: tolva FILE and each peer, $((size >> 20)) MiB files, fastest of"
echo "$runs paired rounds (executable: $executable)"
python3 - "$tolva" "$work" "$runs" "$cpu" <<'PY'
import hashlib, os, shutil, subprocess, sys, time

tolva, work, runs, cpu = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
classes = [("text", "TEXT.TXT"), ("C++ headers", "HEADERS.H"), ("executable", "PROGRAM.EXE"),
           ("random", "RANDOM.BIN"), ("zeros", "ZEROS.BIN")]
# The peers, each with the options of its run; pigz gets its usual threads, which share
# the one CPU.
peers = [("gzip -1", ["gzip", "-1", "-c"]), ("gzip -6", ["gzip", "-6", "-c"]),
         ("pigz -6", ["pigz", "-6", "-c"]), ("zstd -3", ["zstd", "-3", "-q", "-c"])]
present = [(label, argv) for label, argv in peers if shutil.which(argv[0])]
missing = [label for label, argv in peers if not shutil.which(argv[0])]
print("peers missing: " + (", ".join(missing) if missing else "none"))

rss_file = os.path.join(work, "rss")

def timed(argv, stdout):
    """Runs argv in the work folder on the one CPU under time(1), which a forked Python would
    inflate the peak RSS of; gives (seconds, exit code, peak RSS in KiB). Every program pays
    the same."""
    start = time.perf_counter()
    code = subprocess.call(["taskset", "-c", cpu, "/usr/bin/time", "-f", "%M", "-o", rss_file] + argv,
                           cwd=work, stdout=stdout)
    seconds = time.perf_counter() - start
    with open(rss_file) as f:
        rss = int(f.read().split()[-1])
    return seconds, code, rss

def checksum(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()

def remove_packed():
    for name in os.listdir(work):
        if name.endswith(".VRN") or name == "rss":
            os.remove(os.path.join(work, name))

rows = []
failed = False
with open(os.devnull, "wb") as null:
    for label, name in classes:
        path = os.path.join(work, name)
        size = os.path.getsize(path)
        before = checksum(path)
        best_tolva = float("inf")
        best_peer = {peer: float("inf") for peer, _ in present}
        peak = packed = 0
        for _ in range(runs):
            remove_packed()
            seconds, code, rss = timed([tolva, name], null)
            if code != 0:
                print(f"{label}: tolva ended with exit code {code}")
                failed = True
            best_tolva = min(best_tolva, seconds)
            peak = max(peak, rss)
            packed = sum(os.path.getsize(os.path.join(work, n)) for n in os.listdir(work)
                         if n.endswith(".VRN"))
            for peer, argv in present:
                seconds, code, _ = timed(argv + [name], null)
                if code != 0:
                    print(f"{label}: {peer} ended with exit code {code}")
                    failed = True
                best_peer[peer] = min(best_peer[peer], seconds)
        remove_packed()
        if checksum(path) != before:
            print(f"{label}: the source was changed by the run")
            failed = True
        rates = {peer: size / best_peer[peer] / 1e6 for peer, _ in present}
        rows.append((label, size, packed, size / best_tolva / 1e6, rates, peak))

names = [peer for peer, _ in present]
print()
print("MB/s" + " " * 10 + f"{'bytes':>10}{'packed':>10}{'tolva':>9}" + "".join(f"{n:>9}" for n in names)
      + f"{'peak RSS':>11}")
for label, size, packed, rate, rates, peak in rows:
    print(f"{label:<14}{size:>10}{packed:>10}{rate:>9.1f}" + "".join(f"{rates[n]:>9.1f}" for n in names)
          + f"{peak / 1024:>7.1f} MiB")
print()
print("tolva / peer  " + "".join(f"{n:>9}" for n in names))
for label, size, packed, rate, rates, peak in rows:
    print(f"{label:<14}" + "".join(f"{rate / rates[n]:>8.2f}x" for n in names))
sys.exit(1 if failed else 0)
PY
