# A run under a small descriptor limit: the folder watch and the source's second
# descriptor are conveniences that give way, so that the outcome is what the files
# themselves need: the source, its crash record and its packed file. With one or two
# descriptors beyond the standard three, one of them finds none and the run ends with
# "Too many files", the sources as they were; with three, every file is packed.
. "$E2E/lib.sh"
mkdir run && cd run
python3 - <<'PY'
import random
random.seed(4)
open("A.DAT", "wb").write(bytes(random.getrandbits(8) for _ in range(50000)))
open("B.DAT", "wb").write(b"".join(b"line %d\r\n" % i for i in range(3000)))
PY
touch -d '2004-04-04 04:04:04.4' -- *.DAT
mkdir ORIG && cp -p -- *.DAT ORIG/
snapshot *.DAT > ../before
for limit in 4 5 6; do
    echo "== ulimit -n $limit"
    (ulimit -n "$limit" && run_tolva '*.DAT') | normalise_address
    snapshot *.DAT | cmp -s ../before - && echo "sources unchanged"
    verify_packed
    rm -f -- *.VRN
done
