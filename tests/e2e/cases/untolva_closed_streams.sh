# Standard streams closed when untolva starts: each is the null device, so no file it
# opens is ever reached through one of them and no message lands in a source or an
# extracted file. Each row closes some streams for one run and shows what the run left.
. "$E2E/lib.sh"
python3 - <<'PY'
import random
random.seed(31)
open("NOTES.TXT", "wb").write(bytes(random.getrandbits(8) for _ in range(30000)))
PY
touch -d '2012-12-12 12:12:12.5' NOTES.TXT
cp -p NOTES.TXT ORIG.TXT
pack_as NOTES.TXT NOTES.VRN
"$UNTOLVA" -p --key 00000000 --mask 303030303030 NOTES.VRN > SCRAMBLED
head -c 2000 NOTES.VRN > PARTIAL.VRN
printf 'not a packed file' > BAD.VRN
while IFS='|' read -r closed arguments; do
    rm -rf OUT && mkdir OUT
    cp ORIG.TXT NOTES.TXT
    case "$arguments" in -r*PARTIAL.VRN) cp SCRAMBLED NOTES.TXT ;; esac
    touch -d '2012-12-12 12:12:12.5' NOTES.TXT
    touch PARTIAL.VRN  # written after the source was scrambled, as by a killed run
    eval "\"\$UNTOLVA\" $arguments > output $closed"
    status=$?
    if cmp -s NOTES.TXT ORIG.TXT; then source="NOTES.TXT as it was packed"; else source="NOTES.TXT CHANGED"; fi
    echo "== $arguments, closed: $closed [exit $status] $source, OUT: $(entries OUT), $(wc -c < output) bytes of output"
    if [ -e OUT/NOTES.TXT ] && ! cmp -s OUT/NOTES.TXT ORIG.TXT; then echo "OUT/NOTES.TXT DIFFERS"; fi
done <<'TABLE'
2>&-|-r NOTES.TXT MISSING.VRN
<&- 2>&-|-r NOTES.TXT BAD.VRN
>&- 2>&-|-r NOTES.TXT PARTIAL.VRN
2>&-|-r NOTES.TXT PARTIAL.VRN
<&- >&- 2>&-|-d OUT NOTES.VRN
2>&-|-d OUT BAD.VRN NOTES.VRN
>&-|-t NOTES.VRN
TABLE
