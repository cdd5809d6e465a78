# Every matching file becomes a packed file that decodes and unscrambles to its bytes,
# whatever they hold (CR, LF, 1Ah and zero bytes, random bytes, sizes on both sides of
# the scramble pass's block boundaries); each source keeps its bytes, its size and its
# modification time; the empty source's stream is the four bytes 00 06 01 FF.
. "$E2E/lib.sh"
printf '' > EMPTY.DAT
printf 'line one\r\nline two\n\032\000end\r' > TEXT.DAT
python3 - <<'PY'
import random
random.seed(7)
for name, size in [("R4099.DAT", 4099), ("R4104.DAT", 4104), ("R10003.DAT", 10003), ("R99999.DAT", 99999)]:
    with open(name, "wb") as f:
        f.write(bytes(random.getrandbits(8) for _ in range(size)))
with open("RUNS.DAT", "wb") as f:
    f.write(b"\r\n" * 5000 + bytes(range(256)) * 40 + b"\x1a" * 3000)
PY
touch -d '2001-02-03 04:05:06.123456789' -- *.DAT
mkdir ORIG && cp -p -- *.DAT ORIG/
snapshot *.DAT > before
run_tolva '*.dat'
snapshot *.DAT > after
cmp -s before after && echo "== sources unchanged: bytes, sizes, times" || diff before after
echo "== $(count_packed) packed files"
verify_packed
for packed in *.VRN; do
    if "$UNPACK" "$packed" /dev/null | grep -q EMPTY.DAT; then
        echo "== empty source's packed file: $(od -An -tx1 -- "$packed" | tr -s ' \n' ' ')"
    fi
done
