# A real killed run: tolva is sent SIGKILL while it compresses a large source, once its
# packed file holds data, so the source stays scrambled and the packed file incomplete.
# untolva -r gives the source back byte for byte with its modification time, and a
# second try is refused because the source no longer matches the scrambled data.
. "$E2E/lib.sh"
python3 - <<'PY'
import random
random.seed(17)
chunk = bytes(random.getrandbits(8) for _ in range(1 << 20))
with open("BIG.DAT", "wb") as f:
    for _ in range(32):
        f.write(chunk)
PY
touch -d '2004-04-04 04:04:04.5' BIG.DAT
cp -p BIG.DAT ORIG.DAT
snapshot BIG.DAT > before
"$TOLVA" BIG.DAT > /dev/null &
pid=$!
# Waits for data in the packed file, not for a time: the kill lands while it compresses.
while kill -0 "$pid" 2>/dev/null; do
    size=$(stat -c %s -- *.VRN 2>/dev/null || echo 0)
    [ "${size:-0}" -ge 65536 ] && break
    sleep 0.005
done
kill -KILL "$pid" 2>/dev/null || { echo "tolva finished before it could be killed" >&2; exit 77; }
wait "$pid" 2>/dev/null
cmp -s BIG.DAT ORIG.DAT && { echo "the run was killed outside its compression" >&2; exit 77; }
mv -- *.VRN PARTIAL.VRN
echo "== the source is scrambled; the packed file is incomplete"
"$UNTOLVA" -t PARTIAL.VRN 2>&1 | sed 's/at byte [0-9]*/at byte N/'
run_untolva -r BIG.DAT PARTIAL.VRN
snapshot BIG.DAT | sed 's/^BIG.DAT/ORIG.DAT/' > after
snapshot ORIG.DAT | cmp -s - after && echo "== BIG.DAT has its bytes and time again"
run_untolva -r BIG.DAT PARTIAL.VRN
