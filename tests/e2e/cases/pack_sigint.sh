# Ctrl-C (SIGINT) changes nothing: a run that receives it again and again packs every
# file and ends with exit code 0.
. "$E2E/lib.sh"
python3 -c 'import random; random.seed(5); d=bytes(random.getrandbits(8) for _ in range(1<<20)); [open(n,"wb").write(d*3) for n in ("A.DAT","B.DAT")]'
mkdir ORIG && cp -p -- *.DAT ORIG/
env --default-signal=INT "$TOLVA" '*.DAT' > output &
pid=$!
# From the first "Imploding" line on, as a user would press it, until the run ends.
until grep -q Imploding output 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
while kill -INT "$pid" 2>/dev/null; do sleep 0.02; done
wait "$pid"
echo "[exit $?]"
cat output
verify_packed
