# A disk that fills while the packed file is written (a file-size limit): the failure
# report names "Disk full", the exit code is 255, the source is as it was (bytes and
# modification time) and the incomplete packed file is gone.
. "$E2E/lib.sh"
python3 -c 'import random; random.seed(3); open("BIG.DAT","wb").write(bytes(random.getrandbits(8) for _ in range(190000)))'
touch -d '2010-01-01 10:00:00.5' BIG.DAT
snapshot BIG.DAT > before
# 200 KiB: the source fits, its incompressible packed file (about 214 KB) does not.
( ulimit -f 200; "$TOLVA" 'BIG.DAT' ) > output
status=$?
normalise_address < output
echo "[exit $status]"
snapshot BIG.DAT | cmp -s before - && echo "== source unchanged"
echo "== $(count_packed) packed files"
