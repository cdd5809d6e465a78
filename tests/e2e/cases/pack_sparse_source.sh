# A sparse source (20 MB of which 4 KB hold data) is packed and comes back with its bytes,
# its time and its holes: it takes no more disk after the run than before.
. "$E2E/lib.sh"
truncate -s 20M SPARSE.BIN
python3 - <<'PY'
import random
random.seed(5)
with open("SPARSE.BIN", "r+b") as f:
    f.seek(10 << 20)
    f.write(bytes(random.getrandbits(8) for _ in range(4096)))
PY
before=$(stat -c %b SPARSE.BIN)
if [ "$before" -gt 8192 ]; then echo "this file system keeps no holes" >&2; exit 77; fi
touch -d '2012-12-12 12:12:12.25' SPARSE.BIN
mkdir ORIG && cp -p --sparse=always SPARSE.BIN ORIG/
snapshot SPARSE.BIN > before
"$TOLVA" SPARSE.BIN > /dev/null
echo "[exit $?]"
snapshot SPARSE.BIN | cmp -s before - && echo "== source unchanged: bytes, size, time"
after=$(stat -c %b SPARSE.BIN)
[ "$after" -le $((before + 64)) ] && echo "== as sparse as before" || echo "== $before blocks before, $after after"
verify_packed
