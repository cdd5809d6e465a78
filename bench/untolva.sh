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
# Each command runs seven times, the programs in turn, started straight from the script
# (no shell), and the fastest counts (a run takes some 10 ms, where the machine's noise
# shows in a few runs). MB/s is 10^6 bytes of output per second; a ratio is untolva's
# speed over gzip's in the same way of reading (1.00 or more: untolva is as fast). Peak
# RSS, of the reading program alone, comes from one more run under GNU time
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

# Times are taken of the reading program alone, started straight from here (a shell or
# GNU time around it would add the same few milliseconds to both sides of a ratio). The
# peak RSS comes from one more run under GNU time, outside the times: a child forked from
# Python inherits Python's peak in its own count, and GNU time runs every program alike.
TIME = "/usr/bin/time"
MEASURED = os.access(TIME, os.X_OK)
rss_file = os.path.join(work, "rss")
RUNS = 7

def start(argv, target):
    """Starts one reading program, its output to the file `target` or, without one, into
    a pipe to cat; gives the processes to wait for."""
    if target:
        with open(target, "wb") as output:
            return [subprocess.Popen(argv, cwd=corpus, stdout=output)]
    reader = subprocess.Popen(argv, cwd=corpus, stdout=subprocess.PIPE)
    cat = subprocess.Popen(["cat"], stdin=reader.stdout, stdout=subprocess.DEVNULL)
    reader.stdout.close()
    return [reader, cat]

def finish(argv, processes):
    if any(process.wait() != 0 for process in processes):
        sys.exit("untolva.sh: %s failed" % " ".join(shlex.quote(word) for word in argv))

def run(argv, target=None):
    """Wall time in seconds of one run of a reading program."""
    begin = time.perf_counter()
    processes = start(argv, target)
    finish(argv, processes)
    return time.perf_counter() - begin

def peak(argv, target=None):
    """The program's peak RSS in KiB (0 without GNU time), from a run of its own."""
    if not MEASURED:
        return 0
    finish(argv, start([TIME, "-f", "%M", "-o", rss_file] + argv, target))
    return int(open(rss_file).read().split()[-1])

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
    # Each way: the command and the file it writes (None: into the pipe to cat).
    ways = {
        "-d": ([untolva, "-q", "-f", "-d", out, packed], None),
        "-p": ([untolva, "-p", packed], None),
    }
    for peer in peers:
        ways[peer + " -d"] = (peer_argv(peer, base), target)
    ways["gzip -dc|"] = (peer_argv("gzip", base), None)
    runs = {way: [] for way in ways}
    for _ in range(RUNS):
        for way, (argv, output) in ways.items():
            fresh()
            runs[way].append(run(argv, output))
    best = {way: min(results) for way, results in runs.items()}
    rss = {}
    for way, (argv, output) in ways.items():
        fresh()
        rss[way] = peak(argv, output)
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
