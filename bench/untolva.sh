#!/usr/bin/env bash
# untolva's extraction speed on the benchmark corpus, next to gzip -d on the same
# classes in the same run, with each program's peak resident memory. Not a test.
#
#     bash bench/untolva.sh BUILD    (make bench passes its bench build's folder)
#
# Each class is packed by BUILD/tolva and compressed by gzip (its default level); then
# `untolva -q -f -d OUT FILE.VRN` and `gzip -d -c FILE.gz > OUT/FILE` each run seven
# times, in turn, each into a new file, and the fastest counts (a run takes some 15 ms,
# where the machine's noise shows in a few runs). Both write a real file. Peak RSS comes from GNU time
# (/usr/bin/time), 0 when it is not installed. MB/s is 10^6 bytes of output
# per second; "ratio" is untolva's speed over gzip's (1.00 or more: untolva is as fast).
set -euo pipefail
build=$(cd "${1:?usage: untolva.sh BUILD}" && pwd)
for program in tolva untolva untolva_corpus; do
    [ -x "$build/$program" ] || { echo "untolva.sh: $build/$program is not built" >&2; exit 1; }
done
command -v gzip > /dev/null || { echo "untolva.sh: gzip is not installed; skipped"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/untolva-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/out"
"$build/untolva_corpus" "$work/corpus" > "$work/classes"
cd "$work/corpus"
while read -r name class; do
    "$build/tolva" "$name" > /dev/null
    for packed in *.VRN; do mv -- "$packed" "${name%.DAT}.PACKED"; done
    gzip -c -- "$name" > "${name%.DAT}.gz"
done < "$work/classes"
python3 - "$build/untolva" "$work" <<'PY'
import os, subprocess, sys, time
untolva, work = sys.argv[1], sys.argv[2]
corpus, out = os.path.join(work, "corpus"), os.path.join(work, "out")

# A child forked from Python inherits Python's peak in its own count, so the peak is
# taken by GNU time, which both commands run under alike, when it is there.
TIME = "/usr/bin/time"
rss_file = os.path.join(work, "rss")

def run(argv, stdout):
    """Runs one command; gives its wall time in seconds and its peak RSS in KiB (0: unknown)."""
    measured = os.access(TIME, os.X_OK)
    if measured:
        argv = [TIME, "-f", "%M", "-o", rss_file] + argv
    start = time.perf_counter()
    status = subprocess.run(argv, stdout=stdout, cwd=corpus).returncode
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("untolva.sh: %s failed" % " ".join(argv))
    return elapsed, int(open(rss_file).read().split()[-1]) if measured else 0

RUNS = 7


def best(runs):
    return min(r[0] for r in runs), max(r[1] for r in runs)

print("%-18s %9s %12s %12s %7s %11s %11s" % ("input", "bytes", "untolva MB/s", "gzip -d MB/s", "ratio", "untolva RSS", "gzip RSS"))
totals = [0, 0.0, 0.0]
slowest = None
for line in open(os.path.join(work, "classes")):
    name, label = line.split(" ", 1)
    label = label.strip()
    base = name[:-len(".DAT")]
    size = os.path.getsize(os.path.join(corpus, name))
    packed = os.path.join(corpus, base + ".PACKED")
    target_path = os.path.join(out, name)
    # Both write a new file: the one the other left is removed first, outside the time
    # (replacing it would count the freeing of its pages against whoever runs second).
    def fresh():
        if os.path.exists(target_path):
            os.remove(target_path)
    def gunzip():
        fresh()
        with open(target_path, "wb") as target:
            return run(["gzip", "-d", "-c", base + ".gz"], target)
    def extract():
        fresh()
        return run([untolva, "-q", "-f", "-d", out, packed], subprocess.DEVNULL)
    untolva_runs, gzip_runs = [], []
    for _ in range(RUNS):
        untolva_runs.append(extract())
        gzip_runs.append(gunzip())
    untolva_time, untolva_rss = best(untolva_runs)
    gzip_time, gzip_rss = best(gzip_runs)
    ratio = gzip_time / untolva_time
    slowest = ratio if slowest is None else min(slowest, ratio)
    totals[0] += size
    totals[1] += untolva_time
    totals[2] += gzip_time
    print("%-18s %9d %12.1f %12.1f %7.2f %8d KiB %8d KiB" % (
        label, size, size / untolva_time / 1e6, size / gzip_time / 1e6, ratio, untolva_rss, gzip_rss))
print("%-18s %9d %12.1f %12.1f %7.2f" % ("all", totals[0], totals[0] / totals[1] / 1e6,
                                         totals[0] / totals[2] / 1e6, totals[2] / totals[1]))
print("lowest ratio: %.2f" % slowest)
PY
