# -r SOURCE PARTIAL.VRN after a run that was killed while it compressed: the source is
# scrambled (made here from the stream's data read with a working key of zeros) and
# the packed file cut short. The source is restored, with its modification time, only
# when every byte the partial stream decodes to is the source's byte at that place and
# the source has not changed since the partial file was last written; each other case
# is refused, says why and leaves the source exactly as it was.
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
# A torn crash record (one that a run never finished) belongs to no source: it is no
# reason to leave a source to a record.
printf 'TOLVAREC torn' > TOLVA007.TCR
# Changes made to the source after the partial file's last write.
change() {
    case "$1" in
        grown) printf 'x' >> BIG.DAT ;;
        cut) truncate -s -1 BIG.DAT ;;
        written) printf 'n' | dd of=BIG.DAT bs=1 seek=90000 conv=notrunc status=none ;;
        restored) "$UNTOLVA" -q -r BIG.DAT "$2" ;;
    esac
}
# One row: the source placed as BIG.DAT with a fixed time, the partial file written
# after it (as a killed run leaves the two), the change made after that, if any, and
# the restore. Without a change the run's order is kept: source, then partial file.
while read -r placed partial changed; do
    echo "== $placed, $partial, ${changed:-not changed since}"
    cp -- "$placed" BIG.DAT
    touch -d '2002-02-02 02:02:02.25' BIG.DAT
    [ -e "$partial" ] && touch "$partial"
    if [ -n "$changed" ]; then
        sleep 0.05  # the change gets a later time than the partial file's last write
        change "$changed" "$partial"
    fi
    snapshot BIG.DAT > before
    run_untolva -r BIG.DAT "$partial"
    if snapshot BIG.DAT | cmp -s before -; then
        echo "BIG.DAT unchanged"
    elif cmp -s BIG.DAT ORIG.DAT; then
        echo "BIG.DAT holds its bytes again; time: $(stat -c %y BIG.DAT)"
    else
        echo "BIG.DAT CHANGED, and not restored"
    fi
done <<'TABLE'
SCRAMBLED PARTIAL.VRN
SCRAMBLED FULL.VRN
SCRAMBLED PARTIAL.VRN grown
SCRAMBLED PARTIAL.VRN cut
SCRAMBLED PARTIAL.VRN written
SCRAMBLED PARTIAL.VRN restored
S_SECOND PARTIAL.VRN
SCRAMBLED HEADER.VRN
SCRAMBLED EMPTY.VRN
SCRAMBLED OTHERCUT.VRN
SCRAMBLED FLIPPED.VRN
SCRAMBLED MISSING.VRN
S_LONGER FULL.VRN
S_SHORT PARTIAL.VRN
TABLE
echo "== a write of the restore that fails half-way: the pass is undone"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
for at in 1 2; do
    cp SCRAMBLED BIG.DAT
    touch -d '2002-02-02 02:02:02.25' BIG.DAT
    touch PARTIAL.VRN
    snapshot BIG.DAT > before
    IO_FAULT_OP=write IO_FAULT_FILE=BIG.DAT IO_FAULT_AT=$at LD_PRELOAD="$IO_FAULT" "$UNTOLVA" -r BIG.DAT PARTIAL.VRN 2>&1
    echo "[exit $?]"
    snapshot BIG.DAT | cmp -s before - && echo "BIG.DAT unchanged"
done
echo "== a source that a running tolva holds locked"
cp SCRAMBLED BIG.DAT
touch PARTIAL.VRN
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
snapshot BIG.DAT > before
run_untolva -r BIG.DAT PARTIAL.VRN
snapshot BIG.DAT | cmp -s before - && echo "BIG.DAT unchanged"
touch done
wait "$holder"
run_untolva -r MISSING.DAT PARTIAL.VRN
