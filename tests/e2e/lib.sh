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
