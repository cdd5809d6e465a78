# lib.sh - helpers for the end-to-end case scripts (sourced as ". "$E2E/lib.sh"").

# The failure report's code location varies with the build: shown as XXXX:XXXX.
normalise_address() {
    sed 's/at address [0-9A-F]\{4\}:[0-9A-F]\{4\}/at address XXXX:XXXX/'
}

# Runs the program with the arguments, then prints its exit code on a line of its own
# (for cases that make several runs).
run_tolva() {
    "$TOLVA" "$@"
    echo "[exit $?]"
}

# Creates `count` empty files named 1, 2, ... in the current directory.
make_numbered_files() {
    seq 1 "$1" | xargs touch
}

# A listing of the named files with size, modification time (to the nanosecond) and a
# checksum of the bytes, to compare before and after a run.
snapshot() {
    for name in "$@"; do
        printf '%s %s %s\n' "$name" "$(stat -c '%s %y' -- "$name")" "$(cksum < "$name")"
    done
}

# For every packed file in the current directory: decodes and unscrambles it with $UNPACK
# (the test reader) and prints one line: the trailer (CR as \r) and whether the data is
# the file of that name in ORIG/ (the copy made before the run). The lines are sorted, so
# the numbers of the packed files, which come from the clock, do not show.
verify_packed() {
    for packed in *.VRN; do
        [ -e "$packed" ] || continue
        if ! "$UNPACK" "$packed" unpacked.tmp > trailer.tmp; then
            echo "$packed does not decode"
            continue
        fi
        name=$(sed -e 's/^OUTPUTFILENAME//' -e 's/ *\r$//' -e 's#.*[\\/]##' trailer.tmp)
        if cmp -s unpacked.tmp "ORIG/$name"; then verdict="gives back $name"; else verdict="DIFFERS from $name"; fi
        printf '%s: %s\n' "$(sed 's/\r/\\r/' trailer.tmp)" "$verdict"
    done | sort
    rm -f unpacked.tmp trailer.tmp
}

# The number of packed files in the current directory.
count_packed() {
    ls -- *.VRN 2>/dev/null | wc -l
}

# Packs the one file SOURCE (a file specification without wildcards) with the program and
# renames the packed file it made to PACKED, so that a case does not depend on the number
# that the clock gave it.
pack_as() {
    local before packed
    before=" $(ls -- *.VRN 2>/dev/null | tr '\n' ' ') "
    "$TOLVA" "$1" > /dev/null || return 1
    for packed in *.VRN; do
        case "$before" in *" $packed "*) continue ;; esac
        mv -- "$packed" "$2"
    done
}

# Runs untolva with the arguments, standard error merged into standard output, then
# prints its exit code on a line of its own.
run_untolva() {
    "$UNTOLVA" "$@" 2>&1
    echo "[exit $?]"
}

# The entries of a directory, hidden ones included, one a line ("(empty)" for none).
entries() {
    local listing
    listing=$(ls -A -- "$1")
    echo "${listing:-(empty)}"
}

# Sets `cpus` to up to four of the CPUs this process may use (a taskset list) and `one` to
# the first of them; skips the case where taskset is missing or only one CPU is allowed.
pick_cpus() {
    command -v taskset > /dev/null || { echo "no taskset" >&2; exit 77; }
    cpus=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:4])))')
    [ "$(echo "$cpus" | tr ',' '\n' | wc -l)" -ge 2 ] || { echo "only one CPU" >&2; exit 77; }
    one=${cpus%%,*}
}

# Sources A.DAT to L.DAT of mixed kinds, drawn from seed $1: text, random bytes, zeros, an
# empty one, with one fixed modification time.
make_mixed_sources() {
    python3 - "$1" <<'PY'
import random, sys
random.seed(int(sys.argv[1]))
for i, name in enumerate("ABCDEFGHIJKL"):
    kind = i % 4
    size = random.randrange(20000, 160000)
    if kind == 0:
        data = b"".join(b"line %d of %s\r\n" % (j, name.encode()) for j in range(size // 16))
    elif kind == 1:
        data = bytes(random.getrandbits(8) for _ in range(size))
    elif kind == 2:
        data = bytes(size // 3) + bytes(random.getrandbits(8) for _ in range(size // 3))
    else:
        data = b"" if name == "D" else bytes(random.getrandbits(8) for _ in range(size // 50)) * 50
    open(name + ".DAT", "wb").write(data)
PY
    touch -d '2004-04-04 04:04:04.4' -- *.DAT
}

# Writes file $1 of $3 MiB that no compressor shrinks: one MiB of random bytes from seed
# $2, repeated beyond the encoder's reach.
make_random_file() {
    python3 - "$@" <<'PY'
import random, sys
name, seed, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(seed)
chunk = bytes(random.getrandbits(8) for _ in range(1 << 20))
with open(name, "wb") as f:
    for _ in range(mib):
        f.write(chunk)
PY
}
