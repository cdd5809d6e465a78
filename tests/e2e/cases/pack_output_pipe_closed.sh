# Output piped into a reader that exits at once: the writes fail and are ignored; every
# file is still packed and the exit code is 0.
. "$E2E/lib.sh"
echo one > ONE.TXT
echo two > TWO.TXT
mkdir ORIG && cp -p -- *.TXT ORIG/
env --default-signal=PIPE "$TOLVA" '*.TXT' | (exec 0<&-; sleep 0.5)
echo "[exit ${PIPESTATUS[0]}]"
verify_packed
