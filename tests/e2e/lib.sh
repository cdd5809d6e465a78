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
