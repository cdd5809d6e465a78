# Memory that runs out at any point of a run: a preloaded allocator fails every request
# from the n-th on. A whole run makes N requests; every n from N - 600 on is tried (the
# file list and, for each of two files, the output name, the first pass, the compression,
# the second pass and the trailer), up to the first n that the run no longer reaches, and
# of the start's requests before them (most of them name the entries of the folders
# above, so N depends on the machine) the first 100 and an even spread of the rest. Each
# run either is the whole run or ends with the one-line report of running out of memory
# ("Out of memory", or "Out of string space" for a text) and exit code 255, with nothing
# on standard error; the sources keep their bytes and modification times, and every
# packed file left is complete: it gives back its source.
. "$E2E/lib.sh"
[ -f "$FAILING_MALLOC" ] || { echo "no preloadable allocator on this host" >&2; exit 77; }
grep -qa __asan_init "$TOLVA" && { echo "the address sanitizer owns the allocator" >&2; exit 77; }
mkdir run && cd run
python3 - <<'PY'
import random
random.seed(5)
open("A.DAT", "wb").write(bytes(random.getrandbits(8) for _ in range(70000)))
open("B.DAT", "wb").write(b"".join(b"line %d\r\n" % i for i in range(6000)))
PY
touch -d '2003-03-03 03:03:03.3' -- *.DAT
mkdir ORIG && cp -p -- *.DAT ORIG/
snapshot *.DAT > ../before
FAILING_MALLOC_COUNT=../count LD_PRELOAD="$FAILING_MALLOC" "$TOLVA" '*.DAT' > ../whole
echo "== the whole run: exit $?, $(grep -c Imploding ../whole) files"
verify_packed
rm -f -- *.VRN
requests=$(cat ../count)
tail_from=$((requests > 700 ? requests - 600 : 101))
stride=$(( (tail_from - 101) / 300 + 1 ))
report='^(Out of memory|Out of string space) in module (TOLVA   |UNIQUE  ) at address [0-9A-F]{4}:[0-9A-F]{4}'$'\r''$'
bad=0
n=1
while :; do
    FAILING_MALLOC_FROM=$n LD_PRELOAD="$FAILING_MALLOC" "$TOLVA" '*.DAT' > ../output 2> ../errors
    status=$?
    whole=0
    if [ "$status" = 0 ] && cmp -s ../output ../whole; then
        whole=1
    else
        # What came before the report is the start of the whole run's output.
        head -n -2 ../output > ../before-report
        kept=$(wc -c < ../before-report)
        if [ "$status" != 255 ] || ! tail -n 1 ../output | grep -Eq "$report" ||
           [ "$(tail -n 2 ../output | head -n 1)" != $'\r' ] ||
           [ "$(head -c "$kept" ../whole | cksum)" != "$(cksum < ../before-report)" ]; then
            echo "n=$n: exit $status after: $(tr -d '\r' < ../output | tail -n 3 | tr '\n' '|')"
            bad=1
        fi
    fi
    [ -s ../errors ] && { echo "n=$n: standard error: $(head -c 200 ../errors)"; bad=1; }
    if ! snapshot *.DAT | cmp -s ../before -; then
        echo "n=$n: a source changed"
        bad=1
        cp -p -- ORIG/*.DAT .
    fi
    verify_packed 2>/dev/null | grep -v 'gives back' | sed "s/^/n=$n: /" | grep . && bad=1
    rm -f -- *.VRN
    # The count moves a little with the entries of the folders above (other runs come
    # and go there): a whole run before it is no fault, the first one past it the end.
    if [ "$whole" = 1 ] && [ "$n" -gt "$requests" ]; then break; fi
    if [ "$n" -le 100 ] || [ "$n" -ge "$tail_from" ]; then n=$((n + 1)); else n=$((n + stride)); fi
    [ "$n" -gt $((requests + 200)) ] && { echo "no whole run by n=$n"; bad=1; break; }
done
echo "== whole runs or the report, sources kept, no incomplete packed file (bad=$bad)"
