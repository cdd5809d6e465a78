# Memory that runs out at any point of a run of untolva: a preloaded allocator fails
# every request from the n-th on, for every n up to the first one that a whole run no
# longer reaches, in each mode. Each run either is the whole run or ends with the one
# line "untolva: out of memory" and exit code 1, never an abort: no temporary file is
# left, every extracted file is whole, and a source under -r is either as the killed run
# left it or restored.
. "$E2E/lib.sh"
[ -f "$FAILING_MALLOC" ] || { echo "no preloadable allocator on this host" >&2; exit 77; }
grep -qa __asan_init "$UNTOLVA" && { echo "the address sanitizer owns the allocator" >&2; exit 77; }
python3 - <<'PY'
import random
random.seed(3)
open("A.DAT", "wb").write(bytes(random.getrandbits(8) for _ in range(300000)))
open("B.DAT", "wb").write(b"".join(b"line %d\r\n" % i for i in range(60000)))
PY
pack_as A.DAT A.VRN
pack_as B.DAT B.VRN
cp -p A.DAT ORIG.DAT
"$UNTOLVA" -p --key 00000000 --mask 303030303030 A.VRN > SCRAMBLED
head -c 100000 A.VRN > PARTIAL.VRN
# Puts the files of a run in place: an empty OUT, and A.DAT scrambled for -r.
prepare() {
    rm -rf OUT && mkdir OUT
    cp -p ORIG.DAT A.DAT
    case "$1" in -r*) cp SCRAMBLED A.DAT && touch PARTIAL.VRN ;; esac
}
# What a run left: OUT's entries and how A.DAT stands.
left() {
    local state="A.DAT CHANGED"
    cmp -s A.DAT ORIG.DAT && state="A.DAT as packed"
    cmp -s A.DAT SCRAMBLED && state="A.DAT scrambled"
    for name in OUT/*; do
        [ -e "$name" ] && ! cmp -s "$name" "${name#OUT/}" && state="$state, $name DIFFERS"
    done
    echo "OUT: $(entries OUT | paste -sd " " -), $state"
}
bad=0
while read -r arguments; do
    prepare "$arguments"
    FAILING_MALLOC_COUNT=count LD_PRELOAD="$FAILING_MALLOC" "$UNTOLVA" $arguments > whole 2>&1
    echo "== $arguments: exit $?, $(left)"
    requests=$(cat count)
    for n in $(seq 1 $((requests + 1))); do
        prepare "$arguments"
        FAILING_MALLOC_FROM=$n LD_PRELOAD="$FAILING_MALLOC" "$UNTOLVA" $arguments > output 2> errors
        status=$?
        if [ "$status" = 0 ]; then
            cat output errors | cmp -s - whole || { echo "n=$n: exit 0, other output"; bad=1; }
        elif [ "$status" != 1 ] || [ "$(cat errors)" != "untolva: out of memory" ]; then
            echo "n=$n: exit $status, $(head -c 200 errors)"; bad=1
        fi
        case "$(left)" in
            *CHANGED* | *DIFFERS* | *.untolva-*) echo "n=$n: $(left)"; bad=1 ;;
        esac
    done
done <<'TABLE'
-t A.VRN B.VRN
-l A.VRN B.VRN
-c A.VRN B.VRN
-d OUT A.VRN B.VRN
-p B.VRN
-r A.DAT PARTIAL.VRN
TABLE
echo "== whole runs or the line, nothing half-made (bad=$bad)"
