# Extraction that cannot finish leaves nothing behind: a file-size limit (the disk as
# good as full) is reported and removes the temporary file; every signal that ends a
# program and can be caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, the
# real-time ones, ...), at any moment of an extraction, ends the program by the signal
# with either the whole file in place or nothing at all, never a part and never a
# temporary file. Tried at many moments of one run each.
. "$E2E/lib.sh"
python3 - <<'PY'
import random
random.seed(13)
chunk = bytes(random.getrandbits(8) for _ in range(1 << 20))
with open("BIG.DAT", "wb") as f:
    for _ in range(24):
        f.write(chunk)
PY
pack_as BIG.DAT BIG.VRN
mkdir OUT
echo "== a file-size limit of 1 MiB"
( ulimit -f 2048; "$UNTOLVA" -d OUT BIG.VRN ) 2>&1
echo "[exit $?]"
echo "== OUT: $(entries OUT)"
bad=0
ulimit -c 0  # SIGQUIT leaves no core file
for signal in INT TERM HUP QUIT PIPE USR1 USR2 ALRM VTALRM PROF XCPU PWR IO RTMIN; do
    for delay in 0 0.005 0.01 0.02 0.03 0.05 0.08 0.12 0.2; do
        rm -rf OUT && mkdir OUT
        env --default-signal="$signal" "$UNTOLVA" -q -d OUT BIG.VRN &
        pid=$!
        sleep "$delay"
        kill -"$signal" "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        status=$?
        left=$(entries OUT)
        # A signal after the rename ends the program with the file already whole in place.
        case "$left" in
            BIG.DAT) cmp -s BIG.DAT OUT/BIG.DAT || { echo "$signal $delay: a wrong BIG.DAT"; bad=1; } ;;
            "(empty)") [ "$status" -gt 128 ] || { echo "$signal $delay: exit $status and nothing"; bad=1; } ;;
            *) echo "$signal $delay: exit $status, OUT holds $left"; bad=1 ;;
        esac
    done
done
echo "== every moment: the whole file or nothing (bad=$bad)"
