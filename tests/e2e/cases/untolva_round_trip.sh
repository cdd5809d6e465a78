# The round trip of a release: a folder packed by tolva, then every mode of untolva on
# the packed files: -l lists trailer names and sizes, -t finds them intact, -c finds each
# the same as its source (an alias and a prefix resolved as tolva saw them), extraction
# into another folder gives back every source byte for byte under its DOS name, -p gives
# one source on standard output, and -q leaves out everything but faults.
. "$E2E/lib.sh"
mkdir SUB
printf '' > EMPTY.DAT
printf 'line one\r\nline two\n\032\000end\r' > TEXT.DAT
printf 'notes\n' > 'release notes.text'
printf 'in a folder\n' > SUB/INNER.TXT
python3 - <<'PY'
import random
random.seed(5)
# Sizes around the block rules of the key: under 4096, a multiple of 8, and above 4096
# with remainders that restart the key, in a packed file small enough to be counted
# before it is decoded and in one too large for that (fixed up after).
for name, size in [("R4099.DAT", 4099), ("R4104.DAT", 4104), ("R10003.DAT", 10003), ("R65541.DAT", 65541),
                   ("R1500003.DAT", 1500003)]:
    with open(name, "wb") as f:
        f.write(bytes(random.getrandbits(8) for _ in range(size)))
with open("RUNS.DAT", "wb") as f:
    f.write(b"\r\n" * 3000 + bytes(range(256)) * 20 + b"\x1a" * 2001)
PY
for source in EMPTY.DAT TEXT.DAT R4099.DAT R4104.DAT R10003.DAT R65541.DAT R1500003.DAT RUNS.DAT; do
    pack_as "$source" "${source%.DAT}.VRN"
done
pack_as '*.TEX' NOTES.VRN
pack_as 'SUB\INNER.TXT' INNER.VRN
echo "== list"
run_untolva -l *.VRN
echo "== list, quiet"
run_untolva -l -q NOTES.VRN INNER.VRN
echo "== test"
run_untolva -t *.VRN
echo "== test, quiet"
run_untolva -t -q *.VRN
echo "== compare"
run_untolva -c *.VRN
echo "== extract into OUT"
mkdir OUT
run_untolva -d OUT *.VRN
entries OUT
for name in EMPTY.DAT TEXT.DAT R4099.DAT R4104.DAT R10003.DAT R65541.DAT R1500003.DAT RUNS.DAT; do
    cmp -- "$name" "OUT/$name" || echo "OUT/$name differs"
done
cmp -- 'release notes.text' OUT/RELEAS~1.TEX && echo "OUT/RELEAS~1.TEX holds release notes.text"
cmp -- SUB/INNER.TXT OUT/INNER.TXT && echo "OUT/INNER.TXT holds SUB/INNER.TXT"
echo "== extract into the current directory, quiet"
mkdir HERE && cd HERE && run_untolva -q ../TEXT.VRN && cmp TEXT.DAT ../TEXT.DAT && echo "TEXT.DAT extracted" && cd ..
echo "== pipe"
"$UNTOLVA" -p R65541.VRN | cmp - R65541.DAT && echo "R65541.DAT on standard output"
"$UNTOLVA" -p R1500003.VRN | cmp - R1500003.DAT && echo "R1500003.DAT on standard output"
"$UNTOLVA" -p EMPTY.VRN | wc -c
echo "== extract sources of many pieces"
# A packed file small enough to be counted first, of a source many pieces long, and one
# too large for that, whose source is written under the running key and fixed up after.
mkdir MANY && cd MANY
python3 -c "
import random
random.seed(7)
open('P700005.DAT', 'wb').write(bytes(range(251)) * 2788 + b'tail!')
open('M700005.DAT', 'wb').write(bytes(random.choice(b'ab') for _ in range(700005)))"
pack_as P700005.DAT P.VRN
pack_as M700005.DAT M.VRN
python3 -c "import os; print('P.VRN', os.path.getsize('P.VRN') <= 65536, 'M.VRN', os.path.getsize('M.VRN') > 65536)"
mkdir OUT && run_untolva -q -d OUT P.VRN M.VRN
for name in P700005.DAT M700005.DAT; do
    cmp -- "$name" "OUT/$name" && echo "OUT/$name extracted"
done
cd ..
