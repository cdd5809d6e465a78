#!/usr/bin/env bash
# untolva's reading speed on the benchmark corpus, next to gzip -d (and pigz -d and
# zstd -d, where they are installed) on the same classes in the same run, with peak
# resident memory. Not a test.
#
#     bash bench/untolva.sh BUILD    (make bench passes its bench build's folder)
#
# Each class is packed by BUILD/tolva, compressed by gzip (its default level) and, where
# installed, by zstd (its default level); pigz reads gzip's files. Two ways of reading:
#   -d    `untolva -q -f -d OUT FILE.VRN` against `PEER -d -c FILE > OUT/FILE`: a real
#         file is written, a new one each run;
#   -p    `untolva -p FILE.VRN | cat > /dev/null` against `PEER -d -c FILE | cat >
#         /dev/null`: into a pipe, with the same reader at its other end.
# Each command runs seven times, the programs in turn, and the fastest counts (a run takes
# some 15 ms, where the machine's noise shows in a few runs). MB/s is 10^6 bytes of output
# per second; a ratio is untolva's speed over gzip's in the same way of reading (1.00 or
# more: untolva is as fast). Peak RSS, of the reading program alone, comes from GNU time
# (/usr/bin/time), 0 when it is not installed.
set -euo pipefail
build=$(cd "${1:?usage: untolva.sh BUILD}" && pwd)
for program in tolva untolva untolva_corpus; do
    [ -x "$build/$program" ] || { echo "untolva.sh: $build/$program is not built" >&2; exit 1; }
done
command -v gzip > /dev/null || { echo "untolva.sh: gzip is not installed; skipped"; exit 0; }
peers="gzip"
missing=""
for peer in pigz zstd; do
    if command -v "$peer" > /dev/null; then peers="$peers $peer"; else missing="$missing $peer"; fi
done
echo "peers: $peers${missing:+; not installed:$missing}"
work=$(mktemp -d "${TMPDIR:-/tmp}/untolva-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/out"
"$build/untolva_corpus" "$work/corpus" > "$work/classes"
cd "$work/corpus"
while read -r name class; do
    "$build/tolva" "$name" > /dev/null
    for packed in *.VRN; do mv -- "$packed" "${name%.DAT}.PACKED"; done
    gzip -c -- "$name" > "${name%.DAT}.gz"
    case " $peers " in *" zstd "*) zstd -q -c -- "$name" > "${name%.DAT}.zst" ;; esac
done < "$work/classes"
python3 - "$build/untolva" "$work" $peers <<'PY'
import os, shlex, subprocess, sys, time
untolva, work, peers = sys.argv[1], sys.argv[2], sys.argv[3:]
corpus, out = os.path.join(work, "corpus"), os.path.join(work, "out")

# A child forked from Python inherits Python's peak in its own count, so the peak is
# taken by GNU time, which every reading program runs under alike, when it is there.
TIME = "/usr/bin/time"
MEASURED = os.access(TIME, os.X_OK)
rss_file = os.path.join(work, "rss")
RUNS = 7

def run(argv, target=None):
    """Runs one reading program, its output to the file `target` or, without one, into a
    pipe to cat; gives the wall time in seconds and the program's peak RSS in KiB."""
    timed = ([TIME, "-f", "%M", "-o", rss_file] if MEASURED else []) + argv
    command = " ".join(shlex.quote(word) for word in timed)
    command += " > " + shlex.quote(target) if target else " | cat > /dev/null"
    start = time.perf_counter()
    status = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=corpus).returncode
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("untolva.sh: %s failed" % command)
    return elapsed, int(open(rss_file).read().split()[-1]) if MEASURED else 0

def peer_argv(peer, base):
    return [peer, "-d", "-c", base + (".zst" if peer == "zstd" else ".gz")]

columns = ["-d", "gzip -d", "ratio", "-p", "gzip -dc|", "ratio"] + [p + " -d" for p in peers if p != "gzip"]
print("%-18s %9s" % ("input", "bytes") + "".join(" %10s" % c for c in columns) +
      " %9s %9s %9s" % ("-d RSS", "-p RSS", "gzip RSS"))
print("%-18s %9s" % ("", "") + "".join(" %10s" % ("MB/s" if "ratio" not in c else "") for c in columns))
lowest = {"-d": None, "-p": None}
for line in open(os.path.join(work, "classes")):
    name, label = line.split(" ", 1)
    label = label.strip()
    base = name[:-len(".DAT")]
    size = os.path.getsize(os.path.join(corpus, name))
    packed = os.path.join(corpus, base + ".PACKED")
    target = os.path.join(out, name)
    # Each run writes a new file: the one left is removed first, outside the time
    # (replacing it would count the freeing of its pages against whoever runs second).
    def fresh():
        if os.path.exists(target):
            os.remove(target)
    ways = {
        "-d": lambda: (fresh(), run([untolva, "-q", "-f", "-d", out, packed]))[1],
        "-p": lambda: run([untolva, "-p", packed]),
    }
    for peer in peers:
        ways[peer + " -d"] = lambda peer=peer: (fresh(), run(peer_argv(peer, base), target))[1]
    ways["gzip -dc|"] = lambda: run(peer_argv("gzip", base))
    runs = {way: [] for way in ways}
    for _ in range(RUNS):
        for way, measure in ways.items():
            runs[way].append(measure())
    best = {way: min(r[0] for r in results) for way, results in runs.items()}
    rss = {way: max(r[1] for r in results) for way, results in runs.items()}
    ratio_d = best["gzip -d"] / best["-d"]
    ratio_p = best["gzip -dc|"] / best["-p"]
    for way, ratio in (("-d", ratio_d), ("-p", ratio_p)):
        lowest[way] = ratio if lowest[way] is None else min(lowest[way], ratio)
    cells = ["%10.1f" % (size / best["-d"] / 1e6), "%10.1f" % (size / best["gzip -d"] / 1e6), "%10.2f" % ratio_d,
             "%10.1f" % (size / best["-p"] / 1e6), "%10.1f" % (size / best["gzip -dc|"] / 1e6), "%10.2f" % ratio_p]
    cells += ["%10.1f" % (size / best[p + " -d"] / 1e6) for p in peers if p != "gzip"]
    print("%-18s %9d " % (label, size) + " ".join(cells) +
          " %5d KiB %5d KiB %5d KiB" % (rss["-d"], rss["-p"], rss["gzip -d"]))
print("lowest ratio: -d %.2f (target 2.00), -p into a pipe %.2f (target 1.50)" % (lowest["-d"], lowest["-p"]))
PY
