# -c finds each source through the DOS view from the current directory, as tolva did,
# and reports the first difference: a changed byte (with its offset), another size, a
# missing source, a missing folder of the prefix, a trailer whose prefix holds what looks
# like a trailer of a file that is there. Only the sources that are the same give exit 0.
. "$E2E/lib.sh"
mkdir DATA
python3 - <<'PY'
import random
random.seed(4)
for name, size in [("SAME.DAT", 9001), ("BYTE.DAT", 9001), ("SIZE.DAT", 5000), ("GONE.DAT", 10)]:
    open(name, "wb").write(bytes(random.getrandbits(8) for _ in range(size)))
open("DATA/INNER.DAT", "wb").write(b"inner\n")
PY
for source in SAME BYTE SIZE GONE; do pack_as "$source.DAT" "$source.VRN"; done
pack_as 'data\inner.dat' INNER.VRN
python3 - <<'PY'
data = bytearray(open("BYTE.DAT", "rb").read())
data[4321] ^= 1
open("BYTE.DAT", "wb").write(bytes(data))
open("SIZE.DAT", "ab").write(b"!")
PY
rm GONE.DAT
run_untolva -c SAME.VRN BYTE.VRN SIZE.VRN GONE.VRN INNER.VRN
echo "== a trailer whose prefix holds the mark: the last line, not its tail, names the source"
python3 - <<'PY'
packed = open("SAME.VRN", "rb").read()
stream = packed[: packed.rindex(b"OUTPUTFILENAME")]
open("DECOY.VRN", "wb").write(stream + b"OUTPUTFILENAMEC:X\\OUTPUTFILENAMEC:.\\SAME.DAT    \r\n")
PY
run_untolva -c DECOY.VRN
echo "== the prefix's folder gone"
mv DATA ELSEWHERE
run_untolva -c INNER.VRN
echo "== from another directory the names lead elsewhere"
mkdir SUB && cd SUB && run_untolva -c ../SAME.VRN
