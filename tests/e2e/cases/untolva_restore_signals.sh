# A signal that ends untolva during -r (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE,
# SIGUSR1, SIGALRM, SIGXCPU, a real-time signal) never leaves the source half restored:
# the pass over the source finishes, its time is put back, and then the program ends by
# the signal. The source is either as the killed run left it (the signal came before the
# pass began) or whole again. Tried at moments spread over a whole restore.
. "$E2E/lib.sh"
make_random_file BIG.DAT 23 32
touch -d '2004-04-04 04:04:04.5' BIG.DAT
cp -p BIG.DAT ORIG.DAT
pack_as BIG.DAT FULL.VRN
"$UNTOLVA" -p --key 00000000 --mask 303030303030 FULL.VRN > SCRAMBLED
head -c $(( $(stat -c %s FULL.VRN) / 4 )) FULL.VRN > PARTIAL.VRN
# The source as the killed run left it, and its partial file written after it.
place() {
    cp SCRAMBLED BIG.DAT
    touch -d '2004-04-04 04:04:04.5' BIG.DAT
    touch PARTIAL.VRN
}
place
start=$(date +%s%N)
"$UNTOLVA" -q -r BIG.DAT PARTIAL.VRN || echo "the restore failed"
whole=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds
cmp -s BIG.DAT ORIG.DAT || echo "the restore gave other bytes"
ulimit -c 0  # SIGQUIT leaves no core file
bad=0
for signal in TERM INT HUP QUIT PIPE USR1 ALRM XCPU RTMIN; do
    number=$(kill -l "$signal")
    for share in 10 40 60 75 90; do
        place
        env --default-signal="$signal" "$UNTOLVA" -q -r BIG.DAT PARTIAL.VRN &
        pid=$!
        sleep "$(awk -v us="$whole" -v share="$share" 'BEGIN { printf "%.6f", us * share / 100 / 1e6 }')"
        kill -"$signal" "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        status=$?
        if cmp -s BIG.DAT ORIG.DAT; then
            [ "$(stat -c %y BIG.DAT)" = "$(stat -c %y ORIG.DAT)" ] || { echo "$signal $share%: restored, another time"; bad=1; }
        elif ! cmp -s BIG.DAT SCRAMBLED; then
            echo "$signal $share%: exit $status, BIG.DAT half restored"; bad=1
        fi
        if [ "$status" != 0 ] && [ "$status" != $((128 + number)) ]; then echo "$signal $share%: exit $status"; bad=1; fi
    done
done
echo "== every moment: the source as the run left it or whole again (bad=$bad)"
