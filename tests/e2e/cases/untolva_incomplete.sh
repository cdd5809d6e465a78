# -t and -l name a packed file that ends before its layout does as incomplete, the file
# that a run which was stopped leaves, and say how its source is put back; a file that
# is damaged in another way is reported as before. Each row cuts or spoils one packed
# file and shows what both modes say of it.
. "$E2E/lib.sh"
python3 -c 'import random; random.seed(41); open("DATA.BIN", "wb").write(bytes(random.getrandbits(8) for _ in range(50000)))'
pack_as DATA.BIN FULL.VRN
full=$(stat -c %s FULL.VRN)
trailer=28  # OUTPUTFILENAME, DATA.BIN padded to 12 bytes, CR LF
while read -r kind keep; do
    case "$kind" in
        cut) head -c "$keep" FULL.VRN > 1234.VRN ;;
        flipped) python3 -c 'import sys; b = bytearray(open("FULL.VRN", "rb").read()); b[len(b) - 3] ^= 0x20; open("1234.VRN", "wb").write(b)' ;;
        whole) cp FULL.VRN 1234.VRN ;;
    esac
    echo "== $kind $keep"
    run_untolva -t 1234.VRN
    run_untolva -l -q 1234.VRN
done <<TABLE
cut 0
cut 20000
cut $((full - trailer))
cut $((full - trailer + 9))
cut $((full - 1))
flipped
whole
TABLE
