# A source that another program holds a lock on is in use, whatever the kind of lock: the
# run ends with the report that a channel gives for a sharing violation, before it changes
# or makes anything. The locks: a whole-file flock(2) lock, exclusive and shared, held by
# flock(1) while the run goes; and a record lock of fcntl, a read lock included, held by a
# small program that runs the program meanwhile.
. "$E2E/lib.sh"
command -v flock > /dev/null || { echo "no flock(1) to hold the lock" >&2; exit 77; }
echo "in use by another program" > A.TXT
mkdir ORIG && cp -p A.TXT ORIG/
snapshot A.TXT > before
for kind in --exclusive --shared; do
    echo "== flock $kind"
    flock "$kind" --close A.TXT "$TOLVA" A.TXT > output 2>&1
    status=$?
    normalise_address < output
    echo "[exit $status]"
done
for kind in LOCK_SH LOCK_EX; do
    echo "== fcntl $kind"
    python3 - "$TOLVA" "$kind" <<'PY' | normalise_address
import fcntl, subprocess, sys
with open("A.TXT", "r+b") as held:
    fcntl.lockf(held, getattr(fcntl, sys.argv[2]))
    run = subprocess.run([sys.argv[1], "A.TXT"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
sys.stdout.buffer.write(run.stdout)
print("[exit %d]" % run.returncode)
PY
done
snapshot A.TXT | cmp -s before - && echo "== source unchanged: bytes, size, time"
echo "== $(count_packed) packed files"
# Once nobody holds it, the source packs.
"$TOLVA" A.TXT > /dev/null && verify_packed
