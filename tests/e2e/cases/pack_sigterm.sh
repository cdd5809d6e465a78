# SIGTERM at any moment of a run: the process ends by the signal; the source being
# packed gets back its bytes and time, its incomplete packed file is removed, and the
# packed files finished before stay and decode. Tried at many moments of one run each.
. "$E2E/lib.sh"
python3 - <<'PY'
import random
random.seed(11)
data = bytes(random.getrandbits(8) for _ in range(1 << 20))
for name in ("A.DAT", "B.DAT", "C.DAT"):
    with open(name, "wb") as f:
        for _ in range(4):
            f.write(data)
PY
touch -d '2005-05-05 05:05:05.5' -- *.DAT
mkdir ORIG && cp -p -- *.DAT ORIG/
snapshot *.DAT > before
bad=0
for delay in 0 0.01 0.03 0.06 0.1 0.15 0.2 0.3 0.5 0.8 1.2; do
    rm -f -- *.VRN
    env --default-signal=TERM "$TOLVA" '*.DAT' > output &
    pid=$!
    sleep "$delay"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    snapshot *.DAT | cmp -s before - || { echo "delay $delay: a source changed"; bad=1; }
    if [ "$status" != 0 ] && [ "$status" != 143 ]; then echo "delay $delay: exit $status"; bad=1; fi
    started=$(grep -c Imploding output)
    packed=$(count_packed)
    # Ended by the signal: the file in progress, if any, left no packed file.
    if [ "$status" = 0 ] && [ "$packed" != 3 ]; then echo "delay $delay: $packed packed files"; bad=1; fi
    if [ "$packed" -gt "$started" ] || [ "$packed" -lt $((started - 1)) ]; then
        echo "delay $delay: $packed packed files for $started started"; bad=1
    fi
    verify_packed | grep -v 'gives back' && bad=1
done
echo "== every moment: sources kept, no incomplete packed file (bad=$bad)"
