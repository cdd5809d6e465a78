# Damaged and foreign files: a flipped bit, a truncated file, a stream without its
# trailer, bytes after the trailer, an empty file, a file that is not a packed file, a
# directory and a missing name. Each is reported with its first fault and byte offset
# and skipped while the others go on (exit 1); extraction leaves nothing behind, not even
# a temporary file, and -p writes nothing to standard output.
. "$E2E/lib.sh"
python3 - <<'PY'
import random
random.seed(9)
words = [b"alpha", b"beta", b"gamma", b"delta", b"\r\n", b" ", b"epsilon"]
with open("SOURCE.TXT", "wb") as f:
    f.write(b"".join(random.choice(words) for _ in range(4000)))
PY
pack_as SOURCE.TXT GOOD.VRN
python3 - <<'PY'
packed = open("GOOD.VRN", "rb").read()
trailer = packed.rindex(b"OUTPUTFILENAME")
flipped = bytearray(packed)
flipped[200] ^= 0x08
open("FLIPPED.VRN", "wb").write(bytes(flipped))
open("CUT.VRN", "wb").write(packed[: len(packed) * 3 // 5])
open("NOTRAIL.VRN", "wb").write(packed[:trailer])
open("EXTRA.VRN", "wb").write(packed + b"more\r\n")
open("EMPTY.VRN", "wb").write(b"")
open("TEXT.VRN", "wb").write(b"just some text\n")
open("HEADER.VRN", "wb").write(b"\x00\x05" + packed[2:])
PY
mkdir DIR.VRN
echo "== test, a good file on each side"
run_untolva -t GOOD.VRN FLIPPED.VRN CUT.VRN NOTRAIL.VRN EXTRA.VRN EMPTY.VRN TEXT.VRN HEADER.VRN DIR.VRN MISSING.VRN GOOD.VRN
echo "== extract"
mkdir OUT
run_untolva -d OUT FLIPPED.VRN CUT.VRN NOTRAIL.VRN EXTRA.VRN EMPTY.VRN TEXT.VRN HEADER.VRN DIR.VRN MISSING.VRN
echo "== OUT: $(entries OUT)"
echo "== pipe"
for packed in FLIPPED CUT NOTRAIL EMPTY TEXT; do
    "$UNTOLVA" -p "$packed.VRN" 2>/dev/null > piped
    echo "$packed.VRN: exit $?, $(wc -c < piped) bytes out"
done
