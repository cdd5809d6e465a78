#!/usr/bin/env bash
# many_files.sh - `make bench`: tolva over folders of many small files, beside one `gzip -k`
# over the same files. Not a test.
#
# Usage: bench/many_files.sh BUILD_FOLDER (the folder that holds the tolva executable).
# Prints, per folder, the files packed, the time of the runs in milliseconds a file, the
# largest peak resident set size of a run (GNU time's figure), and the same for gzip -k:
# 2000 files of 1 to 10 KB with short names, packed by `tolva *.*` in their folder; then
# 2000 and 20000 files of the same kind with long host names (every one of them gets an
# alias), half of them ending ".alpha" and half ".bravo", packed by two runs in the folder,
# `tolva *.ALP` and `tolva *.BRA` (a run lists at most 16383 names), so that the second
# run also finds the folder full of the first one's packed files; 40000 such files, a
# quarter each ending ".alpha", ".bravo", ".charlie" and ".delta", packed by four runs,
# the last of which meets 70000 entries. Then, each beside gzip -k: the host calls a small
# file costs (strace -c -f, when strace is there), a run over one file in a folder that
# holds 90000 packed files (the time before its first line) and its peak RSS among 100000
# entries, and the median wall time of a run over one small file.
set -euo pipefail

build=${1:?usage: many_files.sh BUILD_FOLDER}
tolva=$(cd "$build" && pwd)/tolva
[ -x "$tolva" ] || { echo "many_files.sh: no tolva in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolva-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

PYTHONPATH="$(dirname "$0")" python3 - "$tolva" "$work" <<'PY'
import os, random, shutil, statistics, subprocess, sys, time

from timed import timed

tolva, work = sys.argv[1], sys.argv[2]
WORDS = ("the of and to in is that for it as with was on be by this are from at or an "
         "which have not had but all were when there can more one their will if so about "
         "file folder packed stream number source name entry directory table").split()
CORPUS_WORDS = 400000   # about 1.8 MB of text


def run(folder, pattern):
    """Runs tolva with `pattern` in `folder`: seconds and peak RSS in KB."""
    return timed([tolva, pattern], folder, work)


GZIP = shutil.which("gzip")


def gzip_k(folder, names):
    """One gzip -k over `names` in `folder` (as few runs as the argument list allows):
    seconds and peak RSS; the .gz files are removed again."""
    seconds, peak = 0.0, None
    for start in range(0, len(names), 4000):
        spent, used = timed([GZIP, "-k", "-q", "--"] + names[start:start + 4000], folder, work)
        seconds += spent
        peak = used if peak is None else max(peak, used)
    for name in names:
        os.unlink(os.path.join(folder, name + ".gz"))
    return seconds, peak


def make_files(folder, count, extensions, seed):
    rng = random.Random(seed)
    # Each file is a stretch of one text of random words, which is quick to make even for
    # tens of thousands of files.
    text = " ".join(rng.choice(WORDS) for _ in range(CORPUS_WORDS)).encode()
    names = []
    for i in range(count):
        size = rng.randint(1024, 10240)
        start = rng.randrange(len(text) - size)
        if extensions:
            base = f"a long host name for file number {i // len(extensions):05d}." + extensions[i % len(extensions)]
        else:
            base = f"F{i:05d}.TXT"
        with open(os.path.join(folder, base), "wb") as f:
            f.write(text[start:start + size])
        names.append(base)
    return names


def make_and_pack(name, count, extensions, seed):
    folder = os.path.join(work, name)
    os.mkdir(folder)
    names = make_files(folder, count, extensions, seed)
    gzip_seconds, gzip_peak = gzip_k(folder, names) if GZIP else (None, None)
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
    gzip_ms = gzip_seconds * 1000 / count if gzip_seconds is not None else None
    return seconds * 1000 / count, peak, gzip_ms, gzip_peak


def one_file_folder(name, entries=()):
    """A folder with one small file, F.TXT, and `entries` empty files besides."""
    folder = os.path.join(work, name)
    os.mkdir(folder)
    make_files(folder, 1, (), 7)
    os.rename(os.path.join(folder, "F00000.TXT"), os.path.join(folder, "F.TXT"))
    for entry in entries:
        open(os.path.join(folder, entry), "wb").close()
    return folder


def first_line_seconds(folder):
    """Seconds from the start of `tolva F.TXT` to its first Imploding line, and to its end."""
    start = time.perf_counter()
    run = subprocess.Popen([tolva, "F.TXT"], cwd=folder, stdout=subprocess.PIPE)
    first = None
    for line in run.stdout:
        if line.startswith(b"Imploding") and first is None:
            first = time.perf_counter() - start
    run.wait()
    return first, time.perf_counter() - start


def remove_packed(folder, keep=()):
    for entry in os.listdir(folder):
        if entry.endswith((".VRN", ".gz")) and entry not in keep:
            os.unlink(os.path.join(folder, entry))


def syscalls(folder, command):
    """Host calls of a command (strace -c -f): the total and the stats among them."""
    summary = os.path.join(work, "strace")
    subprocess.run(["strace", "-c", "-f", "-o", summary] + command, cwd=folder, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    total = stats = 0
    for line in open(summary):
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
            calls = int(fields[3])
            total += calls
            if "stat" in fields[-1]:
                stats += calls
    return total, stats


def ratio(ours, theirs):
    return f"{ours / theirs:.2f}x" if ours is not None and theirs else "-"


print()
print("peers: gzip -k " + ("found" if GZIP else "missing") + "; strace " + ("found" if shutil.which("strace") else
                                                                            "missing"))
print("many files in one folder     files   ms/file   peak RSS (KB)   gzip -k ms/file  gzip RSS  time/gzip")
TWO = ("alpha", "bravo")
FOUR = ("alpha", "bravo", "charlie", "delta")
rows = [("short names", 2000, ()), ("long host names", 2000, TWO), ("long host names", 20000, TWO),
        ("long host names", 40000, FOUR)]
per_file = {}
for index, (label, count, extensions) in enumerate(rows):
    ms, peak, gzip_ms, gzip_peak = make_and_pack(f"run{index}", count, extensions, index)
    per_file[(label, count)] = ms
    print(f"{label:<26} {count:>7} {ms:>9.2f} {peak if peak is not None else 'no /usr/bin/time':>15} "
          f"{gzip_ms if gzip_ms is not None else float('nan'):>17.2f} {gzip_peak or '-':>9} {ratio(ms, gzip_ms):>10}")
for count in (20000, 40000):
    ratio_ = per_file[("long host names", count)] / per_file[("long host names", 2000)]
    print(f"long host names: time a file of {count} against 2000: {ratio_:.2f}x (1.00x is linear)")

# Host calls a small file costs: a run over 2000 files against one over 1000, so that
# what a run costs once does not count; gzip -k alike.
if shutil.which("strace"):
    folder = os.path.join(work, "calls")
    os.mkdir(folder)
    names = make_files(folder, 2000, (), 11)
    half = names[:1000]
    measured = {}
    for label, command_of in (("tolva", lambda files: [tolva, "F0*.TXT" if len(files) == 2000 else "F00*.TXT"]),
                              ("gzip -k", lambda files: [GZIP, "-k", "--"] + files)):
        if label == "gzip -k" and not GZIP:
            continue
        small = syscalls(folder, command_of(half))
        remove_packed(folder)
        large = syscalls(folder, command_of(names))
        remove_packed(folder)
        measured[label] = ((large[0] - small[0]) / 1000, (large[1] - small[1]) / 1000)
    shutil.rmtree(folder)
    line = "host calls a small file: " + ", ".join(
        f"{label} {calls:.1f} ({stats:.1f} stats)" for label, (calls, stats) in measured.items())
    print(line)

# A folder that holds 90000 packed files, numbered from 0 (every number that the clock can
# give first is taken), and 10000 other entries: the run over its one small file, the time
# before its first line and to its end, and its peak RSS, beside an empty folder's and gzip's.
crowded = one_file_folder("crowded", [f"{n}.VRN" for n in range(90000)] + [f"other entry {n}" for n in range(9998)])
empty = one_file_folder("empty")
firsts = {"crowded": [], "empty": []}
for _ in range(5):
    for label, folder in (("crowded", crowded), ("empty", empty)):
        firsts[label].append(first_line_seconds(folder)[0])
        remove_packed(folder, keep=() if label == "empty" else {f"{n}.VRN" for n in range(90000)})
crowd_ms = statistics.median(firsts["crowded"]) * 1000
empty_ms = statistics.median(firsts["empty"]) * 1000
_, crowd_peak = timed([tolva, "F.TXT"], crowded, work)
_, gzip_crowd_peak = timed([GZIP, "-k", "F.TXT"], crowded, work) if GZIP else (None, None)
print(f"first line among 90000 packed files: {crowd_ms:.1f} ms (empty folder {empty_ms:.1f} ms: "
      f"{ratio(crowd_ms, empty_ms)})")
print(f"peak RSS among 100000 entries: {crowd_peak} KB (gzip -k {gzip_crowd_peak} KB)")
shutil.rmtree(crowded)

# One small file: the median wall time of 31 runs each, taken in turn.
walls = {"tolva": [], "gzip -k": []}
for _ in range(31):
    walls["tolva"].append(timed([tolva, "F.TXT"], empty, work)[0])
    remove_packed(empty)
    if GZIP:
        walls["gzip -k"].append(timed([GZIP, "-k", "F.TXT"], empty, work)[0])
        remove_packed(empty)
tolva_ms = statistics.median(walls["tolva"]) * 1000
gzip_ms = statistics.median(walls["gzip -k"]) * 1000 if GZIP else None
print(f"one small file, median wall time: tolva {tolva_ms:.2f} ms, gzip -k "
      f"{gzip_ms if gzip_ms is not None else float('nan'):.2f} ms: {ratio(tolva_ms, gzip_ms)}")
PY
