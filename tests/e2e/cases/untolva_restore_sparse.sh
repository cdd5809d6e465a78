# -r over a sparse source (50 MB of which 8 KB hold data) that a killed run left
# scrambled, and so no longer sparse: the source comes back with its bytes and time, and
# its zeros become holes again, so it takes no more disk than before it was packed.
. "$E2E/lib.sh"
truncate -s 50M SPARSE.BIN
python3 - <<'PY'
import random
random.seed(7)
with open("SPARSE.BIN", "r+b") as f:
    for at in (0, 30 << 20):
        f.seek(at)
        f.write(bytes(random.getrandbits(8) for _ in range(4096)))
PY
before=$(stat -c %b SPARSE.BIN)
if [ "$before" -gt 8192 ]; then echo "this file system keeps no holes" >&2; exit 77; fi
touch -d '2012-12-12 12:12:12.25' SPARSE.BIN
cp -p --sparse=always SPARSE.BIN ORIG.BIN
pack_as SPARSE.BIN FULL.VRN
# The source as the run left it: scrambled in full (made with a working key of zeros).
"$UNTOLVA" -p --key 00000000 --mask 303030303030 FULL.VRN > SPARSE.BIN
touch -d '2012-12-12 12:12:12.25' SPARSE.BIN
head -c $(( $(stat -c %s FULL.VRN) / 2 )) FULL.VRN > PARTIAL.VRN
scrambled=$(stat -c %b SPARSE.BIN)
[ "$scrambled" -gt $((before * 100)) ] && echo "== scrambled, the source takes all its disk"
run_untolva -r SPARSE.BIN PARTIAL.VRN
snapshot SPARSE.BIN | sed 's/^SPARSE/ORIG/' | cmp -s - <(snapshot ORIG.BIN) && echo "== bytes, size and time as before"
after=$(stat -c %b SPARSE.BIN)
[ "$after" -le $((before + 64)) ] && echo "== as sparse as before" || echo "== $before blocks before, $after after"
