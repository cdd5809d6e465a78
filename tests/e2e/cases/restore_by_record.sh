# A run killed part way leaves its crash record (TOLVA000.TCR) beside the source; while
# the record is there the source is in use; untolva -r gives the source back and removes
# the record and the incomplete packed file. A record whose source has changed since is
# refused and kept until --forget; a torn record goes with a line that says its source was
# never touched; a record that a live run holds is passed over.
. "$E2E/lib.sh"
command -v strace > /dev/null || { echo "no strace to kill a run at a chosen write" >&2; exit 77; }
python3 -c 'import random; random.seed(5); open("S.BIN","wb").write(random.randbytes(100003))'
touch -d '2011-11-11 11:11:11.25' S.BIN
cp -p S.BIN ORIG.BIN
snapshot S.BIN > before
# Killed at its second write to the source: the first run of blocks is scrambled.
kill_at_write() {
    (strace -qq -o /dev/null -P "$PWD/$1" -e inject=write:signal=KILL:when="$2" "$TOLVA" "$1" > /dev/null; :) 2> /dev/null
}
shown() { sed "s#$PWD/##g"; }

echo "== killed while scrambling"
kill_at_write S.BIN 2
ls
cmp -s S.BIN ORIG.BIN || echo "S.BIN is scrambled"
echo "== a run on it now"
"$TOLVA" S.BIN | normalise_address | tail -n 2
ls
echo "== untolva -r"
"$UNTOLVA" -r 2>&1 | shown
echo "[exit ${PIPESTATUS[0]}]"
snapshot S.BIN | diff before - && echo "S.BIN as it was"
ls

echo "== killed before its first write, then restored by the source's name"
kill_at_write S.BIN 1
"$UNTOLVA" -r S.BIN 2>&1 | shown
ls

echo "== changed since the crash"
kill_at_write S.BIN 2
printf 'X' | dd of=S.BIN bs=1 seek=70000 conv=notrunc status=none
"$UNTOLVA" -r 2>&1 | shown
echo "[exit ${PIPESTATUS[0]}]"
ls
"$UNTOLVA" -r --forget TOLVA000.TCR 2>&1 | shown
echo "[exit ${PIPESTATUS[0]}]"
rm -f ./*.VRN
cp -p ORIG.BIN S.BIN

echo "== cut short since the crash"
kill_at_write S.BIN 2
truncate -s 5000 S.BIN
"$UNTOLVA" -r TOLVA000.TCR 2>&1 | shown
echo "[exit ${PIPESTATUS[0]}]"
"$UNTOLVA" -r --forget TOLVA000.TCR > /dev/null
rm -f ./*.VRN
cp -p ORIG.BIN S.BIN

echo "== a torn record"
kill_at_write S.BIN 1
truncate -s -1 TOLVA000.TCR
"$UNTOLVA" -r 2>&1 | shown
echo "[exit ${PIPESTATUS[0]}]"
ls

echo "== a record a live run holds"
kill_at_write S.BIN 1
python3 - <<'PY' &
import fcntl, os, struct, time
fd = os.open("TOLVA000.TCR", os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
open("locked", "w").close()
time.sleep(5)
PY
holder=$!
while [ ! -e locked ]; do sleep 0.05; done
"$UNTOLVA" -r 2>&1 | shown
echo "[exit ${PIPESTATUS[0]}]"
kill $holder
wait $holder 2> /dev/null
rm locked
"$UNTOLVA" -r 2>&1 | shown
echo "[exit ${PIPESTATUS[0]}]"
ls
