#!/usr/bin/env bash
# many_files.sh - `make bench`: tolva over folders of many small files. Not a test.
#
# Usage: bench/many_files.sh BUILD_FOLDER (the folder that holds the tolva executable).
# Prints, per folder, the files packed, the time of the runs in milliseconds a file, and
# the largest peak resident set size of a run (GNU time's figure): 2000 files of 1 to 10 KB with short names,
# packed by `tolva *.*` in their folder; then 2000 and 20000 files of the same kind with
# long host names (every one of them gets an alias), half of them ending ".alpha" and
# half ".bravo", packed by two runs in the folder, `tolva *.ALP` and `tolva *.BRA` (a run
# lists at most 16383 names), so that the second run also finds the folder full of the
# first one's packed files; 40000 such files, a quarter each ending ".alpha", ".bravo",
# ".charlie" and ".delta", packed by four runs, the last of which meets 70000 entries;
# and how the time a file of the 20000 and of the 40000 compares with that of the 2000.
set -euo pipefail

build=${1:?usage: many_files.sh BUILD_FOLDER}
tolva=$(cd "$build" && pwd)/tolva
[ -x "$tolva" ] || { echo "many_files.sh: no tolva in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolva-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$tolva" "$work" <<'PY'
import os, random, shutil, subprocess, sys, time

tolva, work = sys.argv[1], sys.argv[2]
WORDS = ("the of and to in is that for it as with was on be by this are from at or an "
         "which have not had but all were when there can more one their will if so about "
         "file folder packed stream number source name entry directory table").split()
CORPUS_WORDS = 400000   # about 1.8 MB of text


# Runs tolva with `pattern` in `folder`. Gives the seconds and the peak RSS in KB, which
# GNU time measures from a small process of its own (a child forked from Python would
# count Python's pages as well); None without it.
TIME = shutil.which("time", path="/usr/bin:/bin")


def run(folder, pattern):
    report = os.path.join(work, "rss")
    command = [tolva, pattern]
    if TIME:
        command = [TIME, "-q", "-f", "%M", "-o", report] + command
    start = time.perf_counter()
    code = subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL).returncode
    seconds = time.perf_counter() - start
    if code != 0:
        sys.exit(f"many_files.sh: tolva {pattern} in {folder} ended with {code}")
    peak = int(open(report).read().split()[-1]) if TIME else None
    return seconds, peak


def make_and_pack(name, count, extensions, seed):
    folder = os.path.join(work, name)
    os.mkdir(folder)
    rng = random.Random(seed)
    # Each file is a stretch of one text of random words, which is quick to make even for
    # tens of thousands of files.
    text = " ".join(rng.choice(WORDS) for _ in range(CORPUS_WORDS)).encode()
    for i in range(count):
        size = rng.randint(1024, 10240)
        start = rng.randrange(len(text) - size)
        if extensions:
            base = f"a long host name for file number {i // len(extensions):05d}." + extensions[i % len(extensions)]
        else:
            base = f"F{i:05d}.TXT"
        with open(os.path.join(folder, base), "wb") as f:
            f.write(text[start:start + size])
    patterns = [f"*.{extension[:3].upper()}" for extension in extensions] or ["*.*"]
    seconds, peak = 0.0, None
    for pattern in patterns:
        spent, used = run(folder, pattern)
        seconds += spent
        peak = used if peak is None else max(peak, used)
    packed = sum(1 for entry in os.listdir(folder) if entry.endswith(".VRN"))
    if packed != count:
        sys.exit(f"many_files.sh: {folder}: {packed} of {count} files packed")
    shutil.rmtree(folder)
    return seconds * 1000 / count, peak


print()
print("many files in one folder     files   ms/file   peak RSS (KB)")
TWO = ("alpha", "bravo")
FOUR = ("alpha", "bravo", "charlie", "delta")
rows = [("short names", 2000, ()), ("long host names", 2000, TWO), ("long host names", 20000, TWO),
        ("long host names", 40000, FOUR)]
per_file = {}
for index, (label, count, extensions) in enumerate(rows):
    ms, peak = make_and_pack(f"run{index}", count, extensions, index)
    per_file[(label, count)] = ms
    print(f"{label:<26} {count:>7} {ms:>9.2f} {peak if peak is not None else 'no /usr/bin/time':>15}")
for count in (20000, 40000):
    ratio = per_file[("long host names", count)] / per_file[("long host names", 2000)]
    print(f"long host names: time a file of {count} against 2000: {ratio:.2f}x (1.00x is linear)")
PY
