# -p writes the sources of several packed files to standard output one after another, in
# the order named. A damaged or missing one among them writes nothing and gets its
# message; the others go on, and the exit is 1. The bytes are the same whether the source
# is held in memory (small), spooled to an unnamed temporary file (large), or read twice
# because no spool can be had: a temporary folder that is missing, or a file-size limit
# that the spool meets.
. "$E2E/lib.sh"
python3 - <<'PY'
import random
random.seed(16)
open("SMALL.TXT", "wb").write(b"small text\r\n")
words = [b"alpha ", b"beta ", b"gamma\n", b"delta\r\n", b"\x1a", b"epsilon "]
open("LARGE.TXT", "wb").write(b"".join(random.choice(words) for _ in range(300001)))
open("NOISE.DAT", "wb").write(bytes(random.getrandbits(8) for _ in range(700003)))
PY
for source in SMALL LARGE NOISE; do pack_as "$source.*" "$source.VRN"; done
head -c 5000 LARGE.VRN > CUT.VRN
cat SMALL.TXT LARGE.TXT NOISE.DAT > expected
echo "== three files, in order"
"$UNTOLVA" -p SMALL.VRN LARGE.VRN NOISE.VRN > out
echo "[exit $?]"
cmp out expected && echo "the three sources, one after another"
echo "== a damaged and a missing file among them"
"$UNTOLVA" -p SMALL.VRN CUT.VRN LARGE.VRN GONE.VRN NOISE.VRN > out 2> errors
echo "[exit $?]"
cat errors
cmp out expected && echo "the three good sources, nothing of the others"
echo "== no temporary folder: each file is read twice"
TMPDIR=$PWD/missing "$UNTOLVA" -p SMALL.VRN CUT.VRN LARGE.VRN NOISE.VRN 2>&1 > out
echo "[exit $?]"
cmp out expected && echo "the same bytes"
echo "== a file-size limit below the spool: read twice as well"
(ulimit -f 64; "$UNTOLVA" -p SMALL.VRN LARGE.VRN NOISE.VRN | cmp - expected && echo "the same bytes")
echo "== no spool is left in the temporary folder"
mkdir spool
TMPDIR=$PWD/spool "$UNTOLVA" -p NOISE.VRN | cmp - NOISE.DAT && entries spool
echo "== a reader that goes away ends the run"
"$UNTOLVA" -p LARGE.VRN NOISE.VRN | head -c 10 | od -c | head -1
