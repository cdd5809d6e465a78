# A disk that fills while the packed file is written (a file-size limit): the failure
# report names "Disk full", the exit code is 255, the source is as it was (bytes and
# modification time) and the incomplete packed file is gone. The packed file fills the
# disk while the source is scrambled (a large source, whose packed file goes out in
# several writes) and at its close, after the source has been restored (a small one,
# whose packed file is written whole when it is closed).
. "$E2E/lib.sh"
# source bytes, file-size limit in KiB
while read -r size limit; do
    mkdir "case$size" && cd "case$size" || exit 1
    python3 -c 'import random, sys; random.seed(3); n = int(sys.argv[1]); open("BIG.DAT","wb").write(bytes(random.getrandbits(8) for _ in range(n)))' "$size"
    touch -d '2010-01-01 10:00:00.5' BIG.DAT
    snapshot BIG.DAT > before
    # The source fits, its incompressible packed file (7% larger) does not.
    ( ulimit -f "$limit"; "$TOLVA" 'BIG.DAT' ) > output
    status=$?
    normalise_address < output
    echo "[exit $status]"
    snapshot BIG.DAT | cmp -s before - && echo "== source unchanged"
    echo "== $(count_packed) packed files"
    cd ..
done <<'SIZES'
190000 200
20000 20
SIZES
