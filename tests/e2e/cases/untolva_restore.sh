# -r SOURCE PARTIAL.VRN after a run that was killed while it compressed: the source is
# scrambled (made here from the stream's data read with a working key of zeros) and
# the packed file cut short. The source is restored, with its modification time, only
# when every byte the partial stream decodes to is the source's byte at that place;
# each other case is refused, says why and leaves the source exactly as it was.
. "$E2E/lib.sh"
python3 - <<'PY'
import random
random.seed(21)
words = [b"north", b"south", b"east", b"west", b"\r\n", b" ", b"\x00\x1a"]
with open("BIG.DAT", "wb") as f:
    f.write(b"".join(random.choice(words) for _ in range(40000))[:100003])
with open("OTHER.DAT", "wb") as f:
    f.write(bytes(random.getrandbits(8) for _ in range(50000)))
PY
cp -p BIG.DAT ORIG.DAT
pack_as BIG.DAT FULL.VRN
pack_as OTHER.DAT OTHER.VRN
# With key 00000000 and mask 30 30 30 30 30 30 the working key is all zeros.
"$UNTOLVA" -p --key 00000000 --mask 303030303030 FULL.VRN > SCRAMBLED
cmp -s SCRAMBLED BIG.DAT && echo "== the scrambled data is the source itself"
python3 - <<'PY'
full = open("FULL.VRN", "rb").read()
other = open("OTHER.VRN", "rb").read()
scrambled = open("SCRAMBLED", "rb").read()
original = open("ORIG.DAT", "rb").read()
open("PARTIAL.VRN", "wb").write(full[: len(full) * 2 // 5])
open("HEADER.VRN", "wb").write(full[:2])
open("EMPTY.VRN", "wb").write(b"")
open("OTHERCUT.VRN", "wb").write(other[: len(other) // 2])
flipped = bytearray(full[: len(full) // 2])
flipped[300] ^= 0x10
open("FLIPPED.VRN", "wb").write(bytes(flipped))
# Sources as a run could leave them, or not.
open("S_SECOND", "wb").write(original[:8192] + scrambled[8192:])  # died in its second pass
open("S_LONGER", "wb").write(scrambled + b"x")
open("S_SHORT", "wb").write(scrambled[:1000])
PY
# Puts the source named $1 in place as BIG.DAT with a fixed time.
place() {
    cp -- "$1" BIG.DAT
    touch -d '2002-02-02 02:02:02.25' BIG.DAT
}
refused() {
    snapshot BIG.DAT > before
    run_untolva -r BIG.DAT "$1"
    snapshot BIG.DAT | cmp -s before - && echo "BIG.DAT unchanged"
}
echo "== scrambled source, partial packed file"
place SCRAMBLED
run_untolva -r BIG.DAT PARTIAL.VRN
cmp BIG.DAT ORIG.DAT && echo "BIG.DAT holds its bytes again; time: $(stat -c %y BIG.DAT)"
echo "== the same again: already restored"
refused PARTIAL.VRN
echo "== scrambled source, complete packed file"
place SCRAMBLED
run_untolva -q -r BIG.DAT FULL.VRN
cmp BIG.DAT ORIG.DAT && echo "BIG.DAT holds its bytes again"
echo "== refused"
place S_SECOND
refused PARTIAL.VRN
place SCRAMBLED
for partial in HEADER.VRN EMPTY.VRN OTHERCUT.VRN FLIPPED.VRN MISSING.VRN; do refused "$partial"; done
place S_LONGER
refused FULL.VRN
place S_SHORT
refused PARTIAL.VRN
echo "== a source that a running tolva holds locked"
place SCRAMBLED
python3 - <<'PY' &
import fcntl, os, struct, time
fd = os.open("BIG.DAT", os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
open("locked", "w").close()
while not os.path.exists("done"):
    time.sleep(0.01)
PY
holder=$!
while [ ! -e locked ]; do sleep 0.01; done
refused PARTIAL.VRN
touch done
wait "$holder"
run_untolva -r MISSING.DAT PARTIAL.VRN
