#!/usr/bin/env bash
# release.sh - `make bench`: a release of many files packed on 1, 2 and 8 CPUs, beside
# pigz -6 -p 8 and zstd -3 -T0 on the same 8 CPUs. Not a test.
#
# Usage: bench/release.sh BUILD_FOLDER (the folder that holds the tolva executable).
# The release: $RELEASE_FILES files (200 by default) of 1 to 5 MB, of mixed kinds (text,
# C++ source, executable code, random bytes, long runs), in a folder of its own under
# $TMPDIR. Each figure is the best of $ROUNDS rounds (3 by default); the rounds run the
# programs in turn, so that the load of the machine falls on all of them alike. Prints
# MB/s and each figure's ratio to tolva on one CPU. Peers that are not installed are
# named and left out.
set -euo pipefail

build=${1:?usage: release.sh BUILD_FOLDER}
tolva=$(cd "$build" && pwd)/tolva
[ -x "$tolva" ] || { echo "release.sh: no tolva in $build" >&2; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)
files=${RELEASE_FILES:-200}
rounds=${ROUNDS:-3}

# The CPUs of each configuration, the first ones of this process's mask.
mapfile -t mask < <(python3 -c 'import os; print("\n".join(map(str, sorted(os.sched_getaffinity(0)))))')
cpus_of() {
    local n=$1 list
    [ "${#mask[@]}" -ge "$n" ] || return 1
    list=$(printf '%s,' "${mask[@]:0:n}")
    echo "${list%,}"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tolva-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/release"

# The kinds, from the tree itself and the host: every file a slice of one of them.
cat "$here"/docs/* "$here"/README.md "$here"/bench/README.md > "$work/text"
cat "$here"/*/*.cpp "$here"/*/*.h > "$work/source"
cat "$tolva" /usr/bin/* 2> /dev/null | head -c 64000000 > "$work/code" || true
python3 - "$work" "$files" <<'PY'
import os, random, sys
work, count = sys.argv[1], int(sys.argv[2])
random.seed(16)
kinds = {}
for kind in ("text", "source", "code"):
    data = open(os.path.join(work, kind), "rb").read()
    while len(data) < 6_000_000:
        data += data
    kinds[kind] = data
total = 0
for i in range(count):
    size = random.randrange(1_000_000, 5_000_001)
    kind = ("text", "source", "code", "random", "runs")[i % 5]
    if kind == "random":
        data = os.urandom(size)
    elif kind == "runs":
        data = b"".join(bytes([random.randrange(256)]) * random.randrange(1, 400) for _ in range(size // 150))[:size]
    else:
        start = random.randrange(0, len(kinds[kind]) - size)
        data = kinds[kind][start:start + size]
    open(os.path.join(work, "release", "F%03d.DAT" % i), "wb").write(data)
    total += len(data)
open(os.path.join(work, "bytes"), "w").write(str(total))
PY
bytes=$(cat "$work/bytes")
cd "$work/release"

# Seconds of one run of the command, its outputs removed after it.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    rm -f -- *.VRN *.gz *.zst
    echo "$end - $start" | bc -l
}

declare -A best
configs=()
add() { configs+=("$1"); best[$1]=; }
run_config() {
    case $1 in
        tolva-1) taskset -c "$(cpus_of 1)" "$tolva" '*.DAT' ;;
        tolva-2) taskset -c "$(cpus_of 2)" "$tolva" '*.DAT' ;;
        tolva-8) taskset -c "$(cpus_of 8)" "$tolva" '*.DAT' ;;
        pigz) taskset -c "$(cpus_of 8)" pigz -6 -p 8 -k -f -- *.DAT ;;
        zstd) taskset -c "$(cpus_of 8)" zstd -3 -T0 -q -k -f -- *.DAT ;;
    esac
}

add tolva-1
cpus_of 2 > /dev/null && add tolva-2
if cpus_of 8 > /dev/null; then
    add tolva-8
    if command -v pigz > /dev/null; then add pigz; else echo "pigz: not installed"; fi
    if command -v zstd > /dev/null; then add zstd; else echo "zstd: not installed"; fi
else
    echo "fewer than 8 CPUs: the 8-CPU figures are left out"
fi

for ((round = 1; round <= rounds; ++round)); do
    for config in "${configs[@]}"; do
        s=$(seconds run_config "$config")
        if [ -z "${best[$config]}" ] || [ "$(echo "$s < ${best[$config]}" | bc -l)" = 1 ]; then best[$config]=$s; fi
    done
done

echo "== release: $files files, $((bytes / 1000000)) MB; best of $rounds rounds"
one=${best[tolva-1]}
for config in "${configs[@]}"; do
    s=${best[$config]}
    printf '%-10s %8.2f s %8.1f MB/s %6.2fx tolva on 1 CPU\n' "$config" "$s" "$(echo "$bytes / $s / 1000000" | bc -l)" \
        "$(echo "$one / $s" | bc -l)"
done
